// The main window's commands that open a dialog (contact and group "Add..."
// and "Edit...", the double clicks on the lists, "Add to group...", "Remove
// from group..."), and the store command.
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "command_guard.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "errors.h"
#include "globals.h"
#include "main_window.h"
#include "model.h"
#include "sel_group_form.h"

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
  if (EditContForm->exec() != QDialog::Accepted) return;
  TYContact* contact = EditContForm->Contact;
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
  if (EditGroupForm->exec() != QDialog::Accepted || !EditGroupForm->Group) return;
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
    return QStringLiteral(
        "The service did not accept 1 change. It is kept and will be sent again with the next "
        "store.");
  return QStringLiteral(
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
  return QStringLiteral(
             "%1, so it is not known whether the service stored the changes. Storing them again "
             "could add the new contacts and groups a second time: use \"Refresh\" first, which "
             "shows what the service holds now.")
      .arg(cancelled ? QStringLiteral("The store was cancelled after the changes had been sent")
                     : QStringLiteral("The changes were sent, but the service's answer was lost"));
}

}  // namespace

void TMainFormCont::StoreBtnClick() {
  TYContacts& book = Contacts();
  if (book.StoreOutcomeUnknown) {
    // Only a download tells what the service holds after a lost answer.
    ShowWarning(this, "StoreNeedsRefreshMessage",
                QString::fromUtf8(StoreOutcomeUnknownError().what()));
    return;
  }
  // The lines stay, but no command can reach a record while the worker holds
  // the book: input to the window is dropped until it is done.
  const TNetworkCommand::Outcome outcome =
      RunNetworkCommand([](TYContacts& b) { return b.StoreChanges(); });
  if (book.StoreOutcomeUnknown) {
    if (outcome.error) {
      try {
        std::rethrow_exception(outcome.error);
      } catch (const std::exception& error) {
        ShowErrorBox(this, QString::fromUtf8(error.what()));
      }
    }
    ShowWarning(this, "StoreOutcomeUnknownMessage", OutcomeUnknownMessage(outcome.cancelled));
    return;
  }
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Refused or cancelled before the service could act: everything stays pending.
  if (outcome.cancelled || !outcome.result) return;
  // Entries the service answered with a failure leave their records pending.
  const int notAccepted = Contacts().PendingChangeCount();
  StoreBtn->setEnabled(notAccepted > 0);
  // Removed when nothing is left, otherwise what is left.
  JournalNow();
  // Records the store removed may be gone.
  ContactsLB->forgetRecords();
  FillGroups();
  FillContacts(nullptr);
  if (notAccepted > 0) ShowWarning(this, "NotAcceptedMessage", NotAcceptedMessage(notAccepted));
}
