#pragma once
// A gateway of the suite's own in front of the local contacts service
// (tests/support/gateway.py): it passes every request to the service and its
// answer back, or, as its rules say, passes a request on whole and then
// answers the client with an error of its own (502, 503, 504) or closes the
// connection, or answers with an error without passing the request on. The
// client reaches the service through it by taking host() as its API host.
// Started on a free loopback port; stopped when the object goes.
#include <QByteArray>
#include <QJsonArray>
#include <QProcess>

namespace testsupport {

struct GatewayRule {
  QByteArray method = "PUT";  // empty: any method
  QByteArray pathPrefix = "/";
  int status = 504;     // the answer the client gets; 0 closes the connection instead
  bool forward = true;  // the request reaches the service first
  int count = 1;        // the number of requests it applies to
};

class Gateway {
 public:
  // upstreamHost: the service's "127.0.0.1:PORT". Throws std::runtime_error
  // when the gateway does not come up within 20 s.
  explicit Gateway(const QByteArray& upstreamHost);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // "127.0.0.1:PORT"
  QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port_); }

  void addRule(const GatewayRule& rule);
  // Forgets every rule and the log: everything passes.
  void clear();
  // The requests since the start or clear(), oldest first: {"method", "path",
  // "forwarded", "upstream" (the service's status or null), "answered" (the
  // client's status, 0 for a closed connection)}.
  QJsonArray log();

 private:
  QByteArray call(const QByteArray& method, const QByteArray& path, const QByteArray& body = {});

  QProcess process_;
  int port_ = 0;
};

}  // namespace testsupport
