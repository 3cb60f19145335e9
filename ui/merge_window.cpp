/*
 * Builds two dialogs around a merge of contacts. TMergeContactsForm shows a table with one column
 * per contact and one row per field, and keeps exactly one checked cell per row. It passes each
 * choice and the kept contact to merge_, then redraws the outcome below the table: joined notes,
 * combined groups, values kept as user fields and values left out. TDuplicatesForm lists groups of
 * look-alike contacts and emits mergeRequested for the selected one; the receiver merges and calls
 * removeCurrent to drop that group. The filling_ flag must be set around every check mark the code
 * sets itself, or itemChanged would report it as a user's choice.
 */
#include "merge_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include "record_text.h"

namespace {

// Sets the object name and, only when one is given, the accessible name, then returns the widget
// so that creating and naming fit in one expression.
template <class T>
T* named(T* widget, const char* name, const QString& accessibleName = {}) {
  widget->setObjectName(QString::fromLatin1(name));
  if (!accessibleName.isEmpty()) widget->setAccessibleName(accessibleName);
  return widget;
}

// A value on one line: line breaks shown as a symbol.
QString oneLine(const QString& text) {
  // The two-character break is replaced first, so that a CR LF pair becomes one symbol and not
  // two.
  QString line = text;
  line.replace(QLatin1String("\r\n"), QStringLiteral(" \u21b5 "));
  line.replace(QLatin1Char('\n'), QStringLiteral(" \u21b5 "));
  line.replace(QLatin1Char('\r'), QStringLiteral(" \u21b5 "));
  return line;
}

QString nameOf(const TYContact& contact) {
  const QString name = ContactNameText(contact);
  return name.isEmpty() ? QCoreApplication::translate("TMergeContactsForm", "(no name)") : name;
}

}  // namespace

// ---------------------------------------------------------------- merge

TMergeContactsForm::TMergeContactsForm(QWidget* parent, const std::vector<TYContact*>& contacts)
    : QDialog(parent), merge_(contacts) {
  setObjectName(QStringLiteral("MergeContactsForm"));
  setWindowTitle(tr("Merge contacts"));

  auto* intro = new QLabel(
      tr("Choose the value to keep in each line. The other contacts are deleted when the "
         "changes are stored; until then \"Revert changes\" brings them back."),
      this);
  intro->setWordWrap(true);

  KeptCB = named(new QComboBox(this), "KeptCB", tr("Keep the record of"));
  // Entries are numbered from 1 to match the table's column headers, so the first contact shows as
  // "1: name" in both places.
  for (size_t i = 0; i < contacts.size(); ++i) {
    const TYContact& contact = *contacts[i];
    const QString name = tr("%1: %2").arg(int(i) + 1).arg(nameOf(contact));
    KeptCB->addItem(contact.ChangeState == csNew ? tr("%1 (new)").arg(name) : name);
  }
  // The combo box starts at the contact that merge_ already keeps.
  KeptCB->setCurrentIndex(merge_.kept());
  connect(KeptCB, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1 comes when the combo box has no current entry, and there is no contact to
    // keep then.
    if (index < 0) return;
    merge_.setKept(index);
    showOutcome();
  });

  FieldsGR = named(new QTableWidget(this), "FieldsGR", tr("Fields"));
  FieldsGR->setSelectionMode(QAbstractItemView::NoSelection);
  FieldsGR->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FieldsGR->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // itemChanged also fires for check marks the code sets itself; cellChanged ignores those through
  // filling_.
  connect(FieldsGR, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* item) { cellChanged(item); });
  // A click anywhere in a cell chooses it, not only on its check box.
  connect(FieldsGR, &QTableWidget::itemClicked, this, [](QTableWidgetItem* item) {
    // Clicking a cell that is already checked does nothing. Checking any other cell raises
    // itemChanged, which leads to cellChanged and choose.
    if (item->checkState() != Qt::Checked) item->setCheckState(Qt::Checked);
  });

  NotesLbl = named(new QLabel(this), "NotesLbl");
  NotesLbl->setWordWrap(true);
  NotesLbl->setTextFormat(Qt::PlainText);
  GroupsLbl = named(new QLabel(this), "GroupsLbl");
  GroupsLbl->setWordWrap(true);
  GroupsLbl->setTextFormat(Qt::PlainText);
  UserFieldsLbl = named(new QLabel(tr("Kept as user fields:"), this), "UserFieldsLbl");
  UserFieldsLB = named(new QListWidget(this), "UserFieldsLB", tr("Kept as user fields"));
  LeftOutLbl = named(new QLabel(tr("Left out (not kept anywhere):"), this), "LeftOutLbl");
  LeftOutLB = named(new QListWidget(this), "LeftOutLB", tr("Left out"));
  for (QListWidget* list : {UserFieldsLB, LeftOutLB}) list->setMaximumHeight(70);

  Buttons =
      named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");
  Buttons->button(QDialogButtonBox::Ok)->setText(tr("&Merge"));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(tr("&Keep the record of:"), KeptCB);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(FieldsGR, 1);
  layout->addWidget(NotesLbl);
  layout->addWidget(GroupsLbl);
  layout->addWidget(UserFieldsLbl);
  layout->addWidget(UserFieldsLB);
  layout->addWidget(LeftOutLbl);
  layout->addWidget(LeftOutLB);
  layout->addWidget(Buttons);

  fillTable();
  showOutcome();
  // The width grows with the number of columns: three contacts give 200 + 660 = 860 pixels, at a
  // height of 620.
  resize(200 + 220 * int(contacts.size()), 620);
}

TMergeContactsForm::~TMergeContactsForm() = default;

void TMergeContactsForm::fillTable() {
  // setItem and setCheckState below would otherwise reach cellChanged and record each cell as a
  // choice.
  filling_ = true;
  const auto& contacts = merge_.contacts();
  const auto& fields = merge_.fields();
  FieldsGR->setColumnCount(int(contacts.size()));
  FieldsGR->setRowCount(int(fields.size()));
  QStringList columns;
  for (const TYContact* contact : contacts)
    columns << tr("%1: %2").arg(columns.size() + 1).arg(nameOf(*contact));
  FieldsGR->setHorizontalHeaderLabels(columns);
  QStringList rows;
  for (int row = 0; row < int(fields.size()); ++row) {
    const TMergeField& field = fields[size_t(row)];
    rows << TContactMerge::fieldLabel(field.field);
    for (int column = 0; column < int(contacts.size()); ++column) {
      auto* item = new QTableWidgetItem(oneLine(field.values[size_t(column)]));
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      // Only the cell of the row's chosen contact starts checked, so each row begins with exactly
      // one check mark.
      item->setCheckState(field.chosen == column ? Qt::Checked : Qt::Unchecked);
      // The tooltip keeps the full value with its line breaks, which the cell text shows as
      // symbols.
      item->setToolTip(field.values[size_t(column)]);
      FieldsGR->setItem(row, column, item);
    }
  }
  FieldsGR->setVerticalHeaderLabels(rows);
  filling_ = false;
}

void TMergeContactsForm::choose(int index, int contact) {
  // merge_ takes the choice first, then the row's check marks are made to match it. For example,
  // choosing column 2 unchecks columns 0 and 1.
  merge_.choose(index, contact);
  filling_ = true;
  for (int column = 0; column < FieldsGR->columnCount(); ++column)
    FieldsGR->item(index, column)->setCheckState(column == contact ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
  showOutcome();
}

void TMergeContactsForm::cellChanged(QTableWidgetItem* item) {
  // If the user unchecks the chosen cell of a row whose choice is column 0, choose(row, 0) runs
  // and checks it again.
  if (filling_) return;
  // A line keeps exactly one checked cell: checking one chooses it,
  // unchecking the chosen one checks it again.
  choose(item->row(), item->checkState() == Qt::Checked
                          ? item->column()
                          : merge_.fields()[size_t(item->row())].chosen);
}

void TMergeContactsForm::showOutcome() {
  // The notes label is hidden when the joined notes are empty, so no empty heading is shown.
  const QString notes = merge_.joinedNotes();
  NotesLbl->setVisible(!notes.isEmpty());
  NotesLbl->setText(tr("Notes, joined: %1").arg(oneLine(notes)));

  QStringList groups;
  QSet<QByteArray> seen;
  const auto& contacts = merge_.contacts();
  // Group names are looked up in the book of the first contact, so the merge must hold at least
  // one contact.
  const TYContacts& book = *contacts.front()->Owner;
  // Ids are compared without case and remembered in lower case, so a group shared by several
  // contacts is listed once. Groups marked deleted are skipped, and names appear in the order of
  // contacts and then of their categories.
  for (const TYContact* contact : contacts)
    for (const QByteArrayView id : contact->Categories)
      for (const auto& group : book.GroupList)
        if (group->ChangeState != csDeleted && group->Id.compare(id, Qt::CaseInsensitive) == 0 &&
            !seen.contains(group->Id.toLower())) {
          seen.insert(group->Id.toLower());
          groups << group->Name;
        }
  GroupsLbl->setVisible(!groups.isEmpty());
  GroupsLbl->setText(tr("Groups, combined: %1").arg(groups.join(QStringLiteral(", "))));

  // Both lists are rebuilt from merge_ on each call, and each list and its label are hidden while
  // the list is empty.
  UserFieldsLB->clear();
  for (const TYUserField& field : merge_.overflowFields())
    UserFieldsLB->addItem(tr("%1: %2").arg(field.Name, oneLine(field.Value)));
  UserFieldsLbl->setVisible(UserFieldsLB->count() > 0);
  UserFieldsLB->setVisible(UserFieldsLB->count() > 0);

  LeftOutLB->clear();
  // Each line names the field, the value and its contact, numbered from 1 as in the table, e.g.
  // "Phone: 555 (of 2: Ann)".
  for (const TMergeLeftOut& value : merge_.leftOut())
    LeftOutLB->addItem(
        tr("%1: %2 (of %3)")
            .arg(
                TContactMerge::fieldLabel(value.field), oneLine(value.value),
                tr("%1: %2").arg(value.contact + 1).arg(nameOf(*contacts[size_t(value.contact)]))));
  LeftOutLbl->setVisible(LeftOutLB->count() > 0);
  LeftOutLB->setVisible(LeftOutLB->count() > 0);
}

// ---------------------------------------------------------------- find

TDuplicatesForm::TDuplicatesForm(QWidget* parent, std::vector<TDuplicateGroup> groups)
    : QDialog(parent), groups_(std::move(groups)) {
  setObjectName(QStringLiteral("DuplicatesForm"));
  setWindowTitle(tr("Find duplicates"));
  CountLbl = named(new QLabel(this), "CountLbl");
  CountLbl->setWordWrap(true);
  DuplicatesLB = named(new QListWidget(this), "DuplicatesLB", tr("Duplicates"));
  MergeBtn = named(new QPushButton(tr("&Merge..."), this), "MergeBtn");
  Buttons = named(new QDialogButtonBox(QDialogButtonBox::Close, this), "Buttons");
  Buttons->addButton(MergeBtn, QDialogButtonBox::ActionRole);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The button and activation emit only while a group is selected, so the receiver can rely on
  // currentGroup() being set.
  connect(MergeBtn, &QPushButton::clicked, this, [this] {
    if (currentGroup()) emit mergeRequested();
  });
  connect(DuplicatesLB, &QListWidget::itemActivated, this, [this] {
    if (currentGroup()) emit mergeRequested();
  });
  // The Merge button follows the selection; leaving every row unselected disables it.
  connect(DuplicatesLB, &QListWidget::currentRowChanged, this,
          [this] { MergeBtn->setEnabled(currentGroup() != nullptr); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CountLbl);
  layout->addWidget(DuplicatesLB, 1);
  layout->addWidget(Buttons);
  fill();
  resize(620, 420);
}

TDuplicatesForm::~TDuplicatesForm() = default;

void TDuplicatesForm::fill() {
  DuplicatesLB->clear();
  for (const TDuplicateGroup& group : groups_) {
    QStringList names;
    for (const TYContact* contact : group.contacts) names << nameOf(*contact);
    auto* line = new QListWidgetItem(
        tr("%1 \u2014 %2")
            .arg(names.join(QStringLiteral(", ")), LookAlikeReasonsText(group.reasons)),
        DuplicatesLB);
    line->setToolTip(line->text());
  }
  // Besides the text, the count label reports when no group is left, for example after the last
  // one was merged.
  CountLbl->setText(groups_.empty() ? tr("No contacts look like the same person.")
                                    : tr("Groups of contacts that look like the same person: %1")
                                          .arg(QLocale().toString(qlonglong(groups_.size()))));
  // Selecting the first row lets the Merge button be used at once.
  if (!groups_.empty()) DuplicatesLB->setCurrentRow(0);
  // Also needed when the list is empty: no row is selected then, so currentRowChanged may not fire
  // to update the button.
  MergeBtn->setEnabled(currentGroup() != nullptr);
}

const TDuplicateGroup* TDuplicatesForm::currentGroup() const {
  const int row = DuplicatesLB->currentRow();
  // A row outside groups_ (none selected, or -1) gives null, which every caller checks.
  if (row < 0 || row >= int(groups_.size())) return nullptr;
  return &groups_[size_t(row)];
}

void TDuplicatesForm::removeCurrent() {
  const int row = DuplicatesLB->currentRow();
  if (row < 0 || row >= int(groups_.size())) return;
  // The list is rebuilt from groups_ so that its rows match the vector again. fill selects row 0.
  groups_.erase(groups_.begin() + row);
  fill();
  // The same row is selected again, so the next group follows: removing row 1 of 3 selects the
  // former row 2. After the last row is removed, row 0 stays selected.
  if (row < DuplicatesLB->count()) DuplicatesLB->setCurrentRow(row);
}
