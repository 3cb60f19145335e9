#include "keyring.h"

#include <qt6keychain/keychain.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QStringList>

namespace {

TKeyringAnswer answerOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError:
      return TKeyringAnswer::Done;
    case QKeychain::EntryNotFound:
      return TKeyringAnswer::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
      return TKeyringAnswer::NoService;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::OtherError:
      break;
  }
  return TKeyringAnswer::Refused;
}

// Whether a keyring can answer at all: a session bus, and on it a keyring
// service that runs or that the bus starts on demand. Without one the job
// would fail with a fault of its own transport, which reads like a refusal.
// Asked once per program.
bool keyringReachable() {
  static const bool reachable = [] {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QStringList names = {QStringLiteral("org.freedesktop.secrets"),
                               QStringLiteral("org.kde.kwalletd6"),
                               QStringLiteral("org.kde.kwalletd5")};
    for (const QString& name : names)
      if (bus.interface()->isServiceRegistered(name)) return true;
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    if (!startable.isValid()) return false;
    for (const QString& name : names)
      if (startable.value().contains(name)) return true;
    return false;
  }();
  return reachable;
}

// Starts the job and waits for its end. The job is owned here, never
// deleted by itself, and never falls back to a plain file of its own: the
// caller decides where a secret goes when the keyring cannot take it.
TKeyringAnswer runToEnd(QKeychain::Job& job, QString& lastError) {
  if (!keyringReachable()) {
    lastError = QStringLiteral("no keyring service on the session bus");
    return TKeyringAnswer::NoService;
  }
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  bool finished = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
    finished = true;
    loop.quit();
  });
  job.start();
  // The job may end before start() returns when no keyring can be reached.
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  const TKeyringAnswer answer = answerOf(job.error());
  lastError = answer == TKeyringAnswer::Done ? QString() : job.errorString();
  return answer;
}

}  // namespace

bool TKeyring::reachable() {
  return keyringReachable();
}

TKeyringAnswer TKeyring::read(const QString& key, QByteArray& secret) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(key);
  const TKeyringAnswer answer = runToEnd(job, lastError_);
  secret = answer == TKeyringAnswer::Done ? job.textData().toUtf8() : QByteArray();
  return answer;
}

TKeyringAnswer TKeyring::write(const QString& key, const QByteArray& secret) {
  QKeychain::WritePasswordJob job(service_);
  job.setKey(key);
  // As text, so that the desktop's own tools show it as it is.
  job.setTextData(QString::fromUtf8(secret));
  return runToEnd(job, lastError_);
}

TKeyringAnswer TKeyring::remove(const QString& key) {
  QKeychain::DeletePasswordJob job(service_);
  job.setKey(key);
  return runToEnd(job, lastError_);
}
