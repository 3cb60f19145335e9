/*
 * Lets one program per data folder run at a time. acquire only passes through to the lock.
 * raiseRunning is the client of a one-line exchange over a local socket, and listen is the server
 * that answers it. Both sides derive the same server name from the folder's absolute path and the
 * user id. A later start counts as raised only when the reply is exactly the expected line.
 */
#include "single_instance.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// Both messages end in a newline because each side reads until it sees one. The reply is compared
// byte for byte, so any extra bytes make raiseRunning return false.
const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("raised\n");

}  // namespace

TSingleInstance::TSingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), lock_(dataFolder) {
  // The socket's name: short enough for any folder, the same for every
  // program of one user that uses this folder.
  const QByteArray key = QFileInfo(dataFolder).absoluteFilePath().toUtf8() + '\n' +
                         QByteArray::number(qulonglong(::getuid()));
  // In the hashed key, a newline separates the path from the user id.
  serverName_ = QStringLiteral("pellucard-") +
                QString::fromLatin1(
                    QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

TSingleInstance::~TSingleInstance() {
  // Closing the server stops later starts from reaching this program.
  if (server_) server_->close();
}

bool TSingleInstance::acquire() {
  return lock_.acquire();
}

bool TSingleInstance::raiseRunning(int timeoutMs) const {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(kRaise);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray answer;
  // Data may arrive in pieces. Each wait may use the whole timeout, so the total time can be
  // longer than timeoutMs.
  while (!answer.contains('\n')) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
    answer += socket.readAll();
  }
  return answer == kRaised;
}

void TSingleInstance::listen(std::function<void()> raise) {
  raise_ = std::move(raise);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left by a program that crashed: the lock says it is gone.
  QLocalServer::removeServer(serverName_);
  if (!server_->listen(serverName_)) return;  // later starts then say so
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    // One newConnection signal can cover several clients, so every pending connection is taken.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // A partial line waits for the next readyRead.
        if (!socket->canReadLine()) return;
        const QByteArray request = socket->readLine();
        if (request == kRaise && raise_) {
          raise_();
          socket->write(kRaised);
          socket->flush();
        }
        // Every complete line closes the connection. A request other than raise, or one that
        // arrives with no callback set, gets no reply, and the client then returns false.
        socket->disconnectFromServer();
      });
    }
  });
}
