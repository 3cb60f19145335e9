// The address book model: change states, setters, membership, user fields,
// group deletion and index errors.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <functional>

#include "clock.h"
#include "contact_fields.h"
#include "errors.h"
#include "model.h"

namespace {

// Moves the client's clock forward so that Updated visibly changes.
class ModelTest : public ::testing::Test {
 protected:
  // Every test runs with its own offset clock in place, and TearDown takes it out again before the
  // fixture and its clock member are destroyed.
  void SetUp() override { TClock::install(&clock); }
  void TearDown() override { TClock::install(nullptr); }
  // Each call adds 60 to the offset, so a time read before a tick differs from one read after it.
  void tick() { clock.setOffset(clock.offset() + 60); }

  // Starts at offset 0 and is declared before book, so it is built before the book and destroyed
  // after it.
  TOffsetClock clock{0};
  TYContacts book;
};

// Stands for a contact as fetched from the service: fixed id "c1" and state unchanged, written
// directly so no setter marks it. Every call gives the same id, so several such contacts in one
// book share it.
TYContact* downloadedContact(TYContacts& book) {
  TYContact* c = book.AddContact();
  c->Id = "c1";
  c->ChangeState = csUnchanged;
  return c;
}

// Memberships compare as sets with their counts: either list holds each id,
// letter case aside, as often as the other, whichever list asks.
TEST(IdListTest, SameIdsHoldsBothWays) {
  struct Case {
    std::vector<const char*> a, b;
    bool same;
  };
  // {"A","A"} against {"A","B"} has equal lengths and the same distinct ids, yet the counts
  // differ, so it must be false; {"A"} against {"A","A"} catches a check that ignores counts.
  const Case cases[] = {
      {{}, {}, true},
      {{"A", "B"}, {"b", "a"}, true},
      {{"A", "B", "A"}, {"A", "A", "B"}, true},
      {{"A", "A"}, {"A", "B"}, false},
      {{"A", "A", "B"}, {"A", "B", "B"}, false},
      {{"A"}, {"A", "A"}, false},
      {{"A"}, {"B"}, false},
  };
  for (const Case& c : cases) {
    TIdList a, b;
    for (const char* id : c.a) a.Append(id);
    for (const char* id : c.b) b.Append(id);
    // Asking from both sides catches a one-way check. For example, "each id of a is somewhere in
    // b" would call {"A"} and {"A","A"} the same.
    EXPECT_EQ(a.SameIds(b), c.same)
        << a.Items().join(',').constData() << " / " << b.Items().join(',').constData();
    EXPECT_EQ(b.SameIds(a), c.same)
        << b.Items().join(',').constData() << " / " << a.Items().join(',').constData();
  }
}

TEST_F(ModelTest, NewRecordsHaveRefidIdsAndEqualTimes) {
  // A fresh id is REFID followed by exactly 32 uppercase hex digits.
  static const QRegularExpression form(QStringLiteral("^REFID[0-9A-F]{32}$"));
  TYGroup* g = book.AddGroup();
  TYContact* c = book.AddContact();
  for (const QByteArray& id : {g->Id, c->Id})
    EXPECT_TRUE(form.match(QString::fromLatin1(id)).hasMatch()) << id.toStdString();
  EXPECT_EQ(g->ChangeState, csNew);
  EXPECT_EQ(c->ChangeState, csNew);
  // At creation, Created and Updated are read as one time.
  EXPECT_EQ(g->Created, g->Updated);
  EXPECT_EQ(c->Created, c->Updated);
  EXPECT_EQ(c->Birthday, 0);
  EXPECT_EQ(g->Owner, &book);
  EXPECT_EQ(c->Owner, &book);
}

// No tick happens, so all 1000 records are made at one clock time. Ids must still differ, across
// contacts and groups together.
TEST_F(ModelTest, RecordsCreatedInOneSecondGetDistinctIds) {
  QSet<QByteArray> ids;
  for (int i = 0; i < 500; ++i) {
    ids.insert(book.AddContact()->Id);
    ids.insert(book.AddGroup()->Id);
  }
  EXPECT_EQ(ids.size(), 1000);
}

// One transition case. from is written directly, event is the call under test, to is the expected
// state, and updatedMoves says whether Updated must change.
struct StateCase {
  const char* name;
  ::ChangeState from;
  std::function<void(TYContact&)> event;
  ::ChangeState to;
  bool updatedMoves;
};

// A setter on a deleted contact keeps it deleted but still moves Updated. MarkDeleted changes the
// state without moving Updated. ClearUserFields marks the contact even when there are no fields.
TEST_F(ModelTest, ContactChangeStateTransitions) {
  const std::vector<StateCase> cases = {
      {"setter on unchanged", csUnchanged,
       [](TYContact& c) { c.SetFirstName(QStringLiteral("A")); }, csModified, true},
      {"setter on new", csNew, [](TYContact& c) { c.SetCity(QStringLiteral("X")); }, csNew, true},
      {"setter on modified", csModified, [](TYContact& c) { c.SetNotes(QStringLiteral("n")); },
       csModified, true},
      {"setter on deleted", csDeleted, [](TYContact& c) { c.SetMSN(QStringLiteral("m")); },
       csDeleted, true},
      {"same value", csUnchanged, [](TYContact& c) { c.SetFirstName(c.FirstName); }, csUnchanged,
       false},
      {"letter case counts", csUnchanged, [](TYContact& c) { c.SetLastName(c.LastName.toUpper()); },
       csModified, true},
      {"birthday cleared", csUnchanged, [](TYContact& c) { c.SetBirthday(0); }, csModified, true},
      {"birthday same", csUnchanged, [](TYContact& c) { c.SetBirthday(c.Birthday); }, csUnchanged,
       false},
      {"mark deleted from unchanged", csUnchanged, [](TYContact& c) { c.MarkDeleted(); }, csDeleted,
       false},
      {"mark deleted from new", csNew, [](TYContact& c) { c.MarkDeleted(); }, csDeleted, false},
      {"clear no user fields", csUnchanged, [](TYContact& c) { c.ClearUserFields(); }, csModified,
       true},
  };
  for (const auto& tc : cases) {
    // Each case gets a new contact, so no case sees another's state.
    TYContact* c = book.AddContact();
    // Written directly to bypass the setters. Birthday is nonzero so that SetBirthday(0) is a real
    // change, and "smith" in lowercase makes toUpper a real change.
    c->LastName = QStringLiteral("smith");
    c->Birthday = 27000;
    c->ChangeState = tc.from;
    // Updated is read before the tick, so any write by the event shows up as a different time.
    const TDateTime before = c->Updated;
    tick();
    tc.event(*c);
    EXPECT_EQ(c->ChangeState, tc.to) << tc.name;
    EXPECT_EQ(c->Updated != before, tc.updatedMoves) << tc.name;
  }
}

// The field table pairs each setter with its member; every setter must write
// exactly that member (a setter wired to another field would compile).
TEST_F(ModelTest, EverySetterWritesItsOwnField) {
  TYContact* c = downloadedContact(book);
  int setters = 0;
  // First pass: each setter gets a text with its own table index, e.g. entry 3 gets " v3 ", and
  // its member must hold exactly that right away.
  for (size_t i = 0; i < kContactTextFields.size(); ++i) {
    const TContactTextField& field = kContactTextFields[i];
    if (!field.setter) continue;
    ++setters;
    const QString value = QStringLiteral(" v%1 ").arg(i);  // stored untrimmed
    (c->*field.setter)(value);
    EXPECT_EQ(c->*field.member, value) << field.name;
  }
  EXPECT_EQ(setters, 27);  // all but the name's prefix, suffix and sound parts
  // No setter wrote another setter's field.
  for (size_t i = 0; i < kContactTextFields.size(); ++i) {
    const TContactTextField& field = kContactTextFields[i];
    if (field.setter) {
      EXPECT_EQ(c->*field.member, QStringLiteral(" v%1 ").arg(i)) << field.name;
    }
  }
  EXPECT_EQ(c->ChangeState, csModified);
}

// A new group that is renamed stays new, but its Updated still moves.
TEST_F(ModelTest, GroupSetNameAndStates) {
  TYGroup* g = book.AddGroup();
  const TDateTime created = g->Updated;
  tick();
  g->SetName(QStringLiteral("Friends"));
  EXPECT_EQ(g->ChangeState, csNew);
  EXPECT_NE(g->Updated, created);

  // State forced to unchanged as if downloaded. Setting the same name is then a no-op for both
  // state and Updated, while a change of letter case alone counts as a change.
  g->ChangeState = csUnchanged;
  const TDateTime updated = g->Updated;
  tick();
  g->SetName(QStringLiteral("Friends"));
  EXPECT_EQ(g->ChangeState, csUnchanged);
  EXPECT_EQ(g->Updated, updated);
  g->SetName(QStringLiteral("friends"));
  EXPECT_EQ(g->ChangeState, csModified);
}

// The group id "abc" matches the stored "ABC", so the contact is already a member. AddToGroup then
// adds no second entry and does not mark the contact.
TEST_F(ModelTest, MembershipIgnoresLetterCaseAndNeverDuplicates) {
  TYGroup* g = book.AddGroup();
  g->Id = "abc";
  TYContact* c = downloadedContact(book);
  c->Categories.Append("ABC");
  EXPECT_TRUE(c->InGroup(*g));
  c->AddToGroup(*g);
  EXPECT_EQ(c->Categories.Count(), 1);
  EXPECT_EQ(c->ChangeState, csUnchanged);

  TYGroup* other = book.AddGroup();
  // Leaving a group the contact is not in changes nothing.
  c->RemoveFromGroup(*other);
  EXPECT_EQ(c->ChangeState, csUnchanged);

  // The second add finds the id already present, so the list grows from 1 to 2, not 3.
  c->AddToGroup(*other);
  c->AddToGroup(*other);
  EXPECT_EQ(c->Categories.Count(), 2);
  EXPECT_EQ(c->ChangeState, csModified);

  // Removing g drops "ABC" despite the case difference, leaving only the other group's id.
  c->RemoveFromGroup(*g);
  ASSERT_EQ(c->Categories.Count(), 1);
  EXPECT_EQ(c->Categories[0], other->Id);
}

TEST_F(ModelTest, RemoveFromGroupRemovesOnlyTheFirstEqualEntry) {
  TYGroup* g = book.AddGroup();
  g->Id = "g";
  TYContact* c = downloadedContact(book);
  c->Categories.Append("g");
  c->Categories.Append("h");
  c->Categories.Append("G");
  // Only index 0 goes. The later "G" stays although it matches g when case is ignored.
  c->RemoveFromGroup(*g);
  ASSERT_EQ(c->Categories.Count(), 2);
  EXPECT_EQ(c->Categories[0], "h");
  EXPECT_EQ(c->Categories[1], "G");
}

// The ids of a list stand one after another in one buffer: a lookup must
// match whole ids only, and a removal must leave its neighbours whole.
TEST(IdListTest, EachIdKeepsItsBoundaries) {
  // The ids cover the edges of a shared buffer: an empty id, an embedded NUL byte, one id that is
  // a prefix of another, two non-ASCII bytes and a 300-byte id.
  const QList<QByteArray> ids = {
      "ab", "", "abc", QByteArray("a\0b", 3), "AB", "\xC3\x9C", QByteArray(300, 'x')};
  TIdList list;
  for (const QByteArray& id : ids) list.Append(id);
  ASSERT_EQ(list.Count(), ids.size());
  EXPECT_EQ(list.Items(), ids);
  for (qsizetype i = 0; i < ids.size(); ++i) EXPECT_EQ(list[i], ids[i]) << i;

  // "aB" gives 0, not 4, because the first match wins. "a", "b", "abcd" and "a\0" are parts or
  // extensions of stored ids and must not match. 300 'X' matches the 'x' id with case ignored,
  // while 299 'x' does not.
  const struct {
    QByteArray id;
    qsizetype index;
  } lookups[] = {{"ab", 0},
                 {"aB", 0},
                 {"", 1},
                 {"ABC", 2},
                 {QByteArray("a\0b", 3), 3},
                 {"a", -1},
                 {"b", -1},
                 {"abcd", -1},
                 {QByteArray("a\0", 2), -1},
                 {"\xC3\x9C", 5},
                 {QByteArray(300, 'X'), 6},
                 {QByteArray(299, 'x'), -1}};
  for (const auto& lookup : lookups)
    EXPECT_EQ(list.IndexOf(lookup.id), lookup.index) << lookup.id.toStdString();

  // Removals at the middle, the end and the front; a copy taken before stays.
  const TIdList before = list;
  QList<QByteArray> expected = ids;
  // Indexes apply to the shrinking list. Removing 2 drops "abc", leaving 6 ids; then 5 drops the
  // 300-byte id, now last; then 0 drops "ab". That leaves "", "a\0b", "AB" and the non-ASCII id.
  for (const qsizetype index : {2, 5, 0}) {
    list.RemoveAt(index);
    expected.removeAt(index);
    EXPECT_EQ(list.Items(), expected) << index;
  }
  // With "ab" gone, a lookup of "AB" no longer stops at the front and lands on index 2.
  EXPECT_EQ(list.IndexOf("AB"), 2);
  EXPECT_EQ(before.Items(), ids);
  EXPECT_FALSE(list == before);

  // Out of range: an error, nothing removed.
  EXPECT_THROW(list[list.Count()], ListIndexError);
  // Both -1 and Count() are out of range for removal, just as Count() is for reading.
  EXPECT_THROW(list.RemoveAt(-1), ListIndexError);
  EXPECT_THROW(list.RemoveAt(list.Count()), ListIndexError);
  // The failed calls left the list as it was after the removals.
  EXPECT_EQ(list.Items(), expected);

  // The same bytes split differently are different lists.
  TIdList one, other;
  // Both lists concatenate to "abc". Equality must still compare id by id.
  one.Append("a");
  one.Append("bc");
  other.Append("ab");
  other.Append("c");
  EXPECT_FALSE(one == other);
  // After Clear, iteration yields nothing.
  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.begin(), list.end());
}

TEST_F(ModelTest, GroupDeleteUpdatesEveryMember) {
  // The group is forced to unchanged so that its deletion is a change of a downloaded record.
  TYGroup* g = book.AddGroup();
  g->Id = "g1";
  g->ChangeState = csUnchanged;
  TYContact* unchanged = downloadedContact(book);
  TYContact* fresh = book.AddContact();
  TYContact* deleted = downloadedContact(book);
  TYContact* outsider = downloadedContact(book);
  // The outsider never gets g1, so it must come out of the deletion untouched.
  for (TYContact* c : {unchanged, fresh, deleted}) c->Categories.Append("g1");
  deleted->ChangeState = csDeleted;
  const TDateTime groupUpdated = g->Updated;
  // The tick proves that Delete does not stamp the group's Updated.
  tick();

  g->Delete();

  EXPECT_EQ(g->ChangeState, csDeleted);
  EXPECT_EQ(g->Updated, groupUpdated);
  // The deleted group stays in the book, marked deleted, rather than being taken out.
  EXPECT_EQ(book.GroupCount(), 1);
  for (TYContact* c : {unchanged, fresh, deleted}) EXPECT_FALSE(c->InGroup(*g));
  // Losing the membership marks only the unchanged member modified. New and deleted contacts keep
  // their states.
  EXPECT_EQ(unchanged->ChangeState, csModified);
  EXPECT_EQ(fresh->ChangeState, csNew);
  EXPECT_EQ(deleted->ChangeState, csDeleted);
  EXPECT_EQ(outsider->ChangeState, csUnchanged);
}

// A downloaded contact with something in every kind of field, member of g1.
TYContact* fullContact(TYContacts& book) {
  // Created and Updated are fixed numbers rather than clock reads, so twins built in different
  // books compare equal with SameContent. Categories and LoadedCategories both hold g1.
  TYContact* c = downloadedContact(book);
  c->Created = 100;
  c->Updated = 200;
  c->FirstName = QStringLiteral("Ada");
  c->Notes = QStringLiteral("line");
  c->Birthday = 1000;
  c->Categories.Append("g1");
  c->LoadedCategories.Append("g1");
  c->FieldIds.Append("f1");
  c->UserFields.push_back(
      std::make_unique<TYUserField>(TYUserField{QStringLiteral("a"), QStringLiteral("b")}));
  return c;
}

// Every kind of change keeps the record as it was before the first one, and
// a revert brings exactly that back.
TEST_F(ModelTest, RevertBringsBackTheRecordBeforeItsFirstChange) {
  struct Case {
    const char* name;
    std::function<void(TYContact&, TYGroup&)> change;
  };
  const std::vector<Case> cases = {
      {"every setter",
       [](TYContact& c, TYGroup&) {
         for (const TContactTextField& field : kContactTextFields)
           if (field.setter) (c.*field.setter)(QStringLiteral("x"));
       }},
      {"birthday", [](TYContact& c, TYGroup&) { c.SetBirthday(0); }},
      {"leave group", [](TYContact& c, TYGroup& g) { c.RemoveFromGroup(g); }},
      {"add user field",
       [](TYContact& c, TYGroup&) { c.AddUserField(QStringLiteral("0"), QStringLiteral("1")); }},
      {"set user field",
       [](TYContact& c, TYGroup&) { c.SetUserField(0, QStringLiteral("c"), QStringLiteral("d")); }},
      {"delete user field", [](TYContact& c, TYGroup&) { c.DeleteUserField(0); }},
      {"two changes, then deletion",
       [](TYContact& c, TYGroup&) {
         c.SetLastName(QStringLiteral("L"));
         c.SetCity(QStringLiteral("C"));
         c.MarkDeleted();
       }},
  };
  for (const Case& test : cases) {
    // Each case has its own book. The twin in expected is never touched and serves as the
    // reference for the state before the first change.
    TYContacts local;
    TYGroup* g = local.AddGroup();
    g->Id = "g1";
    g->ChangeState = csUnchanged;
    TYContact* c = fullContact(local);
    TYContacts expected;
    TYContact* before = fullContact(expected);
    // A contact that was never changed has no Original; the first change creates it.
    EXPECT_FALSE(c->Original) << test.name;
    tick();

    test.change(*c, *g);

    ASSERT_TRUE(c->Original) << test.name;
    // Even after several changes, Original still equals the state before the first one.
    EXPECT_TRUE(c->Original->SameContent(*before)) << test.name;
    EXPECT_NE(c->ChangeState, csUnchanged) << test.name;
    // After the revert, the contact matches the twin again, its Original is gone and it is still
    // in the book.
    local.RevertContact(c);
    EXPECT_TRUE(c->SameContent(*before)) << test.name;
    EXPECT_FALSE(c->Original) << test.name;
    EXPECT_EQ(local.ContactCount(), 1) << test.name;
  }
}

TEST_F(ModelTest, RevertTakesNewRecordsOutAndLeavesUnchangedOnesAlone) {
  // A new contact gets no Original from its setters, and reverting it takes it out of the book.
  TYContact* fresh = book.AddContact();
  fresh->SetFirstName(QStringLiteral("N"));
  EXPECT_FALSE(fresh->Original);
  TYContact* kept = fullContact(book);
  book.RevertContact(fresh);
  ASSERT_EQ(book.ContactCount(), 1);
  EXPECT_EQ(book.GetContact(0), kept);
  // Reverting an unchanged contact leaves it in place and unchanged.
  book.RevertContact(kept);
  EXPECT_EQ(book.ContactCount(), 1);
  EXPECT_EQ(kept->ChangeState, csUnchanged);

  // A new group leaves the contacts it was given to; one that only gained it
  // settles again.
  TYGroup* group = book.AddGroup();
  // kept only gained the new group. fresh is new itself, so reverting the group must treat them
  // differently.
  kept->AddToGroup(*group);
  fresh = book.AddContact();
  fresh->AddToGroup(*group);
  // The new group leaves the book. kept settles back to unchanged without an Original, and fresh
  // loses the id but stays new.
  book.RevertGroup(group);
  EXPECT_EQ(book.GroupCount(), 0);
  EXPECT_EQ(kept->ChangeState, csUnchanged);
  EXPECT_FALSE(kept->Original);
  EXPECT_EQ(fresh->Categories.Count(), 0);
  EXPECT_EQ(fresh->ChangeState, csNew);
}

TEST_F(ModelTest, RevertingAGroupBringsBackItsNameAndMembers) {
  TYGroup* g = book.AddGroup();
  g->Id = "g1";
  g->Name = QStringLiteral("Friends");
  g->ChangeState = csUnchanged;
  TYContact* member = fullContact(book);
  TYContact* edited = fullContact(book);
  edited->SetCity(QStringLiteral("Elsewhere"));
  const TDateTime updated = g->Updated;
  tick();
  // Renamed, then deleted. The member is marked modified by losing g1.
  g->SetName(QStringLiteral("Pals"));
  g->Delete();
  EXPECT_EQ(member->ChangeState, csModified);

  // The revert restores the name, the pre-tick Updated and both memberships. Only the membership
  // change is undone on member; edited keeps its City.
  book.RevertGroup(g);

  EXPECT_EQ(g->ChangeState, csUnchanged);
  EXPECT_EQ(g->Name, QStringLiteral("Friends"));
  EXPECT_EQ(g->Updated, updated);
  for (TYContact* c : {member, edited}) EXPECT_TRUE(c->InGroup(*g));
  EXPECT_EQ(member->ChangeState, csUnchanged);
  EXPECT_EQ(edited->ChangeState, csModified);  // its own change stays
  EXPECT_EQ(edited->City, QStringLiteral("Elsewhere"));
}

// Reverting a group's deletion gives it back to every contact the deletion
// took it from, whatever the contact's state, unless the contact was
// reverted since; and to the members the service knows.
TEST_F(ModelTest, RevertingADeletionGivesTheGroupBackToWhomItWasTakenFrom) {
  // before builds and changes the contact ahead of the deletion; member and state are the expected
  // results after RevertGroup.
  struct Case {
    const char* name;
    // Makes the contact (in the book with the unchanged group g1) and
    // changes it before the deletion; after() runs between deletion and revert.
    std::function<TYContact*(TYContacts&, TYGroup&)> before;
    std::function<void(TYContacts&, TYContact&)> after;
    bool member;
    ::ChangeState state;
  };
  // Used by cases that do nothing between deletion and revert.
  const auto noChange = [](TYContacts&, TYContact&) {};
  const std::vector<Case> cases = {
      {"a member on the service", [](TYContacts& b, TYGroup&) { return fullContact(b); }, noChange,
       true, csUnchanged},
      {"a new contact given the group",
       [](TYContacts& b, TYGroup& g) {
         TYContact* c = b.AddContact();
         c->AddToGroup(g);
         return c;
       },
       noChange, true, csNew},
      {"a membership added before the deletion",
       [](TYContacts& b, TYGroup& g) {
         TYContact* c = downloadedContact(b);
         c->AddToGroup(g);
         return c;
       },
       noChange, true, csModified},
      {"a membership added, the contact reverted after the deletion",
       [](TYContacts& b, TYGroup& g) {
         TYContact* c = downloadedContact(b);
         c->AddToGroup(g);
         return c;
       },
       [](TYContacts& b, TYContact& c) { b.RevertContact(&c); }, false, csUnchanged},
      {"a contact never in the group", [](TYContacts& b, TYGroup&) { return downloadedContact(b); },
       noChange, false, csUnchanged},
  };
  for (const Case& test : cases) {
    TYContacts local;
    TYGroup* g = local.AddGroup();
    g->Id = "g1";
    g->ChangeState = csUnchanged;
    // The contact is made and changed before the group's deletion, and each case checks that the
    // deletion removed it from g1.
    TYContact* c = test.before(local, *g);
    g->Delete();
    EXPECT_FALSE(c->InGroup(*g)) << test.name;
    test.after(local, *c);

    local.RevertGroup(g);

    EXPECT_EQ(g->ChangeState, csUnchanged) << test.name;
    EXPECT_EQ(c->InGroup(*g), test.member) << test.name;
    EXPECT_EQ(c->ChangeState, test.state) << test.name;
  }
}

// A contact reverted while its group stays deleted loses that membership
// again: the group's deletion takes its members along.
TEST_F(ModelTest, RevertedContactStaysOutOfADeletedGroup) {
  TYGroup* g = book.AddGroup();
  g->Id = "g1";
  g->ChangeState = csUnchanged;
  // A member of g1 with a City change. After the deletion, reverting the contact brings back the
  // empty City, but the g1 membership is taken away again. The contact is therefore modified, and
  // its Original still lists g1.
  TYContact* c = fullContact(book);
  c->SetCity(QStringLiteral("X"));
  g->Delete();
  book.RevertContact(c);
  EXPECT_FALSE(c->InGroup(*g));
  EXPECT_TRUE(c->City.isEmpty());
  EXPECT_EQ(c->ChangeState, csModified);
  ASSERT_TRUE(c->Original);
  EXPECT_TRUE(c->Original->Categories.Contains("g1"));
}

TEST_F(ModelTest, RevertAllLeavesNothingPending) {
  TYGroup* g = book.AddGroup();
  g->Id = "g1";
  g->Name = QStringLiteral("Friends");
  g->ChangeState = csUnchanged;
  TYContact* member = fullContact(book);
  TYContact* other = fullContact(book);
  // A distinct id keeps the two contacts apart.
  other->Id = "c2";
  TYContacts expected;
  TYContact* before = fullContact(expected);

  g->Delete();
  member->SetCity(QStringLiteral("X"));
  other->MarkDeleted();
  // A new contact in a new group. RevertAll must take both out, leaving 2 contacts and 1 group.
  book.AddContact()->AddToGroup(*book.AddGroup());
  book.RevertAll();

  EXPECT_EQ(book.PendingChangeCount(), 0);
  ASSERT_EQ(book.ContactCount(), 2);
  ASSERT_EQ(book.GroupCount(), 1);
  EXPECT_EQ(g->Name, QStringLiteral("Friends"));
  EXPECT_TRUE(member->SameContent(*before));
  // The reference twin takes other's id, so the comparison checks content alone.
  before->Id = "c2";
  EXPECT_TRUE(other->SameContent(*before));
}

TEST_F(ModelTest, DisplayName) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"Ann", "Lee", "Ann Lee"},        {"", "Lee", "Lee"}, {"Ann", "", "Ann"}, {"", "", ""},
      {" Ann ", "\tLee", "Ann  \tLee"},
  };
  // " Ann " and "\tLee" joined by one space give " Ann  \tLee". The expected text is that joined
  // string with only its outer ends trimmed, so the inner blanks stay.
  for (const auto& [first, last, expected] : cases) {
    // Built directly with the book as owner, not added through AddContact.
    TYContact c(&book);
    c.FirstName = QString::fromUtf8(first);
    c.LastName = QString::fromUtf8(last);
    EXPECT_EQ(c.DisplayName(), QString::fromUtf8(expected));
  }
}

// Lists the user field names in their stored order.
QStringList names(const TYContact& c) {
  QStringList out;
  for (int i = 0; i < c.UserFieldCount(); ++i) out << c.GetUserField(i).Name;
  return out;
}

TEST_F(ModelTest, AddUserFieldRejectsBlanksAndKeepsTheListSorted) {
  TYContact* c = downloadedContact(book);
  // A blank name or a blank value is refused with -1. Nothing is added and the contact is not
  // marked.
  EXPECT_EQ(c->AddUserField(QStringLiteral("  "), QStringLiteral("x")), -1);
  EXPECT_EQ(c->AddUserField(QStringLiteral("x"), QString()), -1);
  EXPECT_EQ(c->AddUserField(QStringLiteral("x"), QStringLiteral("\t\n")), -1);
  EXPECT_EQ(c->ChangeState, csUnchanged);
  EXPECT_EQ(c->UserFieldCount(), 0);

  // The return value is the position at which the field was added.
  EXPECT_EQ(c->AddUserField(QStringLiteral("m"), QStringLiteral("1")), 0);
  EXPECT_EQ(c->AddUserField(QStringLiteral("z"), QStringLiteral("1")), 1);
  // Appended at position 2, then sorted to the front.
  EXPECT_EQ(c->AddUserField(QStringLiteral("a"), QStringLiteral("1")), 2);
  EXPECT_EQ(names(*c),
            (QStringList{QStringLiteral("a"), QStringLiteral("m"), QStringLiteral("z")}));
  EXPECT_EQ(c->ChangeState, csModified);

  // Untrimmed texts are stored as given.
  c->AddUserField(QStringLiteral(" b "), QStringLiteral(" v "));
  // The whole list is searched because the sorted position of " b " is not part of this check.
  bool found = false;
  for (int i = 0; i < c->UserFieldCount(); ++i)
    found |= c->GetUserField(i) == TYUserField{QStringLiteral(" b "), QStringLiteral(" v ")};
  EXPECT_TRUE(found);
}

TEST_F(ModelTest, UserFieldsSortByNameFollowedByValue) {
  TYContact* c = downloadedContact(book);
  // "ab" + "c" = "abc" sorts before "a" + "bd" = "abd".
  c->AddUserField(QStringLiteral("a"), QStringLiteral("bd"));
  c->AddUserField(QStringLiteral("ab"), QStringLiteral("c"));
  // Sorting by name alone would put "a" before "ab". Here "ab" comes first, which only a
  // name-then-value order gives.
  EXPECT_EQ(c->GetUserField(0).Name, QStringLiteral("ab"));
  EXPECT_EQ(c->GetUserField(1).Name, QStringLiteral("a"));
}

TEST_F(ModelTest, SetUserFieldReplacesWithoutSortingAndDeletesOnBlank) {
  TYContact* c = downloadedContact(book);
  c->AddUserField(QStringLiteral("a"), QStringLiteral("1"));
  c->AddUserField(QStringLiteral("b"), QStringLiteral("2"));
  // State reset directly, so each following call must mark it again by itself.
  c->ChangeState = csUnchanged;

  c->SetUserField(0, QStringLiteral("zz"), QStringLiteral("9"));
  EXPECT_EQ(c->GetUserField(0).Name, QStringLiteral("zz"));  // not sorted again
  EXPECT_EQ(c->ChangeState, csModified);

  c->ChangeState = csUnchanged;
  c->SetUserField(1, QStringLiteral("b"), QStringLiteral("2"));  // unchanged texts still mark
  EXPECT_EQ(c->ChangeState, csModified);

  // An empty name removes entry 0, leaving "b". A blank value removes the entry as well.
  c->SetUserField(0, QString(), QStringLiteral("x"));
  ASSERT_EQ(c->UserFieldCount(), 1);
  EXPECT_EQ(c->GetUserField(0).Name, QStringLiteral("b"));
  c->SetUserField(0, QStringLiteral("b"), QStringLiteral(" "));
  EXPECT_EQ(c->UserFieldCount(), 0);
}

TEST_F(ModelTest, IndexErrorsNameTheIndexAndChangeNothing) {
  TYContact* c = downloadedContact(book);
  c->AddUserField(QStringLiteral("a"), QStringLiteral("1"));
  c->ChangeState = csUnchanged;
  // Each pair holds the index expected in the message and a call that is out of range. The book
  // has no groups, one contact and one user field, so GetGroup(0), GetContact(1) and
  // GetUserField(1) all fail.
  const std::vector<std::pair<int, std::function<void()>>> calls = {
      {-1, [&] { book.GetGroup(-1); }},
      {0, [&] { book.GetGroup(0); }},
      {1, [&] { book.GetContact(1); }},
      {1, [&] { c->GetUserField(1); }},
      {5, [&] { c->SetUserField(5, QStringLiteral("n"), QStringLiteral("v")); }},
      {-1, [&] { c->DeleteUserField(-1); }},
  };
  for (const auto& [index, call] : calls) {
    try {
      call();
      // Reached only if the call did not throw.
      ADD_FAILURE() << "no error for index " << index;
    } catch (const ListIndexError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  // The failed calls neither removed the field nor marked the contact.
  EXPECT_EQ(c->UserFieldCount(), 1);
  EXPECT_EQ(c->ChangeState, csUnchanged);
}

TEST_F(ModelTest, ClearUserFieldsEmptiesTheList) {
  TYContact* c = downloadedContact(book);
  c->AddUserField(QStringLiteral("a"), QStringLiteral("1"));
  c->AddUserField(QStringLiteral("b"), QStringLiteral("2"));
  c->ChangeState = csUnchanged;
  c->ClearUserFields();
  EXPECT_EQ(c->UserFieldCount(), 0);
  // Clearing a non-empty list marks a downloaded contact modified.
  EXPECT_EQ(c->ChangeState, csModified);
}

TEST(BlankTest, BlankMeansOnlyCodesUpTo32) {
  EXPECT_TRUE(IsBlank(QString()));
  EXPECT_TRUE(IsBlank(QStringLiteral(" \t\r\n")));
  // Code 31 counts as blank, while 0xA0 does not, even though it is a space.
  EXPECT_TRUE(IsBlank(QString(QChar(31))));
  EXPECT_FALSE(IsBlank(QString(QChar(0xA0))));  // no-break space is not a blank
  EXPECT_FALSE(IsBlank(QStringLiteral(" x ")));
  // Only the codes up to 32 at both ends are removed; the inner space stays.
  EXPECT_EQ(TrimBlanks(QStringLiteral("\x01 x y \x1f")), QStringLiteral("x y"));
}

}  // namespace
