// The import's policy: which cards look like contacts the book holds, and
// the cards added to the book as new contacts (see vcard.h).
#include <QHash>
#include <algorithm>

#include "duplicates.h"
#include "vcard.h"

namespace {
using C = TYContact;
}  // namespace

// Returns one flag per card, in card order: true when the card shares a look-alike key with some
// contact of the book that is not deleted.
std::vector<bool> LooksLikeExisting(const TYContacts& book, const std::vector<TVCard>& cards) {
  TLookAlikeIndex index;
  index.reserve(book.ContactCount());
  // Deleted contacts stay out of the index, so a card that resembles only a deleted contact counts
  // as new.
  for (int i = 0; i < book.ContactCount(); ++i)
    if (book.ContactList[size_t(i)]->ChangeState != csDeleted)
      index.add(i, LookAlikeKeysOf(*book.ContactList[size_t(i)]));
  std::vector<bool> result;
  result.reserve(cards.size());
  for (const TVCard& card : cards)
    result.push_back(!index
                          .find(LookAlikeKeys([&card](QString C::*member) -> const QString& {
                            return card.text(member);
                          }))
                          .empty());
  return result;
}

std::vector<TYContact*> AddVCards(TYContacts& book, const std::vector<const TVCard*>& cards) {
  // The first non-deleted group with a given name wins when two groups share that name.
  QHash<QString, TYGroup*> groups;
  for (const auto& group : book.GroupList)
    if (group->ChangeState != csDeleted && !groups.contains(group->Name))
      groups.insert(group->Name, group.get());
  std::vector<TYContact*> added;
  added.reserve(cards.size());
  book.ContactList.reserve(book.ContactList.size() + cards.size());
  for (const TVCard* card : cards) {
    TYContact* contact = book.AddContact();
    for (int i = 0; i < kContactTextCount; ++i)
      contact->*kContactTextFields[size_t(i)].member = card->texts[size_t(i)];
    contact->Birthday = card->Birthday;
    for (const TYUserField& field : card->UserFields)
      contact->AddUserField(field.Name, field.Value);
    for (const QString& name : card->Groups) {
      // For an unknown name, operator[] inserts a null entry that this reference then fills. The
      // group is created once and reused by later cards carrying the same name.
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
