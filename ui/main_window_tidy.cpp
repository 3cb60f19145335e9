// Tidying the book: Contact > "Find duplicates..." and "Merge contacts..."
// (also on the contact list's context menu for two or more selected
// contacts). A merge is an edit like any other: the kept contact is changed
// and the others deleted, all pending until the next store.
#include <QItemSelectionModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>

#include "command_guard.h"
#include "contact_list.h"
#include "duplicates.h"
#include "main_window.h"
#include "merge_window.h"
#include "model.h"
#include "plain_message.h"

std::vector<TYContact*> TMainFormCont::SelectedContacts() const {
  std::vector<TYContact*> contacts = SelectedLines();
  std::erase_if(contacts,
                [](const TYContact* contact) { return contact->ChangeState == csDeleted; });
  return contacts;
}

bool TMainFormCont::MergeContacts(const std::vector<TYContact*>& contacts) {
  TMergeContactsForm form(this, contacts);
  if (form.exec() != QDialog::Accepted) return false;
  const TYContact* kept = form.merge().contacts()[size_t(form.merge().kept())];
  BeginEdit(tr("merge of %1").arg(RecordName(*kept)));
  form.merge().apply();
  ContactsLB->forgetRecords();
  FillContacts(GroupFilter());
  SelectContact(kept);
  StoreBtn->setEnabled(true);
  JournalNow();
  statusBar()->showMessage(
      tr("Contacts merged: %1").arg(QLocale().toString(qlonglong(contacts.size()))), 10000);
  return true;
}

void TMainFormCont::MergeClick() {
  const std::vector<TYContact*> contacts = SelectedContacts();
  if (contacts.size() < 2) {
    ShowPlainMessage(this, tr("Select two or more contacts to merge."));
    return;
  }
  MergeContacts(contacts);
}

void TMainFormCont::FindDuplicatesClick() {
  TDuplicatesForm form(this, FindDuplicates(Contacts()));
  connect(&form, &TDuplicatesForm::mergeRequested, this, [this, &form] {
    RunCommand(this, [&] {
      // A contact of the group may have gone with an earlier merge.
      std::vector<TYContact*> contacts;
      for (TYContact* contact : form.currentGroup()->contacts)
        if (contact->ChangeState != csDeleted) contacts.push_back(contact);
      if (contacts.size() < 2 || MergeContacts(contacts)) form.removeCurrent();
    });
  });
  form.exec();
}
