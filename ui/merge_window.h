#pragma once
// Tidying the book: "Find duplicates" lists the groups of contacts that look
// like one person, with why; "Merge contacts" shows two or more contacts side
// by side, field by field, and keeps the values the user chose in one of
// them (client/book/contact_merge.h decides what is kept by default and what
// would be lost).
#include <QDialog>
#include <memory>
#include <vector>

#include "contact_merge.h"
#include "duplicates.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class TMergeContactsForm : public QDialog {
  Q_OBJECT

 public:
  // contacts: two or more contacts of one book, none deleted.
  TMergeContactsForm(QWidget* parent, const std::vector<TYContact*>& contacts);
  ~TMergeContactsForm() override;

  const TContactMerge& merge() const { return merge_; }
  // The user's choice of fields()[index], as a click on its cell makes it.
  void choose(int index, int contact);

  // Which record stays.
  QComboBox* KeptCB;
  // One line per field, one column per contact; the checked cell of a line
  // is the value kept.
  QTableWidget* FieldsGR;
  QLabel* NotesLbl;
  QLabel* GroupsLbl;
  // What goes to user fields, and what is left out (both hidden while empty).
  QLabel* UserFieldsLbl;
  QListWidget* UserFieldsLB;
  QLabel* LeftOutLbl;
  QListWidget* LeftOutLB;
  QDialogButtonBox* Buttons;

 private:
  void fillTable();
  void showOutcome();
  void cellChanged(QTableWidgetItem* item);

  TContactMerge merge_;
  bool filling_ = false;
};

class TDuplicatesForm : public QDialog {
  Q_OBJECT

 public:
  TDuplicatesForm(QWidget* parent, std::vector<TDuplicateGroup> groups);
  ~TDuplicatesForm() override;

  // The group of the current line, or nullptr.
  const TDuplicateGroup* currentGroup() const;
  // Takes the current group's line out (it was merged).
  void removeCurrent();

  QLabel* CountLbl;
  QListWidget* DuplicatesLB;
  QPushButton* MergeBtn;
  QDialogButtonBox* Buttons;

 signals:
  // The user asked to merge the current group.
  void mergeRequested();

 private:
  void fill();

  std::vector<TDuplicateGroup> groups_;
};
