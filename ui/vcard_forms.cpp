/*
 * Builds the export and import dialogs in code, naming each widget through named so it can be
 * found by object name. The export form offers three scopes with their counts and a version combo
 * whose item data is the TVCardVersion value; scope() and version() read them back after exec. The
 * import summary reports cards read, look-alikes, unreadable cards and left-out lines, and
 * skipLookAlikes() reads the check box after exec.
 */
#include "vcard_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "command_guard.h"

namespace {

// Sets the object name and hands back the same pointer, so creating, naming and assigning a widget
// stay in one expression.
template <class T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

// ---------------------------------------------------------------- export

TExportContactsForm::TExportContactsForm(QWidget* parent, int allCount, const QString& groupName,
                                         int groupCount, int selectedCount)
    : QDialog(parent) {
  setObjectName(QStringLiteral("ExportContactsForm"));
  setWindowTitle(tr("Export contacts"));
  const QLocale locale;
  auto* scopeBox = named(new QGroupBox(tr("Contacts"), this), "ScopeBox");
  AllRB = named(new QRadioButton(tr("&All contacts (%1)").arg(locale.toString(allCount)), scopeBox),
                "AllRB");
  // A group's name is shown as it is: "&" is no mnemonic there.
  QString shownGroup = groupName;
  // Doubling each ampersand makes a group named "A&B" show as A&B instead of underlining B; the
  // emptiness test below still uses the raw name.
  shownGroup.replace(QLatin1Char('&'), QStringLiteral("&&"));
  GroupRB = named(
      new QRadioButton(groupName.isEmpty() ? tr("Contacts of the &group shown")
                                           : tr("Contacts of the &group \"%1\" (%2)")
                                                 .arg(shownGroup, locale.toString(groupCount)),
                       scopeBox),
      "GroupRB");
  SelectedRB = named(
      new QRadioButton(tr("&Selected contacts (%1)").arg(locale.toString(selectedCount)), scopeBox),
      "SelectedRB");
  // With no group name the group choice is off, and with zero selected contacts the selected
  // choice is off; All starts checked, and the caller may check Selected afterwards.
  GroupRB->setEnabled(!groupName.isEmpty());
  SelectedRB->setEnabled(selectedCount > 0);
  AllRB->setChecked(true);
  auto* scopeLayout = new QVBoxLayout(scopeBox);
  scopeLayout->addWidget(AllRB);
  scopeLayout->addWidget(GroupRB);
  scopeLayout->addWidget(SelectedRB);

  VersionCB = named(new QComboBox(this), "VersionCB");
  // The item data holds the enum as an int, and version() turns currentData back into
  // TVCardVersion, so the order of the items only decides the default, vCard 3.0 first.
  VersionCB->addItem(tr("vCard 3.0 (read by most programs)"), int(TVCardVersion::v3_0));
  VersionCB->addItem(tr("vCard 4.0"), int(TVCardVersion::v4_0));
  VersionCB->setAccessibleName(tr("Version"));
  auto* form = new QFormLayout;
  form->addRow(tr("&Version:"), VersionCB);

  Buttons =
      named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");
  Buttons->button(QDialogButtonBox::Ok)->setText(tr("&Export..."));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scopeBox);
  layout->addLayout(form);
  layout->addWidget(Buttons);
}

TExportContactsForm::~TExportContactsForm() = default;

// Group is tested before Selected; when neither is checked the answer is allContacts.
TExportContactsForm::Scope TExportContactsForm::scope() const {
  if (GroupRB->isChecked()) return groupContacts;
  if (SelectedRB->isChecked()) return selectedContacts;
  return allContacts;
}

TVCardVersion TExportContactsForm::version() const {
  return TVCardVersion(VersionCB->currentData().toInt());
}

// ---------------------------------------------------------------- import

TImportSummaryForm::TImportSummaryForm(QWidget* parent, const QString& fileName,
                                       const TVCardFile& file, int lookAlikeCount)
    : QDialog(parent) {
  setObjectName(QStringLiteral("ImportSummaryForm"));
  setWindowTitle(tr("Import contacts"));
  const QLocale locale;
  const int cards = int(file.cards.size());
  const int faults = int(file.faults.size());

  ReadLbl = named(new QLabel(this), "ReadLbl");
  // Plain text keeps a file name with markup characters from being read as rich text.
  ReadLbl->setTextFormat(Qt::PlainText);
  ReadLbl->setWordWrap(true);
  ReadLbl->setText(tr("%1 \u2014 cards read: %2").arg(fileName, locale.toString(cards)));
  LookAlikeLbl = named(new QLabel(this), "LookAlikeLbl");
  LookAlikeLbl->setWordWrap(true);
  LookAlikeLbl->setText(
      lookAlikeCount == 0
          ? tr("None of them looks like a contact in the address book.")
          : tr("Cards that look like contacts in the address book (the same e-mail address, or "
               "the same name and phone number): %1")
                .arg(locale.toString(lookAlikeCount)));
  SkipCB = named(new QCheckBox(tr("S&kip the cards that look like contacts in the book"), this),
                 "SkipCB");
  // The skip box is checked and usable only when there is something to skip; with zero look-alikes
  // it stays unchecked and disabled, so skipLookAlikes() gives false.
  SkipCB->setChecked(lookAlikeCount > 0);
  SkipCB->setEnabled(lookAlikeCount > 0);

  FaultsLbl = named(new QLabel(this), "FaultsLbl");
  FaultsLbl->setWordWrap(true);
  FaultsLbl->setText(
      faults == 0
          ? tr("Every card could be read.")
          : tr("Cards that cannot be read and will not be added: %1").arg(locale.toString(faults)));
  FaultsLB = named(new QListWidget(this), "FaultsLB");
  FaultsLB->setAccessibleName(tr("Cards that could not be read"));
  FaultsLB->setUniformItemSizes(true);
  for (const TVCardFault& fault : file.faults)
    FaultsLB->addItem(tr("Line %1: %2").arg(locale.toString(fault.line), fault.reason));
  // The fault list shows only when at least one card failed; the label above it speaks either way.
  FaultsLB->setVisible(faults > 0);

  // What was left out of cards that are added.
  const int skipped = int(file.skipped.size());
  SkippedLbl = named(new QLabel(tr("Left out of cards that will be added:"), this), "SkippedLbl");
  SkippedLbl->setWordWrap(true);
  SkippedLB = named(new QListWidget(this), "SkippedLB");
  SkippedLB->setAccessibleName(tr("Left out of cards that will be added"));
  SkippedLB->setUniformItemSizes(true);
  for (const TVCardFault& skip : file.skipped)
    SkippedLB->addItem(tr("Line %1: %2").arg(locale.toString(skip.line), skip.reason));
  // Label and list of left-out lines hide together when there are none.
  SkippedLbl->setVisible(skipped > 0);
  SkippedLB->setVisible(skipped > 0);

  Buttons =
      named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");
  Buttons->button(QDialogButtonBox::Ok)->setText(tr("&Add contacts"));
  // With zero cards read there is nothing to add, so OK is off and only Cancel closes the dialog.
  Buttons->button(QDialogButtonBox::Ok)->setEnabled(cards > 0);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ReadLbl);
  layout->addWidget(LookAlikeLbl);
  layout->addWidget(SkipCB);
  layout->addWidget(FaultsLbl);
  // Stretch factor 1 hands any extra height to the two lists.
  layout->addWidget(FaultsLB, 1);
  layout->addWidget(SkippedLbl);
  layout->addWidget(SkippedLB, 1);
  layout->addWidget(Buttons);
  // 520 wide; 380 tall when the fault or left-out list is shown, otherwise 200.
  resize(520, faults > 0 || skipped > 0 ? 380 : 200);
}

TImportSummaryForm::~TImportSummaryForm() = default;

bool TImportSummaryForm::skipLookAlikes() const {
  return SkipCB->isChecked();
}
