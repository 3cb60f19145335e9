#pragma once
// A desktop keyring of its own for a test: a private session bus
// (dbus-daemon) with gnome-keyring-daemon's Secret Service on it, its login
// keyring made and unlocked at start, all kept in a temporary folder. Child
// processes reach it through environment(); the daemons end with the object.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SecretService {
 public:
  // Throws std::runtime_error when the bus or the keyring does not come up.
  SecretService();
  ~SecretService();
  SecretService(const SecretService&) = delete;
  SecretService& operator=(const SecretService&) = delete;

  // The bus's address as DBUS_SESSION_BUS_ADDRESS.
  QString address() const { return address_; }
  // env with the address of this bus.
  QProcessEnvironment environment(QProcessEnvironment env) const;

  // The secret stored under these attributes, through the desktop's own tool
  // (secret-tool); null when there is none.
  QByteArray lookup(const QStringList& attributes) const;
  // Locks the login keyring: from then on it refuses to store.
  void lock() const;

 private:
  void startKeyring();
  void stop();
  QByteArray run(const QString& program, const QStringList& args, int* status = nullptr) const;

  QTemporaryDir home_;
  QString address_;
  qint64 busPid_ = 0;
  QProcess keyring_;
};

// env without any session bus: no address, and a runtime folder without the
// bus's socket.
QProcessEnvironment WithoutSessionBus(QProcessEnvironment env, const QString& emptyFolder);

}  // namespace testsupport
