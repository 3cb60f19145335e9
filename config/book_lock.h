#pragma once
// The files one user's book keeps in the data folder, and the lock that lets
// one program at a time write them. The window and pellucard-cli take the
// same lock file ("pellucard.lock" in the data folder), so that they never
// write the journal, the snapshots or the session file at the same moment. A
// lock left by a program that crashed names a process that no longer runs,
// and the next program takes it over. Qt Core only.
#include <QLockFile>
#include <QString>

// The user's data folder of the program (journal, snapshots, lock).
QString BookDataFolder();
// The journal of pending changes in the data folder.
QString BookJournalPath(const QString& dataFolder);
// The folder of the snapshots kept before each store.
QString BookSnapshotFolder(const QString& dataFolder);
// The session file both programs read and write: "LastSession.ini" in the
// working folder.
QString BookSessionPath();

class TBookLock {
 public:
  // dataFolder: where the journal and the snapshots are kept (made, owner
  // only, when missing).
  explicit TBookLock(const QString& dataFolder);
  TBookLock(const TBookLock&) = delete;
  TBookLock& operator=(const TBookLock&) = delete;

  // Takes the lock without waiting: false while another program holds it.
  bool acquire();
  QString path() const { return path_; }

 private:
  QString path_;
  QLockFile lock_;
};
