#pragma once
// Keeps the journal of pending changes (client/files/journal.h) for the main
// window: writes it a moment after each command that changed a record, and at
// once when an editor closes with OK; removes it when a store leaves nothing
// pending or the user discards the changes. At start it offers a journal left
// by an earlier run ("Keep them" / "Discard them"); a kept journal is merged
// field by field into the next successful download, as Refresh merges the
// pending changes, conflicts decided by the user in the review window. A
// journal that cannot be read, or that belongs to another account, is moved
// aside under a new name and reported, never deleted.
//
// The write after a pause is encoded on the window's thread and goes to the
// disk on a thread of the keeper's own, so that the window does not wait for
// the disk; every other write and removal first waits for that one, so that
// no older journal ever lands after a newer one or after its removal, and
// the keeper's end waits for it too.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "journal.h"

class QWidget;
class TYContacts;

class TJournalKeeper : public QObject {
  Q_OBJECT

 public:
  // The journal's file: "journal" in the user's data folder.
  static QString DefaultPath();
  // The pause after a change before the journal is written.
  static constexpr int kPauseMs = 750;

  // What the keeper asks of the window whose book it keeps.
  struct TWindowHooks {
    // The book whose pending changes the journal holds.
    std::function<TYContacts&()> book;
    // Whether a command holds the book now: the keeper waits for its end.
    std::function<bool()> commandRunning;
    // A message in the window's status bar.
    std::function<void(const QString&)> showStatus;
  };

  // window: the keeper's parent, and the parent of its messages and of the
  // review window it shows.
  TJournalKeeper(QWidget& window, TWindowHooks hooks, const QString& path);
  ~TJournalKeeper() override;

  QString path() const { return path_; }

  // A command may have changed a record: the journal is written after a
  // pause (a later change in the pause starts it again).
  void RecordChanged();
  // Writes the journal now (removes it when nothing is pending).
  void WriteNow();
  // Called on the worker that holds the book, just before a store's upload
  // goes out: writes the journal with the mark that a store is under way, so
  // that a session that ends before the answer is applied leaves a journal
  // the next start treats as possibly stored. The window writes it again,
  // without the mark, once the store has ended. Raises, ending the store
  // before anything is sent, when neither the journal can be written nor an
  // older one removed.
  void WriteBeforeUpload(const TYContacts& book);
  // The user discarded the pending changes: the journal goes.
  void Discard();

  // At start: offers a journal an earlier run left.
  void OfferAtStart();
  // After a successful download: merges a journal the user kept into the
  // book, the user deciding the conflicts. Cancelling that keeps the journal
  // waiting for the next download. True when it changed the book.
  bool AfterDownload();
  // A journal the user kept waits for the next download.
  bool Waiting() const { return bool(kept_); }
  // Writes now when a write is waiting for its pause to end.
  void Flush() {
    if (pause_.isActive()) WriteNow();
  }

 signals:
  // The journal was written or removed.
  void Written();

 private:
  // The file on disk is an earlier run's journal that this run has not
  // applied yet (or could not move aside): it is neither written nor removed.
  bool holdsEarlierJournal() const { return holding_; }
  void setAside(const QString& reason, const QString& why);
  // Shows the merge of mine (the journal) into book for the user to decide
  // its conflicts; the choices go into merge. False when cancelled.
  bool decide(TMerge& merge, const TYContacts& mine, const TYContacts& book, TMergeOptions options);
  void removeFile();

  // The write after the pause: encoded here, written in the background.
  void WriteInBackground();
  // After a write: reports a failure (once a run), or says Written.
  void writtenOrFailed(bool ok, const QString& error);

  class Writer;
  QWidget& window_;
  TWindowHooks hooks_;
  QString path_;
  QTimer pause_;
  std::unique_ptr<TJournal> kept_;
  bool holding_ = false;
  bool reportedWriteError_ = false;
  TChangeStamps stamps_;
  std::unique_ptr<Writer> writer_;  // last: its thread ends first
};
