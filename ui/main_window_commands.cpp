// The main window's commands that open a dialog (contact and group "Add..."
// and "Edit...", the double clicks on the lists, "Add to group...", "Remove
// from group..."), the question before a Refresh with pending changes, and the
// slots of the flows: the store, revert and restore, the vCard commands.
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "command_guard.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "globals.h"
#include "main_window.h"
#include "model.h"
#include "restore_flow.h"
#include "sel_group_form.h"
#include "store_flow.h"
#include "vcard_commands.h"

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

// ---- the flows ----

void TMainFormCont::StoreBtnClick() {
  storeFlow_->store(false);
}

void TMainFormCont::ConRevertClick() {
  restoreFlow_->revertContact();
}

void TMainFormCont::GrRevertClick() {
  restoreFlow_->revertGroup();
}

void TMainFormCont::RestoreSnapshotClick() {
  restoreFlow_->restoreSnapshot();
}

void TMainFormCont::ImportClick() {
  vCardCommands_->importContacts();
}

void TMainFormCont::ExportClick() {
  vCardCommands_->exportContacts();
}
