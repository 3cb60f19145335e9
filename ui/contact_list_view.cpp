// The contact list as a view: its lines come from TContactLines
// (contact_list.cpp); the view keeps the current line across changes and
// turns clicks and keys into the window's signals.
#include <QKeyEvent>
#include <QMouseEvent>

#include "contact_list.h"
#include "model.h"

// The model is a child of the view, so it goes with it; a single selection lets the first selected
// index stand for the current line in keepingCurrent and thaw.
TContactList::TContactList(QWidget* parent) : QListView(parent), lines_(new TContactLines(this)) {
  setModel(lines_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(12, 12));
  // Both the selection and the current index are forwarded, so one signal covers clicks, keys and
  // programmatic changes alike.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TContactList::selectionOrCurrentChanged);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TContactList::selectionOrCurrentChanged);
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    // Only a double click that hit a line is passed on.
    if (index.isValid()) emit lineDoubleClicked();
  });
}

QString TContactList::text(int row) const {
  return lines_->text(row);
}

TYContact* TContactList::record(int row) const {
  return lines_->record(row);
}

QStringList TContactList::texts() const {
  QStringList result;
  result.reserve(count());
  for (int row = 0; row < count(); ++row) result.append(lines_->text(row));
  return result;
}

int TContactList::currentRow() const {
  // An invalid current index gives -1, which is what callers take as no current line.
  return currentIndex().row();
}

void TContactList::setCurrentRow(int row) {
  if (row >= 0 && row < count())
    selectionModel()->setCurrentIndex(lines_->index(row, 0), QItemSelectionModel::ClearAndSelect);
  else
    selectionModel()->clear();
}

QRect TContactList::lineRect(int row) const {
  return visualRect(lines_->index(row, 0));
}

template <typename Change>
void TContactList::keepingCurrent(Change change) {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  // The record is taken before the change because a model reset moves rows; while frozen, record()
  // gives nullptr, so the list ends without a current line.
  const TYContact* current = selected.isEmpty() ? nullptr : record(selected.first().row());
  change();
  // A record the search now hides gives -1, and the list is left without a current line.
  const int row = current ? rowOf(current) : -1;
  setCurrentRow(row);
  if (row >= 0) scrollTo(lines_->index(row, 0));
}

void TContactList::thaw() {
  // The current line stays on its record, which is as it was.
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  const TYContact* current =
      selected.isEmpty() ? nullptr : lines_->heldRecord(selected.first().row());
  lines_->thaw();
  const int row = current ? rowOf(current) : -1;
  setCurrentRow(row);
  if (row >= 0) scrollTo(lines_->index(row, 0));
}

void TContactList::clear() {
  // Empty records still reset the model but leave the lines last given for a later setRecords.
  lines_->setRecords({});
}

void TContactList::setRecords(const std::vector<TYContact*>& records) {
  lines_->setRecords(records);
}

int TContactList::insertRecord(TYContact* record) {
  int row = -1;
  keepingCurrent([&] { row = lines_->insertRecord(record); });
  return row;
}

int TContactList::refreshRecord(TYContact* record) {
  int row = -1;
  keepingCurrent([&] { row = lines_->refreshRecord(record); });
  return row;
}

void TContactList::removeLine(int row) {
  // A row removal is signalled row by row, so the selection model shifts the remaining rows itself
  // without keepingCurrent.
  lines_->removeRow(row);
}

void TContactList::setSortByName(bool byName) {
  keepingCurrent([&] { lines_->setSortByName(byName); });
}

void TContactList::setSearchText(const QString& text) {
  keepingCurrent([&] { lines_->setSearchText(text); });
}

// ---- what the user does ----

void TContactList::mousePressEvent(QMouseEvent* event) {
  // selection_ runs the list's own handling first and decides whether lineSelected follows.
  selection_.press(
      this, event, [&] { QListView::mousePressEvent(event); }, [&] { emit lineSelected(); });
}

void TContactList::mouseReleaseEvent(QMouseEvent* event) {
  selection_.release(
      this, [&] { QListView::mouseReleaseEvent(event); }, [&] { emit lineSelected(); });
}

void TContactList::mouseDoubleClickEvent(QMouseEvent* event) {
  selection_.doubleClick(this, [&] { QListView::mouseDoubleClickEvent(event); });
}

void TContactList::keyPressEvent(QKeyEvent* event) {
  selection_.key(
      this, [&] { QListView::keyPressEvent(event); }, [&] { emit lineSelected(); });
}
