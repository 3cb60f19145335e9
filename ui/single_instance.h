#pragma once
// One program per user's data folder: the journal of pending changes, the
// snapshots and the session belong to one window at a time. The first
// program takes a lock file in the data folder and listens on a local socket
// that only the same user can reach; a later start finds the lock taken,
// asks the running program over that socket to bring its window to the
// front, and exits. The lock is the book's (config/book_lock.h), which
// pellucard-cli takes too.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "book_lock.h"

class QLocalServer;

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // dataFolder: where the journal and the snapshots are kept (made, owner
  // only, when missing).
  explicit TSingleInstance(const QString& dataFolder, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // Takes the lock: false while another program holds it.
  bool acquire();
  // Asks the program that holds the lock to bring its window to the front;
  // true once it has said that it did.
  bool raiseRunning(int timeoutMs = 5000) const;
  // Serves later starts: raise runs on this thread for each of them.
  void listen(std::function<void()> raise);

  QString lockPath() const { return lock_.path(); }
  QString serverName() const { return serverName_; }

 private:
  TBookLock lock_;
  QString serverName_;
  std::unique_ptr<QLocalServer> server_;
  std::function<void()> raise_;
};
