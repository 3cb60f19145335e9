// The merger's groups: a group's own merge (made, renamed, deleted on either
// side) and the ids a contact's memberships take in the service's book.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "merger.h"
#include "model.h"

namespace merge_detail {

TYGroup* TMerger::addGroup(const QString& name) {
  TYGroup* group = out_->AddGroup();
  group->Name = name;
  return group;
}

void TMerger::mergeGroup(const TYGroup& group) {
  const QByteArray key = idKey(group.Id);
  switch (group.ChangeState) {
    case csNew: {
      if (options_.outcomeUnknown) {
        if (const TYGroup* twin = twinOf(group)) {
          groupIds_.insert(key, twin->Id);
          // What the lost store sent is the base: a rename here since goes
          // on as a change of the service's group, a rename there stays.
          mergeName(group, *groups_.value(idKey(twin->Id)),
                    group.SentName.isEmpty() ? group.Name : group.SentName);
          return;
        }
      }
      if (!out_) return;
      TYGroup* made = addGroup(group.Name);
      made->Id = group.Id;
      made->Created = group.Created;
      made->Updated = group.Updated;
      made->StoreRefused = group.StoreRefused;
      return;
    }
    case csModified: {
      TYGroup* theirs = groups_.value(key);
      if (!theirs) {
        // Renamed here, removed on the service.
        if (keepMine(recordConflict(TMergeConflict::Kind::changedHereRemovedThere, true, group.Id,
                                    group.Name)))
          recreateGroup(key, group.Name);
        else
          droppedGroups_.insert(key);
        return;
      }
      mergeName(group, *theirs, group.Original ? group.Original->Name : theirs->Name);
      return;
    }
    case csDeleted: {
      if (IsLocalId(group.Id)) {
        // Made and deleted again here: nothing is sent, the review lists it.
        if (out_) {
          TYGroup* dropped = addGroup(group.Name);
          dropped->Id = group.Id;
          dropped->ChangeState = csDeleted;
        }
        return;
      }
      TYGroup* theirs = groups_.value(key);
      if (!theirs) return;  // removed on both sides
      const QString& base = group.Original ? group.Original->Name : theirs->Name;
      if (theirs->Name != base &&
          !keepMine(recordConflict(TMergeConflict::Kind::removedHereChangedThere, true, group.Id,
                                   base))) {
        // The service's group stays, and so do the memberships my
        // deletion took away.
        restoredGroups_.insert(key);
        return;
      }
      groupsToDelete_.push_back(theirs);
      return;
    }
    case csUnchanged:
      return;
  }
}

void TMerger::mergeName(const TYGroup& group, TYGroup& theirs, const QString& base) {
  QString name = group.Name;
  switch (mergeValue(base, group.Name, theirs.Name)) {
    case TTake::mine:
      break;
    case TTake::theirs:
      name = theirs.Name;
      break;
    case TTake::conflict: {
      TMergeConflict conflict;
      conflict.group = true;
      conflict.id = group.Id;
      conflict.name = group.Name;
      conflict.field = QStringLiteral("Name");
      conflict.mine = group.Name;
      conflict.theirs = theirs.Name;
      if (!keepMine(std::move(conflict))) name = theirs.Name;
      break;
    }
  }
  if (name == theirs.Name) {
    settled();
    return;
  }
  if (!out_) return;
  theirs.SetName(name);
  theirs.Updated = group.Updated;
  theirs.StoreRefused = group.StoreRefused;
}

const TYGroup* TMerger::twinOf(const TYGroup& group) {
  if (const TYGroup* twin = gainedGroupNamed(group.Name)) return twin;
  if (group.SentName.isEmpty()) return nullptr;
  return gainedGroupNamed(group.SentName);
}

void TMerger::recreateGroup(const QByteArray& key, const QString& name) {
  if (!out_) {
    groupIds_.insert(key, key);
    return;
  }
  groupIds_.insert(key, addGroup(name)->Id);
}

const TYGroup* TMerger::gainedGroupNamed(const QString& name) {
  if (gainedGroupsByName_.isEmpty() && !gainedGroupsIndexed_) {
    gainedGroupsIndexed_ = true;
    // Gained since my last download, or downloaded since and not changed
    // here (a restart with the journal brings the stored copy beside mine).
    for (auto at = groups_.cbegin(); at != groups_.cend(); ++at) {
      const TYGroup* held = mineGroups_.value(at.key(), nullptr);
      if (!held || held->ChangeState == csUnchanged) gainedGroupsByName_.insert((*at)->Name, *at);
    }
  }
  return gainedGroupsByName_.value(name, nullptr);
}

QByteArray TMerger::groupIdFor(QByteArrayView id) {
  const QByteArray key = idKey(id);
  if (droppedGroups_.contains(key)) return {};
  if (const auto at = groupIds_.constFind(key); at != groupIds_.cend()) return *at;
  if (IsLocalId(id) || groups_.contains(key)) return id.toByteArray();
  // A group the service removed meanwhile: made again, or let go.
  const TYGroup* group = mineGroups_.value(key, nullptr);
  if (!group) return {};
  if (keepMine(recordConflict(TMergeConflict::Kind::groupRemovedThere, true, group->Id,
                              group->Original ? group->Original->Name : group->Name))) {
    recreateGroup(key, group->Name);
    return groupIds_.value(key);
  }
  droppedGroups_.insert(key);
  return {};
}

TIdList TMerger::mappedGroups(const QList<QByteArray>& ids) {
  TIdList mapped;
  for (const QByteArray& id : ids) {
    const QByteArray to = groupIdFor(id);
    if (!to.isEmpty() && !mapped.Contains(to)) mapped.Append(to);
  }
  return mapped;
}

}  // namespace merge_detail
