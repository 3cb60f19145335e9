// Reverting a record's pending changes, and restoring the book from a
// snapshot.
#include "restore_flow.h"

#include <QDialog>
#include <QMessageBox>

#include "command_guard.h"
#include "http_client.h"
#include "model.h"
#include "snapshot_window.h"
#include "snapshots.h"
#include "store_flow.h"
#include "window_side.h"

// ---- revert ----

TRestoreFlow::TRestoreFlow(TWindowSide& window, TStoreFlow& store)
    : window_(window), store_(store) {}

void TRestoreFlow::revertContact() {
  TYContact* contact = window_.CurrentContact();
  if (!contact || contact->ChangeState == csUnchanged) return;
  // A contact the service has never stored leaves the book.
  const bool removed = !contact->Original;
  TYGroup* filter = window_.GroupFilter();
  window_.BeginEdit(tr("revert of %1").arg(RecordName(*contact)));
  contact->StoreRefused = false;
  window_.Book().RevertContact(contact);
  window_.ForgetContactLines();
  window_.FillContacts(filter);
  if (!removed) window_.SelectContact(contact);
  window_.SetStoreEnabled(window_.HasPendingChanges());
}

void TRestoreFlow::revertGroup() {
  if (window_.GroupsHighlightMode()) return;
  TYGroup* group = window_.GroupFilter();
  if (!group || group->ChangeState == csUnchanged) return;
  const bool removed = !group->Original;
  window_.BeginEdit(tr("revert of group %1").arg(group->Name));
  group->StoreRefused = false;
  window_.Book().RevertGroup(group);
  // A new group is gone now: its line goes before anything reads the lines
  // again (forgetting the contact lines asks for the enabling rules).
  window_.FillGroups();
  window_.ForgetContactLines();
  window_.SelectGroup(removed ? nullptr : group);
  window_.SetStoreEnabled(window_.HasPendingChanges());
}

// ---- restore from a snapshot ----

void TRestoreFlow::restoreSnapshot() {
  TYContacts& book = window_.Book();
  QWidget* parent = window_.DialogParent();
  if (!book.Service.lastDownload.At.isValid()) {
    ShowMessage(parent, QMessageBox::Information, AppTitle(),
                tr("Connect first: a restore compares a snapshot with what the service holds "
                   "now."));
    return;
  }
  if (book.PendingChangeCount() > 0) {
    ShowMessage(parent, QMessageBox::Information, AppTitle(),
                tr("Store or revert the pending changes before restoring a snapshot."));
    return;
  }
  const QList<TSnapshotInfo> snapshots = ListSnapshots(SnapshotFolder(), SnapshotAccount(book));
  if (snapshots.isEmpty()) {
    ShowMessage(parent, QMessageBox::Information, AppTitle(),
                tr("There are no snapshots of this address book yet. One is kept before each "
                   "store."));
    return;
  }
  TSnapshotWindow window(snapshots, parent);
  if (window.exec() != QDialog::Accepted || window.chosenPath().isEmpty()) return;
  TYContacts snapshot;
  ReadSnapshot(window.chosenPath(), snapshot, book.HTTP->maxAnswerBytes);
  const TRestoreCounts counts = PrepareRestore(book, snapshot);
  window_.NewHistory();
  window_.ForgetContactLines();
  window_.FillGroups();
  window_.FillContacts(nullptr);
  if (counts.Created + counts.Changed + counts.Deleted == 0) {
    ShowMessage(parent, QMessageBox::Information, AppTitle(),
                tr("The service holds what this snapshot holds: there is nothing to restore."));
    return;
  }
  // The changes go out only when the user sends them from the review;
  // otherwise the book goes back to what the service holds.
  window_.UpdateStatusBar();
  if (!store_.store(true)) {
    book.RevertAll();
    window_.ForgetContactLines();
    window_.FillGroups();
    window_.FillContacts(nullptr);
  }
  window_.NewHistory();
  window_.SetStoreEnabled(window_.HasPendingChanges());
  window_.UpdateStatusBar();
}
