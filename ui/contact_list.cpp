#include "contact_list.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <array>

#include "model.h"
#include "record_marks.h"
#include "record_text.h"

namespace {

// The fields a line's text, place and search are taken from.
constexpr std::array<QString TYContact::*, 18> kSourceFields = {
    &TYContact::FirstName,     &TYContact::LastName, &TYContact::MiddleName,
    &TYContact::Prefix,        &TYContact::Suffix,   &TYContact::FirstNameSound,
    &TYContact::LastNameSound, &TYContact::EMail,    &TYContact::BusEMail,
    &TYContact::Company,       &TYContact::City,     &TYContact::BusCity,
    &TYContact::Notes,         &TYContact::Mobile,   &TYContact::Phone,
    &TYContact::BusMobile,     &TYContact::BusPhone, &TYContact::BusFax};

// The same text; for texts that share their characters without comparing them.
bool sameText(const QString& a, const QString& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

}  // namespace

QString ContactLineText(const TYContact& contact, bool* named) {
  const QString text = contact.DisplayName();
  const bool hasName = !text.isEmpty();
  if (named) *named = hasName;
  if (hasName) return text;
  const QString standIn = NameStandIn(contact);
  if (!standIn.isEmpty()) return standIn;
  return QCoreApplication::translate("TContactList", "(no name)");
}

// ---- model ----

struct TContactLines::Info {
  std::array<QString, kSourceFields.size()> source;
  bool hasText = false;
  QString text;
  bool named = true;
  std::optional<QCollatorSortKey> sortKey;
  std::optional<TSearchKey> search;

  // Forgets what was taken when the record's fields are no longer the source.
  void check(const TYContact& record) {
    bool same = hasText || sortKey || search;
    for (size_t i = 0; same && i < kSourceFields.size(); ++i)
      same = sameText(source[i], record.*kSourceFields[i]);
    if (same) return;
    for (size_t i = 0; i < kSourceFields.size(); ++i) source[i] = record.*kSourceFields[i];
    hasText = false;
    sortKey.reset();
    search.reset();
  }
  const QString& textOf(const TYContact& record) {
    if (!hasText) {
      text = ContactLineText(record, &named);
      hasText = true;
    }
    return text;
  }
};

namespace {

// The user's collation; in the C locale, which has none, the order that no
// particular language adds to.
QLocale collationLocale() {
  const QLocale locale;
  return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

}  // namespace

TContactLines::TContactLines(QObject* parent)
    : QAbstractListModel(parent), collator_(collationLocale()) {
  // "Person 9" before "Person 10".
  collator_.setNumericMode(true);
}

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
  std::unique_ptr<Info>& info = infos_[record];
  if (!info) info = std::make_unique<Info>();
  info->check(*record);
  return *info;
}

const TSearchKey& TContactLines::searchKeyOf(const Line& line) const {
  if (!line.info->search) line.info->search = SearchKeyOf(*line.record);
  return *line.info->search;
}

bool TContactLines::lessThan(const Line& a, const Line& b) const {
  if (sortByName_) {
    for (const Line* line : {&a, &b}) {
      Info& info = *line->info;
      if (!info.sortKey) info.sortKey = collator_.sortKey(info.textOf(*line->record));
    }
    // Lines without any name to show come last.
    const bool aNoName = !a.info->named && a.info->text == QLatin1String("(no name)");
    const bool bNoName = !b.info->named && b.info->text == QLatin1String("(no name)");
    if (aNoName != bNoName) return bNoName;
    const int order = a.info->sortKey->compare(*b.info->sortKey);
    if (order != 0) return order < 0;
  }
  return a.serviceIndex < b.serviceIndex;
}

void TContactLines::sortLines() {
  if (!sortByName_) {
    std::sort(lines_.begin(), lines_.end(),
              [](const Line& a, const Line& b) { return a.serviceIndex < b.serviceIndex; });
    return;
  }
  // Every key once, then a sort of what the comparison needs side by side in
  // one array (as lessThan orders them): the lines' records and their keys lie
  // scattered in memory, and at 100,000 lines reaching them for every
  // comparison cost more than the comparisons.
  struct Entry {
    QCollatorSortKey key;
    bool noName;
    int serviceIndex;
    int line;
  };
  std::vector<Entry> entries;
  entries.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    Info& info = *line.info;
    if (!info.sortKey) info.sortKey = collator_.sortKey(info.textOf(*line.record));
    entries.push_back(Entry{*info.sortKey, !info.named && info.text == QLatin1String("(no name)"),
                            line.serviceIndex, int(i)});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.noName != b.noName) return b.noName;
    const int order = a.key.compare(b.key);
    if (order != 0) return order < 0;
    return a.serviceIndex < b.serviceIndex;
  });
  std::vector<Line> sorted;
  sorted.reserve(lines_.size());
  for (const Entry& entry : entries) sorted.push_back(lines_[size_t(entry.line)]);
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
  beginResetModel();
  frozen_.reset();
  lines_.clear();
  lines_.reserve(records.size());
  nextServiceIndex_ = 0;
  for (TYContact* record : records)
    lines_.push_back(Line{record, &infoOf(record), nextServiceIndex_++, true});
  sortLines();
  filterLines();
  endResetModel();
}

int TContactLines::insertRecord(TYContact* record) {
  if (frozen_) return -1;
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
  frozen_.reset();
  lines_.clear();
  shown_.clear();
  filtered_ = !query_.isEmpty();
  infos_.clear();
  endResetModel();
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

// ---- view ----

TContactList::TContactList(QWidget* parent) : QListView(parent), lines_(new TContactLines(this)) {
  setModel(lines_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(12, 12));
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

template <typename Change>
void TContactList::keepingCurrent(Change change) {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  const TYContact* current = selected.isEmpty() ? nullptr : record(selected.first().row());
  change();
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
