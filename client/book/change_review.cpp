/*
 * Builds the review of pending changes from the book and compares two versions of a contact field
 * by field. TReviewBuilder walks GroupList and then ContactList once. It sorts each record into a
 * kind with reviewKind, appends one entry per operation and raises that kind's count; a created or
 * changed contact is followed by its membership entries. fieldChanges visits a contact's members
 * with ForEachContactMember and gathers the differences in TFieldChanges, which holds back group
 * changes until the end. A TGroupNames built from the book's groups turns group ids into names for
 * both paths.
 */
#include "change_review.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

#include "contact_fields.h"
#include "datetime.h"
#include "model.h"
#include "record_text.h"

namespace {

// Maps each group id to the book's group, so a lookup is one hash access rather than a scan of
// GroupList; when two groups share an id, the later one in the list wins.
class TGroupNames {
 public:
  explicit TGroupNames(const TYContacts& book) {
    for (const auto& group : book.GroupList) byId_.insert(group->Id, group.get());
  }
  const TYGroup* group(QByteArrayView id) const {
    // fromRawData wraps the view's bytes as a key without copying them; the key is only needed for
    // the duration of value().
    return byId_.value(QByteArray::fromRawData(id.data(), id.size()));
  }
  QString name(QByteArrayView id) const {
    const TYGroup* found = group(id);
    // An id that no group of the book carries is shown as the id itself, read as Latin-1.
    return found ? found->Name : QString::fromLatin1(id);
  }
  QString names(const TIdList& ids) const {
    QStringList list;
    for (const QByteArrayView id : ids) list << name(id);
    // Sorting makes the text independent of the list's order: ids of the groups "Work" and
    // "Family" give "Family, Work" either way round.
    list.sort();
    return list.join(QStringLiteral(", "));
  }

 private:
  QHash<QByteArray, const TYGroup*> byId_;
};

// What a pending record's state means for the review: created, changed or
// deleted; a record deleted before the service ever stored it is not sent.
// False for an unchanged record.
bool reviewKind(::ChangeState state, const QByteArray& id, TReviewKind created, TReviewKind changed,
                TReviewKind deleted, TReviewKind& kind) {
  switch (state) {
    case csNew:
      kind = created;
      return true;
    case csModified:
      kind = changed;
      return true;
    case csDeleted:
      // A deleted record whose id is still local was never stored, so nothing is sent for it and
      // it counts as dropped.
      kind = IsLocalId(id) ? TReviewKind::dropped : deleted;
      return true;
    default:
      return false;
  }
}

// The changes of one member of the record (kContactMembers, the fields a
// user edits), by type.
class TFieldChanges {
 public:
  explicit TFieldChanges(const TGroupNames& groups) : groups_(groups) {}

  void add(const char* name, TDateTime was, TDateTime is) {
    if (was != is)
      changes_.push_back({TFieldChange::Kind::birthday, QString::fromLatin1(name),
                          BirthdayText(was), BirthdayText(is)});
  }

  // The memberships, listed after every other field.
  void add(const char*, const TIdList& was, const TIdList& is) {
    // SameIds compares the memberships; when they differ, one entry with both full name lists is
    // set aside so that take() can place it after every other field.
    if (!was.SameIds(is))
      groupChanges_.push_back({TFieldChange::Kind::groups, QStringLiteral("Groups"),
                               groups_.names(was), groups_.names(is)});
  }

  // User fields by name: a value changed, a field added, a field removed.
  // Two fields of one name are told apart by their place among that name.
  void add(const char*, const TUserFieldList& was, const TUserFieldList& is) {
    auto valuesNamed = [](const TUserFieldList& fields, const QString& name) {
      QStringList values;
      for (const auto& field : fields)
        if (field->Name == name) values << field->Value;
      return values;
    };
    QStringList names;
    for (const TUserFieldList* fields : {&was, &is})
      for (const auto& field : *fields)
        if (!names.contains(field->Name)) names << field->Name;
    for (const QString& name : names) {
      const QStringList before = valuesNamed(was, name);
      const QStringList after = valuesNamed(is, name);
      // Values of one name are paired by position: phone values "1","2" before and "2" after give
      // ("1","2") and ("2",""), so removing the first value shows as a change at every later
      // position.
      for (qsizetype i = 0; i < std::max(before.size(), after.size()); ++i) {
        const QString a = i < before.size() ? before[i] : QString();
        const QString b = i < after.size() ? after[i] : QString();
        if (a != b) changes_.push_back({TFieldChange::Kind::userField, name, a, b});
      }
    }
  }

  void addTexts(const TYContact& was, const TYContact& is) {
    for (const TContactTextField& field : kContactTextFields)
      if (was.*field.member != is.*field.member)
        changes_.push_back({TFieldChange::Kind::text, QString::fromLatin1(field.name),
                            was.*field.member, is.*field.member});
  }

  std::vector<TFieldChange> take() {
    // Group changes go last, whatever order ForEachContactMember visits the members in.
    changes_.insert(changes_.end(), groupChanges_.begin(), groupChanges_.end());
    return std::move(changes_);
  }

 private:
  const TGroupNames& groups_;
  std::vector<TFieldChange> changes_;
  std::vector<TFieldChange> groupChanges_;
};

std::vector<TFieldChange> fieldChanges(const TGroupNames& groups, const TYContact* before,
                                       const TYContact& after) {
  // A record with no fields stands in for a missing before.
  const TYContact blank(nullptr, TYContact::Unread{});
  const TYContact& was = before ? *before : blank;
  TFieldChanges changes(groups);
  ForEachContactMember([&](const auto& entry) {
    // The text fields are compared as one table in addTexts; other members with the field role go
    // to the add overload for their type, and members with any other role are skipped.
    if constexpr (kIsTexts<decltype(entry)>)
      changes.addTexts(was, after);
    else if constexpr (kRoleOf<decltype(entry)> == TMemberRole::field)
      changes.add(entry.name, was.*entry.member, after.*entry.member);
  });
  return changes.take();
}

class TReviewBuilder {
 public:
  explicit TReviewBuilder(const TYContacts& book) : book_(book), groups_(book) {}

  TChangeReview build() {
    for (const auto& group : book_.GroupList) addGroup(*group);
    for (const auto& contact : book_.ContactList) {
      // Every contact whose id is not local counts, changed or not; ExceedsDeletionGuard takes
      // this as the base of its percentage.
      if (!IsLocalId(contact->Id)) ++review_.storedContacts;
      addContact(*contact);
    }
    return std::move(review_);
  }

 private:
  TReviewEntry& add(TReviewKind kind) {
    // The count and the entry are added together, so each kind's count equals the number of its
    // entries.
    ++review_.counts[static_cast<size_t>(kind)];
    review_.entries.emplace_back();
    review_.entries.back().kind = kind;
    return review_.entries.back();
  }

  void addGroup(const TYGroup& group) {
    TReviewKind kind;
    if (!reviewKind(group.ChangeState, group.Id, TReviewKind::groupCreated,
                    TReviewKind::groupRenamed, TReviewKind::groupDeleted, kind))
      return;
    TReviewEntry& entry = add(kind);
    entry.group = &group;
    entry.recordId = group.Id;
    entry.name = group.Name;
    if (group.Original) entry.previousName = group.Original->Name;
    // A deleted group is listed under the name the service knows.
    if (kind == TReviewKind::groupDeleted && group.Original) entry.name = group.Original->Name;
  }

  void addContact(const TYContact& contact) {
    TReviewKind kind;
    if (!reviewKind(contact.ChangeState, contact.Id, TReviewKind::contactCreated,
                    TReviewKind::contactChanged, TReviewKind::contactDeleted, kind))
      return;
    TReviewEntry& entry = add(kind);
    entry.contact = &contact;
    entry.recordId = contact.Id;
    const TYContact* confirmed = contact.Original.get();
    entry.name =
        ContactNameText(kind == TReviewKind::contactDeleted && confirmed ? *confirmed : contact);
    if (kind == TReviewKind::contactCreated) {
      entry.fields = fieldChanges(groups_, nullptr, contact);
    } else if (kind == TReviewKind::contactChanged) {
      entry.knownBefore = confirmed != nullptr;
      if (confirmed) entry.fields = fieldChanges(groups_, confirmed, contact);
    }
    // A copy: the entries grow while the memberships are added.
    const QString name = entry.name;
    // Deleted and dropped contacts get no membership entries.
    if (kind == TReviewKind::contactCreated || kind == TReviewKind::contactChanged)
      addMemberships(contact, name);
  }

  // As the writer: the groups in Categories that LoadedCategories lacks are
  // joined, those in LoadedCategories that Categories lacks are left.
  void addMemberships(const TYContact& contact, const QString& contactName) {
    auto addOne = [&](TReviewKind kind, QByteArrayView groupId) {
      TReviewEntry& entry = add(kind);
      entry.contact = &contact;
      entry.recordId = contact.Id;
      entry.name = contactName;
      entry.group = groups_.group(groupId);
      entry.groupId = groupId.toByteArray();
      entry.groupName = groups_.name(groupId);
    };
    // All groups joined come before all groups left, each side in its list's order.
    for (const QByteArrayView groupId : contact.Categories)
      if (!contact.LoadedCategories.Contains(groupId))
        addOne(TReviewKind::membershipAdded, groupId);
    for (const QByteArrayView groupId : contact.LoadedCategories)
      if (!contact.Categories.Contains(groupId)) addOne(TReviewKind::membershipRemoved, groupId);
  }

  const TYContacts& book_;
  TGroupNames groups_;
  TChangeReview review_;
};

}  // namespace

int TChangeReview::operationCount() const {
  int total = 0;
  // Every kind but dropped is summed: 2 created, 1 deleted and 3 dropped give 3.
  for (int kind = 0; kind < kReviewKindCount; ++kind)
    if (TReviewKind(kind) != TReviewKind::dropped) total += counts[size_t(kind)];
  return total;
}

TChangeReview BuildChangeReview(const TYContacts& book) {
  return TReviewBuilder(book).build();
}

std::vector<TFieldChange> ContactFieldChanges(const TYContacts& book, const TYContact* before,
                                              const TYContact& after) {
  // A fresh id-to-group map is built from the whole book for each call.
  return fieldChanges(TGroupNames(book), before, after);
}

bool ExceedsDeletionGuard(const TChangeReview& review, const TDeletionGuard& guard) {
  const qint64 deletions = review.count(TReviewKind::contactDeleted);
  // Without deletions the guard never trips, even when no contact is stored.
  if (deletions == 0) return false;
  if (deletions > guard.count) return true;
  // Compares in whole numbers without dividing, in 64 bits so that deletions * 100 cannot
  // overflow: with percent 10 and 200 stored contacts, 20 deletions give 2000 > 2000 (false) and
  // 21 trip it; any deletion with 0 stored contacts trips it.
  return deletions * 100 > qint64(guard.percent) * review.storedContacts;
}
