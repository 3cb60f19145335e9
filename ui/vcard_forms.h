#pragma once
// The two small dialogs of vCard export and import: which contacts and which
// version to export, and the summary of a file read for import.
#include <QDialog>

#include "vcard.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QDialogButtonBox;

// "Export contacts": all contacts, the contacts of the group the list shows,
// or the selected contacts; vCard 3.0 (the default) or 4.0.
class TExportContactsForm : public QDialog {
  Q_OBJECT

 public:
  enum Scope { allContacts, groupContacts, selectedContacts };

  // groupName: the group the list shows (empty: none, the choice is off);
  // counts of the contacts of each scope.
  TExportContactsForm(QWidget* parent, int allCount, const QString& groupName, int groupCount,
                      int selectedCount);
  ~TExportContactsForm() override;

  Scope scope() const;
  TVCardVersion version() const;

  QRadioButton* AllRB;
  QRadioButton* GroupRB;
  QRadioButton* SelectedRB;
  QComboBox* VersionCB;
  QDialogButtonBox* Buttons;
};

// "Import contacts": how many cards were read, how many look like contacts
// in the book (with a choice to skip them), and the cards that could not be
// read with their line and reason. OK adds the cards.
class TImportSummaryForm : public QDialog {
  Q_OBJECT

 public:
  TImportSummaryForm(QWidget* parent, const QString& fileName, const TVCardFile& file,
                     int lookAlikeCount);
  ~TImportSummaryForm() override;

  bool skipLookAlikes() const;

  QLabel* ReadLbl;
  QLabel* LookAlikeLbl;
  QCheckBox* SkipCB;
  QLabel* FaultsLbl;
  QListWidget* FaultsLB;
  // Lines skipped in cards that are read (hidden when there are none).
  QLabel* SkippedLbl;
  QListWidget* SkippedLB;
  QDialogButtonBox* Buttons;
};
