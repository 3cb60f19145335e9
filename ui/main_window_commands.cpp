// The main window's commands that open a dialog (contact and group "Add..."
// and "Edit...", the double clicks on the lists, "Add to group...", "Remove
// from group..."), and the store command.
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

// ---- contacts ----

void TMainFormCont::ConAddBtnClick() {
  if (!EditContForm) return;
  // A contact's highlights belong to that contact: back to single selection
  // and the group filter before the new contact is made.
  if (HighlightedGroupLineCount() > 1) {
    ClearGroupSelection();
    GroupsLBClick();
  }
  EditContForm->Contacts = &Contacts();
  EditContForm->Group = GroupFilter();
  EditContForm->Contact = nullptr;
  BeginEdit(tr("new contact"));
  if (EditContForm->exec() != QDialog::Accepted) return;
  TYContact* contact = EditContForm->Contact;
  RenameEdit(tr("creation of %1").arg(RecordName(*contact)));
  int row = AddContactLine(contact);
  if (row < 0 && !SearchEd->text().isEmpty()) {
    // The search hides the new contact: it is shown and selected all the same.
    SearchEd->clear();
    row = ContactsLB->rowOf(contact);
  }
  StoreBtn->setEnabled(true);
  JournalNow();
  if (row >= 0) {
    ContactsLB->setCurrentRow(row);
    ContactsLB->scrollTo(ContactsLB->model()->index(row, 0));
    ContactsLBClick();
  }
}

void TMainFormCont::ConEditBtnClick() {
  if (!EditContForm) return;
  const int row = CurrentContactRow();
  if (row < 0) return;
  TYContact* contact = ContactOfLine(row);
  EditContForm->Contacts = &Contacts();
  EditContForm->Group = nullptr;
  EditContForm->Contact = contact;
  BeginEdit(tr("edit of %1").arg(RecordName(*contact)));
  if (EditContForm->exec() == QDialog::Accepted) {
    // The line takes its new text and place; the contact stays selected.
    ContactsLB->refreshRecord(contact);
    StoreBtn->setEnabled(true);
    JournalNow();
  } else if (EditContForm->UserFieldsChanged()) {
    // User-field changes reach the record at once and Cancel keeps them:
    // they are pending changes like any other.
    StoreBtn->setEnabled(true);
  }
}

void TMainFormCont::ContactsLBDblClick() {
  if (ConEditBtn->isEnabled()) ConEditBtnClick();
}

// ---- groups ----

void TMainFormCont::GrAddBtnClick() {
  if (!EditGroupForm) return;
  ClearGroupSelection();
  EditGroupForm->Contacts = &Contacts();
  EditGroupForm->Group = nullptr;
  BeginEdit(tr("new group"));
  if (EditGroupForm->exec() != QDialog::Accepted || !EditGroupForm->Group) return;
  RenameEdit(tr("creation of group %1").arg(EditGroupForm->Group->Name));
  AddGroupLine(EditGroupForm->Group);
  StoreBtn->setEnabled(true);
  JournalNow();
}

void TMainFormCont::GrEditBtnClick() {
  if (!EditGroupForm) return;
  const int row = CurrentGroupRow();
  if (row < 1) return;
  TYGroup* group = GroupOfLine(GroupsLB->item(row));
  if (!group) return;
  EditGroupForm->Contacts = &Contacts();
  EditGroupForm->Group = group;
  BeginEdit(tr("rename of group %1").arg(group->Name));
  if (EditGroupForm->exec() != QDialog::Accepted) return;
  GroupsLB->item(row)->setText(group->Name);
  StoreBtn->setEnabled(true);
  JournalNow();
}

void TMainFormCont::GroupsLBDblClick() {
  if (GrEditBtn->isEnabled()) GrEditBtnClick();
}

// ---- memberships ----

TYGroup* TMainFormCont::ChooseGroup(const std::function<bool(const TYGroup&)>& offered) {
  TYContacts& contacts = Contacts();
  SelGroupForm->ClearGroups();
  for (int i = 0; i < contacts.GroupCount(); ++i) {
    TYGroup* group = contacts.GetGroup(i);
    if (offered(*group)) SelGroupForm->AddGroupLine(group);
  }
  if (SelGroupForm->exec() != QDialog::Accepted) return nullptr;
  return SelGroupForm->SelectedGroup();
}

void TMainFormCont::ConAddGrBtnClick() {
  if (!SelGroupForm) return;
  TYContact* contact = CurrentContact();
  if (!contact) return;
  TYGroup* group = ChooseGroup(
      [contact](const TYGroup& g) { return g.ChangeState != csDeleted && !contact->InGroup(g); });
  if (!group) return;
  BeginEdit(tr("adding %1 to %2").arg(RecordName(*contact), group->Name));
  contact->AddToGroup(*group);
  ContactsLBClick();
  StoreBtn->setEnabled(true);
}

void TMainFormCont::ConRemGrBtnClick() {
  if (!SelGroupForm) return;
  TYGroup* filter = GroupFilter();
  TYContact* contact = CurrentContact();
  if (!contact) return;
  TYGroup* group = ChooseGroup([contact](const TYGroup& g) { return contact->InGroup(g); });
  if (!group) return;
  BeginEdit(tr("removing %1 from %2").arg(RecordName(*contact), group->Name));
  contact->RemoveFromGroup(*group);
  ContactsLBClick();
  if (group == filter) {
    // The contact has left the group the list shows.
    const int row = CurrentContactRow();
    if (row >= 0) {
      ContactsLB->removeLine(row);
      ContactsLB->selectionModel()->clear();
    }
    UpdateContactButtons();
  }
  StoreBtn->setEnabled(true);
}

// ---- store ----

namespace {

QString NotAcceptedMessage(int count) {
  if (count == 1)
    return QCoreApplication::translate(
        "TMainFormCont",
        "The service did not accept 1 change. It is kept and will be sent again with the next "
        "store.");
  return QCoreApplication::translate(
             "TMainFormCont",
             "The service did not accept %1 changes. They are kept and will be sent again with "
             "the next store.")
      .arg(count);
}

void ShowWarning(QWidget* parent, const char* name, const QString& text) {
  QMessageBox box(QMessageBox::Warning, AppTitle(), text, QMessageBox::Ok, parent);
  box.setObjectName(QString::fromLatin1(name));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString OutcomeUnknownMessage(bool cancelled) {
  return QCoreApplication::translate(
             "TMainFormCont",
             "%1, so it is not known whether the service stored the changes. Storing them again "
             "could add the new contacts and groups a second time: use \"Refresh\" first, which "
             "shows what the service holds now.")
      .arg(cancelled
               ? QCoreApplication::translate(
                     "TMainFormCont", "The store was cancelled after the changes had been sent")
               : QCoreApplication::translate(
                     "TMainFormCont", "The changes were sent, but the service's answer was lost"));
}

}  // namespace

void TMainFormCont::StoreBtnClick() {
  StoreWithReview(false);
}

bool TMainFormCont::StoreWithReview(bool alwaysReview) {
  TYContacts& book = Contacts();
  const TStoreSettings store = settings_ ? ReadStoreSettings(*settings_) : TStoreSettings();
  // The check: what the service holds now, with the pending changes merged
  // into it, so that nothing changed elsewhere is sent back over.
  std::unique_ptr<TServiceCheck> check;
  if (store.CheckServiceFirst) {
    TMergeOptions options;
    // After a lost answer the check tells which changes the service took.
    options.outcomeUnknown = book.Service.storeOutcomeUnknown;
    check = CheckService(options);
    if (!check) return false;
  } else if (book.Service.storeOutcomeUnknown) {
    // Only a download tells what the service holds after a lost answer.
    ShowWarning(this, "StoreNeedsRefreshMessage",
                QString::fromUtf8(StoreOutcomeUnknownError().what()));
    return false;
  }
  if (check && !check->needsReview() && check->merged().PendingChangeCount() == 0) {
    // The service holds every change already (stored by a store whose answer
    // was lost): nothing is sent, and the book is what the service holds.
    TakeCheckedBook(check->merged());
    StoreBtn->setEnabled(false);
    JournalNow();
    statusBar()->showMessage(tr("Stored: there was nothing to send."), 10000);
    return true;
  }
  TChangeReview review = BuildChangeReview(check ? check->merged() : book);
  if (!ReviewBeforeStore(review, alwaysReview, check.get())) return false;
  if (check) {
    // Sent: the merged book takes the place of the window's records.
    TakeCheckedBook(check->merged());
    if (!KeepSnapshotBeforeStore(this, book, settings_)) return false;
  } else if (lastStoreAt_.isValid() && book.Service.lastDownload.At.isValid() &&
             lastStoreAt_ > book.Service.lastDownload.At) {
    // The last download is older than the last store: the snapshot is
    // taken of what the service holds now, never of what it held before
    // that store.
    std::unique_ptr<TYContacts> fresh = DownloadForStore();
    if (!fresh || !KeepSnapshotBeforeStore(this, *fresh, settings_)) return false;
  } else if (!KeepSnapshotBeforeStore(this, book, settings_)) {
    return false;
  }
  // The lines stay, but no command can reach a record while the worker holds
  // the book: input to the window is dropped until it is done.
  const TNetworkCommand::Outcome outcome =
      RunNetworkCommand([](TYContacts& b) { return b.StoreChanges(); });
  NewHistory();
  // The journal said that a store was under way; now it says what is left
  // pending (removed when nothing is), and whether the outcome is unknown.
  JournalNow();
  if (book.Service.storeOutcomeUnknown) {
    lastStoreAt_ = QDateTime::currentDateTimeUtc();
    if (outcome.error) {
      try {
        std::rethrow_exception(outcome.error);
      } catch (const std::exception& error) {
        ShowErrorBox(this, QString::fromUtf8(error.what()));
      }
    }
    ShowWarning(this, "StoreOutcomeUnknownMessage", OutcomeUnknownMessage(outcome.cancelled));
    return true;
  }
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Refused or cancelled before the service could act: everything stays pending.
  if (outcome.cancelled || !outcome.result) return true;
  lastStoreAt_ = QDateTime::currentDateTimeUtc();
  // Entries the service answered with a failure leave their records pending.
  StoreBtn->setEnabled(book.Service.lastStore.count(TStoreReport::Fate::refused) > 0);
  // Records the store removed may be gone.
  ContactsLB->forgetRecords();
  ReportStore(review);
  return true;
}

void TMainFormCont::TakeCheckedBook(TYContacts& merged) {
  // No line may point at a record of the book that goes.
  ContactsLB->forgetRecords();
  // The records that go are freed beside the window, which does not wait.
  FreeInBackground(TakeMergedBook(Contacts(), merged));
  NewHistory();
  FillGroups();
  FillContacts(nullptr);
}

std::unique_ptr<TYContacts> TMainFormCont::DownloadForStore() {
  auto fresh = std::make_unique<TYContacts>();
  TYContacts* into = fresh.get();
  const TNetworkCommand::Outcome outcome =
      RunNetworkCommand([into](TYContacts& b) { return DownloadServiceBook(b, *into); });
  // The download went into a book of its own: the window's records are as
  // they were, and the lines show them again.
  ContactsLB->thaw();
  if (outcome.error) std::rethrow_exception(outcome.error);
  if (outcome.cancelled || !outcome.result) return nullptr;
  return fresh;
}

std::unique_ptr<TServiceCheck> TMainFormCont::CheckService(TMergeOptions options) {
  std::unique_ptr<TServiceCheck> check;
  // The merge runs on the worker with the download: it holds the book then,
  // and the window stays free while thousands of pending records merge.
  const TNetworkCommand::Outcome outcome = RunNetworkCommand([&check, options](TYContacts& b) {
    auto fresh = std::make_unique<TYContacts>();
    if (!DownloadServiceBook(b, *fresh)) return false;
    check = std::make_unique<TServiceCheck>(b, std::move(fresh), options);
    return true;
  });
  // The download went into a book of its own: the window's records are as
  // they were, and the lines show them again.
  ContactsLB->thaw();
  if (outcome.error) std::rethrow_exception(outcome.error);
  if (outcome.cancelled || !outcome.result) return nullptr;
  return check;
}

TMainFormCont::TKeepChanges TMainFormCont::AskKeepChanges() {
  QMessageBox box(QMessageBox::Question, AppTitle(),
                  tr("Some changes are not stored yet. Keep them on top of what the service "
                     "holds now? Fields the service changed meanwhile are kept too; where both "
                     "sides changed the same field, you choose."),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("RefreshPendingMessage"));
  box.setTextFormat(Qt::PlainText);
  QPushButton* keep = box.addButton(tr("&Keep my changes"), QMessageBox::AcceptRole);
  keep->setObjectName(QStringLiteral("KeepChangesBtn"));
  QPushButton* discard = box.addButton(tr("&Discard them"), QMessageBox::DestructiveRole);
  discard->setObjectName(QStringLiteral("DiscardChangesBtn"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  box.setDefaultButton(keep);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == keep) return TKeepChanges::keep;
  if (box.clickedButton() == discard) return TKeepChanges::discard;
  return TKeepChanges::cancel;
}

void TMainFormCont::RefreshKeepingChanges(const QByteArray& proxyHost, int proxyPort) {
  TYContacts& book = Contacts();
  book.SetProxyServer(proxyHost);
  book.SetProxyPort(proxyPort);
  TMergeOptions options;
  options.outcomeUnknown = book.Service.storeOutcomeUnknown;
  const std::unique_ptr<TServiceCheck> checked = CheckService(options);
  if (!checked) return;
  TServiceCheck& check = *checked;
  if (check.needsReview()) {
    TChangeReview review = BuildChangeReview(check.merged());
    // Nothing is sent here: no number of deletions to confirm.
    const TDeletionGuard noGuard{100, std::numeric_limits<int>::max()};
    TReviewWindow window(std::move(review), noGuard, this);
    window.setAcceptText(tr("&Keep these changes"));
    window.showMerge(check.merge());
    connect(&window, &TReviewWindow::DecisionsChanged, &window, [this, &check, &window] {
      RunCommand(this, [&] {
        check.remerge(Contacts());
        window.setReview(BuildChangeReview(check.merged()));
      });
    });
    if (window.exec() != QDialog::Accepted) return;
  }
  TakeCheckedBook(check.merged());
  StoreBtn->setEnabled(HasPendingChanges());
  JournalNow();
  const int pending = book.PendingChangeCount();
  statusBar()->showMessage(
      pending == 1 ? tr("Refreshed: 1 change not stored yet is kept.")
                   : tr("Refreshed: %n changes not stored yet are kept.", nullptr, pending),
      10000);
}

bool TMainFormCont::ReviewBeforeStore(TChangeReview& review, bool alwaysReview,
                                      TServiceCheck* check) {
  const TStoreSettings store = settings_ ? ReadStoreSettings(*settings_) : TStoreSettings();
  const bool decide = check && check->needsReview();
  if (!alwaysReview && !decide && !store.ReviewBeforeStore &&
      !ExceedsDeletionGuard(review, store.Guard))
    return true;
  TReviewWindow window(review, store.Guard, this);
  if (check) {
    window.showMerge(check->merge());
    connect(&window, &TReviewWindow::DecisionsChanged, &window, [this, check, &window] {
      RunCommand(this, [&] {
        check->remerge(Contacts());
        window.setReview(BuildChangeReview(check->merged()));
      });
    });
  }
  if (window.exec() != QDialog::Accepted) return false;
  review = window.review();
  return true;
}

namespace {

QString reviewKindText(TReviewKind kind) {
  switch (kind) {
    case TReviewKind::groupCreated:
      return TMainFormCont::tr("Group created");
    case TReviewKind::groupRenamed:
      return TMainFormCont::tr("Group renamed");
    case TReviewKind::groupDeleted:
      return TMainFormCont::tr("Group deleted");
    case TReviewKind::contactCreated:
      return TMainFormCont::tr("Contact created");
    case TReviewKind::contactChanged:
      return TMainFormCont::tr("Contact changed");
    case TReviewKind::contactDeleted:
      return TMainFormCont::tr("Contact deleted");
    case TReviewKind::dropped:
      return TMainFormCont::tr("Created and deleted again, not sent");
    default:
      return {};
  }
}

}  // namespace

void TMainFormCont::ReportStore(const TChangeReview& before) {
  // The store's report says what became of each record the review listed.
  TYContacts& book = Contacts();
  const TStoreReport& stored = book.Service.lastStore;
  QStringList accepted, refused, dropped;
  int acceptedSent = 0;  // operations, as the review counts them
  const QString noName = tr("(no name)");
  QSet<QByteArray> refusedContacts;
  for (const TReviewEntry& entry : before.entries) {
    if (entry.kind == TReviewKind::membershipAdded ||
        entry.kind == TReviewKind::membershipRemoved) {
      // Part of its contact's change, which comes first: counted with it.
      if (!refusedContacts.contains(entry.recordId)) ++acceptedSent;
      continue;
    }
    const QString line = QStringLiteral("%1: %2").arg(reviewKindText(entry.kind),
                                                      entry.name.isEmpty() ? noName : entry.name);
    const TStoreReport::Record* record = stored.find(entry.group != nullptr, entry.recordId);
    const bool stillPending = record && record->fate == TStoreReport::Fate::refused;
    (stillPending ? refused : entry.kind == TReviewKind::dropped ? dropped : accepted) << line;
    if (stillPending && entry.contact) refusedContacts.insert(entry.recordId);
    if (!stillPending && entry.kind != TReviewKind::dropped) ++acceptedSent;
  }
  FillGroups();
  FillContacts(nullptr);
  const int notAccepted = stored.count(TStoreReport::Fate::refused);
  if (notAccepted == 0) {
    statusBar()->showMessage(
        acceptedSent == 0 ? tr("Stored: there was nothing to send.")
        : acceptedSent == 1
            ? tr("Stored: the service accepted the change.")
            : tr("Stored: the service accepted all %n changes.", nullptr, acceptedSent),
        10000);
    return;
  }
  QMessageBox box(QMessageBox::Warning, AppTitle(), NotAcceptedMessage(notAccepted),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("NotAcceptedMessage"));
  box.setTextFormat(Qt::PlainText);
  constexpr int kShown = 10;
  QStringList shown = refused.mid(0, kShown);
  if (refused.size() > kShown) shown << tr("and %n more", nullptr, int(refused.size() - kShown));
  box.setInformativeText(tr("Not accepted, still pending (marked in the lists until stored or "
                            "reverted):\n%1")
                             .arg(shown.join(QLatin1Char('\n'))));
  QString report = tr("Not accepted, still pending:") + QLatin1Char('\n');
  for (const QString& line : refused) report += QStringLiteral("  ") + line + QLatin1Char('\n');
  report += QLatin1Char('\n') + tr("Accepted by the service:") + QLatin1Char('\n');
  for (const QString& line : accepted) report += QStringLiteral("  ") + line + QLatin1Char('\n');
  if (!dropped.isEmpty()) {
    report += QLatin1Char('\n') + tr("Not sent:") + QLatin1Char('\n');
    for (const QString& line : dropped) report += QStringLiteral("  ") + line + QLatin1Char('\n');
  }
  box.setDetailedText(report);
  // Names come from the service: never rendered as markup.
  for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  box.exec();
}

// ---- revert ----

void TMainFormCont::ConRevertClick() {
  TYContact* contact = CurrentContact();
  if (!contact || contact->ChangeState == csUnchanged) return;
  // A contact the service has never stored leaves the book.
  const bool removed = !contact->Original;
  TYGroup* filter = GroupFilter();
  BeginEdit(tr("revert of %1").arg(RecordName(*contact)));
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
  BeginEdit(tr("revert of group %1").arg(group->Name));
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
  NewHistory();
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
  NewHistory();
  StoreBtn->setEnabled(HasPendingChanges());
  UpdateStatusBar();
}
