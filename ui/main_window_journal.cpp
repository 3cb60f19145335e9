// The main window's hooks for the journal of pending changes; the journal's
// own work is in journal_keeper.cpp.
#include <QPointer>
#include <QPushButton>

#include "command_guard.h"
#include "edit_cont_form.h"
#include "globals.h"
#include "journal_keeper.h"
#include "main_window.h"

void TMainFormCont::EnableJournal(const QString& path) {
  delete journal_;
  journal_ = new TJournalKeeper(*this,
                                {[this]() -> TYContacts& { return Contacts(); },
                                 [this] { return RunningCommand() != nullptr; },
                                 [this](const QString& text) { ShowStatus(text, 0); }},
                                path);
  // A store notes in the journal that it is under way before its upload.
  Contacts().Service.onUploadStarting =
      [keeper = QPointer<TJournalKeeper>(journal_)](const TYContacts& book) {
        if (keeper) keeper->WriteBeforeUpload(book);
      };
  // User fields reach the record while the contact editor is still open.
  if (EditContForm)
    connect(EditContForm, &TEditContForm::UserFieldsEdited, journal_,
            &TJournalKeeper::RecordChanged);
}

void TMainFormCont::OfferJournal() {
  if (journal_) RunCommand(this, [this] { journal_->OfferAtStart(); });
}

void TMainFormCont::CommandDone() {
  // A command refused while another holds the book: nothing to show.
  if (runningCommand_) return;
  EndEdit();
  UpdateStatusBar();
  if (journal_) journal_->RecordChanged();
}

void TMainFormCont::JournalNow() {
  if (journal_) journal_->WriteNow();
}

void TMainFormCont::FlushJournal() {
  if (journal_) journal_->Flush();
}

void TMainFormCont::DiscardJournal() {
  if (journal_) journal_->Discard();
}

void TMainFormCont::JournalAfterDownload() {
  if (!journal_ || !journal_->AfterDownload()) return;
  FillGroups();
  FillContacts(nullptr);
  StoreBtn->setEnabled(HasPendingChanges());
}
