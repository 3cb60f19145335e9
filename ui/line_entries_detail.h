#pragma once
// What the contact lines (contact_list.cpp) and their entries
// (line_entries.cpp) share: the entry a line keeps for its record, and the
// order by name. Not part of the window's interface.
#include <QCollator>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "contact_list.h"
#include "model.h"

namespace contact_lines_detail {

// The fields a line's text and place are taken from (ContactLineText), then
// those only its search reads as well.
inline constexpr std::array<QString TYContact::*, 18> kSourceFields = {
    &TYContact::FirstName,     &TYContact::LastName, &TYContact::Company,
    &TYContact::EMail,         &TYContact::BusEMail, &TYContact::MiddleName,
    &TYContact::Prefix,        &TYContact::Suffix,   &TYContact::FirstNameSound,
    &TYContact::LastNameSound, &TYContact::City,     &TYContact::BusCity,
    &TYContact::Notes,         &TYContact::Mobile,   &TYContact::Phone,
    &TYContact::BusMobile,     &TYContact::BusPhone, &TYContact::BusFax};
inline constexpr size_t kTextFields = 5;
// Those of a line with a name: its text is the name alone.
inline constexpr size_t kNameFields = 2;

// The same text; for texts that share their characters without comparing them.
inline bool sameText(const QString& a, const QString& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The user's collation; in the C locale, which has none, the order that no
// particular language adds to. "Person 9" before "Person 10".
QCollator listCollator();

// One line to order by name: what the comparison needs side by side in one
// array (the lines' records and their keys lie scattered in memory, and at
// 100,000 lines reaching them for every comparison cost more than the
// comparisons).
struct TOrderItem {
  TLineEntries::Entry* entry;
  const QCollatorSortKey* key;
  bool noName;
  int serviceIndex;
  int line;  // where the caller had it
};

// Puts items (every entry with its key) in order by name. Items whose
// entries hold a place of the same order keep their order from it, checked,
// and the others are sorted and merged in; then every item's place is
// renewed unless all of them had one already.
void orderByName(std::vector<TOrderItem>& items);

}  // namespace contact_lines_detail

struct TLineEntries::Entry {
  // First, beside the name fields of source: a refill of lines reads them
  // together for every line (Given::stillValid).
  bool hasText = false;
  bool named = true;
  std::array<QString, contact_lines_detail::kSourceFields.size()> source;
  QString text;
  std::optional<QCollatorSortKey> sortKey;
  std::optional<TSearchKey> search;
  // The place in the order by name of generation rankGeneration; -1: none.
  int rank = -1;
  int rankGeneration = 0;

  // Whether the record's fields (of contact_lines_detail::kSourceFields[from, to)) are the ones
  // this was taken from.
  bool sameSource(const TYContact& record, size_t from = 0,
                  size_t to = contact_lines_detail::kSourceFields.size()) const {
    for (size_t i = from; i < to; ++i)
      if (!contact_lines_detail::sameText(source[i],
                                          record.*contact_lines_detail::kSourceFields[i]))
        return false;
    return true;
  }
  void takeSource(const TYContact& record, size_t from = 0,
                  size_t to = contact_lines_detail::kSourceFields.size()) {
    for (size_t i = from; i < to; ++i) source[i] = record.*contact_lines_detail::kSourceFields[i];
  }
  // Forgets what was taken when the record's fields are no longer the
  // source; true when it did.
  bool check(const TYContact& record) {
    if ((hasText || sortKey || search) && sameSource(record)) return false;
    takeSource(record);
    hasText = false;
    sortKey.reset();
    search.reset();
    rank = -1;
    return true;
  }
  const QString& textOf(const TYContact& record) {
    if (!hasText) {
      text = ContactLineText(record, &named);
      hasText = true;
    }
    return text;
  }
  const QCollatorSortKey& keyOf(const TYContact& record, const QCollator& collator) {
    if (!sortKey) sortKey = collator.sortKey(textOf(record));
    return *sortKey;
  }
  // Lines without any name to show come last.
  bool noName() const { return !named && text == QLatin1String("(no name)"); }
};
