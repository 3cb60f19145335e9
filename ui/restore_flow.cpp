// Reverting a record's pending changes, and restoring the book from a
// snapshot.
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <limits>
#include <memory>

#include "command_guard.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "errors.h"
#include "globals.h"
#include "http_client.h"
#include "main_window.h"
#include "merge.h"
#include "model.h"
#include "review_window.h"
#include "sel_group_form.h"
#include "settings.h"
#include "snapshot_window.h"
#include "store_check.h"

// ---- revert ----

void TMainFormCont::ConRevertClick() {
  TYContact* contact = CurrentContact();
  if (!contact || contact->ChangeState == csUnchanged) return;
  // A contact the service has never stored leaves the book.
  const bool removed = !contact->Original;
  TYGroup* filter = GroupFilter();
  contact->StoreRefused = false;
  Contacts().RevertContact(contact);
  ContactsLB->forgetRecords();
  FillContacts(filter);
  if (!removed) {
    const int row = ContactsLB->rowOf(contact);
    if (row >= 0) {
      ContactsLB->setCurrentRow(row);
      ContactsLBClick();
    }
  }
  StoreBtn->setEnabled(HasPendingChanges());
}

void TMainFormCont::GrRevertClick() {
  if (GroupsHighlightMode()) return;
  TYGroup* group = GroupFilter();
  if (!group || group->ChangeState == csUnchanged) return;
  const bool removed = !group->Original;
  group->StoreRefused = false;
  Contacts().RevertGroup(group);
  // A new group is gone now: its line goes before anything reads the lines
  // again (forgetting the contact lines asks for the enabling rules).
  FillGroups();
  ContactsLB->forgetRecords();
  if (!removed) {
    for (int row = 1; row < GroupsLB->count(); ++row) {
      if (GroupOfLine(GroupsLB->item(row)) != group) continue;
      GroupsLB->setCurrentRow(row);
      break;
    }
  }
  GroupsLBClick();
  StoreBtn->setEnabled(HasPendingChanges());
}

// ---- restore from a snapshot ----

void TMainFormCont::RestoreSnapshotClick() {
  TYContacts& book = Contacts();
  if (!book.Service.lastDownload.At.isValid()) {
    ShowMessage(this, QMessageBox::Information, AppTitle(),
                tr("Connect first: a restore compares a snapshot with what the service holds "
                   "now."));
    return;
  }
  if (book.PendingChangeCount() > 0) {
    ShowMessage(this, QMessageBox::Information, AppTitle(),
                tr("Store or revert the pending changes before restoring a snapshot."));
    return;
  }
  const QList<TSnapshotInfo> snapshots = ListSnapshots(SnapshotFolder(), SnapshotAccount(book));
  if (snapshots.isEmpty()) {
    ShowMessage(this, QMessageBox::Information, AppTitle(),
                tr("There are no snapshots of this address book yet. One is kept before each "
                   "store."));
    return;
  }
  TSnapshotWindow window(snapshots, this);
  if (window.exec() != QDialog::Accepted || window.chosenPath().isEmpty()) return;
  TYContacts snapshot;
  ReadSnapshot(window.chosenPath(), snapshot, book.HTTP->maxAnswerBytes);
  const TRestoreCounts counts = PrepareRestore(book, snapshot);
  ContactsLB->forgetRecords();
  FillGroups();
  FillContacts(nullptr);
  if (counts.Created + counts.Changed + counts.Deleted == 0) {
    ShowMessage(this, QMessageBox::Information, AppTitle(),
                tr("The service holds what this snapshot holds: there is nothing to restore."));
    return;
  }
  // The changes go out only when the user sends them from the review;
  // otherwise the book goes back to what the service holds.
  UpdateStatusBar();
  if (!StoreWithReview(true)) {
    book.RevertAll();
    ContactsLB->forgetRecords();
    FillGroups();
    FillContacts(nullptr);
  }
  StoreBtn->setEnabled(HasPendingChanges());
  UpdateStatusBar();
}
