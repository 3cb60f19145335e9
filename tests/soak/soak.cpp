// The soak: random histories of what a user does in the window, what another
// device does on the service meanwhile, and what goes wrong on the way, each
// played from a seed against the local contacts service and checked after
// every step against a model of what the service and the window must hold.
//
// The window is driven as a user drives it: its buttons and actions, the
// contact editor filled in and closed with OK, the review answered (each
// conflict decided one way or the other), Refresh with "Keep my changes",
// Revert, File > Import of a small vCard file, File > Restore from snapshot
// (the newest, then sent from the review), a restart that takes the journal
// back; groups added, renamed and deleted with the group list's buttons, and
// contacts added to and removed from them through the group selection.
// Another device changes the service's book (contacts, groups, memberships)
// through the emulator's admin interface between commands, and during them: while the service holds
// a download or an upload (its delay fault), the other device changes a
// contact. Faults: the emulator's own (a connection closed after the upload
// was applied, an error status, every entry refused, a delay) and the
// suite's gateway (an error after the upload was passed on, or before).
//
// A kill step ends the window, starts the program again in a process of its
// own (this program with --child) that takes the journal back, and kills it
// with SIGKILL: after an edit, while the service holds the store's check,
// while it holds the store's upload (the upload is then applied), or a drawn
// time after the click on Store changes, wherever the store is then (what
// reached the service is read from its log). The journal that process leaves
// must hold exactly the changes not known to be stored, and say so when a
// store was under way; the window started again offers it (saying the same)
// and merges it.
//
// The model keeps, for every contact the soak knows (each has a name of its
// own, "K<n> Soak"), what the service must hold, what the window last saw of
// the service, and what is pending in the window with the version it was
// changed from, and the snapshots the stores kept. A store or a Refresh
// merges like the window: a field changed on one side takes that side's
// value, a field changed on both sides to different values must be offered
// as a conflict, and the choice decides. After every step the service must
// hold exactly the model's contacts, each once, with the model's values, and
// the window exactly the model's records with their pending states. Groups
// (each "G<n> ...", known by that first word) are kept the same way; their
// names merge like a field, memberships combine both sides' additions and
// removals, and a group the service removed that still holds contacts here
// is a conflict of its own.
//
// A failing history is cut down to the shortest one that still fails and
// printed with its seed, step by step, as a person can replay it.
//
//   soak --histories N [--seed S] [--steps K]   a fixed set of histories
//   soak --seconds T [--seed S] [--steps K]     fresh seeds for T seconds
//   --verbose                                   prints every history played
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "app_windows.h"
#include "approving_prompts.h"
#include "command_guard.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "emulator.h"
#include "gateway.h"
#include "journal.h"
#include "journal_keeper.h"
#include "main_window.h"
#include "model.h"
#include "prompts.h"
#include "review_window.h"
#include "sel_group_form.h"
#include "snapshot_window.h"
#include "snapshots.h"

namespace {

// ------------------------------------------------------------------ steps

enum class Kind {
  edit,              // here: one field of a contact through the editor
  create,            // here: a new contact through the editor
  remove,            // here: Delete on a contact's line
  revert,            // here: Contact > Revert changes on a pending contact
  store,             // here: Store changes, the review sent (a fault on the way, maybe)
  storeCancel,       // here: Store changes, the review cancelled
  refresh,           // here: Refresh, "Keep my changes"
  restart,           // here: the program ends with its journal and starts again
  kill,              // here: started again in a process of its own, killed with SIGKILL
  import,            // here: File > Import contacts... of a small vCard file
  restore,           // here: Refresh, then the newest snapshot restored and sent
  otherEdit,         // another device: one field of a contact
  otherCreate,       // another device: a new contact
  otherDelete,       // another device: a contact deleted
  groupCreate,       // here: Add... of the groups, a new group named
  groupRename,       // here: Edit... of a group, a new name
  groupDelete,       // here: Delete of a group
  memberAdd,         // here: a contact added to a group
  memberRemove,      // here: a contact removed from a group
  otherGroupCreate,  // another device: a new group
  otherGroupRename,  // another device: a group renamed
  otherGroupDelete,  // another device: a group deleted
  otherMember,       // another device: a contact added to or removed from a group
};

enum class Fault {
  none,
  gatewayAfter,    // the gateway passes the upload on, then answers 504
  gatewayClosed,   // the gateway passes the upload on, then closes the connection
  gatewayBefore,   // the gateway answers 502 without passing the upload on
  serviceClosed,   // the service applies the upload and breaks off its answer
  serviceStatus,   // the service answers 503 without applying it
  serviceRefuses,  // the service checks the upload and refuses every entry
};

// A request of a store or a Refresh that the service holds (its delay
// fault) while the other device changes its book.
enum class Hold {
  none,
  download,  // the download of the contacts (a Refresh's, or a store's check)
  upload,    // the store's upload
};

// Where a kill step kills the program started again.
enum class KillAt {
  afterEdit,     // an edit made in the editor, closed with OK
  duringCheck,   // Store changes: the service holds the check's download
  duringUpload,  // Store changes: the service holds the upload, then applies it
  anyMoment,     // Store changes: killed a drawn time after the click, wherever it is
};

struct Step {
  int id = 0;  // its place in the history as generated: names its values
  Kind kind = Kind::edit;
  quint32 target = 0;   // which contact, taken modulo the candidates
  quint32 field = 0;    // which field
  quint32 choices = 0;  // bit i decides conflict row i: 1 for "Mine"
  Fault fault = Fault::none;
  // A store or a Refresh: the request held, and what the other device does
  // meanwhile (otherEdit, otherCreate or otherDelete; its contact and field
  // from other).
  Hold hold = Hold::none;
  Kind during = Kind::otherEdit;
  quint32 other = 0;
  // Meanwhile the user also presses Store changes, Refresh and Undo again.
  bool pressAgain = false;
  KillAt killAt = KillAt::afterEdit;
  int killAfterMs = 0;  // anyMoment: from the click on Store changes
};

std::vector<Step> Generate(quint64 seed, int count) {
  std::mt19937_64 random(seed);
  auto pick = [&](quint32 n) { return quint32(random() % n); };
  // Weights: edits and the other device's changes most often, stores often
  // enough that pending changes meet the service's; a kill (a process
  // started and killed) more rarely.
  const std::vector<std::pair<Kind, int>> weights{{Kind::edit, 20},
                                                  {Kind::create, 6},
                                                  {Kind::remove, 5},
                                                  {Kind::revert, 3},
                                                  {Kind::store, 14},
                                                  {Kind::storeCancel, 2},
                                                  {Kind::refresh, 6},
                                                  {Kind::restart, 3},
                                                  {Kind::kill, 1},
                                                  {Kind::import, 2},
                                                  {Kind::restore, 2},
                                                  {Kind::otherEdit, 16},
                                                  {Kind::otherCreate, 4},
                                                  {Kind::otherDelete, 4},
                                                  {Kind::groupCreate, 2},
                                                  {Kind::groupRename, 3},
                                                  {Kind::groupDelete, 2},
                                                  {Kind::memberAdd, 5},
                                                  {Kind::memberRemove, 3},
                                                  {Kind::otherGroupCreate, 2},
                                                  {Kind::otherGroupRename, 3},
                                                  {Kind::otherGroupDelete, 2},
                                                  {Kind::otherMember, 5}};
  int total = 0;
  for (const auto& w : weights) total += w.second;
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    Step step;
    step.id = i + 1;
    int roll = int(pick(quint32(total)));
    for (const auto& w : weights) {
      if (roll < w.second) {
        step.kind = w.first;
        break;
      }
      roll -= w.second;
    }
    step.target = quint32(random());
    step.field = pick(3);
    step.choices = quint32(random());
    if (step.kind == Kind::store && pick(3) == 0)
      step.fault = Fault(1 + pick(quint32(Fault::serviceRefuses)));
    const bool holds =
        step.kind == Kind::store || step.kind == Kind::storeCancel || step.kind == Kind::refresh;
    if (holds && pick(5) == 0) {
      // The upload is held only where the service's own faults leave it
      // alone (the service meets one fault per request).
      const bool upload =
          step.kind == Kind::store && pick(2) == 0 &&
          (step.fault == Fault::none || step.fault == Fault::gatewayAfter ||
           step.fault == Fault::gatewayClosed || step.fault == Fault::gatewayBefore);
      step.hold = upload ? Hold::upload : Hold::download;
      step.during = Kind(int(Kind::otherEdit) + int(pick(3)));
      step.other = quint32(random());
      step.pressAgain = pick(2) == 0;
    }
    if (step.kind == Kind::kill) {
      step.killAt = KillAt(pick(4));
      step.killAfterMs = int(pick(900));
    }
    steps.push_back(step);
  }
  return steps;
}

const char* FaultText(Fault fault) {
  switch (fault) {
    case Fault::none:
      return "";
    case Fault::gatewayAfter:
      return " (a gateway passes the upload on, then answers 504)";
    case Fault::gatewayClosed:
      return " (a gateway passes the upload on, then closes the connection)";
    case Fault::gatewayBefore:
      return " (a gateway answers 502 and keeps the upload)";
    case Fault::serviceClosed:
      return " (the service applies it and breaks off its answer)";
    case Fault::serviceStatus:
      return " (the service answers 503 without applying it)";
    case Fault::serviceRefuses:
      return " (the service refuses every entry)";
  }
  return "";
}

// ------------------------------------------------------------------ model

// The fields the soak changes: the editor's control, the service's type.
struct TField {
  const char* control;
  const char* type;
  const char* label;
  QString TYContact::*member;
};
const std::array<TField, 3> kFields{{
    {"CompanyEd", "company", "Company", &TYContact::Company},
    {"JobTitleEd", "jobTitle", "Job title", &TYContact::JobTitle},
    {"NotesMM", "notes", "Notes", &TYContact::Notes},
}};

// A contact's fields, then its groups: their keys ("G<n>", the first word of
// a group's name) in order, joined by commas.
using TValues = std::array<QString, 4>;
constexpr size_t kGroupsAt = 3;

QStringList GroupsOf(const TValues& v) {
  return v[kGroupsAt].isEmpty() ? QStringList() : v[kGroupsAt].split(QLatin1Char(','));
}
void SetGroups(TValues& v, QStringList groups) {
  groups.sort();
  groups.removeDuplicates();
  v[kGroupsAt] = groups.join(QLatin1Char(','));
}
// A group's key: the first word of its name.
QString GroupKey(const QString& name) {
  return name.section(QLatin1Char(' '), 0, 0);
}

// A group pending in the window: its name as the service last held it and as
// the window holds it.
struct TGroupPending {
  enum Kind { created, renamed, deleted };
  TGroupPending(Kind kind = renamed, QString base = {}, QString mine = {})
      : kind(kind), base(std::move(base)), mine(std::move(mine)) {}
  Kind kind;
  QString base, mine;
  QString sent;  // created: the name an upload that reached the service sent
};

// What the service holds, or held when a store kept its snapshot.
struct TBook {
  std::map<QString, TValues> contacts;
  std::map<QString, QString> groups;  // names by key
};

struct TPending {
  enum Kind { created, modified, deleted } kind = modified;
  TValues base;  // the version the window changed (none for created)
  TValues mine;  // what the window holds
};

// A conflict as the model expects it and as the window offered it.
struct TConflict {
  QString key;
  QString field;  // a field's label, or the text of a record's conflict
  QString mine, theirs;
  bool operator<(const TConflict& o) const {
    return std::tie(key, field, mine, theirs) < std::tie(o.key, o.field, o.mine, o.theirs);
  }
  bool operator==(const TConflict& o) const {
    return key == o.key && field == o.field && mine == o.mine && theirs == o.theirs;
  }
};

const QString kChangedHereRemovedThere = QStringLiteral("Changed here, removed on the service");
const QString kRemovedHereChangedThere = QStringLiteral("Deleted here, changed on the service");
const QString kGroupRemovedThere =
    QStringLiteral("Removed on the service, still holds contacts here");
const QString kGroupName = QStringLiteral("Name");

struct TModel {
  std::map<QString, TValues> service;  // what the service must hold
  std::map<QString, TValues> seen;     // the service's records as the window last saw them
  std::map<QString, TPending> pending;
  // The same for groups, names by key.
  std::map<QString, QString> serviceGroups, seenGroups;
  std::map<QString, TGroupPending> pendingGroups;
  bool outcomeUnknown = false;  // the last store's answer was lost
  int next = 0;                 // names of new contacts
  int nextGroup = 0;            // names of new groups
  // What each store kept in its snapshot before its upload (the service as
  // its check downloaded it), oldest first.
  std::vector<TBook> snapshots;

  bool nothingPending() const { return pending.empty() && pendingGroups.empty(); }

  // The keys the window's book holds.
  QStringList windowKeys() const {
    QStringList keys;
    for (const auto& [key, values] : seen) keys << key;
    for (const auto& [key, p] : pending)
      if (p.kind == TPending::created) keys << key;
    keys.sort();
    return keys;
  }
  TValues windowValues(const QString& key) const {
    const auto p = pending.find(key);
    if (p != pending.end()) return p->second.mine;
    return seen.at(key);
  }
  QStringList windowGroupKeys() const {
    QStringList keys;
    for (const auto& [key, name] : seenGroups) keys << key;
    for (const auto& [key, p] : pendingGroups)
      if (p.kind == TGroupPending::created) keys << key;
    keys.sort();
    return keys;
  }
  QString windowGroupName(const QString& key) const {
    const auto p = pendingGroups.find(key);
    if (p != pendingGroups.end()) return p->second.mine;
    return seenGroups.at(key);
  }
  bool groupDeletedHere(const QString& key) const {
    const auto p = pendingGroups.find(key);
    return p != pendingGroups.end() && p->second.kind == TGroupPending::deleted;
  }

  // A change of a contact in the window: pending from what the window saw.
  // A membership taken back leaves the contact changed in the window (the
  // store then finds nothing to send for it).
  void changeHere(const QString& key, const std::function<void(TValues&)>& change,
                  bool membership = false) {
    auto p = pending.find(key);
    if (p == pending.end()) {
      const TValues base = seen.at(key);
      p = pending.insert({key, {TPending::modified, base, base}}).first;
    }
    change(p->second.mine);
    if (!membership && p->second.kind == TPending::modified && p->second.mine == p->second.base)
      pending.erase(p);
  }

  // A group deleted in the window leaves every contact of the window.
  void leaveGroupHere(const QString& group) {
    for (const QString& key : windowKeys()) {
      const auto p = pending.find(key);
      if (p != pending.end() && p->second.kind == TPending::deleted) continue;
      QStringList groups = GroupsOf(windowValues(key));
      if (!groups.removeAll(group)) continue;
      changeHere(
          key, [&](TValues& v) { SetGroups(v, groups); }, true);
    }
  }

  // The conflicts a store or a Refresh must offer.
  std::vector<TConflict> conflicts() const {
    std::vector<TConflict> out;
    TModel planned = *this;
    planned.merge([&](const TConflict& c) {
      out.push_back(c);
      return true;
    });
    std::sort(out.begin(), out.end());
    return out;
  }

  // The merge of the pending records with what the service holds, like the
  // window's: groups first, then contacts, given the choice of each conflict.
  void merge(const std::function<bool(const TConflict&)>& mineChosen) {
    // Groups. The fate of a group's memberships: made again under the same
    // key, let go, or kept because a deletion of mine gave way.
    std::set<QString> recreated, dropped, restored;
    std::map<QString, TGroupPending> groupsAfter;
    // After a lost answer the service may hold a new group of mine already,
    // found by its name or the name the upload sent.
    auto heldAlready = [&](const QString& key, const TGroupPending& p) {
      const auto t = serviceGroups.find(key);
      return outcomeUnknown && t != serviceGroups.end() && !seenGroups.count(key) &&
             (t->second == p.mine || (!p.sent.isEmpty() && t->second == p.sent));
    };
    for (const auto& [key, p] : pendingGroups) {
      const auto t = serviceGroups.find(key);
      switch (p.kind) {
        case TGroupPending::created: {
          if (!heldAlready(key, p)) {
            groupsAfter[key] = p;
            break;
          }
          // Mine is the service's group: the names merge from what was sent.
          const QString base = p.sent.isEmpty() ? p.mine : p.sent;
          QString name = p.mine;
          if (p.mine == base)
            name = t->second;
          else if (t->second != base && t->second != p.mine &&
                   !mineChosen({key, kGroupName, p.mine, t->second}))
            name = t->second;
          if (name != t->second) groupsAfter[key] = {TGroupPending::renamed, t->second, name};
          break;
        }
        case TGroupPending::renamed: {
          if (t == serviceGroups.end()) {
            if (mineChosen({key, kChangedHereRemovedThere, {}, {}})) {
              groupsAfter[key] = {TGroupPending::created, {}, p.mine};
              recreated.insert(key);
            } else {
              dropped.insert(key);
            }
            break;
          }
          QString name = p.mine;
          if (p.mine == p.base)
            name = t->second;
          else if (t->second != p.base && t->second != p.mine &&
                   !mineChosen({key, kGroupName, p.mine, t->second}))
            name = t->second;
          if (name != t->second) groupsAfter[key] = {TGroupPending::renamed, t->second, name};
          break;
        }
        case TGroupPending::deleted:
          if (t == serviceGroups.end()) break;
          if (t->second != p.base && !mineChosen({key, kRemovedHereChangedThere, {}, {}})) {
            restored.insert(key);
            break;
          }
          groupsAfter[key] = {TGroupPending::deleted, t->second, t->second};
          break;
      }
    }
    // The group a membership of mine goes to; false when it goes.
    auto keepGroup = [&](const QString& group) {
      if (dropped.count(group)) return false;
      if (recreated.count(group) || serviceGroups.count(group)) return true;
      const auto p = pendingGroups.find(group);
      if (p != pendingGroups.end() && p->second.kind == TGroupPending::created) return true;
      if (!seenGroups.count(group) && p == pendingGroups.end()) return false;
      if (mineChosen({group, kGroupRemovedThere, {}, {}})) {
        recreated.insert(group);
        groupsAfter[group] = {TGroupPending::created, {}, windowGroupName(group)};
        return true;
      }
      dropped.insert(group);
      return false;
    };
    auto mapGroups = [&](const QStringList& groups) {
      QStringList kept;
      for (const QString& g : groups)
        if (keepGroup(g)) kept << g;
      return kept;
    };

    std::map<QString, TPending> after;
    for (const auto& [key, p] : pending) {
      const auto t = service.find(key);
      if (p.kind == TPending::created) {
        TValues mine = p.mine;
        SetGroups(mine, mapGroups(GroupsOf(p.mine)));
        // After a lost answer the service may hold it already: the window
        // takes that record for its own instead of creating it again.
        if (outcomeUnknown && t != service.end()) {
          if (t->second != mine) after[key] = {TPending::modified, t->second, mine};
        } else {
          after[key] = {TPending::created, {}, mine};
        }
        continue;
      }
      if (p.kind == TPending::deleted) {
        if (t == service.end()) continue;
        if (t->second != p.base && !mineChosen({key, kRemovedHereChangedThere, {}, {}})) continue;
        after[key] = {TPending::deleted, t->second, p.mine};
        continue;
      }
      if (t == service.end()) {
        if (mineChosen({key, kChangedHereRemovedThere, {}, {}})) {
          TValues mine = p.mine;
          SetGroups(mine, mapGroups(GroupsOf(p.mine)));
          after[key] = {TPending::created, {}, mine};
        }
        continue;
      }
      TValues merged;
      for (size_t i = 0; i < kFields.size(); ++i) {
        const QString &b = p.base[i], &m = p.mine[i], &th = t->second[i];
        if (m == b)
          merged[i] = th;
        else if (th == b || th == m)
          merged[i] = m;
        else
          merged[i] = mineChosen({key, QString::fromLatin1(kFields[i].label), m, th}) ? m : th;
      }
      // Memberships group by group, without conflicts.
      const QStringList base = GroupsOf(p.base), theirs = GroupsOf(t->second);
      QStringList mine = GroupsOf(p.mine);
      for (const QString& g : restored)
        if (base.contains(g) && !mine.contains(g)) mine << g;
      QStringList in;
      for (const QStringList* list : std::array<const QStringList*, 2>{&mine, &theirs})
        for (const QString& g : *list) {
          const bool inBase = base.contains(g), inMine = mine.contains(g);
          if (inMine == inBase ? theirs.contains(g) : inMine) in << g;
        }
      in.removeDuplicates();
      SetGroups(merged, mapGroups(in));
      if (merged != t->second) after[key] = {TPending::modified, t->second, merged};
    }
    pending = std::move(after);
    pendingGroups = std::move(groupsAfter);
    seen = service;
    seenGroups = serviceGroups;
    // A deletion of a group takes it out of every contact of the book.
    for (const auto& [key, p] : pendingGroups)
      if (p.kind == TGroupPending::deleted) leaveGroupHere(key);
  }

  // A restore of snapshot: every record the window holds that the snapshot
  // does not is deleted, every other one made as the snapshot holds it.
  void restore(const TBook& snapshot) {
    for (const auto& [key, name] : snapshot.groups) {
      const auto s = seenGroups.find(key);
      if (s == seenGroups.end())
        pendingGroups[key] = {TGroupPending::created, {}, name};
      else if (s->second != name)
        pendingGroups[key] = {TGroupPending::renamed, s->second, name};
    }
    for (const auto& [key, values] : snapshot.contacts) {
      const auto s = seen.find(key);
      if (s == seen.end())
        pending[key] = {TPending::created, {}, values};
      else if (s->second != values)
        pending[key] = {TPending::modified, s->second, values};
    }
    for (const auto& [key, values] : seen)
      if (!snapshot.contacts.count(key)) pending[key] = {TPending::deleted, values, values};
    for (const auto& [key, name] : seenGroups)
      if (!snapshot.groups.count(key)) pendingGroups[key] = {TGroupPending::deleted, name, name};
  }

  // A group deleted on the service leaves every contact there.
  void leaveGroupThere(const QString& group) {
    for (auto& [key, values] : service) {
      QStringList groups = GroupsOf(values);
      if (groups.removeAll(group)) SetGroups(values, groups);
    }
  }

  // The upload of what is pending reaches the service.
  // An upload goes out: the window notes the names it sends of new groups.
  void sendUpload() {
    for (auto& [key, p] : pendingGroups)
      if (p.kind == TGroupPending::created) p.sent = p.mine;
  }

  void applyUpload() {
    for (const auto& [key, p] : pendingGroups) {
      if (p.kind == TGroupPending::deleted) {
        serviceGroups.erase(key);
        leaveGroupThere(key);
      } else {
        serviceGroups[key] = p.mine;
      }
    }
    for (const auto& [key, p] : pending) {
      if (p.kind == TPending::deleted)
        service.erase(key);
      else
        service[key] = p.mine;
    }
  }
};

// ------------------------------------------------------------------ the
// service's book

QJsonObject FieldJson(int id, const char* type, const QJsonValue& value) {
  return QJsonObject{{QStringLiteral("id"), QString::number(id)},
                     {QStringLiteral("type"), QString::fromLatin1(type)},
                     {QStringLiteral("flags"), QJsonValue::Null},
                     {QStringLiteral("title"), QJsonValue::Null},
                     {QStringLiteral("value"), value}};
}

QJsonObject NameJson(const QString& given, const QString& family) {
  QJsonObject parts;
  for (const char* part : {"givenName", "familyName", "middleName", "prefix", "suffix",
                           "givenNameSound", "familyNameSound"})
    parts.insert(QString::fromLatin1(part), QString());
  parts.insert(QStringLiteral("givenName"), given);
  parts.insert(QStringLiteral("familyName"), family);
  return parts;
}

// Ids the service hands out follow the highest id its book holds; a book
// loaded without the contact that held it would hand that id out again, which
// no service does. The loads keep a contact of their own at the highest id
// ever seen, so that every id stays new.
struct TIds {
  int contact = 1000, field = 10000, group = 500;
  void see(const QJsonObject& state) {
    for (const QJsonValue g : state.value(QStringLiteral("groups")).toArray())
      group = std::max(group, g[QLatin1String("id")].toString().toInt());
    for (const QJsonValue c : state.value(QStringLiteral("contacts")).toArray()) {
      contact = std::max(contact, c[QLatin1String("id")].toString().toInt());
      for (const QJsonValue f : c[QLatin1String("fields")].toArray())
        field = std::max(field, f[QLatin1String("id")].toString().toInt());
    }
  }
};

const QString kSentinel = QStringLiteral("Zz");

// When the book's first groups were made, long before any history.
const QDateTime kBookMade(QDate(2020, 5, 1), QTime(10, 0), Qt::UTC);

// A group as the service holds it; made now unless told when.
QJsonObject GroupJson(int id, const QString& name, QDateTime made = {}) {
  if (!made.isValid()) made = QDateTime::currentDateTimeUtc();
  const QString at = made.toString(Qt::ISODate);
  return QJsonObject{{QStringLiteral("id"), QString::number(id)},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("created"), at},
                     {QStringLiteral("updated"), at}};
}

// The service's groups: their keys by id.
std::map<QString, QString> GroupKeys(const QJsonArray& groups) {
  std::map<QString, QString> keys;
  for (const QJsonValue g : groups)
    keys[g[QLatin1String("id")].toString()] = GroupKey(g[QLatin1String("name")].toString());
  return keys;
}

QJsonObject ContactJson(int id, int& fieldId, const QString& given, const TValues& values) {
  QJsonArray fields{FieldJson(++fieldId, "name", NameJson(given, QStringLiteral("Soak")))};
  for (size_t i = 0; i < kFields.size(); ++i)
    if (!values[i].isEmpty()) fields.append(FieldJson(++fieldId, kFields[i].type, values[i]));
  return QJsonObject{{QStringLiteral("id"), QString::number(id)},
                     {QStringLiteral("created"), QStringLiteral("2020-05-01T10:00:00Z")},
                     {QStringLiteral("updated"), QStringLiteral("2020-06-01T10:00:00Z")},
                     {QStringLiteral("fields"), fields},
                     {QStringLiteral("categories"), QJsonArray{}}};
}

// The contact's memberships, the groups' keys by id given.
void SetCategories(QJsonObject& contact, const QStringList& keys,
                   const std::map<QString, QString>& groupKeys) {
  QJsonArray ids;
  for (const auto& [id, key] : groupKeys)
    if (keys.contains(key)) ids.append(id);
  contact.insert(QStringLiteral("categories"), ids);
}

QString GivenName(const QJsonObject& contact) {
  for (const QJsonValue f : contact[QLatin1String("fields")].toArray())
    if (f[QLatin1String("type")].toString() == QLatin1String("name"))
      return f[QLatin1String("value")][QLatin1String("givenName")].toString();
  return {};
}

TValues ValuesOf(const QJsonObject& contact, const std::map<QString, QString>& groupKeys) {
  TValues values;
  QStringList groups;
  for (const QJsonValue id : contact[QLatin1String("categories")].toArray()) {
    const auto g = groupKeys.find(id.toString());
    groups << (g == groupKeys.end() ? QStringLiteral("?") + id.toString() : g->second);
  }
  SetGroups(values, groups);
  for (const QJsonValue f : contact[QLatin1String("fields")].toArray())
    for (size_t i = 0; i < kFields.size(); ++i)
      if (f[QLatin1String("type")].toString() == QLatin1String(kFields[i].type))
        values[i] = f[QLatin1String("value")].toString();
  return values;
}

// ------------------------------------------------------------------ the player

struct TFailure {
  int step = 0;  // the step after which the check failed (0: before any)
  QString what;
};

// How the program reaches the service: the emulator's login and the
// gateway in front of its API.
struct TService {
  QByteArray consumerKey, consumerSecret, loginHost, apiHost;
  QString caFile;
  QJsonObject json() const {
    return {{QStringLiteral("consumerKey"), QString::fromLatin1(consumerKey)},
            {QStringLiteral("consumerSecret"), QString::fromLatin1(consumerSecret)},
            {QStringLiteral("loginHost"), QString::fromLatin1(loginHost)},
            {QStringLiteral("apiHost"), QString::fromLatin1(apiHost)},
            {QStringLiteral("caFile"), caFile}};
  }
  static TService fromJson(const QJsonObject& o) {
    auto bytes = [&](const char* key) { return o.value(QLatin1String(key)).toString().toLatin1(); };
    return {bytes("consumerKey"), bytes("consumerSecret"), bytes("loginHost"), bytes("apiHost"),
            o.value(QLatin1String("caFile")).toString()};
  }
};

class TSoak {
 public:
  // Starts the service and the gateway for the histories.
  TSoak();
  // For the program started again by a kill step (--child): the parent's
  // service, no service of its own.
  explicit TSoak(const TService& service);
  ~TSoak() {
    windows_.reset();
    InstallDesktopPrompts(nullptr);
  }

  // Plays a history; the steps played and their texts in trace.
  std::optional<TFailure> play(const std::vector<Step>& steps, QStringList* trace);
  qint64 stepsPlayed = 0;

  // The program started again by a kill step, in the folder of the parent's
  // session and journal: takes the journal back ("Mine" for every
  // conflict), then does what orders say and waits to be killed.
  int child(const QString& dir, const QJsonObject& orders);

 private:
  void setUp();
  void start(bool offerJournal);
  void stop();
  void loadService(const std::function<void(QJsonArray& contacts)>& change);
  void loadService(const std::function<void(QJsonArray& contacts, QJsonArray& groups)>& change);
  std::optional<QString> playStep(const Step& step, QString& text);
  std::optional<QString> storeOrRefresh(const Step& step, QString& text, bool restore);
  std::optional<QString> kill(const Step& step, QString& text);
  // The other device's change of kind (otherEdit, otherCreate, otherDelete):
  // picks its contact (among keys, when given) and changes the model at once;
  // returns the change of the service's book, to be made now or while a
  // request is held; empty when there is no contact to change.
  std::function<void()> otherChange(Kind kind, quint32 target, quint32 field, int id, QString& text,
                                    const QStringList* keys = nullptr);
  std::optional<QString> check();
  std::optional<QString> compareConflicts(const std::vector<TConflict>& expected,
                                          std::map<TConflict, bool>& chosen, QString& text);
  std::optional<QString> compareJournal(bool underWay);
  bool selectContact(const QString& key);
  // Selects the group's line (the first line, all contacts, for none).
  bool selectGroup(const QString& key);
  std::optional<QString> playGroupStep(const Step& step, QString& text);
  std::function<void()> otherGroupChange(const Step& step, QString& text);
  void editField(size_t field, const QString& value);  // of the selected contact
  void answerModal();
  // Runs the window's command, answering the dialogs it opens.
  void run(const std::function<void()>& command);
  // Holds the next request of method on the contacts while the other
  // device's change is made.
  void hold(const char* method, std::function<void()> change);
  // Store changes (its menu entry and its button), Refresh and Undo, as a
  // user presses them while a command runs: each must start nothing.
  void pressCommandsAgain();
  bool held();
  // The path of the newest snapshot; empty when there is none.
  QString newestSnapshot();

  std::unique_ptr<testsupport::Emulator> emulator_;
  std::unique_ptr<testsupport::Gateway> gateway_;
  TService service_;
  TApprovingPrompts prompts_;
  std::unique_ptr<QTemporaryDir> tempDir_;
  QString dir_;  // the session, the journal and the vCard files
  std::unique_ptr<TAppWindows> windows_;
  TMainFormCont* window_ = nullptr;
  TModel model_;
  TIds ids_;

  QTimer answerer_;
  // What the open command's dialogs get.
  std::function<void(QWidget*)> editorAnswer_;
  QString importPath_;  // the file the import's file dialog takes
  bool cancelReview_ = false;
  quint32 choices_ = 0;
  std::vector<TConflict> offered_;  // with the choice in mine ("1") or not
  QStringList messages_;            // the texts of the message boxes
  QStringList unexpected_;
  // The other device's change, made once the held request reached the service.
  std::function<void()> duringChange_;
};

TSoak::TSoak() {
  testsupport::EmulatorOptions options;
  options.seedContacts = 0;
  options.seedGroups = 0;
  emulator_ = std::make_unique<testsupport::Emulator>(options);
  gateway_ = std::make_unique<testsupport::Gateway>(emulator_->apiHost());
  service_ = {emulator_->consumerKey(), emulator_->consumerSecret(), emulator_->loginHost(),
              gateway_->host(), emulator_->caFile()};
  prompts_.emulator = emulator_.get();
  setUp();
}

TSoak::TSoak(const TService& service) : service_(service) {
  setUp();
}

void TSoak::setUp() {
  InstallDesktopPrompts(&prompts_);
  answerer_.setInterval(5);
  QObject::connect(&answerer_, &QTimer::timeout, [this] { answerModal(); });
}

void TSoak::start(bool offerJournal) {
  windows_ =
      std::make_unique<TAppWindows>(nullptr, QDir(dir_).filePath(QStringLiteral("session.ini")));
  window_ = &windows_->mainForm();
  TYContacts& book = window_->Contacts();
  book.ConsumerKey = service_.consumerKey;
  book.ConsumerSecret = service_.consumerSecret;
  book.Service.loginHost = service_.loginHost;
  book.Service.apiHost = service_.apiHost;
  book.Service.caFile = service_.caFile;
  window_->EnableJournal(QDir(dir_).filePath(QStringLiteral("journal")));
  window_->show();
  if (!window_->ShowsDeleted()) window_->ShowDeletedAct->trigger();
  if (offerJournal) run([this] { window_->OfferJournal(); });
  run([this] { window_->ConnectBtn->click(); });
}

void TSoak::stop() {
  windows_.reset();
  window_ = nullptr;
}

void TSoak::loadService(const std::function<void(QJsonArray& contacts)>& change) {
  loadService([&](QJsonArray& contacts, QJsonArray&) { change(contacts); });
}

void TSoak::loadService(
    const std::function<void(QJsonArray& contacts, QJsonArray& groups)>& change) {
  QJsonObject state = emulator_->state();
  ids_.see(state);
  QJsonArray contacts, groups;
  for (const QJsonValue c : state.value(QStringLiteral("contacts")).toArray())
    if (GivenName(c.toObject()) != kSentinel) contacts.append(c);
  for (const QJsonValue g : state.value(QStringLiteral("groups")).toArray())
    if (g[QLatin1String("name")].toString() != kSentinel) groups.append(g);
  change(contacts, groups);
  int fieldId = ids_.field + 100;
  contacts.append(ContactJson(ids_.contact + 100, fieldId, kSentinel, {}));
  groups.append(GroupJson(ids_.group + 100, kSentinel, kBookMade));
  state.insert(QStringLiteral("contacts"), contacts);
  state.insert(QStringLiteral("groups"), groups);
  state.remove(QStringLiteral("revision"));
  emulator_->load(state);
  ids_.see(emulator_->state());
}

void TSoak::run(const std::function<void()>& command) {
  answerer_.start();
  command();
  // A dialog that opened after the command returned (none should).
  QTest::qWait(0);
  answerer_.stop();
  editorAnswer_ = {};
}

QString TSoak::newestSnapshot() {
  const QList<TSnapshotInfo> snapshots = ListSnapshots(SnapshotFolder(), {});
  return snapshots.isEmpty() ? QString() : snapshots.first().Path;
}

void TSoak::pressCommandsAgain() {
  window_->StoreAct->trigger();
  window_->UndoAct->trigger();
  for (QPushButton* button : {window_->StoreBtn, window_->ConnectBtn}) {
    // As assistive technology presses a button: also when it looks disabled.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    if (a && a->actionInterface())
      a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  }
  QTest::qWait(0);
}

bool TSoak::held() {
  const QJsonObject answer =
      QJsonDocument::fromJson(emulator_->adminCall("GET", "/admin/faults")).object();
  for (const QJsonValue f : answer.value(QStringLiteral("faults")).toArray())
    if (f[QLatin1String("kind")].toString() == QLatin1String("delay")) return false;
  return true;
}

void TSoak::hold(const char* method, std::function<void()> change) {
  // Long enough for the change to be made while the request waits, short
  // enough that a history does not wait long.
  emulator_->fault({{QStringLiteral("path"), QString::fromLatin1(emulator_->apiPath("contacts"))},
                    {QStringLiteral("method"), QString::fromLatin1(method)},
                    {QStringLiteral("kind"), QStringLiteral("delay")},
                    {QStringLiteral("seconds"), 0.3}});
  duringChange_ = std::move(change);
}

void TSoak::answerModal() {
  // The request the other device waits for has reached the service, which
  // holds it: the change is made now.
  if (duringChange_ && held()) {
    auto change = std::move(duringChange_);
    duringChange_ = {};
    change();
  }
  QWidget* top = QApplication::activeModalWidget();
  if (!top || !top->isVisible() || top->objectName() == QLatin1String("ProgressWindow")) return;
  if (auto* files = qobject_cast<QFileDialog*>(top)) {
    if (importPath_.isEmpty() || files->objectName() != QLatin1String("ImportFileDialog")) {
      unexpected_ << QStringLiteral("a file dialog: ") + files->objectName();
      files->reject();
      return;
    }
    files->selectFile(importPath_);
    importPath_.clear();
    static_cast<QDialog*>(files)->accept();  // the file dialog's own accept()
    return;
  }
  if (top->objectName() == QLatin1String("ImportSummaryForm")) {
    top->findChild<QDialogButtonBox*>(QStringLiteral("Buttons"))
        ->button(QDialogButtonBox::Ok)
        ->click();
    return;
  }
  if (top->objectName() == QLatin1String("SnapshotWindow")) {
    // The newest snapshot, listed first.
    auto* list = top->findChild<QTreeWidget*>(QStringLiteral("SnapshotList"));
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
    auto* restore = top->findChild<QPushButton*>(QStringLiteral("RestoreBtn"));
    if (restore->isEnabled()) {
      restore->click();
    } else {
      unexpected_ << QStringLiteral("no snapshot to restore");
      static_cast<QDialog*>(top)->reject();
    }
    return;
  }
  if (auto* editor = qobject_cast<QDialog*>(top);
      editor && (qobject_cast<TEditContForm*>(top) || qobject_cast<TEditGroupForm*>(top) ||
                 qobject_cast<TSelGroupForm*>(top))) {
    if (editorAnswer_) {
      auto answer = std::move(editorAnswer_);
      editorAnswer_ = {};
      answer(editor);
    } else {
      unexpected_ << QStringLiteral("an editor opened: ") + top->objectName();
      editor->reject();
    }
    return;
  }
  if (auto* box = qobject_cast<QMessageBox*>(top)) {
    messages_ << box->text();
    for (const char* name : {"KeepChangesBtn", "KeepJournalBtn"})
      if (auto* keep = box->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        keep->click();
        return;
      }
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
      return;
    }
    unexpected_ << QStringLiteral("a question: ") + box->text();
    box->reject();
    return;
  }
  // The review before a store and the conflicts of a Refresh or a journal:
  // each conflict decided by its bit, then Send (or Cancel, as asked).
  auto* dialog = qobject_cast<QDialog*>(top);
  auto* table = top->findChild<QTableWidget*>(QStringLiteral("ConflictsGR"));
  if (!dialog || !table) {
    unexpected_ << QStringLiteral("a window: ") + top->objectName();
    if (dialog)
      dialog->reject();
    else
      top->close();
    return;
  }
  // The journal's window after a restart names records, not fields: its
  // choices are made, not compared.
  const bool records = table->columnCount() == 4;
  for (int row = 0; records && row < table->rowCount(); ++row)
    if (auto* choice = qobject_cast<QComboBox*>(table->cellWidget(row, 3)))
      choice->setCurrentIndex((choices_ >> (row % 32)) & 1 ? 0 : 1);
  for (int row = 0; !records && row < table->rowCount(); ++row) {
    auto* choice = qobject_cast<QComboBox*>(table->cellWidget(row, 4));
    const bool mine = (choices_ >> (row % 32)) & 1;
    // "K3 Soak", or "Group G2 h7": the record's key.
    const QString name = table->item(row, 0)->text();
    const bool group = name.startsWith(QLatin1String("Group "));
    TConflict offered{name.section(QLatin1Char(' '), group ? 1 : 0, group ? 1 : 0),
                      table->item(row, 1)->text(), table->item(row, 2)->text(),
                      table->item(row, 3)->text()};
    if (offered.field == kChangedHereRemovedThere || offered.field == kRemovedHereChangedThere ||
        offered.field == kGroupRemovedThere)
      offered.mine = offered.theirs = QString();
    // The choice travels in a conflict of its own kind: "1" mine, "0" theirs.
    offered_.push_back(offered);
    offered_.back().key += mine ? QStringLiteral("|1") : QStringLiteral("|0");
    if (choice) choice->setCurrentIndex(mine ? 0 : 1);
  }
  if (auto* review = qobject_cast<TReviewWindow*>(top)) {
    if (review->massDeletion())
      review->ConfirmDeletionsEd->setText(
          QString::number(review->review().count(TReviewKind::contactDeleted)));
    QAbstractButton* button = cancelReview_ ? review->CancelBtn : review->SendBtn;
    if (!button->isEnabled()) {
      unexpected_ << QStringLiteral("Send stayed disabled with every conflict decided");
      review->reject();
    } else {
      button->click();
    }
    return;
  }
  if (auto* ok = top->findChild<QPushButton*>(QStringLiteral("OKBtn")); ok && ok->isEnabled()) {
    ok->click();
  } else {
    unexpected_ << QStringLiteral("no way on from ") + top->objectName();
    dialog->reject();
  }
}

bool TSoak::selectContact(const QString& key) {
  TContactList* list = window_->ContactsLB;
  for (int row = 0; row < list->count(); ++row) {
    const TYContact* record = list->record(row);
    if (!record || record->FirstName != key) continue;
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->lineRect(row).center());
    return window_->CurrentContact() == record;
  }
  return false;
}

bool TSoak::selectGroup(const QString& key) {
  QListWidget* list = window_->GroupsLB;
  for (int row = 0; row < list->count(); ++row) {
    const TYGroup* group = TMainFormCont::GroupOfLine(list->item(row));
    if (key.isEmpty() ? group != nullptr : !group || GroupKey(group->Name) != key) continue;
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
    return window_->CurrentGroupRow() == row;
  }
  return false;
}

// The conflicts offered must be the ones the model expects; chosen gets
// the user's choice of each (true: "Mine"), text what was decided.
std::optional<QString> TSoak::compareConflicts(const std::vector<TConflict>& expected,
                                               std::map<TConflict, bool>& chosen, QString& text) {
  std::vector<TConflict> offered;
  for (TConflict c : offered_) {
    const bool mine = c.key.endsWith(QStringLiteral("|1"));
    c.key.chop(2);
    offered.push_back(c);
    chosen[c] = mine;
  }
  std::sort(offered.begin(), offered.end());
  if (offered != expected) {
    QStringList lines;
    for (const TConflict& c : expected)
      lines << QStringLiteral("  expected: %1 %2 mine %3 theirs %4")
                   .arg(c.key, c.field, c.mine, c.theirs);
    for (const TConflict& c : offered)
      lines << QStringLiteral("  offered:  %1 %2 mine %3 theirs %4")
                   .arg(c.key, c.field, c.mine, c.theirs);
    return QStringLiteral("the conflicts offered are not the ones expected\n") +
           lines.join(QLatin1Char('\n'));
  }
  QStringList decided;
  for (const auto& [c, mine] : chosen)
    decided << QStringLiteral("%1 %2: %3")
                   .arg(c.key, c.field,
                        mine ? QStringLiteral("Mine") : QStringLiteral("The service's"));
  if (!decided.isEmpty()) text += QStringLiteral("; decide ") + decided.join(QStringLiteral(", "));
  return std::nullopt;
}

QString Value(int id, size_t field, const char* side) {
  return QString(QLatin1Char(kFields[field].type[0])) +
         QStringLiteral("%1-%2").arg(QString::number(id), QString::fromLatin1(side));
}

QString Show(const TValues& v) {
  QString text = QStringLiteral("(%1, %2, %3").arg(v[0], v[1], v[2]);
  if (!v[kGroupsAt].isEmpty()) text += QStringLiteral("; in ") + v[kGroupsAt];
  return text + QLatin1Char(')');
}

void TSoak::editField(size_t field, const QString& value) {
  const TField& f = kFields[field];
  editorAnswer_ = [&f, value](QWidget* editor) {
    if (auto* line = editor->findChild<QLineEdit*>(QString::fromLatin1(f.control)))
      line->setText(value);
    else
      editor->findChild<QPlainTextEdit*>(QString::fromLatin1(f.control))->setPlainText(value);
    editor->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
  };
  run([this] { window_->ConEditBtn->click(); });
}

// The other device's change: what it does to the model's service at once
// (values, or none for a deletion) and to the service's book when made.
std::function<void()> TSoak::otherChange(Kind kind, quint32 target, quint32 field, int id,
                                         QString& text, const QStringList* only) {
  TModel& m = model_;
  const TField& f = kFields[field % kFields.size()];
  const QString fieldName = QString::fromLatin1(f.label);
  QStringList keys;
  for (const auto& [key, values] : m.service)
    if ((!m.pending.count(key) || m.pending.at(key).kind != TPending::created) &&
        (!only || only->contains(key)))
      keys << key;
  const QString key = keys.isEmpty() ? QString() : keys[qsizetype(target % quint32(keys.size()))];
  switch (kind) {
    case Kind::otherEdit: {
      if (key.isEmpty()) return (text = QStringLiteral("Other device: edit (no contact)")), nullptr;
      const QString value = Value(id, field % kFields.size(), "other");
      text = QStringLiteral("Other device: edit %1 Soak, %2 := %3").arg(key, fieldName, value);
      m.service[key][field % kFields.size()] = value;
      return [this, key, &f, value] {
        int fieldId = ids_.field + 200;
        loadService([&](QJsonArray& contacts) {
          for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject c = contacts[i].toObject();
            if (GivenName(c) != key) continue;
            QJsonArray fields = c[QLatin1String("fields")].toArray();
            bool found = false;
            for (qsizetype j = 0; j < fields.size(); ++j) {
              QJsonObject entry = fields[j].toObject();
              if (entry[QLatin1String("type")].toString() != QLatin1String(f.type)) continue;
              entry.insert(QStringLiteral("value"), value);
              fields[j] = entry;
              found = true;
            }
            if (!found) fields.append(FieldJson(++fieldId, f.type, value));
            c.insert(QStringLiteral("fields"), fields);
            contacts[i] = c;
          }
        });
      };
    }
    case Kind::otherCreate: {
      const QString made = QStringLiteral("K%1").arg(++m.next);
      TValues values;
      for (size_t i = 0; i < kFields.size(); ++i)
        values[i] = QStringLiteral("%1%2-other").arg(QLatin1Char(kFields[i].type[0])).arg(id);
      text = QStringLiteral("Other device: add %1 Soak (%2, %3, %4)")
                 .arg(made, values[0], values[1], values[2]);
      m.service[made] = values;
      return [this, made, values] {
        int fieldId = ids_.field + 200;
        const int contactId = ids_.contact + 200;
        loadService([&](QJsonArray& contacts) {
          contacts.append(ContactJson(contactId, fieldId, made, values));
        });
      };
    }
    case Kind::otherDelete: {
      if (key.isEmpty())
        return (text = QStringLiteral("Other device: delete (no contact)")), nullptr;
      text = QStringLiteral("Other device: delete %1 Soak").arg(key);
      m.service.erase(key);
      return [this, key] {
        loadService([&](QJsonArray& contacts) {
          for (qsizetype i = 0; i < contacts.size(); ++i)
            if (GivenName(contacts[i].toObject()) == key) contacts.removeAt(i--);
        });
      };
    }
    default:
      break;
  }
  return nullptr;
}

std::optional<QString> TSoak::storeOrRefresh(const Step& step, QString& text, bool restore) {
  TModel& m = model_;
  const bool cancel = step.kind == Kind::storeCancel;
  const bool refresh = step.kind == Kind::refresh;
  const Fault stepFault = refresh || cancel || restore ? Fault::none : step.fault;
  if (!restore)
    text = refresh  ? QStringLiteral("Here: Refresh, keep my changes")
           : cancel ? QStringLiteral("Here: Store changes, cancel the review")
                    : QStringLiteral("Here: Store changes, send") +
                          QString::fromLatin1(FaultText(stepFault));
  if (!refresh && m.nothingPending()) {
    text += QStringLiteral(" (nothing pending)");
    return std::nullopt;
  }

  // The other device acts while the service holds a request of the command.
  // During the download the window sees its change; during the upload it
  // changes only contacts the upload leaves alone, and the window does not
  // see that change until its next download.
  const Hold held = restore ? Hold::none : step.hold;
  std::function<void()> during;
  // The change during the upload, by contact (none: deleted): the model's
  // service takes it once the store is played.
  std::map<QString, std::optional<TValues>> afterUpload;
  if (held != Hold::none) {
    QString duringText;
    QStringList untouched;
    for (const auto& [key, values] : m.service)
      if (!m.pending.count(key)) untouched << key;
    const std::map<QString, TValues> before = m.service;
    during = otherChange(step.during, step.other, step.other >> 16, step.id, duringText,
                         held == Hold::upload ? &untouched : nullptr);
    text += (held == Hold::download ? QStringLiteral("; while the service holds the download: ")
                                    : QStringLiteral("; while the service holds the upload: ")) +
            duringText;
    if (step.pressAgain) {
      during = [this, other = std::move(during)] {
        if (other) other();  // none when the other device had nothing to change
        // Made after the command when its request was never held: then
        // nothing runs, and pressing would start a command of its own.
        if (window_->RunningCommand()) pressCommandsAgain();
      };
      text += QStringLiteral(
          "; then Store changes (File menu and button), Refresh and Undo pressed again");
    }
    if (held == Hold::upload) {
      for (const auto& [key, values] : m.service)
        if (!before.count(key) || before.at(key) != values) afterUpload[key] = values;
      for (const auto& [key, values] : before)
        if (!m.service.count(key)) afterUpload[key] = std::nullopt;
      m.service = before;
    }
  }
  struct TAtEnd {
    std::function<void()> run;
    ~TAtEnd() { run(); }
  } atEnd{[&] {
    for (const auto& [key, values] : afterUpload)
      if (values)
        m.service[key] = *values;
      else
        m.service.erase(key);
  }};
  const std::vector<TConflict> expected = m.conflicts();
  testsupport::GatewayRule rule;
  rule.pathPrefix = emulator_->apiPath("contacts");
  auto fault = [&](const char* kind, int status = 0) {
    QJsonObject f{{QStringLiteral("path"), QString::fromLatin1(rule.pathPrefix)},
                  {QStringLiteral("method"), QStringLiteral("PUT")},
                  {QStringLiteral("kind"), QString::fromLatin1(kind)}};
    if (status) f.insert(QStringLiteral("status"), status);
    emulator_->fault(f);
  };
  bool applied = false, known = true;
  switch (stepFault) {
    case Fault::none:
      break;
    case Fault::gatewayAfter:
      gateway_->addRule(rule);
      applied = true, known = false;
      break;
    case Fault::gatewayClosed:
      rule.status = 0;
      gateway_->addRule(rule);
      applied = true, known = false;
      break;
    case Fault::gatewayBefore:
      rule.status = 502;
      rule.forward = false;
      gateway_->addRule(rule);
      known = false;
      break;
    case Fault::serviceClosed:
      fault("close");
      applied = true, known = false;
      break;
    case Fault::serviceStatus:
      fault("status", 503);
      known = false;
      break;
    case Fault::serviceRefuses:
      fault("failure");
      break;
  }
  if (during) hold(held == Hold::download ? "GET" : "PUT", during);
  const bool faulty = stepFault != Fault::none;
  cancelReview_ = cancel;
  choices_ = step.choices;
  offered_.clear();
  run([this, refresh, restore] {
    if (restore)
      window_->RestoreSnapshotAct->trigger();
    else
      (refresh ? window_->ConnectBtn : window_->StoreBtn)->click();
  });
  cancelReview_ = false;
  gateway_->clear();
  emulator_->clearFaults();
  if (duringChange_) {
    // The request was never held: no upload went out (nothing left to send,
    // the review cancelled, the gateway kept it). The change is made now.
    duringChange_ = {};
    if (held == Hold::download) return QStringLiteral("the download to hold never came");
    during();
    text += QStringLiteral(" (no upload reached the service: made after the store)");
  }

  std::map<TConflict, bool> chosen;
  if (auto problem = compareConflicts(expected, chosen, text)) return problem;
  if (!refresh && !restore && expected.empty()) {
    // The service holds every change already (a store whose answer was
    // lost took them): the store settles them without a review.
    TModel settled = m;
    settled.merge([](const TConflict&) { return true; });
    if (settled.nothingPending()) {
      settled.outcomeUnknown = false;
      m = settled;
      text += QStringLiteral(" (nothing left to send)");
      return std::nullopt;
    }
  }
  if (cancel) return std::nullopt;
  m.merge([&](const TConflict& c) { return chosen.at(c); });
  if (refresh) {
    m.outcomeUnknown = false;
    return std::nullopt;
  }
  const std::map<QString, TValues> checked = m.service;
  m.snapshots.push_back({m.service, m.serviceGroups});
  m.sendUpload();
  if (!faulty || applied) m.applyUpload();
  if (!faulty) {
    m.pending.clear();
    m.pendingGroups.clear();
    m.seen = m.service;
    m.seenGroups = m.serviceGroups;
    m.outcomeUnknown = false;
  } else {
    m.seen = checked;
    m.seenGroups = m.snapshots.back().groups;
    m.outcomeUnknown = !known;
  }
  return std::nullopt;
}

std::optional<QString> TSoak::playStep(const Step& step, QString& text) {
  TModel& m = model_;
  const QStringList windowKeys = m.windowKeys();
  auto pickFrom = [&](const QStringList& keys) {
    return keys.isEmpty() ? QString() : keys[qsizetype(step.target % quint32(keys.size()))];
  };
  const QString fieldName = QString::fromLatin1(kFields[step.field].label);

  switch (step.kind) {
    case Kind::edit: {
      QStringList keys;
      for (const QString& key : windowKeys) {
        const auto p = m.pending.find(key);
        if (p == m.pending.end() || p->second.kind != TPending::deleted) keys << key;
      }
      const QString key = pickFrom(keys);
      if (key.isEmpty()) return (text = QStringLiteral("Here: edit (no contact)")), std::nullopt;
      const QString value = Value(step.id, step.field, "here");
      text = QStringLiteral("Here: edit %1 Soak, %2 := %3").arg(key, fieldName, value);
      if (!selectContact(key)) return QStringLiteral("no line to select for ") + key;
      editField(step.field, value);
      auto p = m.pending.find(key);
      if (p == m.pending.end()) {
        const TValues base = m.seen.at(key);
        p = m.pending.insert({key, {TPending::modified, base, base}}).first;
      }
      p->second.mine[step.field] = value;
      if (p->second.kind == TPending::modified && p->second.mine == p->second.base)
        m.pending.erase(p);
      return std::nullopt;
    }
    case Kind::create: {
      const QString key = QStringLiteral("K%1").arg(++m.next);
      TValues values;
      for (size_t i = 0; i < kFields.size(); ++i)
        values[i] = QStringLiteral("%1%2-new").arg(QLatin1Char(kFields[i].type[0])).arg(step.id);
      text = QStringLiteral("Here: add %1 Soak (%2, %3, %4)")
                 .arg(key, values[0], values[1], values[2]);
      editorAnswer_ = [key, values](QWidget* editor) {
        editor->findChild<QLineEdit*>(QStringLiteral("FNameEd"))->setText(key);
        editor->findChild<QLineEdit*>(QStringLiteral("LNameEd"))->setText(QStringLiteral("Soak"));
        for (size_t i = 0; i < kFields.size(); ++i)
          if (auto* line = editor->findChild<QLineEdit*>(QString::fromLatin1(kFields[i].control)))
            line->setText(values[i]);
          else
            editor->findChild<QPlainTextEdit*>(QString::fromLatin1(kFields[i].control))
                ->setPlainText(values[i]);
        editor->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
      };
      run([this] { window_->ConAddBtn->click(); });
      m.pending[key] = {TPending::created, {}, values};
      return std::nullopt;
    }
    case Kind::remove: {
      QStringList keys;
      for (const QString& key : windowKeys)
        if (!m.pending.count(key) || m.pending.at(key).kind == TPending::modified) keys << key;
      const QString key = pickFrom(keys);
      if (key.isEmpty()) return (text = QStringLiteral("Here: delete (no contact)")), std::nullopt;
      text = QStringLiteral("Here: delete %1 Soak").arg(key);
      if (!selectContact(key)) return QStringLiteral("no line to select for ") + key;
      run([this] { window_->ConDeleteBtn->click(); });
      auto p = m.pending.find(key);
      if (p == m.pending.end()) {
        const TValues base = m.seen.at(key);
        m.pending[key] = {TPending::deleted, base, base};
      } else {
        p->second.kind = TPending::deleted;
      }
      return std::nullopt;
    }
    case Kind::revert: {
      QStringList keys;
      for (const auto& [key, p] : m.pending) keys << key;
      const QString key = pickFrom(keys);
      if (key.isEmpty())
        return (text = QStringLiteral("Here: revert (nothing pending)")), std::nullopt;
      text = QStringLiteral("Here: revert %1 Soak").arg(key);
      if (!selectContact(key)) return QStringLiteral("no line to select for ") + key;
      run([this] { window_->ConRevertAct->trigger(); });
      m.pending.erase(key);
      // A group deleted here stays deleted: the contact stays out of it.
      if (m.seen.count(key)) {
        const QStringList in = GroupsOf(m.seen.at(key));
        QStringList kept;
        for (const QString& g : in)
          if (!m.groupDeletedHere(g)) kept << g;
        if (kept != in)
          m.changeHere(
              key, [&](TValues& v) { SetGroups(v, kept); }, true);
      }
      return std::nullopt;
    }
    case Kind::store:
    case Kind::storeCancel:
    case Kind::refresh:
      return storeOrRefresh(step, text, false);
    case Kind::restart: {
      text = QStringLiteral("Here: the program ends and starts again, keeps its journal");
      window_->Journal()->WriteNow();
      stop();
      // The journal is taken back after the download and merged like a
      // Refresh; its conflicts are decided "Mine" for all.
      choices_ = ~quint32(0);
      offered_.clear();
      start(true);
      m.merge([](const TConflict&) { return true; });
      m.outcomeUnknown = false;
      return std::nullopt;
    }
    case Kind::kill:
      return kill(step, text);
    case Kind::import: {
      // One or two cards of contacts the book does not hold.
      QString cards;
      QStringList names;
      for (quint32 n = 0; n <= step.field % 2; ++n) {
        const QString key = QStringLiteral("K%1").arg(++m.next);
        TValues values;
        for (size_t i = 0; i < kFields.size(); ++i)
          values[i] = QStringLiteral("%1%2-imp")
                          .arg(QLatin1Char(kFields[i].type[0]))
                          .arg(step.id * 10 + int(n));
        cards += QStringLiteral(
                     "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Soak;%1;;;"
                     "\r\nFN:%1 Soak\r\nORG:%2\r\n"
                     "TITLE:%3\r\nNOTE:%4\r\nEND:VCARD\r\n")
                     .arg(key, values[0], values[1], values[2]);
        names << QStringLiteral("%1 Soak %2").arg(key, Show(values));
        m.pending[key] = {TPending::created, {}, values};
      }
      text = QStringLiteral("Here: File > Import contacts... of a vCard file with ") +
             names.join(QStringLiteral(" and "));
      const QString path = QDir(dir_).filePath(QStringLiteral("import-%1.vcf").arg(step.id));
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(cards.toUtf8()) < 0)
        return QStringLiteral("cannot write ") + path;
      file.close();
      importPath_ = path;
      run([this] { window_->ImportAct->trigger(); });
      if (!importPath_.isEmpty()) {
        importPath_.clear();
        return QStringLiteral("the import asked for no file");
      }
      return std::nullopt;
    }
    case Kind::restore: {
      text = QStringLiteral("Here: File > Restore from snapshot...");
      if (!m.nothingPending()) {
        // Refused while changes are pending: the window says so.
        text += QStringLiteral(" (refused: changes are pending)");
        run([this] { window_->RestoreSnapshotAct->trigger(); });
        return std::nullopt;
      }
      // What the service holds now first, so that the restore meets no
      // change of the other device the window has not seen.
      text = QStringLiteral("Here: Refresh, then File > Restore from snapshot...");
      offered_.clear();
      run([this] { window_->ConnectBtn->click(); });
      m.merge([](const TConflict&) { return true; });
      m.outcomeUnknown = false;
      if (m.snapshots.empty()) {
        text += QStringLiteral(" (no snapshot yet)");
        run([this] { window_->RestoreSnapshotAct->trigger(); });
        return std::nullopt;
      }
      m.restore(m.snapshots.back());
      if (m.nothingPending()) {
        text += QStringLiteral(" (the newest holds what the service holds)");
        run([this] { window_->RestoreSnapshotAct->trigger(); });
        return std::nullopt;
      }
      text += QStringLiteral(", the newest, sent from the review");
      return storeOrRefresh(step, text, true);
    }
    case Kind::otherEdit:
    case Kind::otherCreate:
    case Kind::otherDelete:
      if (const auto change = otherChange(step.kind, step.target, step.field, step.id, text))
        change();
      return std::nullopt;
    case Kind::otherGroupCreate:
    case Kind::otherGroupRename:
    case Kind::otherGroupDelete:
    case Kind::otherMember:
      if (const auto change = otherGroupChange(step, text)) change();
      return std::nullopt;
    case Kind::groupCreate:
    case Kind::groupRename:
    case Kind::groupDelete:
    case Kind::memberAdd:
    case Kind::memberRemove:
      return playGroupStep(step, text);
  }
  return std::nullopt;
}

// Groups and memberships here, through the group list's buttons and their
// dialogs.
std::optional<QString> TSoak::playGroupStep(const Step& step, QString& text) {
  TModel& m = model_;
  auto pickFrom = [](const QStringList& keys, quint32 at) {
    return keys.isEmpty() ? QString() : keys[qsizetype(at % quint32(keys.size()))];
  };
  auto named = [](const QString& name) {
    return [name](QWidget* dialog) {
      dialog->findChild<QLineEdit*>(QStringLiteral("NameEd"))->setText(name);
      dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    };
  };
  // The groups the window shows as not deleted.
  QStringList groups;
  for (const QString& key : m.windowGroupKeys())
    if (!m.groupDeletedHere(key)) groups << key;
  std::optional<QString> problem;
  switch (step.kind) {
    case Kind::groupCreate: {
      const QString key = QStringLiteral("G%1").arg(++m.nextGroup);
      const QString name = key + QStringLiteral(" h%1").arg(step.id);
      text = QStringLiteral("Here: Groups > Add... \"%1\"").arg(name);
      editorAnswer_ = named(name);
      run([this] { window_->GrAddBtn->click(); });
      m.pendingGroups[key] = {TGroupPending::created, {}, name};
      break;
    }
    case Kind::groupRename: {
      const QString key = pickFrom(groups, step.target);
      if (key.isEmpty()) return (text = QStringLiteral("Here: rename a group (none)")), problem;
      const QString name = key + QStringLiteral(" h%1").arg(step.id);
      text =
          QStringLiteral("Here: rename group \"%1\" to \"%2\"").arg(m.windowGroupName(key), name);
      if (!selectGroup(key)) return QStringLiteral("no line to select for group ") + key;
      editorAnswer_ = named(name);
      run([this] { window_->GrEditBtn->click(); });
      auto p = m.pendingGroups.find(key);
      if (p == m.pendingGroups.end())
        m.pendingGroups[key] = {TGroupPending::renamed, m.seenGroups.at(key), name};
      else
        p->second.mine = name;
      break;
    }
    case Kind::groupDelete: {
      QStringList known;
      for (const QString& key : groups)
        if (m.seenGroups.count(key)) known << key;
      const QString key = pickFrom(known, step.target);
      if (key.isEmpty()) return (text = QStringLiteral("Here: delete a group (none)")), problem;
      text = QStringLiteral("Here: delete group \"%1\"").arg(m.windowGroupName(key));
      if (!selectGroup(key)) return QStringLiteral("no line to select for group ") + key;
      run([this] { window_->GrDeleteBtn->click(); });
      m.pendingGroups[key] = {TGroupPending::deleted, m.seenGroups.at(key), m.windowGroupName(key)};
      m.leaveGroupHere(key);
      break;
    }
    case Kind::memberAdd:
    case Kind::memberRemove: {
      const bool add = step.kind == Kind::memberAdd;
      // The contacts that can be added to a group, or removed from one.
      QStringList keys;
      for (const QString& key : m.windowKeys()) {
        const auto p = m.pending.find(key);
        if (p != m.pending.end() && p->second.kind == TPending::deleted) continue;
        const QStringList in = GroupsOf(m.windowValues(key));
        bool some = false;
        for (const QString& g : groups) some = some || in.contains(g) != add;
        if (some) keys << key;
      }
      const QString key = pickFrom(keys, step.target);
      if (key.isEmpty())
        return (text = add ? QStringLiteral("Here: add a contact to a group (none)")
                           : QStringLiteral("Here: remove a contact from a group (none)")),
               problem;
      QStringList in = GroupsOf(m.windowValues(key)), offered;
      for (const QString& g : groups)
        if (in.contains(g) != add) offered << g;
      const QString group = pickFrom(offered, step.choices);
      const QString name = m.windowGroupName(group);
      text = (add ? QStringLiteral("Here: add %1 Soak to group \"%2\"")
                  : QStringLiteral("Here: remove %1 Soak from group \"%2\""))
                 .arg(key, name);
      if (!selectGroup({})) return QStringLiteral("no first line in the group list");
      if (!selectContact(key)) return QStringLiteral("no line to select for ") + key;
      editorAnswer_ = [this, name](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("SelGroupLB"));
        const auto lines = list->findItems(name, Qt::MatchExactly);
        if (lines.isEmpty())
          unexpected_ << QStringLiteral("the group selection does not offer ") + name;
        else
          list->setCurrentItem(lines.first());
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
      };
      run([this, add] { (add ? window_->ConAddGrBtn : window_->ConRemGrBtn)->click(); });
      if (add)
        in << group;
      else
        in.removeAll(group);
      m.changeHere(
          key, [&](TValues& v) { SetGroups(v, in); }, true);
      break;
    }
    default:
      break;
  }
  // The group list shows all contacts again.
  if (!selectGroup({})) return QStringLiteral("no first line in the group list");
  return problem;
}

// The other device's change of a group or of a membership, made in the
// model at once; the change of the service's book is returned.
std::function<void()> TSoak::otherGroupChange(const Step& step, QString& text) {
  TModel& m = model_;
  QStringList groups;
  for (const auto& [key, name] : m.serviceGroups) {
    // A group that a store whose answer was lost may have made, renamed
    // there before the window learns what the service holds, cannot be
    // told from a group of the other device: the window makes its own
    // again (client/book/merger.h, twinOf), which the model, a group per
    // key, does not hold. That rename is left out.
    const auto p = m.pendingGroups.find(key);
    if (step.kind == Kind::otherGroupRename && m.outcomeUnknown && p != m.pendingGroups.end() &&
        p->second.kind == TGroupPending::created)
      continue;
    groups << key;
  }
  auto pickFrom = [](const QStringList& keys, quint32 at) {
    return keys.isEmpty() ? QString() : keys[qsizetype(at % quint32(keys.size()))];
  };
  const QString key = pickFrom(groups, step.target);
  switch (step.kind) {
    case Kind::otherGroupCreate: {
      const QString made = QStringLiteral("G%1").arg(++m.nextGroup);
      const QString name = made + QStringLiteral(" o%1").arg(step.id);
      text = QStringLiteral("Other device: add group \"%1\"").arg(name);
      m.serviceGroups[made] = name;
      return [this, name] {
        const int id = ids_.group + 200;
        loadService(
            [&](QJsonArray&, QJsonArray& groupList) { groupList.append(GroupJson(id, name)); });
      };
    }
    case Kind::otherGroupRename: {
      if (key.isEmpty())
        return (text = QStringLiteral("Other device: rename a group (none)")), nullptr;
      const QString name = key + QStringLiteral(" o%1").arg(step.id);
      text = QStringLiteral("Other device: rename group \"%1\" to \"%2\"")
                 .arg(m.serviceGroups[key], name);
      m.serviceGroups[key] = name;
      return [this, key, name] {
        loadService([&](QJsonArray&, QJsonArray& groupList) {
          for (qsizetype i = 0; i < groupList.size(); ++i) {
            QJsonObject g = groupList[i].toObject();
            if (GroupKey(g[QLatin1String("name")].toString()) != key) continue;
            g.insert(QStringLiteral("name"), name);
            // The service's times count seconds: a rename is later than the
            // group's making.
            const QDateTime made =
                QDateTime::fromString(g[QLatin1String("created")].toString(), Qt::ISODate);
            g.insert(
                QStringLiteral("updated"),
                std::max(QDateTime::currentDateTimeUtc(), made.addSecs(1)).toString(Qt::ISODate));
            groupList[i] = g;
          }
        });
      };
    }
    case Kind::otherGroupDelete: {
      if (key.isEmpty())
        return (text = QStringLiteral("Other device: delete a group (none)")), nullptr;
      text = QStringLiteral("Other device: delete group \"%1\"").arg(m.serviceGroups[key]);
      m.serviceGroups.erase(key);
      m.leaveGroupThere(key);
      return [this, key] {
        loadService([&](QJsonArray& contacts, QJsonArray& groupList) {
          QString id;
          for (qsizetype i = 0; i < groupList.size(); ++i)
            if (GroupKey(groupList[i][QLatin1String("name")].toString()) == key) {
              id = groupList[i][QLatin1String("id")].toString();
              groupList.removeAt(i--);
            }
          for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject c = contacts[i].toObject();
            QJsonArray categories = c[QLatin1String("categories")].toArray();
            for (qsizetype j = 0; j < categories.size(); ++j)
              if (categories[j].toString() == id) categories.removeAt(j--);
            c.insert(QStringLiteral("categories"), categories);
            contacts[i] = c;
          }
        });
      };
    }
    case Kind::otherMember: {
      QStringList contacts;
      for (const auto& [k, values] : m.service)
        if (!m.pending.count(k) || m.pending.at(k).kind != TPending::created) contacts << k;
      const QString contact = pickFrom(contacts, step.choices);
      if (key.isEmpty() || contact.isEmpty())
        return (text = QStringLiteral("Other device: change a membership (none)")), nullptr;
      QStringList in = GroupsOf(m.service[contact]);
      const bool add = !in.contains(key);
      text = (add ? QStringLiteral("Other device: add %1 Soak to group \"%2\"")
                  : QStringLiteral("Other device: remove %1 Soak from group \"%2\""))
                 .arg(contact, m.serviceGroups[key]);
      if (add)
        in << key;
      else
        in.removeAll(key);
      SetGroups(m.service[contact], in);
      return [this, contact, in] {
        loadService([&](QJsonArray& contactList, QJsonArray& groupList) {
          const std::map<QString, QString> groupKeys = GroupKeys(groupList);
          for (qsizetype i = 0; i < contactList.size(); ++i) {
            QJsonObject c = contactList[i].toObject();
            if (GivenName(c) != contact) continue;
            SetCategories(c, in, groupKeys);
            contactList[i] = c;
          }
        });
      };
    }
    default:
      break;
  }
  return nullptr;
}

const QString kUnderWay = QStringLiteral("A store was under way when that session ended");

std::optional<QString> TSoak::kill(const Step& step, QString& text) {
  TModel& m = model_;
  window_->Journal()->WriteNow();
  stop();
  // The program started again takes the journal back after its download,
  // "Mine" for every conflict, as a restart does.
  m.merge([](const TConflict&) { return true; });
  m.outcomeUnknown = false;

  KillAt at = step.killAt;
  if (at != KillAt::afterEdit && m.nothingPending()) at = KillAt::afterEdit;
  QJsonObject orders{{QStringLiteral("killAt"), int(at)}};
  text = QStringLiteral(
      "Here: the program ends and starts again with its journal in a process "
      "of its own, ");
  if (at == KillAt::afterEdit) {
    QStringList keys;
    for (const QString& key : m.windowKeys()) {
      const auto p = m.pending.find(key);
      if (p == m.pending.end() || p->second.kind != TPending::deleted) keys << key;
    }
    const QString key =
        keys.isEmpty() ? QString() : keys[qsizetype(step.target % quint32(keys.size()))];
    if (key.isEmpty()) {
      text += QStringLiteral("which is killed (SIGKILL) once it has connected");
    } else {
      const QString value = Value(step.id, step.field, "here");
      text += QStringLiteral("edits %1 Soak, %2 := %3, and is killed (SIGKILL)")
                  .arg(key, QString::fromLatin1(kFields[step.field].label), value);
      orders.insert(QStringLiteral("key"), key);
      orders.insert(QStringLiteral("field"), int(step.field));
      orders.insert(QStringLiteral("value"), value);
      auto p = m.pending.find(key);
      if (p == m.pending.end()) {
        const TValues base = m.seen.at(key);
        p = m.pending.insert({key, {TPending::modified, base, base}}).first;
      }
      p->second.mine[step.field] = value;
      if (p->second.kind == TPending::modified && p->second.mine == p->second.base)
        m.pending.erase(p);
    }
  } else if (at == KillAt::anyMoment) {
    text += QStringLiteral("Store changes, send, killed (SIGKILL) %1 ms after the click")
                .arg(step.killAfterMs);
  } else {
    text += at == KillAt::duringCheck
                ? QStringLiteral(
                      "Store changes, killed (SIGKILL) while the service holds the "
                      "check's download")
                : QStringLiteral(
                      "Store changes, send, killed (SIGKILL) while the "
                      "service holds "
                      "the upload (which it applies)");
  }
  text += QStringLiteral("; then started again, keeps its journal");

  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--child"), dir_,
               QString::fromUtf8(QJsonDocument(orders).toJson(QJsonDocument::Compact)),
               QString::fromUtf8(QJsonDocument(service_.json()).toJson(QJsonDocument::Compact))});
  auto line = [&child]() -> QByteArray {
    QElapsedTimer waited;
    waited.start();
    while (!child.canReadLine()) {
      if (child.state() == QProcess::NotRunning || waited.elapsed() > 60000) return {};
      child.waitForReadyRead(100);
    }
    return child.readLine().trimmed();
  };
  auto end = [&child] {
    child.kill();  // SIGKILL
    child.waitForFinished(10000);
  };
  const QByteArray ready = line();
  if (ready != "ready") {
    end();
    return QStringLiteral("the program started again did not get ready: ") +
           QString::fromUtf8(ready);
  }
  // Waits until the service holds the request; false after a minute.
  auto waitHeld = [this] {
    QElapsedTimer waited;
    waited.start();
    while (!held()) {
      if (waited.elapsed() > 60000) return false;
      QTest::qWait(5);
    }
    return true;
  };
  bool underWay = false;
  if (at == KillAt::afterEdit) {
    end();
  } else if (at == KillAt::anyMoment) {
    emulator_->clearRequests();
    const QString newest = newestSnapshot();
    child.write("go\n");
    child.waitForBytesWritten(10000);
    QTest::qWait(step.killAfterMs);
    end();
    // What reached the service: an upload whose last bytes were sent is
    // still applied after the kill, so the log is read until it rests.
    bool applied = false;
    for (QByteArray last, now;; last = now) {
      QTest::qWait(250);
      now = QJsonDocument(emulator_->requests()).toJson(QJsonDocument::Compact);
      if (now == last) break;
    }
    for (const QJsonValue r : emulator_->requests())
      if (r[QLatin1String("method")].toString() == QLatin1String("PUT") &&
          r[QLatin1String("status")].toInt() == 200)
        applied = true;
    if (newestSnapshot() != newest) m.snapshots.push_back({m.service, m.serviceGroups});
    const QString journal = QDir(dir_).filePath(QStringLiteral("journal"));
    if (applied) {
      m.sendUpload();
      m.applyUpload();
      underWay = true;
      if (!QFile::exists(journal)) {
        // The store ended before the kill: nothing is pending.
        m.pending.clear();
        m.pendingGroups.clear();
        underWay = false;
      }
    } else if (QFile::exists(journal)) {
      // Killed before the upload reached the service: the journal may say
      // a store was under way (it does once the upload is about to go out)
      // or not; either is true.
      try {
        underWay = ReadJournalFile(journal).StoreOutcomeUnknown;
      } catch (const TJournalError&) {
        // compareJournal names it.
      }
      // The mark goes with the names the upload is about to send.
      if (underWay) m.sendUpload();
    }
  } else {
    emulator_->clearRequests();
    const bool upload = at == KillAt::duringUpload;
    emulator_->fault(
        {{QStringLiteral("path"), QString::fromLatin1(emulator_->apiPath("contacts"))},
         {QStringLiteral("method"), upload ? QStringLiteral("PUT") : QStringLiteral("GET")},
         {QStringLiteral("kind"), QStringLiteral("delay")},
         {QStringLiteral("seconds"), upload ? 0.3 : 2.0}});
    child.write("go\n");
    child.waitForBytesWritten(10000);
    const bool came = waitHeld();
    end();
    emulator_->clearFaults();
    if (!came) return QStringLiteral("the request to hold never came");
    if (upload) {
      // The service applies the upload once it has held it.
      QElapsedTimer waited;
      waited.start();
      for (bool answered = false; !answered;) {
        for (const QJsonValue r : emulator_->requests())
          if (r[QLatin1String("method")].toString() == QLatin1String("PUT")) answered = true;
        if (waited.elapsed() > 60000) return QStringLiteral("the held upload was never applied");
        if (!answered) QTest::qWait(20);
      }
      m.snapshots.push_back({m.service, m.serviceGroups});
      m.sendUpload();
      m.applyUpload();
      underWay = true;
    }
  }
  if (auto problem = compareJournal(underWay)) return problem;

  choices_ = ~quint32(0);
  offered_.clear();
  const qsizetype before = messages_.size();
  start(true);
  QString offer;
  for (qsizetype i = before; i < messages_.size(); ++i)
    if (messages_[i].contains(QStringLiteral("from an earlier session"))) offer = messages_[i];
  if (!m.nothingPending() && offer.isEmpty())
    return QStringLiteral("the journal the killed program left was not offered");
  if (offer.contains(kUnderWay) != underWay)
    return underWay ? QStringLiteral(
                          "the journal's question does not say that a store was "
                          "under way:\n") +
                          offer
                    : QStringLiteral(
                          "the journal's question says that a store was "
                          "under way:\n") +
                          offer;
  m.outcomeUnknown = underWay;
  m.merge([](const TConflict&) { return true; });
  m.outcomeUnknown = false;
  return std::nullopt;
}

// The journal a killed program left must hold exactly what the model has
// pending, contacts and groups, and say whether a store was under way.
std::optional<QString> TSoak::compareJournal(bool underWay) {
  const TModel& m = model_;
  const QString path = QDir(dir_).filePath(QStringLiteral("journal"));
  if (!QFile::exists(path)) {
    if (m.nothingPending()) return std::nullopt;
    return QStringLiteral("the killed program left no journal, with %1 changes pending")
        .arg(m.pending.size());
  }
  TJournal journal;
  try {
    journal = ReadJournalFile(path);
  } catch (const TJournalError& error) {
    return QStringLiteral("the journal the killed program left cannot be read: ") +
           QString::fromUtf8(error.what());
  }
  QStringList problems;
  if (journal.StoreOutcomeUnknown != underWay)
    problems << (underWay ? QStringLiteral("the journal does not say that a store was under way")
                          : QStringLiteral("the journal says that a store was under way"));
  auto values = [](const TYContact& c) {
    TValues v;
    for (size_t i = 0; i < kFields.size(); ++i) v[i] = c.*kFields[i].member;
    return v;
  };
  std::map<QString, TPending> journalled;
  for (const TJournalContact& c : journal.Contacts) {
    const QString key = c.Record->FirstName;
    if (key == kSentinel) continue;
    if (journalled.count(key))
      problems << QStringLiteral("the journal holds %1 Soak twice").arg(key);
    TPending p;
    p.kind = c.Record->ChangeState == csNew       ? TPending::created
             : c.Record->ChangeState == csDeleted ? TPending::deleted
                                                  : TPending::modified;
    p.mine = values(*c.Record);
    if (c.Original) p.base = values(*c.Original);
    journalled[key] = p;
  }
  // The journal's records by their fields; their memberships are not
  // compared here (the window taking the journal back is checked after).
  std::map<QString, TPending> expectedPending = m.pending;
  for (auto& [key, p] : expectedPending) p.mine[kGroupsAt] = p.base[kGroupsAt] = QString();
  const char* kinds[] = {"new", "changed", "deleted"};
  for (const auto& [key, p] : expectedPending) {
    const auto j = journalled.find(key);
    if (j == journalled.end()) {
      problems << QStringLiteral("the journal lacks %1 Soak (%2)")
                      .arg(key, QLatin1String(kinds[p.kind]));
      continue;
    }
    if (j->second.kind != p.kind)
      problems << QStringLiteral("the journal holds %1 Soak as %2, not %3")
                      .arg(key, QLatin1String(kinds[j->second.kind]), QLatin1String(kinds[p.kind]));
    else if (p.kind != TPending::deleted && j->second.mine != p.mine)
      problems << QStringLiteral("the journal holds %1 Soak as %2, not %3")
                      .arg(key, Show(j->second.mine), Show(p.mine));
    else if (p.kind == TPending::modified && j->second.base != p.base)
      problems << QStringLiteral("the journal holds %1 Soak changed from %2, not from %3")
                      .arg(key, Show(j->second.base), Show(p.base));
    journalled.erase(j);
  }
  for (const auto& [key, p] : journalled)
    problems << QStringLiteral("the journal holds %1 Soak (%2), which is not pending")
                    .arg(key, QLatin1String(kinds[p.kind]));

  // The pending groups likewise, with their names and bases; the unchanged
  // groups the journal carries for its contacts' memberships are no change.
  std::map<QString, TGroupPending> journalledGroups;
  for (const TJournalGroup& g : journal.Groups) {
    if (g.ChangeState == csUnchanged) continue;
    const QString key = GroupKey(g.Name);
    if (journalledGroups.count(key))
      problems << QStringLiteral("the journal holds group %1 twice").arg(key);
    journalledGroups[key] = {g.ChangeState == csNew       ? TGroupPending::created
                             : g.ChangeState == csDeleted ? TGroupPending::deleted
                                                          : TGroupPending::renamed,
                             g.Original ? g.Original->Name : QString(), g.Name};
  }
  const char* groupKinds[] = {"new", "renamed", "deleted"};
  for (const auto& [key, p] : m.pendingGroups) {
    const auto j = journalledGroups.find(key);
    if (j == journalledGroups.end()) {
      problems << QStringLiteral("the journal lacks group %1 (%2)")
                      .arg(key, QLatin1String(groupKinds[p.kind]));
      continue;
    }
    if (j->second.kind != p.kind)
      problems << QStringLiteral("the journal holds group %1 as %2, not %3")
                      .arg(key, QLatin1String(groupKinds[j->second.kind]),
                           QLatin1String(groupKinds[p.kind]));
    else if (p.kind != TGroupPending::deleted && j->second.mine != p.mine)
      problems << QStringLiteral("the journal holds group %1 as \"%2\", not \"%3\"")
                      .arg(key, j->second.mine, p.mine);
    else if (p.kind == TGroupPending::renamed && j->second.base != p.base)
      problems << QStringLiteral("the journal holds group %1 renamed from \"%2\", not \"%3\"")
                      .arg(key, j->second.base, p.base);
    journalledGroups.erase(j);
  }
  for (const auto& [key, p] : journalledGroups)
    problems << QStringLiteral("the journal holds group %1 (%2), which is not pending")
                    .arg(key, QLatin1String(groupKinds[p.kind]));
  if (problems.isEmpty()) return std::nullopt;
  return problems.join(QLatin1Char('\n'));
}

int TSoak::child(const QString& dir, const QJsonObject& orders) {
  dir_ = dir;
  // Never outlives a parent that is gone.
  QTimer::singleShot(120000, [] { std::_Exit(3); });
  auto say = [](const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
  };
  choices_ = ~quint32(0);
  start(true);
  window_->Journal()->Flush();
  const auto at = KillAt(orders.value(QLatin1String("killAt")).toInt());
  if (at == KillAt::afterEdit && orders.contains(QLatin1String("key"))) {
    const QString key = orders.value(QLatin1String("key")).toString();
    if (!selectContact(key))
      unexpected_ << QStringLiteral("no line to select for ") + key;
    else
      editField(size_t(orders.value(QLatin1String("field")).toInt()),
                orders.value(QLatin1String("value")).toString());
  }
  if (!unexpected_.isEmpty()) {
    say("failed: " + unexpected_.join(QStringLiteral("; ")).toUtf8());
    return 1;
  }
  say("ready");
  if (at != KillAt::afterEdit) {
    char go[16];
    if (!std::fgets(go, sizeof go, stdin)) return 1;
    run([this] { window_->StoreBtn->click(); });
  }
  for (;;) QTest::qWait(1000);  // until killed
}

std::optional<QString> TSoak::check() {
  QStringList problems;
  if (!unexpected_.isEmpty()) problems << unexpected_;
  unexpected_.clear();

  // The service: every group and contact of the model once, with the
  // model's names and values.
  const QJsonObject serviceState = emulator_->state();
  const QJsonArray serviceGroups = serviceState.value(QStringLiteral("groups")).toArray();
  const std::map<QString, QString> groupKeys = GroupKeys(serviceGroups);
  std::map<QString, int> groupCopies;
  for (const QJsonValue g : serviceGroups) {
    const QString name = g[QLatin1String("name")].toString();
    const QString key = GroupKey(name);
    if (key == kSentinel) continue;
    if (++groupCopies[key] == 2)
      problems << QStringLiteral("the service holds group %1 twice").arg(key);
    const auto expected = model_.serviceGroups.find(key);
    if (expected == model_.serviceGroups.end())
      problems << QStringLiteral("the service holds group %1, which it should not").arg(name);
    else if (name != expected->second)
      problems << QStringLiteral("the service holds group %1 as \"%2\", not \"%3\"")
                      .arg(key, name, expected->second);
  }
  for (const auto& [key, name] : model_.serviceGroups)
    if (!groupCopies.count(key))
      problems << QStringLiteral("the service lost group \"%1\"").arg(name);
  std::map<QString, int> copies;
  for (const QJsonValue c : serviceState.value(QStringLiteral("contacts")).toArray()) {
    const QString key = GivenName(c.toObject());
    if (key == kSentinel) continue;
    if (++copies[key] == 2) problems << QStringLiteral("the service holds %1 Soak twice").arg(key);
    const auto expected = model_.service.find(key);
    if (expected == model_.service.end())
      problems << QStringLiteral("the service holds %1 Soak, which it should not").arg(key);
    else if (ValuesOf(c.toObject(), groupKeys) != expected->second)
      problems << QStringLiteral("the service holds %1 Soak as %2, not %3")
                      .arg(key, Show(ValuesOf(c.toObject(), groupKeys)), Show(expected->second));
  }
  for (const auto& [key, values] : model_.service)
    if (!copies.count(key))
      problems << QStringLiteral("the service lost %1 Soak %2").arg(key, Show(values));

  // The window: the model's groups and records, pending as the model says.
  std::map<QString, QString> windowGroupKeys;  // by id
  std::map<QString, const TYGroup*> groups;
  for (const auto& g : window_->Contacts().GroupList) {
    const QString key = GroupKey(g->Name);
    windowGroupKeys[QString::fromLatin1(g->Id)] = key;
    if (key == kSentinel) continue;
    if (groups.count(key)) problems << QStringLiteral("the window holds group %1 twice").arg(key);
    groups[key] = g.get();
  }
  for (const QString& key : model_.windowGroupKeys()) {
    const auto g = groups.find(key);
    if (g == groups.end()) {
      problems << QStringLiteral("the window lost group %1").arg(key);
      continue;
    }
    const auto p = model_.pendingGroups.find(key);
    const ChangeState groupState = p == model_.pendingGroups.end()            ? csUnchanged
                                   : p->second.kind == TGroupPending::created ? csNew
                                   : p->second.kind == TGroupPending::renamed ? csModified
                                                                              : csDeleted;
    if (g->second->ChangeState != groupState)
      problems << QStringLiteral("the window holds group %1 in state %2, not %3")
                      .arg(key)
                      .arg(int(g->second->ChangeState))
                      .arg(int(groupState));
    if (g->second->Name != model_.windowGroupName(key))
      problems << QStringLiteral("the window holds group %1 as \"%2\", not \"%3\"")
                      .arg(key, g->second->Name, model_.windowGroupName(key));
    groups.erase(g);
  }
  for (const auto& [key, group] : groups)
    problems << QStringLiteral("the window holds group %1, which it should not").arg(group->Name);
  std::map<QString, const TYContact*> records;
  for (const auto& c : window_->Contacts().ContactList) {
    if (c->FirstName == kSentinel) continue;
    if (records.count(c->FirstName))
      problems << QStringLiteral("the window holds %1 Soak twice").arg(c->FirstName);
    records[c->FirstName] = c.get();
  }
  for (const QString& key : model_.windowKeys()) {
    const auto r = records.find(key);
    if (r == records.end()) {
      problems << QStringLiteral("the window lost %1 Soak").arg(key);
      continue;
    }
    const TYContact& record = *r->second;
    const auto p = model_.pending.find(key);
    const ChangeState state = p == model_.pending.end()              ? csUnchanged
                              : p->second.kind == TPending::created  ? csNew
                              : p->second.kind == TPending::modified ? csModified
                                                                     : csDeleted;
    if (record.ChangeState != state)
      problems << QStringLiteral("the window holds %1 Soak in state %2, not %3")
                      .arg(key)
                      .arg(int(record.ChangeState))
                      .arg(int(state));
    TValues values;
    for (size_t i = 0; i < kFields.size(); ++i) values[i] = record.*kFields[i].member;
    QStringList memberOf;
    for (const QByteArray& id : record.Categories.Items()) {
      const auto g = windowGroupKeys.find(QString::fromLatin1(id));
      memberOf << (g == windowGroupKeys.end() ? QStringLiteral("?") + QString::fromLatin1(id)
                                              : g->second);
    }
    SetGroups(values, memberOf);
    if (state != csDeleted && values != model_.windowValues(key))
      problems << QStringLiteral("the window holds %1 Soak as %2, not %3")
                      .arg(key, Show(values), Show(model_.windowValues(key)));
    records.erase(r);
  }
  for (const auto& [key, record] : records)
    problems << QStringLiteral("the window holds %1 Soak, which it should not").arg(key);
  if (problems.isEmpty()) return std::nullopt;
  return problems.join(QLatin1Char('\n'));
}

std::optional<TFailure> TSoak::play(const std::vector<Step>& steps, QStringList* trace) {
  model_ = TModel{};
  messages_.clear();
  unexpected_.clear();
  gateway_->clear();
  emulator_->clearFaults();
  tempDir_ = std::make_unique<QTemporaryDir>();
  dir_ = tempDir_->path();
  // The snapshots of earlier histories are of the same account.
  QDir(SnapshotFolder()).removeRecursively();
  // The service starts with four contacts, each field set.
  // and two groups, G1 of K1 and K2, G2 of K2.
  loadService([&](QJsonArray& contacts, QJsonArray& groups) {
    contacts = {};
    groups = {};
    std::map<QString, QString> groupKeys;
    for (int i = 1; i <= 2; ++i) {
      const QString key = QStringLiteral("G%1").arg(++model_.nextGroup);
      const QString name = key + QStringLiteral(" g0");
      groups.append(GroupJson(50 + i, name, kBookMade));
      groupKeys[QString::number(50 + i)] = key;
      model_.serviceGroups[key] = name;
    }
    int fieldId = 100;
    for (int i = 1; i <= 4; ++i) {
      const QString key = QStringLiteral("K%1").arg(++model_.next);
      TValues values{QStringLiteral("c0-%1").arg(i),
                     QStringLiteral("j0-%1").arg(i),
                     QStringLiteral("n0-%1").arg(i),
                     {}};
      SetGroups(values, i == 1   ? QStringList{QStringLiteral("G1")}
                        : i == 2 ? QStringList{QStringLiteral("G1"), QStringLiteral("G2")}
                                 : QStringList());
      QJsonObject contact = ContactJson(100 + i, fieldId, key, values);
      SetCategories(contact, GroupsOf(values), groupKeys);
      contacts.append(contact);
      model_.service[key] = values;
    }
  });
  model_.seen = model_.service;
  model_.seenGroups = model_.serviceGroups;
  std::optional<TFailure> failure;
  try {
    start(false);
    if (auto problem = check()) failure = TFailure{0, *problem};
    for (const Step& step : steps) {
      if (failure) break;
      QString text;
      std::optional<QString> problem = playStep(step, text);
      ++stepsPlayed;
      if (trace) *trace << text;
      if (!problem) problem = check();
      if (problem) failure = TFailure{step.id, *problem};
    }
  } catch (const std::exception& e) {
    failure = TFailure{-1, QString::fromLocal8Bit(e.what())};
  }
  stop();
  tempDir_.reset();
  return failure;
}

// The kind of a failure: the first words of its first line ("the service
// holds", "the conflicts offered"), so that a shorter history counts only
// when it fails the same way.
QString FailureKind(const TFailure& failure) {
  return failure.what.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 0, 2);
}

// Cuts the history down to the shortest one that still fails the same way:
// whole halves first, then ever smaller pieces, then single steps.
std::vector<Step> Shrink(TSoak& soak, std::vector<Step> steps, const QString& kind) {
  // Steps after the failing one never ran.
  for (size_t chunk = std::max<size_t>(steps.size() / 2, 1); chunk >= 1;) {
    bool cut = false;
    for (size_t from = 0; from < steps.size();) {
      std::vector<Step> shorter(steps.begin(), steps.begin() + qsizetype(from));
      shorter.insert(shorter.end(), steps.begin() + qsizetype(std::min(from + chunk, steps.size())),
                     steps.end());
      const auto failure = soak.play(shorter, nullptr);
      if (failure && FailureKind(*failure) == kind) {
        // Keep only the steps up to the one that failed.
        std::vector<Step> upTo;
        for (const Step& s : shorter) {
          upTo.push_back(s);
          if (s.id == failure->step) break;
        }
        steps = upTo;
        cut = true;
      } else {
        from += chunk;
      }
    }
    if (!cut) {
      if (chunk == 1) break;
      chunk /= 2;
    }
  }
  return steps;
}

void Print(const QString& text) {
  std::fprintf(stdout, "%s\n", qPrintable(text));
  std::fflush(stdout);
}

// Plays one history; on a failure prints it shrunk, with its seed.
bool PlaySeed(TSoak& soak, quint64 seed, int steps, bool verbose) {
  const std::vector<Step> history = Generate(seed, steps);
  QStringList played;
  const std::optional<TFailure> failure = soak.play(history, verbose ? &played : nullptr);
  if (verbose) {
    Print(QStringLiteral("seed %1:").arg(seed));
    for (const QString& line : played) Print(QStringLiteral("  ") + line);
  }
  if (!failure) return true;
  Print(QStringLiteral("FAILED: seed %1, after step %2 of %3:\n%4")
            .arg(seed)
            .arg(failure->step)
            .arg(steps)
            .arg(failure->what));
  std::vector<Step> shrunk = history;
  if (failure->step > 0) {
    shrunk.resize(size_t(failure->step));
    shrunk = Shrink(soak, shrunk, FailureKind(*failure));
  }
  QStringList trace;
  const std::optional<TFailure> again = soak.play(shrunk, &trace);
  Print(QStringLiteral("Shrunk to %1 steps (seed %2; step numbers as generated). From a "
                       "book of "
                       "K1..K4 Soak, each with Company c0-N, Job title j0-N, Notes n0-N, "
                       "groups \"G1 g0\" (K1, K2) and \"G2 g0\" (K2), after Connect:")
            .arg(shrunk.size())
            .arg(seed));
  for (qsizetype i = 0; i < trace.size(); ++i)
    Print(QStringLiteral("  %1. [%2] %3").arg(i + 1).arg(shrunk[size_t(i)].id).arg(trace[i]));
  Print(again ? QStringLiteral("Then:\n") + again->what
              : QStringLiteral("(the shrunk history passed when played again)"));
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program started again by a kill step:
  //   soak --child DIR ORDERS SERVICE   (ORDERS and SERVICE as JSON)
  // It keeps the parent's data folder, where the stores keep their snapshots.
  const bool child = argc == 5 && qstrcmp(argv[1], "--child") == 0;
  // Snapshots and journals of the soak go to a folder of its own.
  QTemporaryDir data;
  if (!child) qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  QApplication app(argc, argv);
  SetUpApplication(QStringLiteral("soak"));
  if (child) {
    const QStringList args = QApplication::arguments();
    TSoak soak(TService::fromJson(QJsonDocument::fromJson(args[4].toUtf8()).object()));
    return soak.child(args[2], QJsonDocument::fromJson(args[3].toUtf8()).object());
  }

  TSoak soak;
  int histories = 0, seconds = 0, steps = 40;
  bool verbose = false, bad = false;
  quint64 seed = 1;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QLatin1String("--verbose")) {
      verbose = true;
    } else if (i + 1 >= args.size()) {
      bad = true;
    } else if (arg == QLatin1String("--histories")) {
      histories = args[++i].toInt();
    } else if (arg == QLatin1String("--seconds")) {
      seconds = args[++i].toInt();
    } else if (arg == QLatin1String("--seed")) {
      seed = args[++i].toULongLong();
    } else if (arg == QLatin1String("--steps")) {
      steps = args[++i].toInt();
    } else {
      bad = true;
    }
  }
  if (bad || (histories <= 0) == (seconds <= 0) || steps <= 0) {
    std::fprintf(stderr,
                 "usage: soak --histories N | --seconds T  [--seed S] "
                 "[--steps K] [--verbose]\n");
    return 2;
  }

  int played = 0, failed = 0;
  QElapsedTimer clock;
  clock.start();
  for (quint64 s = seed;; ++s) {
    if (histories > 0 && played >= histories) break;
    if (seconds > 0 && clock.elapsed() >= qint64(seconds) * 1000) break;
    if (!PlaySeed(soak, s, steps, verbose)) ++failed;
    ++played;
  }
  Print(QStringLiteral("soak: %1 histories, %2 steps played, %3 failed (seeds %4..%5)")
            .arg(played)
            .arg(soak.stepsPlayed)
            .arg(failed)
            .arg(seed)
            .arg(seed + quint64(played) - 1));
  return failed == 0 ? 0 : 1;
}
