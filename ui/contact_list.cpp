#include "contact_list.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "model.h"

// ---- model ----

int TContactLines::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant TContactLines::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return text(index.row());
  return {};
}

const QString& TContactLines::text(int row) const {
  static const QString none;
  if (row < 0 || row >= count()) return none;
  const Entry& line = lines_[size_t(row)];
  if (!line.named) {
    line.text = line.record ? line.record->DisplayName() : QString();
    line.named = true;
  }
  return line.text;
}

TYContact* TContactLines::record(int row) const {
  return row >= 0 && row < count() ? lines_[size_t(row)].record : nullptr;
}

void TContactLines::setLines(std::vector<Line> lines) {
  beginResetModel();
  lines_.clear();
  lines_.reserve(lines.size());
  for (Line& line : lines) lines_.push_back(Entry{line.record, std::move(line.text), true});
  endResetModel();
}

void TContactLines::setRecords(const std::vector<TYContact*>& records) {
  beginResetModel();
  lines_.clear();
  lines_.reserve(records.size());
  for (TYContact* record : records) lines_.push_back(Entry{record, QString(), false});
  endResetModel();
}

void TContactLines::addLine(Line line) {
  const int row = count();
  beginInsertRows(QModelIndex(), row, row);
  lines_.push_back(Entry{line.record, std::move(line.text), true});
  endInsertRows();
}

void TContactLines::removeLine(int row) {
  if (row < 0 || row >= int(lines_.size())) return;
  beginRemoveRows(QModelIndex(), row, row);
  lines_.erase(lines_.begin() + row);
  endRemoveRows();
}

void TContactLines::setLineText(int row, const QString& text) {
  if (row < 0 || row >= int(lines_.size())) return;
  lines_[size_t(row)].text = text;
  lines_[size_t(row)].named = true;
  const QModelIndex at = index(row, 0);
  emit dataChanged(at, at, {Qt::DisplayRole});
}

// ---- view ----

TContactList::TContactList(QWidget* parent) : QListView(parent), lines_(new TContactLines(this)) {
  setModel(lines_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TContactList::selectionOrCurrentChanged);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TContactList::selectionOrCurrentChanged);
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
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

void TContactList::clear() {
  lines_->setLines({});
}

void TContactList::addLine(const QString& text, TYContact* record) {
  lines_->addLine(Line{text, record});
}

void TContactList::setLines(std::vector<Line> lines) {
  lines_->setLines(std::move(lines));
}

void TContactList::setRecords(const std::vector<TYContact*>& records) {
  lines_->setRecords(records);
}

void TContactList::removeLine(int row) {
  lines_->removeLine(row);
}

void TContactList::setLineText(int row, const QString& text) {
  lines_->setLineText(row, text);
}

// ---- what the user does ----

void TContactList::mousePressEvent(QMouseEvent* event) {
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
