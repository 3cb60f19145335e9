#pragma once
// The three-way merge of pending changes with what the service holds now.
//
// Each pending record of my book has three versions: its base (the version
// the service last confirmed, the record's Original), mine (the pending
// record) and theirs (the service's record now, read by a fresh download into
// a book of its own). The merge decides field by field: each text field, the
// birthday, each user field by its title, the memberships group by group, a
// group's name, and the deletion of the record.
//   - theirs equals base: nothing changed elsewhere, mine goes as it is;
//   - a field changed on one side only: that side's value;
//   - changed on both sides to the same value: that value;
//   - changed on both sides to different values: a conflict the user decides;
//   - changed here and removed on the service, or removed here and changed on
//     the service: a conflict for the whole record;
//   - memberships combine the additions and removals of both sides; keeping a
//     contact in a group that the service removed meanwhile is a conflict
//     (create the group again, or let the memberships go).
// A new contact of mine that looks like one the service gained meanwhile (the
// look-alike rule of the vCard import) is pointed out, not merged. After a
// store whose outcome was not known, a new record of mine whose twin the
// service gained meanwhile is that very record: it settles onto the
// service's record instead of being created a second time.
//
// PlanMerge only reads; ApplyMerge puts my pending records onto the service's
// book: a merged contact is the service's record (its FieldIds and
// LoadedCategories are what the service holds now) holding the merged fields
// and the merged memberships in Categories, with the service's version as its
// Original. The unchanged change document then removes exactly the entries
// the service holds and adds the merged ones. A record whose merge comes out
// as the service holds it already stays unchanged: nothing of it is sent.
//
// Records are found by id through hashes: the work is linear in the sizes of
// the two books.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TYContact;
class TYContacts;

struct TMergeConflict {
  enum class Kind : std::uint8_t {
    field,                    // one field changed on both sides to different values
    changedHereRemovedThere,  // mine: create it again with my fields; theirs: let it go
    removedHereChangedThere,  // mine: delete it anyway; theirs: keep the service's record
    groupRemovedThere,        // contacts kept in a group the service removed: mine
                              // creates the group again, theirs lets the memberships go
  };
  enum class Choice : std::uint8_t { undecided, mine, theirs };

  Kind kind = Kind::field;
  bool group = false;  // the record is a group
  QByteArray id;       // the record's id in my book
  QString name;        // the record's name as the lists show it
  // A field conflict: a contact's text field as kContactTextFields names it,
  // "Birthday", a user field's title (userField set), or a group's "Name".
  QString field;
  bool userField = false;
  // The two values as text: a birthday as yyyy-MM-dd, several user fields of
  // one title one per line; empty for none.
  QString mine;
  QString theirs;
  Choice choice = Choice::undecided;
};

// A pending record whose merge keeps changes that the service made meanwhile.
struct TMergedRecord {
  bool group = false;
  QByteArray id;  // in my book
  QString name;
  // What it takes from the service: text field names as kContactTextFields
  // spells them, "Birthday", "Groups", a group's "Name"; user fields by title
  // in userFields.
  QStringList fields;
  QStringList userFields;
};

// A new contact of mine that looks like one the service gained meanwhile.
struct TLookAlike {
  QByteArray id;  // in my book
  QString name;
};

struct TMerge {
  std::vector<TMergeConflict> conflicts;
  std::vector<TMergedRecord> merged;
  std::vector<TLookAlike> lookAlikes;
  // Pending records that the service holds already as they would be sent
  // (the twins after an unknown outcome among them): they are not sent.
  int settled = 0;

  bool AllDecided() const;
  void DecideAll(TMergeConflict::Choice choice);
};

struct TMergeOptions {
  // The last store's answer was lost: new records of mine may be on the
  // service already (see above).
  bool outcomeUnknown = false;
};

// A contact's fields (texts, birthday, user fields) as one text: two contacts
// with the same fields give the same text.
QString ContactFieldsFingerprint(const TYContact& contact);

// Compares every pending record of mine with theirs. Changes nothing.
TMerge PlanMerge(const TYContacts& mine, const TYContacts& theirs, TMergeOptions options = {});

// Puts the pending records of mine onto theirs as the plan and its decisions
// say; an undecided conflict keeps the service's version. mine is not
// changed. theirs must be the book the plan was made with, unchanged since.
void ApplyMerge(const TMerge& merge, const TYContacts& mine, TYContacts& theirs,
                TMergeOptions options = {});

// PlanMerge and ApplyMerge in one go, every conflict still undecided (the
// service's version stands until the user chooses); the books are indexed
// once. Returns the plan, for the choices and a later ApplyMerge on a fresh
// copy of the service's book.
TMerge PlanAndApplyMerge(const TYContacts& mine, TYContacts& theirs, TMergeOptions options = {});
