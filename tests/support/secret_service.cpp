/*
 * Gives one test a private session bus with a Secret Service keyring, plus helpers that run
 * desktop tools against it. The constructor makes an owner-only runtime folder in a temporary
 * home, starts dbus-daemon so that it forks and prints its address and pid, then starts
 * gnome-keyring-daemon on that bus and waits until the Secret Service name has an owner. Every
 * child started here gets the bus address and runtime folder through environment(). stop() ends
 * the keyring, then signals the forked bus by pid.
 */
#include "secret_service.h"

#include <signal.h>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <stdexcept>

namespace testsupport {

SecretService::SecretService() {
  if (!home_.isValid()) throw std::runtime_error("no temporary folder for the keyring");
  QDir(home_.path()).mkpath(QStringLiteral("runtime"));
  // The runtime folder is readable, writable and searchable by the owner only, as the XDG runtime
  // folder convention expects.
  QFile::setPermissions(home_.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess bus;
  bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--fork"),
             QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
  // With --fork the started process exits once the daemon runs in the background, so waiting for
  // it to finish is waiting for the bus; a nonzero exit throws with its error output.
  if (!bus.waitForFinished(20000) || bus.exitCode() != 0)
    throw std::runtime_error("dbus-daemon did not start: " +
                             bus.readAllStandardError().toStdString());
  // Line one is the address, line two the pid; stop() signals that pid, since the forked daemon is
  // no child of this object.
  const QList<QByteArray> lines = bus.readAllStandardOutput().trimmed().split('\n');
  if (lines.size() < 2) throw std::runtime_error("dbus-daemon gave no address");
  address_ = QString::fromUtf8(lines[0].trimmed());
  busPid_ = lines[1].trimmed().toLongLong();
  try {
    startKeyring();
  } catch (...) {
    // The destructor does not run for an object that never came up.
    stop();
    throw;
  }
}

void SecretService::startKeyring() {
  // The keyring's own files, away from the folders that the tests search.
  QProcessEnvironment daemonEnv = environment(QProcessEnvironment::systemEnvironment());
  // The keyring's data lives under the temporary home, so each test starts with no stored secrets.
  daemonEnv.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
  keyring_.setProcessEnvironment(daemonEnv);
  keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  keyring_.setStandardOutputFile(QProcess::nullDevice());
  // --unlock reads the password of the login keyring from standard input and
  // makes that keyring when it is not there yet.
  keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                  QStringLiteral("--components=secrets")});
  if (!keyring_.waitForStarted(20000))
    throw std::runtime_error("gnome-keyring-daemon did not start");
  // The password goes to standard input; closing the channel ends that input so the daemon stops
  // reading.
  keyring_.write("test-password");
  keyring_.waitForBytesWritten(10000);
  keyring_.closeWriteChannel();
  // Up once it owns the Secret Service's name (asked without starting it).
  QElapsedTimer waited;
  waited.start();
  while (!run(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
               QStringLiteral("string:org.freedesktop.secrets")})
              .contains("boolean true")) {
    // Polls every 100 ms, giving up after 20 s or as soon as the daemon has exited.
    if (waited.elapsed() > 20000 || keyring_.state() == QProcess::NotRunning)
      throw std::runtime_error("the Secret Service did not come up");
    QThread::msleep(100);
  }
}

SecretService::~SecretService() {
  stop();
}

void SecretService::stop() {
  keyring_.terminate();
  if (!keyring_.waitForFinished(10000)) keyring_.kill();
  keyring_.waitForFinished(5000);
  if (busPid_ > 0) ::kill(pid_t(busPid_), SIGTERM);
  // Zeroing the pid makes a later call send no further signal.
  busPid_ = 0;
}

QProcessEnvironment SecretService::environment(QProcessEnvironment env) const {
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("runtime")));
  // Display variables are dropped, so programs started with this environment reach no display.
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  return env;
}

QByteArray SecretService::run(const QString& program, const QStringList& args, int* status) const {
  QProcess process;
  process.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
  process.start(program, args);
  // A tool still running after 30 s is killed and reported with status -1 and empty output.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(5000);
    if (status) *status = -1;
    return {};
  }
  if (status) *status = process.exitCode();
  return process.readAllStandardOutput();
}

QByteArray SecretService::lookup(const QStringList& attributes) const {
  int status = -1;
  const QByteArray secret = run(QStringLiteral("secret-tool"),
                                QStringList{QStringLiteral("lookup")} + attributes, &status);
  // Any nonzero exit of secret-tool gives a null array, whatever its cause.
  return status == 0 ? secret : QByteArray();
}

void SecretService::lock() const {
  int status = -1;
  const QByteArray reply = run(
      QStringLiteral("dbus-send"),
      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
       QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
       QStringLiteral("org.freedesktop.Secret.Service.Lock"),
       QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")},
      &status);
  // Throws unless the call succeeded and the reply names the login collection.
  if (status != 0 || !reply.contains("collection/login"))
    throw std::runtime_error("the login keyring could not be locked");
}

// Unlike environment(), this takes the bus away: no address, and a runtime folder in which no bus
// socket will be found.
QProcessEnvironment WithoutSessionBus(QProcessEnvironment env, const QString& emptyFolder) {
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), emptyFolder);
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  return env;
}

}  // namespace testsupport
