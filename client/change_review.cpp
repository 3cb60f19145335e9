/*
 * Turns the book's pending records into a review: one entry for each created, changed or deleted
 * group and contact, and one for each group membership a pending contact joins or leaves, with a
 * count per kind. TReviewBuilder walks the groups first, then the contacts, and resolves group ids
 * to names through TGroupNames. fieldChanges compares a contact with the version the service
 * confirmed, field by field. The review also counts the contacts the service has stored, which
 * ExceedsDeletionGuard weighs deletions against, and operationCount totals every kind except
 * records dropped without being sent.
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

// Resolves group ids for one whole build; the hash compares ids byte for byte, so letter case
// counts here.
class TGroupNames {
 public:
  explicit TGroupNames(const TYContacts& book) {
    for (const auto& group : book.GroupList) byId_.insert(group->Id, group.get());
  }
  const TYGroup* group(QByteArrayView id) const {
    // fromRawData wraps the view's bytes without copying them, which is enough for the lookup.
    return byId_.value(QByteArray::fromRawData(id.data(), id.size()));
  }
  QString name(QByteArrayView id) const {
    const TYGroup* found = group(id);
    // An id that names no group in the book is shown as the id itself.
    return found ? found->Name : QString::fromLatin1(id);
  }
  QString names(const TIdList& ids) const {
    QStringList list;
    for (const QByteArrayView id : ids) list << name(id);
    // Sorted, so the order of the ids does not change the text, in line with SameIds ignoring
    // order.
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
      kind = IsLocalId(id) ? TReviewKind::dropped : deleted;
      return true;
    default:
      return false;
  }
}

std::vector<TFieldChange> fieldChanges(const TGroupNames& groups, const TYContact* before,
                                       const TYContact& after) {
  std::vector<TFieldChange> changes;
  for (const TContactTextField& field : kContactTextFields) {
    // With no earlier version each non-empty text counts as a change, as a created contact needs.
    const QString was = before ? before->*field.member : QString();
    const QString& is = after.*field.member;
    if (was != is)
      changes.push_back({TFieldChange::Kind::text, QString::fromLatin1(field.name), was, is});
  }
  const TDateTime birthdayBefore = before ? before->Birthday : 0;
  if (birthdayBefore != after.Birthday)
    changes.push_back({TFieldChange::Kind::birthday, QStringLiteral("Birthday"),
                       BirthdayText(birthdayBefore), BirthdayText(after.Birthday)});

  // User fields by name: a value changed, a field added, a field removed.
  // Two fields of one name are told apart by their place among that name.
  auto keyed = [](const TYContact* contact) {
    std::vector<std::pair<QString, QString>> fields;
    if (contact)
      for (const auto& field : contact->UserFields) fields.emplace_back(field->Name, field->Value);
    return fields;
  };
  const auto userBefore = keyed(before);
  const auto userAfter = keyed(&after);
  auto valuesNamed = [](const std::vector<std::pair<QString, QString>>& fields,
                        const QString& name) {
    QStringList values;
    for (const auto& [fieldName, value] : fields)
      if (fieldName == name) values << value;
    return values;
  };
  // Each name is listed once, in order of first appearance, before first and then after, so each
  // is compared once.
  QStringList names;
  for (const auto& [name, value] : userBefore)
    if (!names.contains(name)) names << name;
  for (const auto& [name, value] : userAfter)
    if (!names.contains(name)) names << name;
  for (const QString& name : names) {
    const QStringList was = valuesNamed(userBefore, name);
    const QStringList is = valuesNamed(userAfter, name);
    // Values of one name pair up by position: before "A","B" and after "B" give A to B and B to
    // empty.
    for (qsizetype i = 0; i < std::max(was.size(), is.size()); ++i) {
      const QString a = i < was.size() ? was[i] : QString();
      const QString b = i < is.size() ? is[i] : QString();
      if (a != b) changes.push_back({TFieldChange::Kind::userField, name, a, b});
    }
  }

  // A contact without an earlier version is compared with no memberships at all.
  const TIdList none;
  const TIdList& groupsBefore = before ? before->Categories : none;
  if (!groupsBefore.SameIds(after.Categories))
    changes.push_back({TFieldChange::Kind::groups, QStringLiteral("Groups"),
                       groups.names(groupsBefore), groups.names(after.Categories)});
  return changes;
}

class TReviewBuilder {
 public:
  explicit TReviewBuilder(const TYContacts& book) : book_(book), groups_(book) {}

  TChangeReview build() {
    for (const auto& group : book_.GroupList) addGroup(*group);
    for (const auto& contact : book_.ContactList) {
      // Every contact with a service id counts, deleted ones too; this is the base of the
      // percentage guard.
      if (!IsLocalId(contact->Id)) ++review_.storedContacts;
      addContact(*contact);
    }
    return std::move(review_);
  }

 private:
  TReviewEntry& add(TReviewKind kind) {
    // counts is indexed by the kind, so every kind needs a slot below kReviewKindCount.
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
    entry.name = group.Name;
    // Whenever the group has an Original, its confirmed name is shown beside the current one.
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
    const TYContact* confirmed = contact.Original.get();
    // A deleted contact is named as the service knows it whenever its Original exists.
    entry.name =
        ContactNameText(kind == TReviewKind::contactDeleted && confirmed ? *confirmed : contact);
    if (kind == TReviewKind::contactCreated) {
      entry.fields = fieldChanges(groups_, nullptr, contact);
    } else if (kind == TReviewKind::contactChanged) {
      // A changed contact without Original gets no field list, and knownBefore marks that entry.
      entry.knownBefore = confirmed != nullptr;
      if (confirmed) entry.fields = fieldChanges(groups_, confirmed, contact);
    }
    // A copy: the entries grow while the memberships are added.
    const QString name = entry.name;
    // Deleted and dropped contacts list no memberships.
    if (kind == TReviewKind::contactCreated || kind == TReviewKind::contactChanged)
      addMemberships(contact, name);
  }

  // As the writer: the groups in Categories that LoadedCategories lacks are
  // joined, those in LoadedCategories that Categories lacks are left.
  void addMemberships(const TYContact& contact, const QString& contactName) {
    auto addOne = [&](TReviewKind kind, QByteArrayView groupId) {
      TReviewEntry& entry = add(kind);
      entry.contact = &contact;
      entry.name = contactName;
      entry.group = groups_.group(groupId);
      // The id is copied, since the view points into the contact's list.
      entry.groupId = groupId.toByteArray();
      entry.groupName = groups_.name(groupId);
    };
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
  // Dropped records are left out because the service is never sent them.
  for (int kind = 0; kind < kReviewKindCount; ++kind)
    if (TReviewKind(kind) != TReviewKind::dropped) total += counts[size_t(kind)];
  return total;
}

TChangeReview BuildChangeReview(const TYContacts& book) {
  return TReviewBuilder(book).build();
}

std::vector<TFieldChange> ContactFieldChanges(const TYContacts& book, const TYContact* before,
                                              const TYContact& after) {
  return fieldChanges(TGroupNames(book), before, after);
}

bool ExceedsDeletionGuard(const TChangeReview& review, const TDeletionGuard& guard) {
  const qint64 deletions = review.count(TReviewKind::contactDeleted);
  // With no contact deletions the guard never trips, even when its count is zero.
  if (deletions == 0) return false;
  // Either more deletions than the fixed count, or a larger share of the stored contacts than the
  // percentage allows.
  if (deletions > guard.count) return true;
  // Multiplying instead of dividing keeps whole numbers: 3 deletions with percent 10 and 20 stored
  // give 300 against 200, which exceeds the guard.
  return deletions * 100 > qint64(guard.percent) * review.storedContacts;
}
