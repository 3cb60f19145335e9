#pragma once
// What the next store would send, read from the book so that a person can
// check it before it goes: groups created, renamed and deleted, contacts
// created, changed and deleted, and the memberships gained and lost, with
// each changed field of a contact before and after.
//
// The entries follow WriteChangeDocument (change_document.cpp) one for one:
// every "categories" and "contacts" operation of the document is one entry,
// and every "addTo" and "removeFrom" inside a contact is one membership
// entry. A record created and deleted again before any store is not sent at
// all; it is listed as dropped. Building the review only reads records, and
// the pointers in it are valid while the book is not changed.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class TYContacts;
class TYContact;
class TYGroup;

enum class TReviewKind : std::uint8_t {
  groupCreated,
  groupRenamed,
  groupDeleted,
  contactCreated,
  contactChanged,
  contactDeleted,
  membershipAdded,
  membershipRemoved,
  dropped,  // created and deleted before any store: nothing is sent
};
inline constexpr int kReviewKindCount = 9;

// One field of a contact, before and after. For a created contact "before"
// is empty and every field with a value is listed.
struct TFieldChange {
  enum class Kind : std::uint8_t {
    text,       // field: the member's name as kContactTextFields spells it
    birthday,   // values as yyyy-MM-dd, empty for none
    userField,  // field: the user field's name; a value empty where it is missing
    groups,     // the groups' names, sorted, joined by ", "
  };
  Kind kind = Kind::text;
  QString field;
  QString before;
  QString after;
};

struct TReviewEntry {
  TReviewKind kind = TReviewKind::contactChanged;
  // The record of the entry: a group entry's group; a contact entry's
  // contact; a membership's contact (and its group when the book has one
  // under that id); a dropped record's group or contact.
  const TYGroup* group = nullptr;
  const TYContact* contact = nullptr;
  // The id of the entry's record (a membership's contact) as the store
  // names it: what the store's report (TStoreReport) finds it by once the
  // pointers above may be gone.
  QByteArray recordId;
  // The group's name, or the contact's display name (its company or e-mail
  // address when it has none; empty when it has none of these).
  QString name;
  // A renamed group: the name the service holds.
  QString previousName;
  // A membership: the group's id as the document names it, and its name
  // (the id when no group of the book carries it).
  QByteArray groupId;
  QString groupName;
  // A changed or created contact: what differs from the version the service
  // last confirmed. knownBefore is false for a changed contact of which no
  // confirmed copy was kept; its fields are then not listed.
  std::vector<TFieldChange> fields;
  bool knownBefore = true;
};

struct TChangeReview {
  // Groups first, then contacts, each in list order; a contact's membership
  // entries follow it (the document's order).
  std::vector<TReviewEntry> entries;
  std::array<int, kReviewKindCount> counts{};
  // Contacts the service holds: every contact of the book not created locally.
  int storedContacts = 0;

  int count(TReviewKind kind) const { return counts[static_cast<size_t>(kind)]; }
  // Operations the document carries (dropped records aside).
  int operationCount() const;
  bool isEmpty() const { return entries.empty(); }
};

TChangeReview BuildChangeReview(const TYContacts& book);

// The contact's fields that differ between before (nullptr: a record with no
// fields) and after, in the order of kContactTextFields, then the birthday,
// the user fields and the memberships.
std::vector<TFieldChange> ContactFieldChanges(const TYContacts& book, const TYContact* before,
                                              const TYContact& after);

// When a store deletes so many contacts that a person should confirm the
// number: more than `percent` % of the stored contacts, or more than `count`.
struct TDeletionGuard {
  int percent = 10;
  int count = 50;
};
bool ExceedsDeletionGuard(const TChangeReview& review, const TDeletionGuard& guard);
