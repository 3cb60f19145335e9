// The entries of the contact lines: each record's line text, collation key
// and place in the order by name, kept across fills and prepared on a
// command's worker for the next book (TLineEntries, contact_list.h).
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <unordered_map>

#include "contact_list.h"
#include "line_entries_detail.h"
#include "model.h"
#include "record_text.h"

namespace contact_lines_detail {

// Built anew on each call from the default QLocale; numeric mode makes runs of digits compare by
// their value.
QCollator listCollator() {
  const QLocale locale;
  QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
  collator.setNumericMode(true);
  return collator;
}

namespace {

// A named line goes before a line with no name, since the result is b.noName when the two differ;
// equal keys fall back to the service index, so two lines showing "Anna" at service places 3 and 7
// keep 3 first.
bool lessByName(const TOrderItem& a, const TOrderItem& b) {
  if (a.noName != b.noName) return b.noName;
  const int order = a.key->compare(*b.key);
  if (order != 0) return order < 0;
  return a.serviceIndex < b.serviceIndex;
}

}  // namespace

void orderByName(std::vector<TOrderItem>& items) {
  // Numbers orders across every object and thread, so that places of two
  // orders never pass for one.
  static std::atomic<int> generations{0};
  // The order most items hold places of.
  std::unordered_map<int, int> counts;
  // Finds the generation that most ranked items share: with 90 items ranked in generation 4 and 10
  // in generation 2, generation 4 wins and those 10 are sorted as if unranked; on a tie, the
  // generation that first reached the count stays.
  int common = 0, commonCount = 0;
  for (const TOrderItem& item : items) {
    if (item.entry->rank < 0) continue;
    const int count = ++counts[item.entry->rankGeneration];
    if (count > commonCount) {
      common = item.entry->rankGeneration;
      commonCount = count;
    }
  }
  std::vector<TOrderItem> placed, unplaced;
  placed.reserve(size_t(commonCount));
  for (const TOrderItem& item : items) {
    if (item.entry->rank >= 0 && item.entry->rankGeneration == common)
      placed.push_back(item);
    else
      unplaced.push_back(item);
  }
  std::sort(placed.begin(), placed.end(),
            [](const TOrderItem& a, const TOrderItem& b) { return a.entry->rank < b.entry->rank; });
  // The places are a hint: the same names in another service order, say,
  // order otherwise.
  bool kept = true;
  // One adjacent pair out of name order is enough to sort every placed item again by name.
  for (size_t i = 1; kept && i < placed.size(); ++i) kept = lessByName(placed[i - 1], placed[i]);
  if (!kept) std::sort(placed.begin(), placed.end(), lessByName);
  if (unplaced.empty()) {
    items = std::move(placed);
  } else {
    std::sort(unplaced.begin(), unplaced.end(), lessByName);
    items.clear();
    std::merge(placed.begin(), placed.end(), unplaced.begin(), unplaced.end(),
               std::back_inserter(items), lessByName);
  }
  // Ranks are left as they stand when the hinted order held for every item, so the next fill again
  // finds them all in one generation.
  if (kept && unplaced.empty()) return;
  // The shared atomic counter gives a number that no other order has used, in this object or on
  // another thread.
  const int generation = ++generations;
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].entry->rank = int(i);
    items[i].entry->rankGeneration = generation;
  }
}

}  // namespace contact_lines_detail

using namespace contact_lines_detail;

QString ContactLineText(const TYContact& contact, bool* named) {
  const QString text = contact.DisplayName();
  const bool hasName = !text.isEmpty();
  if (named) *named = hasName;
  if (hasName) return text;
  const QString standIn = NameStandIn(contact);
  if (!standIn.isEmpty()) return standIn;
  return QCoreApplication::translate("TContactList", "(no name)");
}

// The pointers refer into the book's list and keep its order, which prepare takes as each record's
// service index.
std::vector<TYContact*> ContactRecords(const TYContacts& book) {
  std::vector<TYContact*> records;
  records.reserve(book.ContactList.size());
  for (const auto& contact : book.ContactList) records.push_back(contact.get());
  return records;
}

TLineEntries::TLineEntries() = default;
TLineEntries::~TLineEntries() = default;
TLineEntries::TLineEntries(TLineEntries&&) noexcept = default;
TLineEntries& TLineEntries::operator=(TLineEntries&&) noexcept = default;

void TLineEntries::prepare(const std::vector<TYContact*>& records,
                           const std::vector<TYContact*>& former,
                           const TLineEntries* formerEntries) {
  // Without formerEntries, the former records are looked up in this object's own map.
  const auto& formerMap = formerEntries ? formerEntries->map_ : map_;
  QHash<QByteArray, const Entry*> formerById;
  if (!former.empty()) {
    formerById.reserve(former.size());
    for (const TYContact* record : former) {
      const auto found = formerMap.find(record);
      // Records without an Id or without an entry cannot be matched; of two former records with
      // the same Id, the later one's entry is the one kept.
      if (found != formerMap.end() && found->second && !record->Id.isEmpty())
        formerById.insert(record->Id, found->second.get());
    }
  }
  const QCollator collator = listCollator();
  std::vector<TOrderItem> items;
  items.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const TYContact& record = *records[i];
    std::unique_ptr<Entry>& entry = map_[&record];
    if (!entry && !formerById.empty()) {
      const auto found = formerById.find(record.Id);
      if (found != formerById.end() && found.value()->sameSource(record)) {
        // The copy brings the former entry's text, sort key, search key and rank.
        entry = std::make_unique<Entry>(*found.value());
        // The record's own texts, so that the former record's can go.
        entry->takeSource(record);
      }
    }
    if (!entry) entry = std::make_unique<Entry>();
    entry->check(record);
    const QCollatorSortKey& key = entry->keyOf(record, collator);
    // serviceIndex and line both start as i; line survives the sort so the record can be found
    // again below.
    items.push_back(TOrderItem{entry.get(), &key, entry->noName(), int(i), int(i)});
  }
  orderByName(items);
  prepared_ = records;
  byName_.clear();
  byName_.reserve(items.size());
  for (const TOrderItem& item : items)
    byName_.push_back(Ordered{records[size_t(item.line)], item.entry, item.serviceIndex});
}
