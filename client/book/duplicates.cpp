/*
 * Finds contacts that look like one person by turning each record into keys (e-mail, phone digits,
 * folded name, company) and bucketing them in hashes. FindDuplicates walks the book once: for each
 * live record it asks the index which earlier records share a key, joins them in disjoint sets
 * that carry the reasons, and only then files the record's own keys, so a record never matches
 * itself. Joined records are then gathered by their set's root into groups in book order and
 * ranked by a strength summed from the reasons.
 */
#include "duplicates.h"

#include <QCoreApplication>
#include <algorithm>
#include <numeric>

#include "contact_search.h"

namespace {

// The length of the country calling code at the start of an international
// number. The codes form a prefix code: "1" and "7" stand alone, these two
// digit ones too, every other code has three digits.
int countryCodeLength(const QString& digits) {
  if (digits.isEmpty()) return 0;
  const char16_t first = digits[0].unicode();
  if (first == u'1' || first == u'7') return 1;
  // A lone digit other than 1 or 7 is taken as the whole code, so PhoneKey of "+4" leaves no
  // digits.
  if (digits.size() < 2) return int(digits.size());
  static constexpr int kTwoDigitCodes[] = {
      20, 27, 30, 31, 32, 33, 34, 36, 39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 51, 52, 53, 54,
      55, 56, 57, 58, 60, 61, 62, 63, 64, 65, 66, 81, 82, 84, 86, 90, 91, 92, 93, 94, 95, 98};
  // For "4930..." two is 49, which is in the table, giving 2. For "3531..." it is 35, which is
  // not, giving 3.
  const int two = (first - u'0') * 10 + (digits[1].unicode() - u'0');
  for (const int code : kTwoDigitCodes)
    if (code == two) return 2;
  return 3;
}

QString simplifiedFold(const QString& text) {
  return FoldForSearch(text.simplified());
}

// Weights of the reasons; a group's strength is the sum over its reasons.
int strengthOf(TLookAlikeReasons reasons) {
  int strength = 0;
  // E-mail alone (8) outweighs phone, name and company together (7), so a group joined by e-mail
  // ranks above any group that is not. Name plus phone gives 6.
  if (reasons & lrSameEMail) strength += 8;
  if (reasons & lrSamePhone) strength += 4;
  if (reasons & lrSameName) strength += 2;
  if (reasons & lrSameCompany) strength += 1;
  return strength;
}

// Sets of records joined by any reason, with the reasons that joined them.
class DisjointSets {
 public:
  explicit DisjointSets(int count) : parent_(size_t(count)), reasons_(size_t(count), lrNone) {
    std::iota(parent_.begin(), parent_.end(), 0);
  }
  int root(int at) {
    while (parent_[size_t(at)] != at) {
      // Path halving: each step points the node at its grandparent, so later walks from it are
      // shorter.
      parent_[size_t(at)] = parent_[size_t(parent_[size_t(at)])];
      at = parent_[size_t(at)];
    }
    return at;
  }
  void join(int a, int b, TLookAlikeReasons reasons) {
    a = root(a);
    b = root(b);
    if (a != b) {
      // The smaller index stays the root: it is the group's first record.
      if (b < a) std::swap(a, b);
      parent_[size_t(b)] = a;
      reasons_[size_t(a)] |= reasons_[size_t(b)];
    }
    // Added even when a and b were already one set, so a second link inside a group still records
    // its reason.
    reasons_[size_t(a)] |= reasons;
  }
  TLookAlikeReasons reasons(int rootAt) const { return reasons_[size_t(rootAt)]; }

 private:
  std::vector<int> parent_;
  std::vector<TLookAlikeReasons> reasons_;
};

}  // namespace

QString EMailKey(const QString& email) {
  if (IsBlank(email)) return {};
  return TrimBlanks(email).toCaseFolded();
}

QString PhoneKey(const QString& phone) {
  const QString trimmed = TrimBlanks(phone);
  QString digits = DigitsOf(trimmed);
  bool international = trimmed.startsWith(QLatin1Char('+'));
  // For "0049 30 1234567", the "00" is dropped to give "49301234567". The two-digit code 49 then
  // goes, leaving "301234567".
  if (!international && digits.startsWith(QLatin1String("00"))) {
    international = true;
    digits.remove(0, 2);
  }
  if (international) digits.remove(0, countryCodeLength(digits));
  // The trunk zero of a national number, also where it stands after the
  // country code ("+44 (0)20 ...").
  if (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
  return digits;
}

QString NameKey(const QString& first, const QString& last) {
  if (IsBlank(first) || IsBlank(last)) return {};
  QString a = simplifiedFold(first);
  QString b = simplifiedFold(last);
  // Sorting makes "Ann Alpha" and "Alpha Ann" one key. The newline separator keeps "ab" + "c"
  // apart from "a" + "bc".
  if (b < a) std::swap(a, b);
  return a + QLatin1Char('\n') + b;
}

QString CompanyKey(const QString& company) {
  if (IsBlank(company)) return {};
  return simplifiedFold(company);
}

TLookAlikeKeys LookAlikeKeysOf(const TYContact& contact) {
  return LookAlikeKeys(
      [&contact](QString TYContact::*member) -> const QString& { return contact.*member; });
}

void TLookAlikeIndex::reserve(qsizetype records) {
  emails_.reserve(records);
  phones_.reserve(records * 2);
  namesAndPhones_.reserve(records * 2);
  namesAndCompanies_.reserve(records);
  names_.reserve(size_t(records));
}

void TLookAlikeIndex::add(int entry, const TLookAlikeKeys& keys) {
  // The first record under a key keeps it.
  auto file = [entry](QHash<QString, int>& hash, const QString& key) {
    // hash[key] inserts 0 when the key is missing. A grown size marks a fresh insert, so only then
    // is entry stored and the first record keeps the key.
    const qsizetype before = hash.size();
    int& at = hash[key];
    if (hash.size() != before) at = entry;
  };
  for (const QString& email : keys.emails) file(emails_, email);
  for (const QString& phone : keys.phones) {
    // A phone shorter than kLookAlikePhoneDigits is filed only together with the name.
    if (phone.size() >= kLookAlikePhoneDigits) file(phones_, phone);
    if (!keys.name.isEmpty()) file(namesAndPhones_, keys.name + QLatin1Char('\n') + phone);
  }
  if (!keys.name.isEmpty() && !keys.company.isEmpty())
    file(namesAndCompanies_, keys.name + QLatin1Char('\n') + keys.company);
  // Entries never added, such as deleted records, keep an empty name and so never match by name.
  if (names_.size() <= size_t(entry)) names_.resize(size_t(entry) + 1);
  names_[size_t(entry)] = keys.name;
}

std::vector<TLookAlikeIndex::Hit> TLookAlikeIndex::find(const TLookAlikeKeys& keys) const {
  std::vector<Hit> hits;
  auto note = [&hits](int entry, TLookAlikeReasons reasons) {
    for (Hit& hit : hits)
      if (hit.entry == entry) {
        hit.reasons |= reasons;
        return;
      }
    hits.push_back({entry, reasons});
  };
  for (const QString& email : keys.emails)
    if (const auto at = emails_.constFind(email); at != emails_.cend()) note(*at, lrSameEMail);
  for (const QString& phone : keys.phones) {
    if (const auto at = phones_.constFind(phone); at != phones_.cend()) note(*at, lrSamePhone);
    if (keys.name.isEmpty()) continue;
    const auto at = namesAndPhones_.constFind(keys.name + QLatin1Char('\n') + phone);
    if (at != namesAndPhones_.cend()) note(*at, lrSameName | lrSamePhone);
  }
  if (!keys.name.isEmpty() && !keys.company.isEmpty()) {
    const auto at = namesAndCompanies_.constFind(keys.name + QLatin1Char('\n') + keys.company);
    if (at != namesAndCompanies_.cend()) note(*at, lrSameName | lrSameCompany);
  }
  // The name only strengthens a hit another key found; a name alone never creates a hit.
  if (!keys.name.isEmpty())
    for (Hit& hit : hits)
      if (size_t(hit.entry) < names_.size() && names_[size_t(hit.entry)] == keys.name)
        hit.reasons |= lrSameName;
  return hits;
}

std::vector<TDuplicateGroup> FindDuplicates(const TYContacts& book) {
  const int count = book.ContactCount();
  TLookAlikeIndex index;
  index.reserve(count);
  DisjointSets sets(count);
  // Only records that took part in a join are grouped; records with no match are left out.
  std::vector<bool> joined(size_t(count), false);
  for (int i = 0; i < count; ++i) {
    const TYContact& contact = *book.ContactList[size_t(i)];
    // Deleted records are neither looked up nor filed, so nothing can join through them.
    if (contact.ChangeState == csDeleted) continue;
    const TLookAlikeKeys keys = LookAlikeKeysOf(contact);
    for (const TLookAlikeIndex::Hit& hit : index.find(keys)) {
      sets.join(hit.entry, i, hit.reasons);
      joined[size_t(hit.entry)] = joined[size_t(i)] = true;
    }
    index.add(i, keys);
  }

  // The groups in the order of their first record; the stable sort keeps
  // that order among groups of equal strength.
  std::vector<TDuplicateGroup> groups;
  std::vector<int> groupOfRoot(size_t(count), -1);
  for (int i = 0; i < count; ++i) {
    if (!joined[size_t(i)]) continue;
    // The root is the set's smallest index, and it is itself joined. It is therefore the first
    // member met in this ascending loop, and that member creates the group.
    const int root = sets.root(i);
    int& at = groupOfRoot[size_t(root)];
    if (at < 0) {
      at = int(groups.size());
      TDuplicateGroup group;
      group.reasons = sets.reasons(root);
      group.strength = strengthOf(group.reasons);
      groups.push_back(std::move(group));
    }
    groups[size_t(at)].contacts.push_back(book.ContactList[size_t(i)].get());
  }
  // Strongest first; the stable sort keeps the book order of first records among equal strengths.
  std::stable_sort(
      groups.begin(), groups.end(),
      [](const TDuplicateGroup& a, const TDuplicateGroup& b) { return a.strength > b.strength; });
  return groups;
}

QString LookAlikeReasonsText(TLookAlikeReasons reasons) {
  QStringList parts;
  // The reasons are listed in the order of their weights in strengthOf.
  if (reasons & lrSameEMail)
    parts << QCoreApplication::translate("TDuplicates", "the same e-mail address");
  if (reasons & lrSamePhone)
    parts << QCoreApplication::translate("TDuplicates", "the same phone number");
  if (reasons & lrSameName) parts << QCoreApplication::translate("TDuplicates", "the same name");
  if (reasons & lrSameCompany)
    parts << QCoreApplication::translate("TDuplicates", "the same company");
  return parts.join(QLatin1String(", "));
}
