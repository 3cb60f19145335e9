#pragma once
// The merger behind PlanMerge and ApplyMerge (merge.h), shared by its two
// halves: merge.cpp runs it and merges the contacts, merge_groups.cpp merges
// the groups and maps a contact's memberships onto the service's groups.
// Not part of the client's interface.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <cstddef>
#include <vector>

#include "merge.h"
#include "model.h"

namespace merge_detail {

// Ids are looked up without regard to letter case, as the id lists do. The
// service's ids are usually lower case already: those share the record's
// bytes instead of being copied.
inline QByteArray idKey(const QByteArray& id) {
  for (const char c : id)
    if (c >= 'A' && c <= 'Z') return id.toLower();
  return id;
}
inline QByteArray idKey(QByteArrayView id) {
  return idKey(id.toByteArray());
}
inline bool sameId(QByteArrayView a, QByteArrayView b) {
  return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

// Which side a field's merged value comes from.
enum class TTake { mine, theirs, conflict };

template <typename Value>
TTake mergeValue(const Value& base, const Value& mine, const Value& theirs) {
  if (theirs == base) return TTake::mine;  // untouched elsewhere
  if (mine == base) return TTake::theirs;  // changed elsewhere only
  if (mine == theirs) return TTake::mine;  // the same change on both sides
  return TTake::conflict;
}

// One merge, run twice: to plan (records conflicts with mine as a
// placeholder answer, changes nothing) and to apply (takes the answers, puts
// the results into the service's book).
class TMerger {
 public:
  TMerger(const TYContacts& mine, const TYContacts& theirs, TMergeOptions options);

  void plan(TMerge& plan);

  // May follow plan() on the same merger: the indexes of the two books are
  // built once.
  void apply(const TMerge& decided, TYContacts& theirs);

 private:
  void run();

  // The answer to a conflict: mine while planning; when applying, what the
  // user chose, the service's version when nothing was chosen.
  bool keepMine(TMergeConflict conflict);

  static TMergeConflict recordConflict(TMergeConflict::Kind kind, bool group, const QByteArray& id,
                                       const QString& name);

  void settled();

  // ---------------------------------------------------------------- groups
  // (merge_groups.cpp)

  TYGroup* addGroup(const QString& name);
  void mergeGroup(const TYGroup& group);
  void recreateGroup(const QByteArray& key, const QString& name);
  const TYGroup* gainedGroupNamed(const QString& name);
  // My group's name merged onto the service's group: base is what both
  // started from.
  void mergeName(const TYGroup& group, TYGroup& theirs, const QString& base);
  // After a lost store: the service's group that is my new group, found by
  // its name or by the name the store sent; null when neither finds it. A
  // group another device renamed since is not taken by a guess: the service
  // keeps nothing that ties it to what was sent, and two groups taken for
  // one would lose one of them, so it is made again (the user sees both).
  const TYGroup* twinOf(const TYGroup& group);

  // The id a membership of mine takes in the service's book; empty when the
  // membership goes.
  QByteArray groupIdFor(QByteArrayView id);

  TIdList mappedGroups(const QList<QByteArray>& ids);

  // ---------------------------------------------------------------- contacts
  // (merge.cpp)

  // The service's contacts that I do not hold (only the look-alike rule
  // asks, and only for new contacts of mine), and the twins after a lost
  // store.
  void findGained();

  void copyFields(TYContact& to, const TYContact& from);

  // Where the service's book holds the contact with id, or -1; mineIndex is
  // its place in my book. Both books usually list the contacts in the
  // service's order, a few gained or removed aside: the place after the
  // last one found is tried first, the index by id when that misses.
  qsizetype theirsIndex(QByteArrayView id, size_t mineIndex);
  TYContact* theirsOf(const TYContact& contact, size_t mineIndex);

  void mergeContact(const TYContact& contact, size_t mineIndex);
  void newContact(const TYContact& contact);
  // base: what both sides started from; without it the contact's Original,
  // else the service's record (only my fields are known to be meant then).
  void changedContact(const TYContact& contact, TYContact& theirs, const TYContact* base = nullptr);

  const TYContacts& mine_;
  const TMergeOptions options_;
  TMerge* plan_ = nullptr;
  TYContacts* out_ = nullptr;
  QHash<QString, TMergeConflict::Choice> decisions_;

  const TYContacts& theirs_;
  // The service's contacts as downloaded; those the merge adds come after.
  const size_t theirsCount_;
  // My pending contacts (their places in my list), in order.
  std::vector<size_t> minePending_;
  bool mineHasNew_ = false;
  // The service's contacts by id (positions in its list), made when a
  // contact is not found at its place; the offset between the two lists.
  QHash<QByteArray, qsizetype> byId_;
  bool indexed_ = false;
  qsizetype offset_ = 0;
  QHash<QByteArray, TYGroup*> groups_;  // the service's, by id
  QHash<QByteArray, const TYGroup*> mineGroups_;
  // My group ids that take another id in the service's book (made again,
  // or the twin of a lost store), and those whose memberships go.
  QHash<QByteArray, QByteArray> groupIds_;
  QSet<QByteArray> droppedGroups_;
  QSet<QByteArray> restoredGroups_;
  std::vector<TYGroup*> groupsToDelete_;
  QHash<QString, const TYGroup*> gainedGroupsByName_;
  bool gainedGroupsIndexed_ = false;
  QMultiHash<QString, TYContact*> twins_;
  QSet<const TYContact*> lookAlikes_;
};

}  // namespace merge_detail
