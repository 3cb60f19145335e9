#include "book_lock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString BookDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString BookJournalPath(const QString& dataFolder) {
  return QDir(dataFolder).filePath(QStringLiteral("journal"));
}

QString BookSnapshotFolder(const QString& dataFolder) {
  return QDir(dataFolder).filePath(QStringLiteral("snapshots"));
}

QString BookSessionPath() {
  return QStringLiteral("LastSession.ini");
}

TBookLock::TBookLock(const QString& dataFolder)
    : path_(QDir(dataFolder).filePath(QStringLiteral("pellucard.lock"))), lock_(path_) {
  QDir().mkpath(dataFolder);
  QFile::setPermissions(dataFolder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // Only a process that has gone counts as stale, however long ago a running
  // one took the lock.
  lock_.setStaleLockTime(0);
}

bool TBookLock::acquire() {
  return lock_.tryLock(0);
}
