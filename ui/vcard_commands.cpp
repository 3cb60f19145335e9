// The main window's vCard commands: "Import contacts..." reads a file, shows
// what it holds and adds the cards as new contacts; "Export contacts..."
// writes all contacts, the group's or the selected ones to a file.
#include "vcard_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QRadioButton>
#include <QStandardPaths>
#include <algorithm>

#include "model.h"
#include "vcard.h"
#include "vcard_forms.h"
#include "window_side.h"

namespace {

QString vCardFilter() {
  return QCoreApplication::translate("TMainFormCont", "vCard files (*.vcf *.vcard);;All files (*)");
}

// The file the user chose in a file dialog, or an empty text. The dialog
// opens in the documents folder (the home folder when there is none); an
// export proposes "contacts.vcf" there.
QString askFile(QWidget* parent, const char* name, const QString& caption,
                QFileDialog::AcceptMode mode) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  QFileDialog dialog(parent, caption, folder, vCardFilter());
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                     : QFileDialog::ExistingFile);
  if (mode == QFileDialog::AcceptSave) {
    dialog.setDefaultSuffix(QStringLiteral("vcf"));
    dialog.selectFile(QDir(folder).filePath(QStringLiteral("contacts.vcf")));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace

TVCardCommands::TVCardCommands(TWindowSide& window) : window_(window) {}

void TVCardCommands::exportContacts() {
  const TYContacts& book = window_.Book();
  QWidget* parent = window_.DialogParent();
  std::vector<const TYContact*> all, ofGroup, selected;
  TYGroup* group = window_.GroupFilter();
  for (const auto& contact : book.ContactList) {
    if (contact->ChangeState == csDeleted) continue;
    all.push_back(contact.get());
    if (group && contact->InGroup(*group)) ofGroup.push_back(contact.get());
  }
  for (const TYContact* contact : window_.SelectedLines()) selected.push_back(contact);

  TExportContactsForm form(parent, int(all.size()), group ? group->Name : QString(),
                           int(ofGroup.size()), int(selected.size()));
  if (!selected.empty()) form.SelectedRB->setChecked(true);
  if (form.exec() != QDialog::Accepted) return;
  const std::vector<const TYContact*>& contacts =
      form.scope() == TExportContactsForm::groupContacts      ? ofGroup
      : form.scope() == TExportContactsForm::selectedContacts ? selected
                                                              : all;
  const QString path =
      askFile(parent, "ExportFileDialog", tr("Export contacts"), QFileDialog::AcceptSave);
  if (path.isEmpty()) return;
  SaveVCardFile(path, contacts, form.version());
  window_.ShowStatus(
      tr("Contacts exported to %1: %2")
          .arg(QFileInfo(path).fileName(), QLocale().toString(qlonglong(contacts.size()))),
      10000);
}

void TVCardCommands::importContacts() {
  QWidget* parent = window_.DialogParent();
  const QString path =
      askFile(parent, "ImportFileDialog", tr("Import contacts"), QFileDialog::AcceptOpen);
  if (path.isEmpty()) return;
  // Every card is read before any is added: a cancelled summary or a file
  // that cannot be read leaves the book as it was.
  const TVCardFile file = LoadVCardFile(path);
  TYContacts& book = window_.Book();
  const std::vector<bool> lookAlike = LooksLikeExisting(book, file.cards);
  const int lookAlikes = int(std::count(lookAlike.begin(), lookAlike.end(), true));
  TImportSummaryForm summary(parent, QFileInfo(path).fileName(), file, lookAlikes);
  if (summary.exec() != QDialog::Accepted) return;
  std::vector<const TVCard*> cards;
  for (size_t i = 0; i < file.cards.size(); ++i)
    if (!(lookAlike[i] && summary.skipLookAlikes())) cards.push_back(&file.cards[i]);
  if (cards.empty()) return;
  window_.BeginEdit(cards.size() == 1 ? tr("import of 1 contact")
                                      : tr("import of %n contacts", nullptr, int(cards.size())));
  AddVCards(book, cards);
  // New groups join the group list; the list shows every contact again.
  window_.FillGroups();
  window_.FillContacts(nullptr);
  window_.SetStoreEnabled(true);
  window_.ShowStatus(tr("Contacts imported: %1").arg(QLocale().toString(qlonglong(cards.size()))),
                     10000);
}
