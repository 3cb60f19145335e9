// The import's policy: which cards look like contacts the book holds, and
// the cards added to the book as new contacts (see vcard.h).
#include "vcard_import.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

using C = TYContact;

QString phoneKey(const QString& phone) {
  QString digits;
  for (const QChar c : phone)
    if (c.isDigit() || c == QLatin1Char('+')) digits += c;
  return digits;
}

QString nameKey(const QString& first, const QString& last) {
  return TrimBlanks(first + QLatin1Char(' ') + last).toCaseFolded();
}

constexpr QString C::*kPhones[] = {&C::Mobile, &C::Phone, &C::BusMobile, &C::BusPhone, &C::BusFax};

}  // namespace

std::vector<QString> LookAlikeKeys(const TRecordTextOf& textOf) {
  std::vector<QString> keys;
  // The two kinds start with letters of their own: never the same key.
  for (QString C::*email : {&C::EMail, &C::BusEMail}) {
    const QString& value = textOf(email);
    if (!IsBlank(value)) keys.push_back(QLatin1Char('e') + TrimBlanks(value).toCaseFolded());
  }
  const QString name = nameKey(textOf(&C::FirstName), textOf(&C::LastName));
  // Without a name no phone key is made, so a card that has only phone numbers can look like an
  // existing contact only through an e-mail address.
  if (name.isEmpty()) return keys;
  for (QString C::*phone : kPhones) {
    const QString key = phoneKey(textOf(phone));
    // The name and the number are joined with a line feed between them. For example, "Ann Lee"
    // with "+1 555 0100" gives "nann lee", a line feed, then "+15550100".
    if (!key.isEmpty()) keys.push_back(QLatin1Char('n') + name + QLatin1Char('\n') + key);
  }
  return keys;
}

std::vector<QString> LookAlikeKeys(const TYContact& contact) {
  return LookAlikeKeys(
      [&contact](QString C::*member) -> const QString& { return contact.*member; });
}

// Returns one flag per card, in the cards' order. Only contacts not marked csDeleted supply keys.
// Cards are compared with the book and never with one another.
std::vector<bool> LooksLikeExisting(const TYContacts& book, const std::vector<TVCard>& cards) {
  QSet<QString> keys;
  for (const auto& contact : book.ContactList)
    if (contact->ChangeState != csDeleted)
      for (QString& key : LookAlikeKeys(*contact)) keys.insert(std::move(key));
  std::vector<bool> result;
  result.reserve(cards.size());
  for (const TVCard& card : cards) {
    const std::vector<QString> cardKeys =
        LookAlikeKeys([&card](QString C::*member) -> const QString& { return card.text(member); });
    result.push_back(std::any_of(cardKeys.begin(), cardKeys.end(),
                                 [&keys](const QString& key) { return keys.contains(key); }));
  }
  return result;
}

std::vector<TYContact*> AddVCards(TYContacts& book, const std::vector<const TVCard*>& cards) {
  // Maps each name to the first group of that name that is not deleted. Groups created below are
  // put in the same map, so later cards reuse them instead of creating duplicates.
  QHash<QString, TYGroup*> groups;
  for (const auto& group : book.GroupList)
    if (group->ChangeState != csDeleted && !groups.contains(group->Name))
      groups.insert(group->Name, group.get());
  std::vector<TYContact*> added;
  added.reserve(cards.size());
  book.ContactList.reserve(book.ContactList.size() + cards.size());
  for (const TVCard* card : cards) {
    TYContact* contact = book.AddContact();
    // Text i of the card goes to the member named by kContactTextFields[i], so both must list the
    // fields in the same order.
    for (int i = 0; i < kContactTextCount; ++i)
      contact->*kContactTextFields[size_t(i)].member = card->texts[size_t(i)];
    contact->Birthday = card->Birthday;
    for (const TYUserField& field : card->UserFields)
      contact->AddUserField(field.Name, field.Value);
    for (const QString& name : card->Groups) {
      // For a name not seen before, operator[] inserts a null entry, which the next lines fill
      // with a new group.
      TYGroup*& group = groups[name];
      if (!group) {
        group = book.AddGroup();
        group->Name = name;
      }
      contact->AddToGroup(*group);
    }
    added.push_back(contact);
  }
  return added;
}
