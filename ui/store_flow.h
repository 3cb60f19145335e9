#pragma once
// The store as the window runs it: the check before it (what the service
// holds now, the pending changes merged into it), the review with the
// deletion guard, the snapshot, the upload on a worker, and the report of
// what became of each record. Refresh with "Keep my changes" shares the
// check. The flow sees the window through TWindowSide only.
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <memory>

#include "contact_list.h"

class TServiceCheck;
class TWindowSide;
class TYContacts;
struct TChangeReview;
struct TMergeOptions;

class TStoreFlow {
  // Its texts are the main window's.
  Q_DECLARE_TR_FUNCTIONS(TMainFormCont)

 public:
  explicit TStoreFlow(TWindowSide& window);

  // Reviews (when the settings or alwaysReview ask for it), keeps a
  // snapshot, stores and reports. False when the user cancelled before
  // anything was sent.
  bool store(bool alwaysReview);
  // Refresh with "Keep my changes": downloads, merges the pending records
  // into the fresh book (the conflicts decided in the review window), and
  // shows the result; Cancel there leaves everything as it was.
  void refreshKeepingChanges(const QByteArray& proxyHost, int proxyPort);

 private:
  // The review window before a store (on by default, whenever alwaysReview,
  // and whenever the store deletes more contacts than the guard allows);
  // false when the user cancelled. Building the review only reads records.
  // check: the check before the store, whose conflicts the window decides;
  // review: on Send, what the window showed last.
  bool reviewBeforeStore(TChangeReview& review, bool alwaysReview, TServiceCheck* check);
  // The book as the service holds it now, downloaded with this book's
  // session into a book of its own (the check before a store); nullptr when
  // the download was refused or cancelled.
  std::unique_ptr<TYContacts> downloadForStore();
  // The check before a store or a Refresh that keeps changes: the service's
  // book downloaded and the pending changes merged into it, both on the
  // worker. Null when the download failed or was cancelled.
  // With review, the merged book's review is made there as well.
  // The merged book's lines are prepared there too (checkedLines_). The
  // contact lines stay frozen when thaw is false (the caller goes on to
  // replace the records, or thaws them).
  std::unique_ptr<TServiceCheck> checkService(TMergeOptions options,
                                              TChangeReview* review = nullptr, bool thaw = true);
  // The snapshot before a store of from's last download, written on a
  // command's worker (KeepSnapshotBeforeStore). After a write that succeeded
  // the lines stay frozen for the store that follows.
  bool keepSnapshot(const TYContacts& from);
  // The book the check merged takes the place of the window's records, and
  // the lists show it.
  void takeCheckedBook(TYContacts& merged);
  // A merge again after the user's choices: the lines prepared with the
  // check are of records that are gone.
  void remerged();
  // After a store that the service answered: which of the records pending
  // before were accepted, marks the refused ones and tells the user.
  void report(const TChangeReview& before);

  TWindowSide& window_;
  // The lines of the merged book, prepared on the check's worker for
  // takeCheckedBook; empty after a merge again.
  TLineEntries checkedLines_;
  // When a store last reached the service (a snapshot is never taken of a
  // download older than that).
  QDateTime lastStoreAt_;
};
