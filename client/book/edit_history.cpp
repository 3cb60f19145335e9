#include "edit_history.h"

#include <algorithm>
#include <utility>

#include "contact_fields.h"
#include "member_values.h"

struct TEditHistory::TStep {
  QString label;
  std::vector<TChange<TYGroup>> groups;
  std::vector<TChange<TYContact>> contacts;
  bool empty() const { return groups.empty() && contacts.empty(); }
};

namespace {

// ---------------------------------------------------------------- values

// Texts and ids a copy shares with its record compare without reading them.
bool sameValue(const QString& a, const QString& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
bool sameValue(const QByteArray& a, const QByteArray& b) {
  return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
// Every other member as any copy compares it.
template <typename T>
bool sameValue(const T& a, const T& b) {
  return SameMemberValue(a, b);
}

// ---------------------------------------------------------------- contacts

// The members of kContactMembers; the notes for the next store (local) only
// withLocal.
void copyMembers(TYContact& to, const TYContact& from, bool withLocal) {
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      for (const TContactTextField& field : kContactTextFields)
        to.*field.member = from.*field.member;
    } else if (withLocal || kRoleOf<decltype(entry)> != TMemberRole::local) {
      CopyMemberValue(to.*entry.member, from.*entry.member);
    }
  });
}

bool sameMembers(const TYContact& a, const TYContact& b, bool withLocal) {
  bool same = true;
  ForEachContactMember([&](const auto& entry) {
    if (!same) return;
    if constexpr (kIsTexts<decltype(entry)>) {
      for (const TContactTextField& field : kContactTextFields)
        if (!sameValue(a.*field.member, b.*field.member)) {
          same = false;
          return;
        }
    } else if (withLocal || kRoleOf<decltype(entry)> != TMemberRole::local) {
      same = sameValue(a.*entry.member, b.*entry.member);
    }
  });
  return same;
}

// The whole state of a record: its members, Original and what the last store
// noted. Owner stays; an Original taken over belongs to owner.
void assignState(TYContact& to, const TYContact& from, TYContacts* owner) {
  copyMembers(to, from, true);
  to.Original.reset();
  if (from.Original) {
    to.Original = std::make_unique<TYContact>(owner, TYContact::Unread{});
    copyMembers(*to.Original, *from.Original, false);
  }
  to.StoreRefused = from.StoreRefused;
  to.SentFields = from.SentFields;
}

bool sameState(const TYContact& record, const TYContact& kept) {
  if (bool(record.Original) != bool(kept.Original)) return false;
  return record.StoreRefused == kept.StoreRefused &&
         sameValue(record.SentFields, kept.SentFields) && sameMembers(record, kept, true) &&
         (!record.Original || sameMembers(*record.Original, *kept.Original, false));
}

std::shared_ptr<const TYContact> stateOf(const TYContact& record) {
  auto copy = std::make_shared<TYContact>(nullptr, TYContact::Unread{});
  assignState(*copy, record, nullptr);
  return copy;
}

// Nothing pending, nothing the history needs to keep.
bool isPristine(const TYContact& contact) {
  return contact.ChangeState == csUnchanged && !contact.Original && !contact.StoreRefused;
}
bool hasConfirmed(const TYContact& contact) {
  return bool(contact.Original);
}
// The state before its first change of a record that had no pending change:
// the version the service confirmed, which the change kept in Original.
std::shared_ptr<const TYContact> confirmedStateOf(const TYContact& record) {
  auto copy = std::make_shared<TYContact>(nullptr, TYContact::Unread{});
  copyMembers(*copy, *record.Original, false);
  copy->NeedsReread = record.NeedsReread;
  copy->SentFields = record.SentFields;
  return copy;
}
std::unique_ptr<TYContact> newRecord(TYContacts& book, const TYContact*) {
  return std::make_unique<TYContact>(&book, TYContact::Unread{});
}
std::vector<std::unique_ptr<TYContact>>& listOf(TYContacts& book, const TYContact*) {
  return book.ContactList;
}

// ---------------------------------------------------------------- groups

void assignState(TYGroup& to, const TYGroup& from, TYContacts*) {
  to.Id = from.Id;
  to.Name = from.Name;
  to.Created = from.Created;
  to.Updated = from.Updated;
  to.ChangeState = from.ChangeState;
  to.Original = from.Original;
  to.DeletedFrom = from.DeletedFrom;
  to.StoreRefused = from.StoreRefused;
  to.SentName = from.SentName;
}

bool sameState(const TYGroup& record, const TYGroup& kept) {
  if (record.Original.has_value() != kept.Original.has_value()) return false;
  if (record.Original && (!sameValue(record.Original->Name, kept.Original->Name) ||
                          record.Original->Updated != kept.Original->Updated))
    return false;
  return sameValue(record.Id, kept.Id) && sameValue(record.Name, kept.Name) &&
         record.Created == kept.Created && record.Updated == kept.Updated &&
         record.ChangeState == kept.ChangeState && record.DeletedFrom == kept.DeletedFrom &&
         record.StoreRefused == kept.StoreRefused && sameValue(record.SentName, kept.SentName);
}

std::shared_ptr<const TYGroup> stateOf(const TYGroup& record) {
  auto copy = std::make_shared<TYGroup>(nullptr);
  assignState(*copy, record, nullptr);
  return copy;
}

bool isPristine(const TYGroup& group) {
  return group.ChangeState == csUnchanged && !group.Original && group.DeletedFrom.isEmpty() &&
         !group.StoreRefused;
}
bool hasConfirmed(const TYGroup& group) {
  return group.Original.has_value();
}
std::shared_ptr<const TYGroup> confirmedStateOf(const TYGroup& record) {
  auto copy = std::make_shared<TYGroup>(nullptr);
  assignState(*copy, record, nullptr);
  copy->Name = record.Original->Name;
  copy->Updated = record.Original->Updated;
  copy->ChangeState = csUnchanged;
  copy->Original.reset();
  copy->DeletedFrom.clear();
  copy->StoreRefused = false;
  return copy;
}
std::unique_ptr<TYGroup> newRecord(TYContacts& book, const TYGroup*) {
  return std::make_unique<TYGroup>(&book);
}
std::vector<std::unique_ptr<TYGroup>>& listOf(TYContacts& book, const TYGroup*) {
  return book.GroupList;
}

// ---------------------------------------------------------------- both

// A record made by the command that is open: never confirmed by the service.
template <typename Record>
bool isCreated(const Record& record) {
  return record.ChangeState == csNew && !hasConfirmed(record);
}

template <typename Record>
using TChangeOf = TEditHistory::TChange<Record>;
template <typename Record>
using TKnownOf = TEditHistory::TKnown<Record>;
template <typename Record>
using TKnownMapOf = QHash<const Record*, TKnownOf<Record>>;

// Every pending record of the list with a copy of its state.
template <typename Record>
TKnownMapOf<Record> learn(const std::vector<std::unique_ptr<Record>>& list) {
  TKnownMapOf<Record> known;
  for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
    const Record& record = *list[size_t(i)];
    if (!isPristine(record)) known.insert(&record, {record.Id, stateOf(record), i, false});
  }
  return known;
}

// What happened to the records of a list since the copies in known were
// taken; known then holds the list's pending records as they are now.
template <typename Record>
void collect(const std::vector<std::unique_ptr<Record>>& list, TKnownMapOf<Record>& known,
             std::vector<TChangeOf<Record>>& changes) {
  for (auto& entry : known) entry.seen = false;
  for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
    const Record& record = *list[size_t(i)];
    if (isPristine(record)) continue;  // a known one settled: found below
    const auto at = known.find(&record);
    if (at != known.end() && at->id == record.Id) {
      at->seen = true;
      if (!sameState(record, *at->state)) {
        std::shared_ptr<const Record> after = stateOf(record);
        changes.push_back({record.Id, at->state, after, at->index, i});
        at->state = std::move(after);
      }
      at->index = i;
      continue;
    }
    if (at != known.end()) {
      // A new record where a known one was: that one was taken out.
      changes.push_back({at->id, at->state, nullptr, at->index, -1});
      known.erase(at);
    }
    std::shared_ptr<const Record> after = stateOf(record);
    if (hasConfirmed(record))
      changes.push_back({record.Id, confirmedStateOf(record), after, -1, i});
    else if (isCreated(record))
      changes.push_back({record.Id, nullptr, after, -1, i});
    // Otherwise it became pending outside a command (as a test or a merge
    // leaves a book): taken as it is.
    known.insert(&record, {record.Id, after, i, true});
  }
  // Known records not met: settled again, or taken out of the list.
  std::vector<const Record*> unseen;
  for (auto at = known.cbegin(); at != known.cend(); ++at)
    if (!at->seen) unseen.push_back(at.key());
  if (unseen.empty()) return;
  QHash<const Record*, qsizetype> positions;
  positions.reserve(qsizetype(list.size()));
  for (qsizetype i = 0; i < qsizetype(list.size()); ++i) positions.insert(list[size_t(i)].get(), i);
  for (const Record* record : unseen) {
    const auto at = known.find(record);
    const qsizetype now = positions.value(record, -1);
    if (now >= 0 && list[size_t(now)]->Id == at->id)
      changes.push_back({at->id, at->state, stateOf(*list[size_t(now)]), at->index, now});
    else
      changes.push_back({at->id, at->state, nullptr, at->index, -1});
    known.erase(at);
  }
}

// Puts the states of one side of the changes into the list (forward: the
// states after, otherwise those before). placed gets each record given a
// state, with that state.
template <typename Record>
void applyChanges(TYContacts& book, const std::vector<TChangeOf<Record>>& changes, bool forward,
                  QHash<const Record*, std::shared_ptr<const Record>>& placed) {
  std::vector<std::unique_ptr<Record>>& list = listOf(book, static_cast<const Record*>(nullptr));
  const auto from = [forward](const TChangeOf<Record>& c) { return forward ? c.before : c.after; };
  const auto to = [forward](const TChangeOf<Record>& c) { return forward ? c.after : c.before; };
  const auto fromIndex = [forward](const TChangeOf<Record>& c) {
    return forward ? c.beforeIndex : c.afterIndex;
  };
  const auto toIndex = [forward](const TChangeOf<Record>& c) {
    return forward ? c.afterIndex : c.beforeIndex;
  };

  QHash<QByteArray, qsizetype> byId;
  const auto locate = [&](const TChangeOf<Record>& c) -> qsizetype {
    const qsizetype hint = fromIndex(c);
    if (hint >= 0 && hint < qsizetype(list.size()) && list[size_t(hint)]->Id == c.id) return hint;
    if (byId.isEmpty())
      for (qsizetype i = qsizetype(list.size()) - 1; i >= 0; --i)
        byId.insert(list[size_t(i)]->Id, i);  // the first of equal ids wins
    return byId.value(c.id, -1);
  };

  std::vector<bool> removed(list.size(), false);
  bool anyRemoved = false;
  std::vector<const TChangeOf<Record>*> inserted;
  for (const TChangeOf<Record>& c : changes) {
    if (!from(c)) {
      if (to(c)) inserted.push_back(&c);
      continue;
    }
    const qsizetype at = locate(c);
    if (at < 0) continue;  // not in the book: nothing to give back
    if (to(c)) {
      assignState(*list[size_t(at)], *to(c), &book);
      placed.insert(list[size_t(at)].get(), to(c));
    } else {
      removed[size_t(at)] = true;
      anyRemoved = true;
    }
  }
  if (anyRemoved) {
    std::vector<std::unique_ptr<Record>> kept;
    kept.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
      if (!removed[i]) kept.push_back(std::move(list[i]));
    list = std::move(kept);
  }
  if (inserted.empty()) return;
  std::stable_sort(inserted.begin(), inserted.end(),
                   [&](const auto* a, const auto* b) { return toIndex(*a) < toIndex(*b); });
  std::vector<std::unique_ptr<Record>> rebuilt;
  rebuilt.reserve(list.size() + inserted.size());
  auto next = list.begin();
  for (const TChangeOf<Record>* c : inserted) {
    while (qsizetype(rebuilt.size()) < toIndex(*c) && next != list.end())
      rebuilt.push_back(std::move(*next++));
    std::unique_ptr<Record> record = newRecord(book, static_cast<const Record*>(nullptr));
    assignState(*record, *to(*c), &book);
    placed.insert(record.get(), to(*c));
    rebuilt.push_back(std::move(record));
  }
  while (next != list.end()) rebuilt.push_back(std::move(*next++));
  list = std::move(rebuilt);
}

// known again after the list was changed: the states placed where a change
// put one, the copies known already for the records left alone.
template <typename Record>
void relearn(const std::vector<std::unique_ptr<Record>>& list, TKnownMapOf<Record>& known,
             const QHash<const Record*, std::shared_ptr<const Record>>& placed) {
  TKnownMapOf<Record> next;
  next.reserve(known.size());
  for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
    const Record& record = *list[size_t(i)];
    if (isPristine(record)) continue;
    std::shared_ptr<const Record> state = placed.value(&record);
    if (!state) {
      const auto at = known.constFind(&record);
      state = at != known.cend() && at->id == record.Id ? at->state : stateOf(record);
    }
    next.insert(&record, {record.Id, std::move(state), i, false});
  }
  known = std::move(next);
}

}  // namespace

TEditHistory::TEditHistory(TYContacts& book) : book_(book) {
  Reset();
}

TEditHistory::~TEditHistory() = default;

void TEditHistory::Reset() {
  open_ = false;
  label_.clear();
  undo_.clear();
  redo_.clear();
  // The copies are taken when the next command begins: after a store or a
  // download of tens of thousands of pending records, copying them all here
  // would hold up the window for what may never be edited, and a Reset that
  // follows (the store's end) throws the copies away again.
  knownGroups_.clear();
  knownContacts_.clear();
  learnDue_ = true;
}

void TEditHistory::Begin(const QString& label) {
  End();
  if (learnDue_) {
    knownGroups_ = learn(book_.GroupList);
    knownContacts_ = learn(book_.ContactList);
    learnDue_ = false;
  }
  open_ = true;
  label_ = label;
}

void TEditHistory::Rename(const QString& label) {
  if (open_) label_ = label;
}

void TEditHistory::End() {
  if (!open_) return;
  open_ = false;
  auto step = std::make_unique<TStep>();
  step->label = std::exchange(label_, {});
  collect(book_.GroupList, knownGroups_, step->groups);
  collect(book_.ContactList, knownContacts_, step->contacts);
  if (step->empty()) return;
  redo_.clear();
  undo_.push_back(std::move(step));
  while (undo_.size() > size_t(kMaxSteps)) undo_.pop_front();
}

QString TEditHistory::UndoLabel() const {
  return undo_.empty() ? QString() : undo_.back()->label;
}

QString TEditHistory::RedoLabel() const {
  return redo_.empty() ? QString() : redo_.back()->label;
}

void TEditHistory::apply(const TStep& step, bool forward) {
  QHash<const TYGroup*, std::shared_ptr<const TYGroup>> placedGroups;
  QHash<const TYContact*, std::shared_ptr<const TYContact>> placedContacts;
  applyChanges(book_, step.groups, forward, placedGroups);
  applyChanges(book_, step.contacts, forward, placedContacts);
  relearn(book_.GroupList, knownGroups_, placedGroups);
  relearn(book_.ContactList, knownContacts_, placedContacts);
}

bool TEditHistory::Undo() {
  End();
  if (undo_.empty()) return false;
  std::unique_ptr<TStep> step = std::move(undo_.back());
  undo_.pop_back();
  apply(*step, false);
  redo_.push_back(std::move(step));
  return true;
}

bool TEditHistory::Redo() {
  End();
  if (redo_.empty()) return false;
  std::unique_ptr<TStep> step = std::move(redo_.back());
  redo_.pop_back();
  apply(*step, true);
  undo_.push_back(std::move(step));
  return true;
}
