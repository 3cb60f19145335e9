#pragma once
// Contacts that look like the same person. Two records look alike when they
// share
//   - an e-mail address (either of their two, letter case ignored),
//   - a phone number (any of their five, compared by its digits, with a
//     leading country code or trunk zero left out: "+49 (0)30 1234567",
//     "0049 30 1234567" and "030 1234567" are one number) of five digits or
//     more (a short code or an extension is no evidence on its own), or
//   - a name (first and last, folded as the search folds letters, in either
//     order) and the company or a phone number of any length.
// Both the vCard import (is this card in the book already?) and the book's
// own tidying (which contacts are one person?) ask this one matcher.
//
// Records are bucketed by their keys in hashes, never compared pair by pair:
// the work is linear in the number of records and their keys.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "model.h"

// Why records look alike; a group of them holds every reason that joined it.
enum TLookAlikeReason : std::uint8_t {
  lrNone = 0,
  lrSameEMail = 1,
  lrSamePhone = 2,
  lrSameName = 4,  // never alone: it stands beside one of the others
  lrSameCompany = 8,
};
using TLookAlikeReasons = std::uint8_t;

// The keys of one record; empty texts are left out.
struct TLookAlikeKeys {
  QStringList emails;
  QStringList phones;
  QString name;     // both parts folded, in sorted order; empty unless both are given
  QString company;  // folded
};

// The key of an e-mail address: trimmed, letter case folded; empty for a blank.
QString EMailKey(const QString& email);
// The national number of a phone number: its digits without a country code
// (after "+" or "00") or a trunk zero; empty when no digit remains.
QString PhoneKey(const QString& phone);
// The fewest digits a national number has to count on its own.
inline constexpr qsizetype kLookAlikePhoneDigits = 5;
// First and last name folded as the search folds them and put in order, so
// that "Ann Alpha" and "Alpha Ann" give one key; empty unless both are given.
QString NameKey(const QString& first, const QString& last);
// The company folded and its spaces simplified; empty for a blank.
QString CompanyKey(const QString& company);

// The keys of a record whose texts text(&TYContact::Member) gives: a contact,
// or a vCard before it is one.
template <class TextOf>
TLookAlikeKeys LookAlikeKeys(const TextOf& text) {
  TLookAlikeKeys keys;
  for (QString TYContact::*email : {&TYContact::EMail, &TYContact::BusEMail}) {
    QString key = EMailKey(text(email));
    if (!key.isEmpty() && !keys.emails.contains(key)) keys.emails << std::move(key);
  }
  for (QString TYContact::*phone : {&TYContact::Mobile, &TYContact::Phone, &TYContact::BusMobile,
                                    &TYContact::BusPhone, &TYContact::BusFax}) {
    QString key = PhoneKey(text(phone));
    if (!key.isEmpty() && !keys.phones.contains(key)) keys.phones << std::move(key);
  }
  keys.name = NameKey(text(&TYContact::FirstName), text(&TYContact::LastName));
  keys.company = CompanyKey(text(&TYContact::Company));
  return keys;
}
TLookAlikeKeys LookAlikeKeysOf(const TYContact& contact);

// Records by their keys. add() files a record under each key that no record
// holds yet; find() names the records filed so far that share a key with
// the given keys, each once, with the reasons.
class TLookAlikeIndex {
 public:
  struct Hit {
    int entry;
    TLookAlikeReasons reasons;
  };
  void reserve(qsizetype records);
  void add(int entry, const TLookAlikeKeys& keys);
  std::vector<Hit> find(const TLookAlikeKeys& keys) const;

 private:
  QHash<QString, int> emails_;
  QHash<QString, int> phones_;
  QHash<QString, int> namesAndCompanies_;
  QHash<QString, int> namesAndPhones_;
  // Each entry's name key, to say "the same name" beside another reason.
  std::vector<QString> names_;
};

// One group of contacts that look like one person.
struct TDuplicateGroup {
  std::vector<TYContact*> contacts;  // in the book's order
  TLookAlikeReasons reasons = lrNone;
  int strength = 0;  // higher is more certain
};

// Every group of two or more contacts of the book (deleted ones left out)
// that look alike, directly or through one another, strongest first; groups
// of equal strength in the order of their first contact in the book.
std::vector<TDuplicateGroup> FindDuplicates(const TYContacts& book);

// "the same e-mail address, the same name": the reasons as the user reads
// them, strongest first.
QString LookAlikeReasonsText(TLookAlikeReasons reasons);
