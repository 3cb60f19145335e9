#pragma once
// The local contacts service for integration tests: started as a child
// process on free loopback ports with its own state folder, driven through its
// admin interface, stopped with SIGTERM when the object goes.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

class TYContacts;

namespace testsupport {

struct EmulatorOptions {
  int seedContacts = 20;
  int seedGroups = 4;
  int seed = 1;
  int tokenLifetime = 3600;
  QByteArray certHost;         // non-empty: login certificate issued for this host name only
  QString stateDir;            // empty: a fresh temporary folder, removed at the end
  bool quiet = true;           // false: the service logs every request on stderr
  QStringList extraArguments;  // further command-line options of the service
};

class Emulator {
 public:
  // Throws std::runtime_error when the service does not come up within 20 s.
  explicit Emulator(const EmulatorOptions& options = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  QJsonObject info() const;      // the JSON line
  QByteArray loginHost() const;  // "127.0.0.1:PORT"
  QByteArray apiHost() const;
  QString caFile() const;
  QByteArray consumerKey() const;
  QByteArray consumerSecret() const;
  QByteArray userGuid() const;
  QString stateDir() const;
  qint64 pid() const;

  // ConsumerKey, ConsumerSecret and the service's loginHost, apiHost, caFile.
  void configure(TYContacts& contacts) const;

  // Approves a request token (empty: the latest one) and returns its verifier.
  QByteArray approve(const QByteArray& requestToken = {});
  void expireTokens();
  void revokeTokens();
  void reset();
  QJsonObject state();
  void load(const QJsonObject& state);
  void fault(const QJsonObject& description);
  void clearFaults();
  QJsonArray requests();
  void clearRequests();
  void setClockOffset(qint64 seconds);

  // One admin call; throws std::runtime_error unless the answer is 200.
  QByteArray adminCall(const QByteArray& method, const QByteArray& path,
                       const QByteArray& body = {});

  // The API path of a collection of the user: "/v1/user/GUID/contacts".
  QByteArray apiPath(const QByteArray& collection) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace testsupport
