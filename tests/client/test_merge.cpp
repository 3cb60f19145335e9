// The three-way merge of pending records with the service's book: each kind
// of field (a text, the birthday, a user field, a membership, a group's
// name, the record itself) against the service leaving it alone, changing
// another field, making the same change, making another change, removing the
// record, and changing a record removed here. Each row gives the conflicts,
// the fields kept from the service, and the merged book with every conflict
// decided my way and the service's way.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "change_review.h"
#include "datetime.h"
#include "merge.h"
#include "model.h"
#include "qt_print.h"
#include "store_check.h"

namespace {

// ---------------------------------------------------------------- the books

TYGroup* group(TYContacts& book, const char* id, const char* name) {
  TYGroup* g = book.AddGroup();
  g->Id = id;
  g->Name = QString::fromUtf8(name);
  g->ChangeState = csUnchanged;
  return g;
}

TYContact* contact(TYContacts& book, const char* id, const char* first, const char* last,
                   const char* fieldIdTag) {
  TYContact* c = book.AddContact();
  c->Id = id;
  c->FirstName = QString::fromUtf8(first);
  c->LastName = QString::fromUtf8(last);
  for (int i = 1; i <= 2; ++i)
    c->FieldIds.Append(QByteArray(id) + fieldIdTag + QByteArray::number(i));
  c->ChangeState = csUnchanged;
  return c;
}

// The book as both sides last agreed on it. The service's copy carries other
// field ids, as a service that stored a change elsewhere does.
std::unique_ptr<TYContacts> agreedBook(const char* fieldIdTag) {
  auto book = std::make_unique<TYContacts>();
  group(*book, "g1", "Friends");
  group(*book, "g2", "Work");
  group(*book, "g3", "Club");
  TYContact* anna = contact(*book, "c1", "Anna", "Moreau", fieldIdTag);
  anna->MiddleName = QStringLiteral("Lou");
  anna->EMail = QStringLiteral("anna@old");
  anna->Company = QStringLiteral("Old Co");
  anna->Birthday = EncodeDate(1980, 5, 4);
  anna->UserFields.push_back(
      std::make_unique<TYUserField>(TYUserField{QStringLiteral("Spouse"), QStringLiteral("Paul")}));
  anna->Categories.Append("g1");
  anna->LoadedCategories.Append("g1");
  TYContact* bert = contact(*book, "c2", "Bert", "Lang", fieldIdTag);
  bert->Categories.Append("g3");
  bert->LoadedCategories.Append("g3");
  return book;
}

TYContact* byId(const TYContacts& book, const char* id) {
  for (const auto& c : book.ContactList)
    if (c->Id == id) return c.get();
  return nullptr;
}
TYGroup* groupById(const TYContacts& book, const char* id) {
  for (const auto& g : book.GroupList)
    if (g->Id == id) return g.get();
  return nullptr;
}

// The service's records change without the editing operations (as a
// download would bring them), and a removed record leaves the book.
void removeContact(TYContacts& book, const char* id) {
  std::erase_if(book.ContactList, [&](const auto& c) { return c->Id == id; });
}
void removeGroup(TYContacts& book, const char* id) {
  std::erase_if(book.GroupList, [&](const auto& g) { return g->Id == id; });
  for (const auto& c : book.ContactList) {
    const qsizetype at = c->Categories.IndexOf(id);
    if (at >= 0) c->Categories.RemoveAt(at);
    const qsizetype loaded = c->LoadedCategories.IndexOf(id);
    if (loaded >= 0) c->LoadedCategories.RemoveAt(loaded);
  }
}
void joinThere(TYContacts& book, const char* contactId, const char* groupId) {
  byId(book, contactId)->Categories.Append(groupId);
  byId(book, contactId)->LoadedCategories.Append(groupId);
}
void leaveThere(TYContacts& book, const char* contactId, const char* groupId) {
  TYContact* c = byId(book, contactId);
  c->Categories.RemoveAt(c->Categories.IndexOf(groupId));
  c->LoadedCategories.RemoveAt(c->LoadedCategories.IndexOf(groupId));
}

// ---------------------------------------------------------------- descriptions

const char* stateName(ChangeState state) {
  switch (state) {
    case csNew:
      return "new";
    case csModified:
      return "modified";
    case csDeleted:
      return "deleted";
    default:
      return "unchanged";
  }
}

// The fields in which a contact differs from the agreed c1 or c2.
QString contactDiff(const TYContacts& book, const TYContact& c, const TYContact& agreed) {
  QStringList parts;
  for (const TFieldChange& change : ContactFieldChanges(book, &agreed, c)) {
    if (change.kind == TFieldChange::Kind::userField)
      parts << QStringLiteral("%1:%2").arg(change.field, change.after);
    else
      parts << QStringLiteral("%1=%2").arg(change.field, change.after);
  }
  return parts.join(QStringLiteral(", "));
}

// Every record that differs from the agreed book: its state and the fields
// that differ; "gone" for an agreed record the book lacks. New records are
// named "new contact" and "new group" (their ids are made anew).
QString describe(const TYContacts& book) {
  const auto agreed = agreedBook("-f");
  QStringList lines;
  for (const auto& g : agreed->GroupList)
    if (!groupById(book, g->Id.constData()))
      lines << QString::fromLatin1(g->Id) + QStringLiteral(" gone");
  for (const auto& g : book.GroupList) {
    const TYGroup* before = groupById(*agreed, g->Id.constData());
    if (!before) {
      lines << QStringLiteral("new group %1").arg(g->Name);
      continue;
    }
    if (g->ChangeState == csUnchanged && g->Name == before->Name) continue;
    QString line =
        QString::fromLatin1(g->Id) + QLatin1Char(' ') + QLatin1String(stateName(g->ChangeState));
    if (g->Name != before->Name) line += QStringLiteral(": Name=") + g->Name;
    lines << line;
  }
  for (const auto& c : agreed->ContactList)
    if (!byId(book, c->Id.constData()))
      lines << QString::fromLatin1(c->Id) + QStringLiteral(" gone");
  for (const auto& c : book.ContactList) {
    const TYContact* before = byId(*agreed, c->Id.constData());
    const bool made = IsLocalId(c->Id);
    if (!before) before = byId(*agreed, "c1");
    const QString diff = contactDiff(book, *c, *before);
    if (!made && c->ChangeState == csUnchanged && diff.isEmpty()) continue;
    QString line = made ? QStringLiteral("new contact")
                        : QString::fromLatin1(c->Id) + QLatin1Char(' ') +
                              QLatin1String(stateName(c->ChangeState));
    if (made && c->ChangeState != csNew) line += QStringLiteral(" (not new!)");
    if (!diff.isEmpty()) line += QStringLiteral(": ") + diff;
    lines << line;
  }
  return lines.join(QStringLiteral("; "));
}

QString describeConflicts(const TMerge& merge) {
  QStringList lines;
  for (const TMergeConflict& conflict : merge.conflicts) {
    const QString id = QString::fromLatin1(conflict.id);
    switch (conflict.kind) {
      case TMergeConflict::Kind::field:
        lines << QStringLiteral("%1 %2%3: %4 | %5")
                     .arg(id, conflict.userField ? QStringLiteral("user ") : QString(),
                          conflict.field, conflict.mine, conflict.theirs);
        break;
      case TMergeConflict::Kind::changedHereRemovedThere:
        lines << id + QStringLiteral(" changed here, removed there");
        break;
      case TMergeConflict::Kind::removedHereChangedThere:
        lines << id + QStringLiteral(" removed here, changed there");
        break;
      case TMergeConflict::Kind::groupRemovedThere:
        lines << id + QStringLiteral(" kept in, removed there");
        break;
    }
  }
  return lines.join(QStringLiteral("; "));
}

QString describeKept(const TMerge& merge) {
  QStringList lines;
  for (const TMergedRecord& record : merge.merged)
    lines << QString::fromLatin1(record.id) + QStringLiteral(": ") +
                 (record.fields + record.userFields).join(QLatin1Char(','));
  return lines.join(QStringLiteral("; "));
}

// ---------------------------------------------------------------- the table

using Edit = void (*)(TYContacts&);

struct MergeCase {
  const char* name;
  Edit here;   // my changes, through the records' operations
  Edit there;  // the service's changes
  const char* conflicts;
  const char* kept;        // fields kept as the service changed them
  const char* keepMine;    // the merged book, every conflict decided "Mine"
  const char* keepTheirs;  // ... decided "The service's"; nullptr: as keepMine
};

void nothing(TYContacts&) {}

// Values used below.
const QString kHere = QStringLiteral("here");
const QString kThere = QStringLiteral("there");

const MergeCase kCases[] = {
    // ---- a text field
    {"TextUntouchedThere", [](TYContacts& b) { byId(b, "c1")->SetEMail(kHere); }, nothing, "", "",
     "c1 modified: EMail=here", nullptr},
    {"TextOtherFieldThere", [](TYContacts& b) { byId(b, "c1")->SetEMail(kHere); },
     [](TYContacts& b) { byId(b, "c1")->Company = kThere; }, "", "c1: Company",
     "c1 modified: EMail=here, Company=there", nullptr},
    {"TextSameValueThere", [](TYContacts& b) { byId(b, "c1")->SetEMail(kHere); },
     [](TYContacts& b) { byId(b, "c1")->EMail = kHere; }, "", "", "c1 unchanged: EMail=here",
     nullptr},
    {"TextOtherValueThere", [](TYContacts& b) { byId(b, "c1")->SetEMail(kHere); },
     [](TYContacts& b) { byId(b, "c1")->EMail = kThere; }, "c1 EMail: here | there", "",
     "c1 modified: EMail=here", "c1 unchanged: EMail=there"},
    {"TextRemovedThere", [](TYContacts& b) { byId(b, "c1")->SetEMail(kHere); },
     [](TYContacts& b) { removeContact(b, "c1"); }, "c1 changed here, removed there", "",
     "c1 gone; new contact: EMail=here", "c1 gone"},
    {"TextRemovedHereChangedThere", [](TYContacts& b) { byId(b, "c1")->MarkDeleted(); },
     [](TYContacts& b) { byId(b, "c1")->EMail = kThere; }, "c1 removed here, changed there", "",
     "c1 deleted: EMail=there", "c1 unchanged: EMail=there"},

    // ---- the birthday
    {"BirthdayUntouchedThere",
     [](TYContacts& b) { byId(b, "c1")->SetBirthday(EncodeDate(1981, 6, 7)); }, nothing, "", "",
     "c1 modified: Birthday=1981-06-07", nullptr},
    {"BirthdayOtherFieldThere",
     [](TYContacts& b) { byId(b, "c1")->SetBirthday(EncodeDate(1981, 6, 7)); },
     [](TYContacts& b) { byId(b, "c1")->Company = kThere; }, "", "c1: Company",
     "c1 modified: Company=there, Birthday=1981-06-07", nullptr},
    {"BirthdaySameValueThere",
     [](TYContacts& b) { byId(b, "c1")->SetBirthday(EncodeDate(1981, 6, 7)); },
     [](TYContacts& b) { byId(b, "c1")->Birthday = EncodeDate(1981, 6, 7); }, "", "",
     "c1 unchanged: Birthday=1981-06-07", nullptr},
    {"BirthdayOtherValueThere",
     [](TYContacts& b) { byId(b, "c1")->SetBirthday(EncodeDate(1981, 6, 7)); },
     [](TYContacts& b) { byId(b, "c1")->Birthday = 0; }, "c1 Birthday: 1981-06-07 | ", "",
     "c1 modified: Birthday=1981-06-07", "c1 unchanged: Birthday="},
    {"BirthdayRemovedThere",
     [](TYContacts& b) { byId(b, "c1")->SetBirthday(EncodeDate(1981, 6, 7)); },
     [](TYContacts& b) { removeContact(b, "c1"); }, "c1 changed here, removed there", "",
     "c1 gone; new contact: Birthday=1981-06-07", "c1 gone"},
    {"BirthdayRemovedHereChangedThere", [](TYContacts& b) { byId(b, "c1")->MarkDeleted(); },
     [](TYContacts& b) { byId(b, "c1")->Birthday = EncodeDate(1981, 6, 7); },
     "c1 removed here, changed there", "", "c1 deleted: Birthday=1981-06-07",
     "c1 unchanged: Birthday=1981-06-07"},

    // ---- a user field, by its title
    {"UserFieldUntouchedThere",
     [](TYContacts& b) { byId(b, "c1")->SetUserField(0, QStringLiteral("Spouse"), kHere); },
     nothing, "", "", "c1 modified: Spouse:here", nullptr},
    {"UserFieldOtherFieldThere",
     [](TYContacts& b) { byId(b, "c1")->SetUserField(0, QStringLiteral("Spouse"), kHere); },
     [](TYContacts& b) {
       byId(b, "c1")->UserFields.push_back(
           std::make_unique<TYUserField>(TYUserField{QStringLiteral("Pet"), kThere}));
     },
     "", "c1: Pet", "c1 modified: Spouse:here, Pet:there", nullptr},
    {"UserFieldSameValueThere",
     [](TYContacts& b) { byId(b, "c1")->SetUserField(0, QStringLiteral("Spouse"), kHere); },
     [](TYContacts& b) { byId(b, "c1")->UserFields[0]->Value = kHere; }, "", "",
     "c1 unchanged: Spouse:here", nullptr},
    {"UserFieldOtherValueThere",
     [](TYContacts& b) { byId(b, "c1")->SetUserField(0, QStringLiteral("Spouse"), kHere); },
     [](TYContacts& b) { byId(b, "c1")->UserFields[0]->Value = kThere; },
     "c1 user Spouse: here | there", "", "c1 modified: Spouse:here", "c1 unchanged: Spouse:there"},
    {"UserFieldRemovedThere",
     [](TYContacts& b) { byId(b, "c1")->SetUserField(0, QStringLiteral("Spouse"), kHere); },
     [](TYContacts& b) { removeContact(b, "c1"); }, "c1 changed here, removed there", "",
     "c1 gone; new contact: Spouse:here", "c1 gone"},
    {"UserFieldRemovedHereChangedThere", [](TYContacts& b) { byId(b, "c1")->MarkDeleted(); },
     [](TYContacts& b) { byId(b, "c1")->UserFields[0]->Value = kThere; },
     "c1 removed here, changed there", "", "c1 deleted: Spouse:there",
     "c1 unchanged: Spouse:there"},
    // A field deleted elsewhere that I left alone goes; one I changed is a conflict.
    {"UserFieldDeletedThere", [](TYContacts& b) { byId(b, "c1")->SetEMail(kHere); },
     [](TYContacts& b) { byId(b, "c1")->UserFields.clear(); }, "", "c1: Spouse",
     "c1 modified: EMail=here, Spouse:", nullptr},
    {"UserFieldChangedHereDeletedThere",
     [](TYContacts& b) { byId(b, "c1")->SetUserField(0, QStringLiteral("Spouse"), kHere); },
     [](TYContacts& b) { byId(b, "c1")->UserFields.clear(); }, "c1 user Spouse: here | ", "",
     "c1 modified: Spouse:here", "c1 unchanged: Spouse:"},

    // ---- memberships, group by group (they combine: no conflicts)
    {"MembershipUntouchedThere",
     [](TYContacts& b) { byId(b, "c1")->AddToGroup(*groupById(b, "g2")); }, nothing, "", "",
     "c1 modified: Groups=Friends, Work", nullptr},
    {"MembershipOtherFieldThere",
     [](TYContacts& b) { byId(b, "c1")->AddToGroup(*groupById(b, "g2")); },
     [](TYContacts& b) { byId(b, "c1")->Company = kThere; }, "", "c1: Company",
     "c1 modified: Company=there, Groups=Friends, Work", nullptr},
    {"MembershipSameChangeThere",
     [](TYContacts& b) { byId(b, "c1")->AddToGroup(*groupById(b, "g2")); },
     [](TYContacts& b) { joinThere(b, "c1", "g2"); }, "", "", "c1 unchanged: Groups=Friends, Work",
     nullptr},
    {"MembershipOtherChangesThere",
     [](TYContacts& b) { byId(b, "c1")->AddToGroup(*groupById(b, "g2")); },
     [](TYContacts& b) {
       leaveThere(b, "c1", "g1");
       joinThere(b, "c1", "g3");
     },
     "", "c1: Groups", "c1 modified: Groups=Club, Work", nullptr},
    {"MembershipRemovedThere",
     [](TYContacts& b) { byId(b, "c1")->AddToGroup(*groupById(b, "g2")); },
     [](TYContacts& b) { removeContact(b, "c1"); }, "c1 changed here, removed there", "",
     "c1 gone; new contact: Groups=Friends, Work", "c1 gone"},
    {"MembershipRemovedHereChangedThere", [](TYContacts& b) { byId(b, "c1")->MarkDeleted(); },
     [](TYContacts& b) { joinThere(b, "c1", "g2"); }, "c1 removed here, changed there", "",
     "c1 deleted: Groups=Friends, Work", "c1 unchanged: Groups=Friends, Work"},
    {"MembershipInGroupRemovedThere",
     [](TYContacts& b) { byId(b, "c1")->AddToGroup(*groupById(b, "g3")); },
     [](TYContacts& b) { removeGroup(b, "g3"); }, "g3 kept in, removed there", "",
     "g3 gone; new group Club; c1 modified: Groups=Club, Friends; c2 unchanged: Groups=",
     "g3 gone; c2 unchanged: Groups="},

    // ---- a group's name
    {"GroupNameUntouchedThere", [](TYContacts& b) { groupById(b, "g1")->SetName(kHere); }, nothing,
     "", "", "g1 modified: Name=here", nullptr},
    {"GroupNameOtherGroupThere", [](TYContacts& b) { groupById(b, "g1")->SetName(kHere); },
     [](TYContacts& b) { groupById(b, "g2")->Name = kThere; }, "", "",
     "g1 modified: Name=here; g2 unchanged: Name=there", nullptr},
    {"GroupNameSameValueThere", [](TYContacts& b) { groupById(b, "g1")->SetName(kHere); },
     [](TYContacts& b) { groupById(b, "g1")->Name = kHere; }, "", "", "g1 unchanged: Name=here",
     nullptr},
    {"GroupNameOtherValueThere", [](TYContacts& b) { groupById(b, "g1")->SetName(kHere); },
     [](TYContacts& b) { groupById(b, "g1")->Name = kThere; }, "g1 Name: here | there", "",
     "g1 modified: Name=here", "g1 unchanged: Name=there"},
    {"GroupNameRemovedThere", [](TYContacts& b) { groupById(b, "g1")->SetName(kHere); },
     [](TYContacts& b) { removeGroup(b, "g1"); }, "g1 changed here, removed there", "",
     "g1 gone; new group here; c1 unchanged: Groups=", "g1 gone; c1 unchanged: Groups="},
    {"GroupRemovedHereChangedThere", [](TYContacts& b) { groupById(b, "g1")->Delete(); },
     [](TYContacts& b) { groupById(b, "g1")->Name = kThere; }, "g1 removed here, changed there", "",
     "g1 deleted: Name=there; c1 modified: Groups=", "g1 unchanged: Name=there"},
    {"GroupRemovedHereUntouchedThere", [](TYContacts& b) { groupById(b, "g1")->Delete(); }, nothing,
     "", "", "g1 deleted; c1 modified: Groups=", nullptr},

    // ---- the record itself
    {"DeletedHereUntouchedThere", [](TYContacts& b) { byId(b, "c1")->MarkDeleted(); }, nothing, "",
     "", "c1 deleted", nullptr},
    {"DeletedHereOtherRecordChangedThere", [](TYContacts& b) { byId(b, "c1")->MarkDeleted(); },
     [](TYContacts& b) { byId(b, "c2")->Company = kThere; }, "", "",
     "c1 deleted; c2 unchanged: Company=there", nullptr},
    {"DeletedOnBothSides", [](TYContacts& b) { byId(b, "c1")->MarkDeleted(); },
     [](TYContacts& b) { removeContact(b, "c1"); }, "", "", "c1 gone", nullptr},
    {"NewHereUntouchedThere",
     [](TYContacts& b) {
       TYContact* c = b.AddContact();
       c->SetFirstName(QStringLiteral("Anna"));
       c->SetLastName(QStringLiteral("Moreau"));
       c->AddToGroup(*groupById(b, "g2"));
     },
     nothing, "", "", "new contact: MiddleName=, EMail=, Company=, Birthday=, Spouse:, Groups=Work",
     nullptr},
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, MergesFieldByField) {
  const MergeCase& c = GetParam();
  for (const TMergeConflict::Choice choice :
       {TMergeConflict::Choice::mine, TMergeConflict::Choice::theirs}) {
    SCOPED_TRACE(choice == TMergeConflict::Choice::mine ? "Mine" : "The service's");
    const auto mine = agreedBook("-f");
    c.here(*mine);
    const auto theirs = agreedBook("-t");
    c.there(*theirs);
    const auto serviceNow = agreedBook("-t");
    c.there(*serviceNow);

    TMerge merge = PlanMerge(*mine, *theirs);
    EXPECT_EQ(describeConflicts(merge), QString::fromUtf8(c.conflicts));
    EXPECT_EQ(describeKept(merge), QString::fromUtf8(c.kept));
    EXPECT_EQ(merge.AllDecided(), merge.conflicts.empty());
    merge.DecideAll(choice);
    EXPECT_TRUE(merge.AllDecided());

    const QString mineBefore = describe(*mine);
    ApplyMerge(merge, *mine, *theirs);
    const char* expected =
        choice == TMergeConflict::Choice::theirs && c.keepTheirs ? c.keepTheirs : c.keepMine;
    EXPECT_EQ(describe(*theirs), QString::fromUtf8(expected));
    // My book is only read.
    EXPECT_EQ(describe(*mine), mineBefore);

    // A record the service holds keeps the service's field ids and
    // memberships as loaded, and its Original is the service's version: the
    // change document removes what the service holds and the review shows
    // what changes there.
    for (const auto& record : theirs->ContactList) {
      if (IsLocalId(record->Id)) {
        EXPECT_TRUE(record->FieldIds.IsEmpty());
        EXPECT_TRUE(record->LoadedCategories.IsEmpty());
        continue;
      }
      const TYContact* now = byId(*serviceNow, record->Id.constData());
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(record->FieldIds, now->FieldIds) << record->Id.constData();
      EXPECT_EQ(record->LoadedCategories, now->LoadedCategories) << record->Id.constData();
      if (record->ChangeState != csUnchanged) {
        ASSERT_TRUE(record->Original) << record->Id.constData();
        EXPECT_TRUE(record->Original->SameFields(*now)) << record->Id.constData();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, MergeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MergeCase>& row) {
                           return std::string(row.param.name);
                         });

// ---------------------------------------------------------------- new records

// A contact the service gained meanwhile: a look-alike of my new contact is
// pointed out and both are kept; after a store whose answer was lost, my new
// records that the service holds as I made them are not made again, also
// when a download since (a restart with the journal) brought the service's
// copies into my book beside them.
TEST(MergeNewRecords, LookAlikesArePointedOutTwinsSettle) {
  struct Row {
    const char* name;
    bool outcomeUnknown;
    bool mineHoldsTwins;
    // Edited after the store whose answer was lost.
    bool editedSince;
    // Put into a group of its own after that store, its fields as sent.
    bool joinedSince;
    const char* lookAlikes;
    int settled;
    const char* merged;
  };
  const Row rows[] = {
      {"LookAlike", false, false, false, false, "Carla Diaz", 0,
       "new group Choir; new group Choir; c9 unchanged: FirstName=Carla, LastName=Diaz, "
       "MiddleName=, EMail=carla@example, Company=, Birthday=, Spouse:, Groups=Choir; "
       "new contact: FirstName=Carla, LastName=Diaz, MiddleName=, EMail=carla@example, Company=, "
       "Birthday=, Spouse:, Groups=Choir"},
      {"TwinAfterLostAnswer", true, false, false, false, "", 2,
       "new group Choir; c9 unchanged: FirstName=Carla, LastName=Diaz, MiddleName=, "
       "EMail=carla@example, Company=, Birthday=, Spouse:, Groups=Choir"},
      {"TwinDownloadedSince", true, true, false, false, "", 2,
       "new group Choir; c9 unchanged: FirstName=Carla, LastName=Diaz, MiddleName=, "
       "EMail=carla@example, Company=, Birthday=, Spouse:, Groups=Choir"},
      // Found by what was sent, not made again: the edit goes onto it.
      {"TwinEditedSince", true, false, true, false, "", 1,
       "new group Choir; c9 modified: FirstName=Carla, LastName=Diaz, MiddleName=, "
       "EMail=carla@example, Company=Acme, Birthday=, Spouse:, Groups=Choir"},
      // Found by its fields, which are as sent: the group joined since is
      // not lost.
      {"TwinJoinedSince", true, false, false, true, "", 1,
       "new group Choir; new group Band; c9 modified: FirstName=Carla, LastName=Diaz, "
       "MiddleName=, EMail=carla@example, Company=, Birthday=, Spouse:, Groups=Band, Choir"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto mine = agreedBook("-f");
    TYGroup* choir = mine->AddGroup();
    choir->SetName(QStringLiteral("Choir"));
    TYContact* carla = mine->AddContact();
    carla->SetFirstName(QStringLiteral("Carla"));
    carla->SetLastName(QStringLiteral("Diaz"));
    carla->SetEMail(QStringLiteral("carla@example"));
    carla->AddToGroup(*choir);
    if (row.editedSince) {
      carla->SentFields = ContactFieldsFingerprint(*carla);
      carla->SetCompany(QStringLiteral("Acme"));
    }
    if (row.joinedSince) {
      carla->SentFields = ContactFieldsFingerprint(*carla);
      TYGroup* band = mine->AddGroup();
      band->SetName(QStringLiteral("Band"));
      carla->AddToGroup(*band);
    }
    if (row.mineHoldsTwins) {
      group(*mine, "g9", "Choir");
      contact(*mine, "c9", "Carla", "Diaz", "-t")->EMail = QStringLiteral("carla@example");
      joinThere(*mine, "c9", "g9");
    }

    const auto theirs = agreedBook("-t");
    group(*theirs, "g9", "Choir");
    TYContact* twin = contact(*theirs, "c9", "Carla", "Diaz", "-t");
    twin->EMail = QStringLiteral("carla@example");
    joinThere(*theirs, "c9", "g9");

    TMergeOptions options;
    options.outcomeUnknown = row.outcomeUnknown;
    const TMerge merge = PlanMerge(*mine, *theirs, options);
    QStringList names;
    for (const TLookAlike& alike : merge.lookAlikes) names << alike.name;
    EXPECT_EQ(names.join(QStringLiteral("; ")), QString::fromUtf8(row.lookAlikes));
    EXPECT_EQ(merge.settled, row.settled);
    EXPECT_TRUE(merge.conflicts.empty());
    ApplyMerge(merge, *mine, *theirs, options);
    EXPECT_EQ(describe(*theirs), QString::fromUtf8(row.merged));
  }
}

// After a lost store answer, a new group of mine that the service holds
// under another name. Renamed here since: the name the store sent finds it,
// and the rename goes on as a change of it. Renamed there by another device:
// nothing ties the service's group to what was sent (the soak met a group of
// the other device, made and renamed while an upload that never applied was
// out, taken for mine), so mine is made again rather than two groups taken
// for one.
TEST(MergeNewRecords, AGroupOfALostStoreIsFoundByTheNameItWasSentWith) {
  struct Mine {
    const char* sent;  // what the lost store sent; null: not known
    const char* now;
  };
  struct Row {
    const char* name;
    bool outcomeUnknown;
    Mine mine;
    const char* there;  // the service's group g9, gained since my download
    int settled;
    size_t conflicts;
    const char* groups;  // the service's book after the merge: name and state
  };
  const Row rows[] = {
      {"FoundByItsName",
       true,
       {"Choir", "Choir"},
       "Choir",
       1,
       0,
       "Friends 0, Work 0, Club 0, Choir 0"},
      {"RenamedHereSince",
       true,
       {"Choir", "Choir 2"},
       "Choir",
       0,
       0,
       "Friends 0, Work 0, Club 0, Choir 2 2"},
      {"RenamedHereSinceSentNotKnown",
       true,
       {nullptr, "Choir 2"},
       "Choir",
       0,
       0,
       "Friends 0, Work 0, Club 0, Choir 0, Choir 2 1"},
      {"RenamedThere",
       true,
       {"Choir", "Choir"},
       "Chorus",
       0,
       0,
       "Friends 0, Work 0, Club 0, Chorus 0, Choir 1"},
      {"RenamedOnBothSides",
       true,
       {"Choir", "Choir 2"},
       "Chorus",
       0,
       0,
       "Friends 0, Work 0, Club 0, Chorus 0, Choir 2 1"},
      {"AnswerKnown",
       false,
       {"Choir", "Choir 2"},
       "Choir",
       0,
       0,
       "Friends 0, Work 0, Club 0, Choir 0, Choir 2 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto mine = agreedBook("-f");
    TYGroup* made = mine->AddGroup();
    made->SetName(QString::fromUtf8(row.mine.now));
    if (row.mine.sent) made->SentName = QString::fromUtf8(row.mine.sent);
    const auto theirs = agreedBook("-t");
    group(*theirs, "g9", row.there);
    TMergeOptions options;
    options.outcomeUnknown = row.outcomeUnknown;
    const TMerge merge = PlanMerge(*mine, *theirs, options);
    EXPECT_EQ(merge.settled, row.settled);
    EXPECT_EQ(merge.conflicts.size(), row.conflicts);
    ApplyMerge(merge, *mine, *theirs, options);
    QStringList groups;
    for (const auto& g : theirs->GroupList)
      groups << g->Name + QLatin1Char(' ') + QString::number(int(g->ChangeState));
    EXPECT_EQ(groups.join(QStringLiteral(", ")), QString::fromUtf8(row.groups));
  }
}

// ---------------------------------------------------------------- finding the records

// The service lists its contacts in an order of its own, with contacts
// gained or removed meanwhile and ids in other letter case: every pending
// record meets its own counterpart, and only a contact I do not hold counts
// as gained (my new contact looks like c3, which I hold).
TEST(MergeFindsRecords, WhereverTheServiceListsThem) {
  struct Row {
    const char* name;
    std::vector<const char*> serviceOrder;
  };
  const Row rows[] = {
      {"SameOrder", {"c1", "c2", "c3", "c4", "c5"}},
      {"Reversed", {"c5", "c4", "c3", "c2", "c1"}},
      {"GainedFirst", {"c0", "c1", "c2", "c3", "c4", "c5"}},
      {"RemovedFirst", {"c2", "c3", "c4", "c5"}},
      {"GainedBetweenOtherCase", {"C1", "C2", "c0", "C3", "C4", "C5"}},
      {"Shuffled", {"c3", "c0", "c5", "c1", "c4", "c2"}},
  };
  const char* names[][2] = {{"Anna", "Moreau"}, {"Bert", "Lang"}, {"Carl", "Berg"},
                            {"Dora", "Neu"},    {"Emil", "Roth"}, {"Fritz", "Gained"}};
  auto nameOf = [&](const char* id) { return names[(id[1] == '0' ? 6 : id[1] - '0') - 1]; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TYContacts mine;
    for (const char* id : {"c1", "c2", "c3", "c4", "c5"})
      contact(mine, id, nameOf(id)[0], nameOf(id)[1], "-f");
    byId(mine, "c2")->SetCity(QStringLiteral("Bremen"));
    byId(mine, "c4")->MarkDeleted();
    byId(mine, "c5")->SetEMail(kHere);
    TYContact* made = mine.AddContact();
    made->SetFirstName(QStringLiteral("Carl"));
    made->SetLastName(QStringLiteral("Berg"));

    TYContacts theirs;
    for (const char* id : row.serviceOrder) contact(theirs, id, nameOf(id)[0], nameOf(id)[1], "-t");
    const TMerge merge = PlanAndApplyMerge(mine, theirs);
    EXPECT_TRUE(merge.conflicts.empty());
    EXPECT_TRUE(merge.lookAlikes.empty());

    QStringList states;
    for (const auto& c : theirs.ContactList) {
      QString text = QString::fromLatin1(c->Id.toLower()) + QLatin1Char(' ') +
                     QString::fromLatin1(stateName(c->ChangeState));
      if (!c->City.isEmpty()) text += QLatin1Char(' ') + c->City;
      if (!c->EMail.isEmpty()) text += QLatin1Char(' ') + c->EMail;
      if (IsLocalId(c->Id)) text = QStringLiteral("made ") + c->FirstName;
      states << text;
    }
    states.sort();
    const bool removedFirst = std::string(row.name) == "RemovedFirst";
    const bool gained =
        std::find_if(row.serviceOrder.begin(), row.serviceOrder.end(),
                     [](const char* id) { return id[1] == '0'; }) != row.serviceOrder.end();
    QStringList expected;
    if (gained) expected << QStringLiteral("c0 unchanged");
    if (!removedFirst) expected << QStringLiteral("c1 unchanged");
    expected << QStringLiteral("c2 modified Bremen") << QStringLiteral("c3 unchanged")
             << QStringLiteral("c4 deleted") << QStringLiteral("c5 modified ") + kHere
             << QStringLiteral("made Carl");
    expected.sort();
    EXPECT_EQ(states.join(QStringLiteral("; ")), expected.join(QStringLiteral("; ")));
  }
}

// ---------------------------------------------------------------- the books

// The check's download and the merged book's hand-over: records move with
// their owner set to the book that holds them.
TEST(MergeBooks, TakenBookOwnsItsRecords) {
  const auto book = agreedBook("-f");
  byId(*book, "c1")->SetEMail(kHere);
  auto merged = agreedBook("-t");
  merged->Revision = 42;
  merged->Service.lastDownload.ContactCount = 2;
  book->Service.storeOutcomeUnknown = true;
  TYContact* record = byId(*merged, "c1");
  TYContact* former = byId(*book, "c1");
  const TFormerRecords formerRecords = TakeMergedBook(*book, *merged);
  // The book's former records are handed back, not freed.
  ASSERT_EQ(formerRecords.contacts.size(), 2u);
  EXPECT_EQ(formerRecords.contacts.front().get(), former);
  EXPECT_EQ(formerRecords.groups.size(), 3u);
  EXPECT_EQ(book->Revision, 42);
  EXPECT_EQ(book->Service.lastDownload.ContactCount, 2);
  EXPECT_FALSE(book->Service.storeOutcomeUnknown);
  EXPECT_EQ(byId(*book, "c1"), record);
  EXPECT_TRUE(merged->ContactList.empty());
  for (const auto& c : book->ContactList) EXPECT_EQ(c->Owner, book.get());
  for (const auto& g : book->GroupList) EXPECT_EQ(g->Owner, book.get());
  // A group deletion reaches the contacts of the book that holds it now.
  groupById(*book, "g1")->Delete();
  EXPECT_FALSE(byId(*book, "c1")->Categories.Contains("g1"));
}

}  // namespace
