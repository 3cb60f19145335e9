#include "contact_list.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>

#include "line_entries_detail.h"
#include "model.h"
#include "record_marks.h"
#include "record_text.h"
#include "store_check.h"

using namespace contact_lines_detail;

TContactLines::TContactLines(QObject* parent)
    : QAbstractListModel(parent), collator_(listCollator()) {}

TContactLines::~TContactLines() = default;

int TContactLines::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

int TContactLines::lineIndex(int row) const {
  if (row < 0 || row >= count()) return -1;
  return filtered_ ? shown_[size_t(row)] : row;
}

QVariant TContactLines::data(const QModelIndex& index, int role) const {
  const int at = index.isValid() ? lineIndex(index.row()) : -1;
  if (at < 0) return {};
  if (frozen_) {
    const Shown& shown = (*frozen_)[size_t(at)];
    const auto state = ::ChangeState(shown.state);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return shown.text;
      case Qt::ForegroundRole:
        if (!shown.named) return QGuiApplication::palette().color(QPalette::PlaceholderText);
        return {};
      case Qt::FontRole:
        if (!shown.named || state == csDeleted) {
          QFont font;
          font.setItalic(!shown.named);
          font.setStrikeOut(state == csDeleted);
          return font;
        }
        return {};
      case Qt::DecorationRole:
        return RecordStateIcon(state, shown.refused);
      case Qt::ToolTipRole: {
        const QString text = RecordStateText(state, shown.refused);
        return text.isEmpty() ? QVariant() : QVariant(text);
      }
      default:
        return {};
    }
  }
  const Line& line = lines_[size_t(at)];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return line.info->textOf(*line.record);
    case Qt::ForegroundRole:
      line.info->textOf(*line.record);
      if (!line.info->named) return QGuiApplication::palette().color(QPalette::PlaceholderText);
      return {};
    case Qt::FontRole:
      line.info->textOf(*line.record);
      if (!line.info->named || line.record->ChangeState == csDeleted) {
        // A deleted record is listed only when deleted records are shown.
        QFont font;
        font.setItalic(!line.info->named);
        font.setStrikeOut(line.record->ChangeState == csDeleted);
        return font;
      }
      return {};
    case Qt::DecorationRole:
      return RecordStateIcon(line.record->ChangeState, line.record->StoreRefused);
    case Qt::ToolTipRole: {
      const QString state = RecordStateText(line.record->ChangeState, line.record->StoreRefused);
      return state.isEmpty() ? QVariant() : QVariant(state);
    }
    default:
      return {};
  }
}

QString TContactLines::text(int row) const {
  const int at = lineIndex(row);
  if (at < 0) return {};
  if (frozen_) return (*frozen_)[size_t(at)].text;
  const Line& line = lines_[size_t(at)];
  return line.info->textOf(*line.record);
}

TYContact* TContactLines::record(int row) const {
  const int at = lineIndex(row);
  return at < 0 || frozen_ ? nullptr : lines_[size_t(at)].record;
}

const TYContact* TContactLines::heldRecord(int row) const {
  const int at = lineIndex(row);
  return at < 0 ? nullptr : lines_[size_t(at)].record;
}

int TContactLines::rowOf(const TYContact* record) const {
  for (int row = 0; row < count(); ++row)
    if (lines_[size_t(lineIndex(row))].record == record) return row;
  return -1;
}

TContactLines::Info& TContactLines::infoOf(TYContact* record) const {
  std::unique_ptr<Info>& info = entries_.map_[record];
  if (!info) info = std::make_unique<Info>();
  // Lines sorted while the record had other fields are not to be taken again.
  if (info->check(*record)) given_.clear();
  return *info;
}

const TSearchKey& TContactLines::searchKeyOf(const Line& line) const {
  Info& info = *line.info;
  // Lines taken again unchanged were checked for their text's fields only
  // (a named line's for its name only).
  if (info.search && !info.sameSource(*line.record, kNameFields)) info.search.reset();
  if (!info.search) {
    info.takeSource(*line.record, kTextFields);
    info.search = SearchKeyOf(*line.record);
  }
  return *info.search;
}

bool TContactLines::lessThan(const Line& a, const Line& b) const {
  if (sortByName_) {
    const QCollatorSortKey& aKey = a.info->keyOf(*a.record, collator_);
    const QCollatorSortKey& bKey = b.info->keyOf(*b.record, collator_);
    // Lines without any name to show come last.
    const bool aNoName = a.info->noName(), bNoName = b.info->noName();
    if (aNoName != bNoName) return bNoName;
    const int order = aKey.compare(bKey);
    if (order != 0) return order < 0;
  }
  return a.serviceIndex < b.serviceIndex;
}

void TContactLines::sortLines() {
  const auto byService = [](const Line& a, const Line& b) {
    return a.serviceIndex < b.serviceIndex;
  };
  if (!sortByName_) {
    // Given in the service's order, the lines usually are in it.
    if (!std::is_sorted(lines_.begin(), lines_.end(), byService))
      std::sort(lines_.begin(), lines_.end(), byService);
    return;
  }
  std::vector<TOrderItem> items;
  items.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    const QCollatorSortKey& key = line.info->keyOf(*line.record, collator_);
    items.push_back(TOrderItem{line.info, &key, line.info->noName(), line.serviceIndex, int(i)});
  }
  orderByName(items);
  std::vector<Line> sorted;
  sorted.reserve(lines_.size());
  for (const TOrderItem& item : items) sorted.push_back(lines_[size_t(item.line)]);
  lines_ = std::move(sorted);
}

void TContactLines::filterLines(const TYContact* pinned, bool narrowing) {
  shown_.clear();
  filtered_ = !query_.isEmpty();
  if (!filtered_) return;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.record == pinned)
      line.shown = true;
    else if (!narrowing || line.shown)
      line.shown = query_.matches(searchKeyOf(line));
    if (line.shown) shown_.push_back(int(i));
  }
}

void TContactLines::setRecords(const std::vector<TYContact*>& records) {
  if (prepared_) {
    TLineEntries prepared = std::move(*prepared_);
    prepared_.reset();
    if (linesFromPrepared(std::move(prepared), records)) return;
  }
  beginResetModel();
  frozen_.reset();
  lines_.clear();
  if (records == given_.records && given_.byName == sortByName_ && given_.stillValid()) {
    // The same records, none changed: the same lines in the same order.
    lines_ = given_.lines;
    nextServiceIndex_ = int(records.size());
  } else {
    lines_.reserve(records.size());
    nextServiceIndex_ = 0;
    for (TYContact* record : records)
      lines_.push_back(Line{record, &infoOf(record), nextServiceIndex_++, true});
    if (pruneDue_ && !records.empty()) pruneEntries();
    sortLines();
    // Emptied lines (clear) keep what the last lines were.
    if (!records.empty()) {
      given_.records = records;
      given_.lines = lines_;
      given_.byName = sortByName_;
    }
  }
  filterLines();
  endResetModel();
}

void TContactLines::takePrepared(TLineEntries&& entries) {
  prepared_ = std::move(entries);
}

namespace {

// Frees what the lines kept of records beside the window (RunDisposal): the
// entries hold the last references to texts of records gone, counted
// atomically, and nothing points at them any more.
template <typename Map>
void freeBeside(Map&& map) {
  if (map.empty()) return;
  auto* gone = new std::remove_reference_t<Map>(std::move(map));
  RunDisposal([gone] { delete gone; });
}

}  // namespace

bool TContactLines::linesFromPrepared(TLineEntries&& prepared,
                                      const std::vector<TYContact*>& records) {
  // Where each prepared record is among the records given (-1: not given).
  std::vector<int> given(prepared.prepared_.size(), -1);
  size_t next = 0;
  for (size_t i = 0; i < prepared.prepared_.size() && next < records.size(); ++i)
    if (prepared.prepared_[i] == records[next]) given[i] = int(next++);
  if (next != records.size() || records.empty()) {
    // Other records: the entries are only added to the lines' (they are
    // checked against their records before they are used).
    given_.clear();
    for (auto& [record, entry] : prepared.map_) entries_.map_[record] = std::move(entry);
    return false;
  }
  beginResetModel();
  frozen_.reset();
  lines_.clear();
  lines_.reserve(records.size());
  if (sortByName_) {
    for (const TLineEntries::Ordered& item : prepared.byName_) {
      const int at = given[size_t(item.serviceIndex)];
      if (at >= 0) lines_.push_back(Line{item.record, item.entry, at, true});
    }
  } else {
    lines_.resize(records.size());
    for (const TLineEntries::Ordered& item : prepared.byName_) {
      const int at = given[size_t(item.serviceIndex)];
      if (at >= 0) lines_[size_t(at)] = Line{item.record, item.entry, at, true};
    }
  }
  nextServiceIndex_ = int(records.size());
  // The prepared entries are those of these records (and of records the
  // group filter left out); what the lines kept before goes.
  freeBeside(std::move(entries_.map_));
  entries_.map_ = std::move(prepared.map_);
  pruneDue_ = false;
  given_.records = records;
  given_.lines = lines_;
  given_.byName = sortByName_;
  filterLines();
  endResetModel();
  return true;
}

void TContactLines::pruneEntries() {
  pruneDue_ = false;
  if (entries_.map_.size() <= lines_.size()) return;
  // Only the entries of these lines stay: others may be of records gone.
  decltype(entries_.map_) kept;
  kept.reserve(lines_.size());
  for (const Line& line : lines_) {
    const auto found = entries_.map_.find(line.record);
    if (found != entries_.map_.end() && found->second)
      kept.emplace(line.record, std::move(found->second));
  }
  entries_.map_.swap(kept);
  // The rest hold the last references to texts of records gone.
  freeBeside(std::move(kept));
}

bool TContactLines::Given::stillValid() const {
  // The text and the place; the search checks its own fields when it looks.
  // A line with a name shows the name alone, whatever the stand-ins are.
  for (const Line& line : lines) {
    const Info& info = *line.info;
    if (!info.sameSource(*line.record, 0, info.hasText && info.named ? kNameFields : kTextFields))
      return false;
  }
  return true;
}

void TContactLines::Given::clear() {
  records.clear();
  lines.clear();
}

int TContactLines::insertRecord(TYContact* record) {
  if (frozen_) return -1;
  given_.clear();
  beginResetModel();
  Line line{record, &infoOf(record), nextServiceIndex_++, true};
  const auto at = std::upper_bound(lines_.begin(), lines_.end(), line,
                                   [this](const Line& a, const Line& b) { return lessThan(a, b); });
  lines_.insert(at, line);
  // The new line starts shown, so the narrowing filter looks at it too.
  filterLines(nullptr, true);
  endResetModel();
  return rowOf(record);
}

int TContactLines::refreshRecord(TYContact* record) {
  if (frozen_) return -1;
  given_.clear();
  const auto found = std::find_if(lines_.begin(), lines_.end(),
                                  [record](const Line& line) { return line.record == record; });
  if (found == lines_.end()) return -1;
  beginResetModel();
  Line line = *found;
  lines_.erase(found);
  line.info = &infoOf(record);
  const auto at = std::upper_bound(lines_.begin(), lines_.end(), line,
                                   [this](const Line& a, const Line& b) { return lessThan(a, b); });
  lines_.insert(at, line);
  filterLines(record, true);
  endResetModel();
  return rowOf(record);
}

void TContactLines::removeRow(int row) {
  const int at = lineIndex(row);
  if (at < 0 || frozen_) return;
  beginRemoveRows(QModelIndex(), row, row);
  lines_.erase(lines_.begin() + at);
  if (filtered_) {
    shown_.erase(shown_.begin() + row);
    for (size_t i = size_t(row); i < shown_.size(); ++i) --shown_[i];
  }
  endRemoveRows();
}

void TContactLines::setSortByName(bool byName) {
  if (byName == sortByName_) return;
  if (frozen_) {
    sortByName_ = byName;  // sorted when the lines thaw
    return;
  }
  beginResetModel();
  sortByName_ = byName;
  sortLines();
  filterLines(nullptr, true);
  endResetModel();
}

void TContactLines::setSearchText(const QString& text) {
  if (text == searchText_) return;
  TSearchQuery query(text);
  if (frozen_) {
    // Filtered when the lines thaw.
    searchText_ = text;
    query_ = std::move(query);
    return;
  }
  const bool narrowing = query.narrows(query_) && filtered_;
  beginResetModel();
  searchText_ = text;
  query_ = std::move(query);
  filterLines(nullptr, narrowing);
  endResetModel();
}

void TContactLines::forgetRecords() {
  beginResetModel();
  // The last lines given stay for records given again: they are compared
  // with the records given as addresses alone, and read only when all of
  // them are the ones given (alive, then), such as the same book's records
  // after a store that removed none.
  frozen_.reset();
  lines_.clear();
  shown_.clear();
  filtered_ = !query_.isEmpty();
  // An entry is used only for a record whose fields it was taken from, so
  // one left by a record gone is harmless until the next lines drop it.
  pruneDue_ = true;
  endResetModel();
}

TLineEntries TContactLines::takeEntries() {
  given_.clear();
  TLineEntries taken = std::move(entries_);
  entries_ = TLineEntries();
  return taken;
}

void TContactLines::adoptEntries(TLineEntries&& entries) {
  given_.clear();
  if (entries_.map_.empty()) {
    // The entries taken come back: the lines point at them still (prepare
    // adds entries and never replaces one).
    entries_.map_.swap(entries.map_);
    return;
  }
  for (auto& [record, entry] : entries.map_) entries_.map_[record] = std::move(entry);
  entries.map_.clear();
  // The lines point at their entries: at these now. Nothing of a record is
  // read here, which may be frozen; infoOf checks the fields when it is.
  for (Line& line : lines_) {
    std::unique_ptr<Info>& entry = entries_.map_[line.record];
    if (!entry) entry = std::make_unique<Info>();
    line.info = entry.get();
  }
}

void TContactLines::freeze() {
  if (frozen_) return;
  std::vector<Shown> shown;
  shown.reserve(lines_.size());
  for (const Line& line : lines_) {
    const QString& text = line.info->textOf(*line.record);
    shown.push_back(Shown{text, line.info->named, std::uint8_t(line.record->ChangeState),
                          line.record->StoreRefused});
  }
  frozen_ = std::move(shown);
}

void TContactLines::thaw() {
  if (!frozen_) return;
  beginResetModel();
  frozen_.reset();
  // What the records hold now, in the order and under the search set meanwhile.
  for (Line& line : lines_) line.info = &infoOf(line.record);
  sortLines();
  filterLines();
  endResetModel();
}
