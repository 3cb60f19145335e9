// The merge's entry points and the merger's shared part and contacts; the
// groups are in merge_groups.cpp.
#include "merge.h"

#include <QHash>
#include <QSet>
#include <array>
#include <memory>
#include <utility>

#include "contact_fields.h"
#include "datetime.h"
#include "merger.h"
#include "model.h"
#include "record_text.h"
#include "vcard.h"

// Texts, birthday and user fields alike (memberships and ids aside): the
// record the service holds is the one a lost store sent.
QString ContactFieldsFingerprint(const TYContact& contact) {
  QString print;
  for (const TContactTextField& field : kContactTextFields) {
    print += contact.*field.member;
    print += QChar(0x1f);
  }
  print += QString::number(contact.Birthday, 'g', 17);
  for (const auto& field : contact.UserFields) {
    print += QChar(0x1e);
    print += field->Name;
    print += QChar(0x1f);
    print += field->Value;
  }
  return print;
}

namespace merge_detail {

namespace {

// A contact's user fields by title: the values of each title in their order,
// the titles in the order they first appear.
struct TTitledFields {
  QStringList titles;
  QHash<QString, QStringList> values;

  explicit TTitledFields(const TYContact& contact) {
    for (const auto& field : contact.UserFields) {
      QStringList& list = values[field->Name];
      if (list.isEmpty()) titles << field->Name;
      list << field->Value;
    }
  }
  QStringList of(const QString& title) const { return values.value(title); }
  bool operator==(const TTitledFields& other) const { return values == other.values; }
};

QString conflictKey(bool group, QByteArrayView id, const QString& field, bool userField) {
  return QString::fromLatin1(group ? "g" : "c") + QString::fromLatin1(idKey(id)) +
         QLatin1Char('\n') + field + QLatin1Char(userField ? 'u' : 'f');
}

}  // namespace

TMerger::TMerger(const TYContacts& mine, const TYContacts& theirs, TMergeOptions options)
    : mine_(mine), options_(options), theirs_(theirs), theirsCount_(theirs.ContactList.size()) {
  for (size_t i = 0; i < mine.ContactList.size(); ++i) {
    const ChangeState state = mine.ContactList[i]->ChangeState;
    if (state == csUnchanged) continue;
    minePending_.push_back(i);
    if (state == csNew) mineHasNew_ = true;
  }
  for (const auto& group : theirs.GroupList) groups_.insert(idKey(group->Id), group.get());
  for (const auto& group : mine.GroupList) mineGroups_.insert(idKey(group->Id), group.get());
}

void TMerger::plan(TMerge& plan) {
  plan_ = &plan;
  run();
  plan_ = nullptr;
}

void TMerger::apply(const TMerge& decided, TYContacts& theirs) {
  for (const TMergeConflict& conflict : decided.conflicts)
    decisions_.insert(conflictKey(conflict.group, conflict.id, conflict.field, conflict.userField),
                      conflict.choice);
  groupIds_.clear();
  droppedGroups_.clear();
  restoredGroups_.clear();
  groupsToDelete_.clear();
  twins_.clear();
  out_ = &theirs;
  run();
}

void TMerger::run() {
  for (const auto& group : mine_.GroupList) mergeGroup(*group);
  findGained();
  for (const size_t i : minePending_) mergeContact(*mine_.ContactList[i], i);
  // Last: a deletion takes the group out of every contact of the book.
  if (out_)
    for (TYGroup* group : groupsToDelete_) group->Delete();
}

bool TMerger::keepMine(TMergeConflict conflict) {
  if (plan_) {
    plan_->conflicts.push_back(std::move(conflict));
    return true;
  }
  return decisions_.value(
             conflictKey(conflict.group, conflict.id, conflict.field, conflict.userField),
             TMergeConflict::Choice::undecided) == TMergeConflict::Choice::mine;
}

TMergeConflict TMerger::recordConflict(TMergeConflict::Kind kind, bool group, const QByteArray& id,
                                       const QString& name) {
  TMergeConflict conflict;
  conflict.kind = kind;
  conflict.group = group;
  conflict.id = id;
  conflict.name = name;
  return conflict;
}

void TMerger::settled() {
  if (plan_) ++plan_->settled;
}

// ---------------------------------------------------------------- contacts

void TMerger::findGained() {
  if (!options_.outcomeUnknown && !(plan_ && mineHasNew_)) return;
  // The service's contacts that mine holds by the same id, and those
  // pending here.
  std::vector<bool> held(theirsCount_, false), pending(theirsCount_, false);
  for (size_t i = 0; i < mine_.ContactList.size(); ++i) {
    const TYContact& contact = *mine_.ContactList[i];
    if (contact.ChangeState == csNew) continue;
    const qsizetype at = theirsIndex(contact.Id, i);
    if (at < 0) continue;
    held[size_t(at)] = true;
    if (contact.ChangeState != csUnchanged) pending[size_t(at)] = true;
  }
  if (options_.outcomeUnknown) {
    // The store whose answer was lost may have made any service record
    // that I do not hold as a pending one of mine: gained since my last
    // download, or downloaded since (a restart with the journal).
    for (size_t at = 0; at < theirsCount_; ++at)
      if (!pending[at]) {
        TYContact* contact = theirs_.ContactList[at].get();
        twins_.insert(ContactFieldsFingerprint(*contact), contact);
      }
  }
  if (!plan_ || !mineHasNew_) return;
  std::vector<const TYContact*> gained;
  for (size_t at = 0; at < theirsCount_; ++at)
    if (!held[at]) gained.push_back(theirs_.ContactList[at].get());
  if (gained.empty()) return;
  // The import's look-alike rule, over the contacts the service gained.
  std::vector<TVCard> cards;
  std::vector<const TYContact*> made;
  for (const auto& contact : mine_.ContactList) {
    if (contact->ChangeState != csNew) continue;
    TVCard card;
    for (int i = 0; i < kContactTextCount; ++i)
      card.texts[size_t(i)] = contact.get()->*kContactTextFields[size_t(i)].member;
    card.Birthday = contact->Birthday;
    cards.push_back(std::move(card));
    made.push_back(contact.get());
  }
  if (cards.empty()) return;
  TYContacts gainedBook;
  for (const TYContact* contact : gained) {
    TYContact* copy = gainedBook.AddContact();
    for (const TContactTextField& field : kContactTextFields)
      copy->*field.member = contact->*field.member;
  }
  const std::vector<bool> alike = LooksLikeExisting(gainedBook, cards);
  for (size_t i = 0; i < made.size(); ++i)
    if (alike[i]) lookAlikes_.insert(made[i]);
}

void TMerger::copyFields(TYContact& to, const TYContact& from) {
  for (const TContactTextField& field : kContactTextFields) to.*field.member = from.*field.member;
  to.Birthday = from.Birthday;
  to.UserFields.clear();
  for (const auto& field : from.UserFields)
    to.UserFields.push_back(std::make_unique<TYUserField>(*field));
}

qsizetype TMerger::theirsIndex(QByteArrayView id, size_t mineIndex) {
  const qsizetype guess = qsizetype(mineIndex) + offset_;
  if (guess >= 0 && size_t(guess) < theirsCount_ &&
      sameId(theirs_.ContactList[size_t(guess)]->Id, id))
    return guess;
  if (!indexed_) {
    indexed_ = true;
    byId_.reserve(qsizetype(theirsCount_));
    for (size_t at = 0; at < theirsCount_; ++at)
      byId_.insert(idKey(theirs_.ContactList[at]->Id), qsizetype(at));
  }
  const qsizetype at = byId_.value(idKey(id), -1);
  if (at >= 0) offset_ = at - qsizetype(mineIndex);
  return at;
}

TYContact* TMerger::theirsOf(const TYContact& contact, size_t mineIndex) {
  const qsizetype at = theirsIndex(contact.Id, mineIndex);
  return at < 0 ? nullptr : theirs_.ContactList[size_t(at)].get();
}

void TMerger::mergeContact(const TYContact& contact, size_t mineIndex) {
  switch (contact.ChangeState) {
    case csNew:
      newContact(contact);
      return;
    case csModified: {
      TYContact* theirs = theirsOf(contact, mineIndex);
      if (theirs) {
        changedContact(contact, *theirs);
        return;
      }
      // Changed here, removed on the service: made again with my fields.
      if (!keepMine(recordConflict(TMergeConflict::Kind::changedHereRemovedThere, false, contact.Id,
                                   ContactNameText(contact))))
        return;
      if (!out_) {
        mappedGroups(contact.Categories.Items());
        return;
      }
      TYContact* made = out_->AddContact();
      copyFields(*made, contact);
      made->Categories = mappedGroups(contact.Categories.Items());
      made->StoreRefused = contact.StoreRefused;
      return;
    }
    case csDeleted: {
      if (IsLocalId(contact.Id)) {
        // Made and deleted again here: nothing is sent, the review lists it.
        if (out_) {
          TYContact* dropped = out_->AddContact();
          dropped->Id = contact.Id;
          copyFields(*dropped, contact);
          dropped->ChangeState = csDeleted;
        }
        return;
      }
      TYContact* theirs = theirsOf(contact, mineIndex);
      if (!theirs) return;  // removed on both sides
      const TYContact& base = contact.Original ? *contact.Original : *theirs;
      if (!theirs->SameFields(base) &&
          !keepMine(recordConflict(TMergeConflict::Kind::removedHereChangedThere, false, contact.Id,
                                   ContactNameText(base))))
        return;
      if (out_) {
        theirs->MarkDeleted();
        theirs->StoreRefused = contact.StoreRefused;
      }
      return;
    }
    case csUnchanged:
      return;
  }
}

void TMerger::newContact(const TYContact& contact) {
  if (options_.outcomeUnknown && !twins_.isEmpty()) {
    const QString fields = ContactFieldsFingerprint(contact);
    const QString& sent = contact.SentFields.isEmpty() ? fields : contact.SentFields;
    const auto twin = twins_.find(sent);
    if (twin != twins_.end()) {
      // Stored by the store whose answer was lost: not made a second time.
      TYContact* stored = twin.value();
      twins_.erase(twin);
      if (fields == sent) {
        // Its fields are as sent: those the service changed since stay the
        // service's, and groups joined or left here since go onto its record
        // (settled when there are none).
        TYContact asSent(nullptr);
        copyFields(asSent, contact);
        asSent.Categories = stored->Categories;
        changedContact(contact, *stored, &asSent);
        return;
      }
      // Edited since that store: the edit goes onto the service's record
      // as a change of it.
      changedContact(contact, *stored);
      return;
    }
  }
  if (plan_ && lookAlikes_.contains(&contact))
    plan_->lookAlikes.push_back({contact.Id, ContactNameText(contact)});
  const TIdList groups = mappedGroups(contact.Categories.Items());
  if (!out_) return;
  TYContact* made = out_->AddContact();
  made->Id = contact.Id;
  made->Created = contact.Created;
  made->Updated = contact.Updated;
  copyFields(*made, contact);
  made->Categories = groups;
  made->StoreRefused = contact.StoreRefused;
}

void TMerger::changedContact(const TYContact& contact, TYContact& theirs,
                             const TYContact* baseGiven) {
  // Without a base only my fields are known to be meant: mine as it is.
  const TYContact& base = baseGiven ? *baseGiven : contact.Original ? *contact.Original : theirs;
  TMergedRecord note;
  note.id = contact.Id;
  // Most merges need no name and no field name: they are made when asked.
  auto noteName = [&]() -> const QString& {
    if (note.name.isNull()) note.name = ContactNameText(contact);
    return note.name;
  };
  auto fieldConflict = [&](const QString& field, bool userField, const QString& mineText,
                           const QString& theirsText) {
    TMergeConflict conflict;
    conflict.id = contact.Id;
    conflict.name = noteName();
    conflict.field = field;
    conflict.userField = userField;
    conflict.mine = mineText;
    conflict.theirs = theirsText;
    return keepMine(std::move(conflict));
  };

  std::array<QString, kContactTextCount> texts;
  for (int i = 0; i < kContactTextCount; ++i) {
    const TContactTextField& field = kContactTextFields[size_t(i)];
    const QString& m = contact.*field.member;
    const QString& t = theirs.*field.member;
    switch (mergeValue(base.*field.member, m, t)) {
      case TTake::mine:
        texts[size_t(i)] = m;
        break;
      case TTake::theirs:
        texts[size_t(i)] = t;
        note.fields << QString::fromLatin1(field.name);
        break;
      case TTake::conflict:
        texts[size_t(i)] = fieldConflict(QString::fromLatin1(field.name), false, m, t) ? m : t;
        break;
    }
  }

  TDateTime birthday = contact.Birthday;
  switch (mergeValue(base.Birthday, contact.Birthday, theirs.Birthday)) {
    case TTake::mine:
      break;
    case TTake::theirs:
      birthday = theirs.Birthday;
      note.fields << QStringLiteral("Birthday");
      break;
    case TTake::conflict:
      if (!fieldConflict(QStringLiteral("Birthday"), false, BirthdayText(contact.Birthday),
                         BirthdayText(theirs.Birthday)))
        birthday = theirs.Birthday;
      break;
  }

  // User fields title by title.
  const TTitledFields b(base), m(contact), t(theirs);
  QStringList titles = m.titles;
  for (const QString& title : t.titles)
    if (!m.values.contains(title)) titles << title;
  QHash<QString, QStringList> userValues;
  bool userFromTheirs = false;
  for (const QString& title : titles) {
    const QStringList mv = m.of(title), tv = t.of(title);
    switch (mergeValue(b.of(title), mv, tv)) {
      case TTake::mine:
        userValues.insert(title, mv);
        break;
      case TTake::theirs:
        userValues.insert(title, tv);
        if (tv != mv) userFromTheirs = true;
        note.userFields << title;
        break;
      case TTake::conflict: {
        const bool mineWins =
            fieldConflict(title, true, mv.join(QLatin1Char('\n')), tv.join(QLatin1Char('\n')));
        userValues.insert(title, mineWins ? mv : tv);
        if (!mineWins) userFromTheirs = true;
        break;
      }
    }
  }

  // Memberships group by group; they combine without conflicts.
  QList<QByteArray> ids;
  QSet<QByteArray> seen;
  bool groupsFromTheirs = false;
  auto consider = [&](const TIdList& list) {
    for (const QByteArrayView id : list) {
      const QByteArray key = idKey(id);
      if (seen.contains(key)) continue;
      seen.insert(key);
      const bool inBase = base.Categories.Contains(id);
      // A deletion of mine that gave way to the service's group takes
      // nothing away.
      const bool inMine = restoredGroups_.contains(key) ? inBase : contact.Categories.Contains(id);
      const bool inTheirs = theirs.Categories.Contains(id);
      const TTake take = mergeValue(inBase, inMine, inTheirs);
      const bool in = take == TTake::theirs ? inTheirs : inMine;
      if (take == TTake::theirs && inTheirs != inMine) groupsFromTheirs = true;
      if (in) ids << id.toByteArray();
    }
  };
  consider(contact.Categories);
  consider(theirs.Categories);
  const TIdList groups = mappedGroups(ids);
  if (groupsFromTheirs) note.fields << QStringLiteral("Groups");

  // The result against what the service holds.
  bool same = birthday == theirs.Birthday && groups.SameIds(theirs.Categories);
  for (int i = 0; same && i < kContactTextCount; ++i)
    same = texts[size_t(i)] == theirs.*kContactTextFields[size_t(i)].member;
  if (same)
    for (const QString& title : titles)
      if (userValues.value(title) != t.of(title)) same = false;
  if (same) {
    settled();
    return;
  }
  if (plan_ && (!note.fields.isEmpty() || !note.userFields.isEmpty())) {
    noteName();
    plan_->merged.push_back(std::move(note));
  }
  if (!out_) return;

  // The service's record, kept as the Original, takes the merged values;
  // its FieldIds and LoadedCategories stay what the service holds.
  theirs.MarkModified();
  for (int i = 0; i < kContactTextCount; ++i)
    theirs.*kContactTextFields[size_t(i)].member = std::move(texts[size_t(i)]);
  theirs.Birthday = birthday;
  if (!userFromTheirs) {
    // Mine as they stand, in their order.
    theirs.UserFields.clear();
    for (const auto& field : contact.UserFields)
      theirs.UserFields.push_back(std::make_unique<TYUserField>(*field));
  } else {
    theirs.UserFields.clear();
    for (const QString& title : titles)
      for (const QString& value : userValues.value(title))
        theirs.UserFields.push_back(std::make_unique<TYUserField>(TYUserField{title, value}));
  }
  theirs.Categories = groups;
  theirs.Updated = contact.Updated;
  theirs.StoreRefused = contact.StoreRefused;
}

}  // namespace merge_detail

bool TMerge::AllDecided() const {
  for (const TMergeConflict& conflict : conflicts)
    if (conflict.choice == TMergeConflict::Choice::undecided) return false;
  return true;
}

void TMerge::DecideAll(TMergeConflict::Choice choice) {
  for (TMergeConflict& conflict : conflicts) conflict.choice = choice;
}

TMerge PlanMerge(const TYContacts& mine, const TYContacts& theirs, TMergeOptions options) {
  TMerge merge;
  merge_detail::TMerger(mine, theirs, options).plan(merge);
  return merge;
}

void ApplyMerge(const TMerge& merge, const TYContacts& mine, TYContacts& theirs,
                TMergeOptions options) {
  merge_detail::TMerger(mine, theirs, options).apply(merge, theirs);
}

TMerge PlanAndApplyMerge(const TYContacts& mine, TYContacts& theirs, TMergeOptions options) {
  TMerge merge;
  merge_detail::TMerger merger(mine, theirs, options);
  merger.plan(merge);
  merger.apply(merge, theirs);
  return merge;
}
