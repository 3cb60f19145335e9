// The main window's two lists: the lines and their records, the group list's
// highlight mode, filling the lists, the enabling rules, and the commands of
// the lines (a click on either list, deleting a contact or a group).
#include <QCoreApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <memory>
#include <vector>

#include "contact_list.h"
#include "group_line.h"
#include "main_window.h"
#include "model.h"
#include "record_marks.h"

namespace {

// The text of the group list's first line, which carries no group; it is translated in the
// window's own context, like its tr() texts.
QString allContactsLine() {
  return QCoreApplication::translate("TMainFormCont", "All contacts (not a group)");
}

// Suspends painting of a list while it is rebuilt.
class TListBatch {
 public:
  // Painting stops here and resumes in the destructor, so a list is repainted once, after the
  // whole rebuild. FillGroups declares it after its TProgrammatic, so painting resumes while the
  // guard still holds.
  explicit TListBatch(QWidget* list) : list_(list) { list_->setUpdatesEnabled(false); }
  ~TListBatch() { list_->setUpdatesEnabled(true); }
  TListBatch(const TListBatch&) = delete;
  TListBatch& operator=(const TListBatch&) = delete;

 private:
  QWidget* list_;
};

// The row of the first index the selection model reports, or -1 when nothing is selected; in
// single selection there is at most one.
int selectedRow(const QAbstractItemView* list) {
  const QModelIndexList rows = list->selectionModel()->selectedIndexes();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// The group goes into Qt::UserRole (nullptr for the first line); the unique_ptr frees the line if
// storing the group throws, and the caller must hand it to a list.
QListWidgetItem* lineFor(const QString& text, TYGroup* group) {
  auto line = std::make_unique<QListWidgetItem>(text);
  SetGroupOfItem(*line, Qt::UserRole, group);
  return line.release();  // the list takes it
}

// A group line's mark: its state, a change the service refused, struck out
// when deleted (listed only while deleted records are shown).
void markGroupLine(QListWidgetItem& line, const TYGroup& group) {
  line.setIcon(RecordStateIcon(group.ChangeState, group.StoreRefused));
  line.setToolTip(RecordStateText(group.ChangeState, group.StoreRefused));
  // The strike-out is set or cleared, so marking again after a revert drops it.
  QFont font = line.font();
  font.setStrikeOut(group.ChangeState == csDeleted);
  line.setFont(font);
}

}  // namespace

// ---- lines and records ----

TYGroup* TMainFormCont::GroupOfLine(const QListWidgetItem* line) {
  return GroupOfItem(line, Qt::UserRole);
}

TYContact* TMainFormCont::ContactOfLine(int row) const {
  return ContactsLB->record(row);
}

QListWidgetItem* TMainFormCont::AddGroupLine(TYGroup* group) {
  // Group lines are appended in call order, not sorted; each is marked with its state at once.
  QListWidgetItem* line = lineFor(group->Name, group);
  markGroupLine(*line, *group);
  GroupsLB->addItem(line);
  return line;
}

int TMainFormCont::AddContactLine(TYContact* contact) {
  // insertRecord gives the row or -1; the caption is redone because its "n of m" counts can
  // change.
  const int row = ContactsLB->insertRecord(contact);
  UpdateContactsCaption();
  return row;
}

int TMainFormCont::CurrentGroupRow() const {
  // In highlight mode the selected lines are the contact's groups, so the focus line stands for
  // the current line.
  return GroupsHighlightMode() ? GroupsLB->currentRow() : selectedRow(GroupsLB);
}

int TMainFormCont::CurrentContactRow() const {
  return selectedRow(ContactsLB);
}

TYGroup* TMainFormCont::GroupFilter() const {
  const int row = CurrentGroupRow();
  // Row 0 is the all-contacts line, so only rows from 1 on carry a filter; -1 gives nullptr too.
  return row >= 1 ? GroupOfLine(GroupsLB->item(row)) : nullptr;
}

TYContact* TMainFormCont::CurrentContact() const {
  const int row = CurrentContactRow();
  return ContactOfLine(row);
}

// ---- group list modes ----

bool TMainFormCont::GroupsHighlightMode() const {
  // Highlight mode is known only from the list's selection mode; no flag is kept.
  return GroupsLB->selectionMode() == QAbstractItemView::MultiSelection;
}

void TMainFormCont::SetGroupsHighlightMode(bool highlight) {
  if (highlight == GroupsHighlightMode()) return;
  // Selection changes made here must not run groupLinesChanged.
  TProgrammatic self(programmatic_);
  QItemSelectionModel* selection = GroupsLB->selectionModel();
  // Read before the mode switch, because CurrentGroupRow answers by the mode.
  const int current = CurrentGroupRow();
  const QModelIndex currentIndex =
      current >= 0 ? GroupsLB->model()->index(current, 0) : QModelIndex();
  if (highlight) {
    // The selected line stays highlighted and stays the current line.
    GroupsLB->setSelectionMode(QAbstractItemView::MultiSelection);
    // NoUpdate moves the focus without touching the highlights.
    if (currentIndex.isValid())
      selection->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    else
      selection->clearCurrentIndex();
  } else {
    // The current line becomes the one selected line.
    GroupsLB->setSelectionMode(QAbstractItemView::SingleSelection);
    // ClearAndSelect drops every other highlight: with rows 0, 2 and 5 highlighted and the focus
    // on 5, only row 5 stays selected.
    if (currentIndex.isValid())
      selection->setCurrentIndex(currentIndex, QItemSelectionModel::ClearAndSelect);
    else
      selection->clear();
  }
}

int TMainFormCont::HighlightedGroupLineCount() const {
  // Single selection counts as 0, so a test for more than one is true only in highlight mode.
  if (!GroupsHighlightMode()) return 0;
  return static_cast<int>(GroupsLB->selectionModel()->selectedIndexes().size());
}

void TMainFormCont::ClearGroupSelection() {
  {
    TProgrammatic self(programmatic_);
    // clearSelection keeps the focus line; clear also drops the current index, so CurrentGroupRow
    // becomes -1.
    if (GroupsHighlightMode())
      GroupsLB->selectionModel()->clearSelection();
    else
      GroupsLB->selectionModel()->clear();
  }
  // Outside the guard's scope: the guarded changes skipped groupLinesChanged, so the rules run
  // here.
  UpdateGroupButtons();
  UpdateContactButtons();
}

// ---- window operations ----

void TMainFormCont::FillGroups() {
  TYContacts& contacts = *YContactsOwned;
  {
    TProgrammatic self(programmatic_);
    TListBatch batch(GroupsLB);
    GroupsLB->clear();
    GroupsLB->addItem(lineFor(allContactsLine(), nullptr));
    for (int i = 0; i < contacts.GroupCount(); ++i) {
      TYGroup* group = contacts.GetGroup(i);
      if (group->ChangeState != csDeleted || ShowsDeleted()) AddGroupLine(group);
    }
    // After a fill no group line is current, so GroupFilter gives nullptr until the next click.
    GroupsLB->selectionModel()->clear();
  }
  UpdateGroupButtons();
}

void TMainFormCont::FillContacts(TYGroup* filter) {
  const int groupRow = CurrentGroupRow();
  // A group box takes "&" for a mnemonic; a group's name is shown as it is.
  const QString shownName = groupRow >= 1 ? GroupsLB->item(groupRow)->text().replace(
                                                QLatin1Char('&'), QStringLiteral("&&"))
                                          : QString();
  contactsCaption_ =
      groupRow >= 1 ? tr("Contacts (%1)").arg(shownName) : tr("Contacts (All contacts)");
  TYContacts& contacts = *YContactsOwned;
  {
    TProgrammatic self(programmatic_);
    std::vector<TYContact*> records;
    // The total count is an upper bound on the lines kept.
    records.reserve(size_t(contacts.ContactCount()));
    for (int i = 0; i < contacts.ContactCount(); ++i) {
      TYContact* contact = contacts.GetContact(i);
      if (contact->ChangeState == csDeleted && !ShowsDeleted()) continue;
      if (filter && !contact->InGroup(*filter)) continue;
      records.push_back(contact);
    }
    // setRecords replaces every line; the cleared selection then leaves no current contact, so the
    // contact buttons go off.
    ContactsLB->setRecords(records);
    ContactsLB->selectionModel()->clear();
  }
  UpdateContactsCaption();
  UpdateContactButtons();
  UpdateStatusBar();
}

void TMainFormCont::UpdateContactsCaption() {
  QString caption = contactsCaption_.isEmpty() ? tr("Contacts") : contactsCaption_;
  // The counts are added only while the search has non-blank text, as in "Contacts (All contacts)
  // — 12 of 340", numbers in the user's locale.
  if (!contactsCaption_.isEmpty() && !ContactsLB->searchText().trimmed().isEmpty()) {
    const QLocale locale;
    caption +=
        tr(" \u2014 %1 of %2")
            .arg(locale.toString(ContactsLB->count()), locale.toString(ContactsLB->totalCount()));
  }
  GroupBox1->setTitle(caption);
}

void TMainFormCont::UpdateContactButtons() {
  // A deleted contact (listed while deleted records are shown) can only be
  // reverted.
  const TYContact* current = CurrentContact();
  const bool hasLine = current && current->ChangeState != csDeleted;
  ConEditBtn->setEnabled(hasLine);
  ConDeleteBtn->setEnabled(hasLine);
  ConAddGrBtn->setEnabled(hasLine);
  // ContactsLBClick always highlights row 0, so more than one highlight means the contact is in at
  // least one listed group.
  ConRemGrBtn->setEnabled(hasLine && HighlightedGroupLineCount() > 1);
  // The applied row and count let contactLinesChanged tell whether a change has already been
  // handled.
  appliedContactRow_ = CurrentContactRow();
  appliedContactCount_ = ContactsLB->count();
  UpdateRevertCommands();
}

void TMainFormCont::UpdateGroupButtons() {
  // In highlight mode the current line is only the line with the focus; the
  // highlighted lines are the selected contact's groups. "Edit..." and
  // "Delete" act on a group line the user sees selected, so they wait for a
  // click on the group list, which ends highlight mode.
  const TYGroup* group = GroupFilter();
  const bool groupLine = !GroupsHighlightMode() && CurrentGroupRow() >= 1 &&
                         !(group && group->ChangeState == csDeleted);
  GrEditBtn->setEnabled(groupLine);
  GrDeleteBtn->setEnabled(groupLine);
  appliedGroupRow_ = CurrentGroupRow();
  appliedGroupCount_ = GroupsLB->count();
  UpdateRevertCommands();
}

void TMainFormCont::UpdateRevertCommands() {
  // Before the menus exist or while a command holds the book, both commands keep their state.
  if (!ConRevertAct || !GrRevertAct || !YContactsOwned || runningCommand_) return;
  const TYContact* contact = CurrentContact();
  ConRevertAct->setEnabled(contact && contact->ChangeState != csUnchanged);
  // In highlight mode no group line is selected by the user, so no group can be reverted.
  const TYGroup* group = GroupsHighlightMode() ? nullptr : GroupFilter();
  GrRevertAct->setEnabled(group && group->ChangeState != csUnchanged);
}

void TMainFormCont::groupLinesChanged() {
  // While a command holds the book, no line's record is read.
  if (programmatic_ > 0 || runningCommand_) return;
  // Only a new current row or a new line count runs the rules again.
  if (CurrentGroupRow() != appliedGroupRow_ || GroupsLB->count() != appliedGroupCount_)
    UpdateGroupButtons();
}

void TMainFormCont::contactLinesChanged() {
  if (programmatic_ > 0 || runningCommand_) return;
  if (CurrentContactRow() != appliedContactRow_ || ContactsLB->count() != appliedContactCount_)
    UpdateContactButtons();
}

void TMainFormCont::GroupsLBClick() {
  // Leaving highlight mode turns the focus line into the selection before the filter is read.
  SetGroupsHighlightMode(false);
  UpdateGroupButtons();
  FillContacts(GroupFilter());
}

void TMainFormCont::ContactsLBClick() {
  SetGroupsHighlightMode(true);
  GrEditBtn->setEnabled(false);
  GrDeleteBtn->setEnabled(false);
  const TYContact* contact = CurrentContact();
  {
    TProgrammatic self(programmatic_);
    QItemSelectionModel* selection = GroupsLB->selectionModel();
    // The focus row is restored after the highlights change, so the group list's current line
    // stays put.
    const int remembered = GroupsLB->currentRow();
    const QAbstractItemModel* model = GroupsLB->model();
    QItemSelection highlights;
    // Row 0, "All contacts", is highlighted for every contact; with no current contact it is the
    // only one.
    if (GroupsLB->count() > 0) highlights.select(model->index(0, 0), model->index(0, 0));
    for (int row = 1; row < GroupsLB->count(); ++row) {
      const TYGroup* group = GroupOfLine(GroupsLB->item(row));
      if (contact && group && contact->InGroup(*group))
        highlights.select(model->index(row, 0), model->index(row, 0));
    }
    // One ClearAndSelect replaces every earlier highlight at once.
    selection->select(highlights, QItemSelectionModel::ClearAndSelect);
    if (remembered >= 0)
      selection->setCurrentIndex(model->index(remembered, 0), QItemSelectionModel::NoUpdate);
    else
      selection->clearCurrentIndex();
    // Set inside the guard because groupLinesChanged skips these changes.
    appliedGroupRow_ = CurrentGroupRow();
    appliedGroupCount_ = GroupsLB->count();
  }
  UpdateContactButtons();
}

void TMainFormCont::ConDeleteBtnClick() {
  const int row = CurrentContactRow();
  if (row < 0) return;
  TYContact* contact = ContactOfLine(row);
  // A contact already deleted gets no step in the history.
  if (contact->ChangeState == csDeleted) return;
  BeginEdit(tr("delete of %1").arg(RecordName(*contact)));
  contact->MarkDeleted();
  {
    TProgrammatic self(programmatic_);
    // While deleted records are shown the line stays, now marked; otherwise it goes.
    if (ShowsDeleted())
      ContactsLB->refreshRecord(contact);
    else
      ContactsLB->removeLine(row);
    // No contact is current afterwards, so UpdateContactButtons turns its buttons off.
    ContactsLB->selectionModel()->clear();
  }
  UpdateContactsCaption();
  StoreBtn->setEnabled(true);
  UpdateContactButtons();
}

void TMainFormCont::GrDeleteBtnClick() {
  const int row = CurrentGroupRow();
  // Excludes the first line and -1.
  if (row < 1) return;
  TYGroup* group = GroupOfLine(GroupsLB->item(row));
  if (!group || group->ChangeState == csDeleted) return;
  BeginEdit(tr("delete of group %1").arg(group->Name));
  group->Delete();
  {
    TProgrammatic self(programmatic_);
    if (ShowsDeleted())
      markGroupLine(*GroupsLB->item(row), *group);
    else
      std::unique_ptr<QListWidgetItem>(GroupsLB->takeItem(row));
    // In highlight mode the contact's highlights stay and only the focus goes.
    if (GroupsHighlightMode())
      GroupsLB->selectionModel()->clearCurrentIndex();
    else
      GroupsLB->selectionModel()->clear();
  }
  StoreBtn->setEnabled(true);
  UpdateGroupButtons();
  // A highlighted line may have gone with the group.
  UpdateContactButtons();
}

// ---- what the flows do with the window ----

void TMainFormCont::ForgetContactLines() {
  ContactsLB->forgetRecords();
}

void TMainFormCont::ThawContactLines() {
  ContactsLB->thaw();
}

void TMainFormCont::FreezeContactLines() {
  ContactsLB->freeze();
}

TLineEntries TMainFormCont::TakeLineEntries() {
  return ContactsLB->takeEntries();
}

void TMainFormCont::AdoptLineEntries(TLineEntries entries) {
  ContactsLB->adoptEntries(std::move(entries));
}

void TMainFormCont::PrepareContactLines(TLineEntries entries) {
  ContactsLB->takePrepared(std::move(entries));
}

std::vector<TYContact*> TMainFormCont::SelectedLines() const {
  std::vector<int> rows;
  // Indexes may repeat and come in any order; sorting and unique give each row once, in list
  // order.
  for (const QModelIndex& index : ContactsLB->selectionModel()->selectedIndexes())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<TYContact*> contacts;
  for (const int row : rows)
    if (TYContact* contact = ContactOfLine(row)) contacts.push_back(contact);
  return contacts;
}

void TMainFormCont::SelectContact(const TYContact* contact) {
  const int row = ContactsLB->rowOf(contact);
  // A contact the list does not show, because of the filter or the search, is not selected.
  if (row < 0) return;
  ContactsLB->setCurrentRow(row);
  ContactsLBClick();
}

void TMainFormCont::SelectGroup(const TYGroup* group) {
  // Row 0 is skipped; a group not found, or nullptr, leaves the current row as it is, and
  // GroupsLBClick still refreshes the filter.
  if (group) {
    for (int row = 1; row < GroupsLB->count(); ++row) {
      if (GroupOfLine(GroupsLB->item(row)) != group) continue;
      GroupsLB->setCurrentRow(row);
      break;
    }
  }
  GroupsLBClick();
}

void TMainFormCont::SetStoreEnabled(bool enabled) {
  StoreBtn->setEnabled(enabled);
}

void TMainFormCont::ShowStatus(const QString& text, int timeoutMs) {
  // A timeout of 0 keeps the message until another replaces it.
  statusBar()->showMessage(text, timeoutMs);
}
