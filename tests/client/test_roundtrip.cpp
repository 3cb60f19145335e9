// Round trips against the emulator: download, edit, store, download again.
// The book after the store equals the one downloaded afterwards, and the
// service holds exactly the changes that were made, entries that the client
// has no place for included. Also the answer that confirms contacts without
// sending them back: those contacts are settled and a later change of them
// replaces exactly the service's entries.
#include <gtest/gtest.h>

#include <memory>

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <string>

#include "emulator.h"
#include "model.h"
#include "qt_print.h"

namespace {

using testsupport::Emulator;

// Scans the state's "contacts" array and compares each id, converted to UTF-8, with the wanted
// one. An empty object means no match, which the tests use with isEmpty() to prove that a contact
// is gone.
QJsonObject contactById(const QJsonObject& state, const QByteArray& id) {
  for (const QJsonValue& c : state[QLatin1String("contacts")].toArray())
    if (c[QLatin1String("id")].toString().toUtf8() == id) return c.toObject();
  return {};
}

// Returns the first field with the given id, or an empty object. When a field is missing both
// before and after, the two empty objects compare equal.
QJsonObject fieldById(const QJsonObject& contact, const QString& id) {
  for (const QJsonValue& f : contact[QLatin1String("fields")].toArray())
    if (f[QLatin1String("id")].toString() == id) return f.toObject();
  return {};
}

// Collects every field of the given type in the order the service holds them, so callers can count
// entries such as names or phones.
QJsonArray fieldsOfType(const QJsonObject& contact, const char* type) {
  QJsonArray out;
  for (const QJsonValue& f : contact[QLatin1String("fields")].toArray())
    if (f[QLatin1String("type")].toString() == QLatin1String(type)) out.append(f);
  return out;
}

// A set drops order and duplicates, so two membership lists compare equal when they hold the same
// ids in any order.
QSet<QByteArray> idSet(const TIdList& list) {
  const QList<QByteArray> items = list.Items();
  return QSet<QByteArray>(items.begin(), items.end());
}

// Equal but for what only the service decides: field ids, the memberships as
// read, the order of the memberships, and the two times.
bool sameValues(TYContact& local, const TYContact& downloaded) {
  // Categories are compared as sets here because the copy below overwrites them with the
  // downloaded order. A missing or extra membership still makes the contacts differ.
  if (idSet(local.Categories) != idSet(downloaded.Categories)) return false;
  // The service-decided members are saved so they can be put back. `local` is a live contact of
  // the book that the test keeps storing afterwards.
  const TIdList fieldIds = local.FieldIds, loaded = local.LoadedCategories,
                categories = local.Categories;
  const TDateTime created = local.Created, updated = local.Updated;
  local.FieldIds = downloaded.FieldIds;
  local.LoadedCategories = downloaded.LoadedCategories;
  local.Categories = downloaded.Categories;
  local.Created = downloaded.Created;
  local.Updated = downloaded.Updated;
  // With ids, memberships and times made equal, SameContent decides on the remaining values only.
  const bool same = local.SameContent(downloaded);
  // Restores the book's own values so the contact leaves this check exactly as it came in.
  local.FieldIds = fieldIds;
  local.LoadedCategories = loaded;
  local.Categories = categories;
  local.Created = created;
  local.Updated = updated;
  return same;
}

class RoundTripTest : public ::testing::Test {
 protected:
  // One emulator serves the whole suite, seeded with 12 contacts and 4 groups. The tests rely on
  // these counts, for example through GetContact(7) and the checks for at least 3 groups and 10
  // contacts.
  static void SetUpTestSuite() {
    testsupport::EmulatorOptions options;
    options.seedContacts = 12;
    options.seedGroups = 4;
    emulator = std::make_unique<Emulator>(options);
  }
  static void TearDownTestSuite() { emulator.reset(); }

  // Each test starts from the seeded service with no faults left over from an earlier test. It
  // downloads that service into `book`.
  void SetUp() override {
    emulator->reset();
    emulator->clearFaults();
    connect(book);
    // Snapshot taken after the download. It is the baseline for the revision count and for the
    // contacts a store must leave untouched.
    initial = emulator->state();
  }

  // Points the contacts at the emulator and answers the code request through the emulator's
  // approval. It then downloads, so a failed download stops the caller at this assertion.
  static void connect(TYContacts& contacts) {
    emulator->configure(contacts);
    contacts.OnGetCode = [](TYContacts&, bool& ok, QByteArray& code) {
      code = emulator->approve();
      ok = true;
    };
    ASSERT_TRUE(contacts.Download());
  }

  // Downloads the service's book afresh and compares it with `book`.
  void expectServiceHoldsTheBook() {
    // A separate, freshly downloaded book, so the comparison reads what the service holds and not
    // what `book` remembers.
    TYContacts downloaded;
    connect(downloaded);
    // Groups and contacts are compared by index, so the service must also return them in the
    // book's order.
    ASSERT_EQ(downloaded.GroupCount(), book.GroupCount());
    for (int i = 0; i < book.GroupCount(); ++i) {
      EXPECT_EQ(book.GetGroup(i)->Id, downloaded.GetGroup(i)->Id) << i;
      EXPECT_EQ(book.GetGroup(i)->Name, downloaded.GetGroup(i)->Name) << i;
      // After a store every group of the book must be settled.
      EXPECT_EQ(book.GetGroup(i)->ChangeState, csUnchanged) << i;
    }
    ASSERT_EQ(downloaded.ContactCount(), book.ContactCount());
    for (int i = 0; i < book.ContactCount(); ++i)
      EXPECT_TRUE(book.GetContact(i)->SameContent(*downloaded.GetContact(i)))
          << "contact " << i << " (" << book.GetContact(i)->Id.toStdString() << ")";
  }

  // Reduces the emulator's request log to the calls on the "api" endpoint. Each call becomes its
  // method and the last path segment: a PUT to a path ending in "/contacts" yields "PUT contacts".
  QStringList apiRequests() {
    QStringList out;
    for (const QJsonValue& r : emulator->requests())
      if (r[QLatin1String("endpoint")].toString() == QLatin1String("api"))
        out.append(r[QLatin1String("method")].toString() + QLatin1Char(' ') +
                   r[QLatin1String("path")].toString().section(QLatin1Char('/'), -1));
    return out;
  }

  // Arms an emulator fault on PUT requests under "/v1/" of kind "no_diff". This is the store
  // answer that confirms contacts without sending them back.
  void noDiffOnNextPut() {
    emulator->fault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/v1/")},
                                {QStringLiteral("method"), QStringLiteral("PUT")},
                                {QStringLiteral("kind"), QStringLiteral("no_diff")}});
  }

  // Static so that one emulator outlives every test fixture; it is defined below.
  static std::unique_ptr<Emulator> emulator;
  TYContacts book;
  QJsonObject initial;
};

std::unique_ptr<Emulator> RoundTripTest::emulator;

// Fills every field the client offers. The values carry non-ASCII letters, '&' and '<>',
// surrounding spaces, a CR LF note and two user fields. After a store the service holds these as
// 20 entries, with all name parts in a single "name" entry.
void fillEveryField(TYContact& c) {
  c.SetFirstName(QStringLiteral("Zoë"));
  c.SetLastName(QStringLiteral("Ørsted & Søn"));
  c.SetMiddleName(QStringLiteral("Maria"));
  c.Prefix = QStringLiteral("Dr.");
  c.Suffix = QStringLiteral("PhD");
  c.FirstNameSound = QStringLiteral("ゾエ");
  c.LastNameSound = QStringLiteral("エルステッド");
  c.SetMobile(QStringLiteral("+49 151 1234567"));
  c.SetPhone(QStringLiteral(" 030 987654 "));
  c.SetEMail(QStringLiteral("zoe@example.org"));
  c.SetAddress(QStringLiteral("Hauptstraße 1"));
  c.SetCity(QStringLiteral("Berlin"));
  c.SetState(QStringLiteral("BE"));
  c.SetPostal(QStringLiteral("10115"));
  c.SetCountry(QStringLiteral("Germany"));
  c.SetICQ(QStringLiteral("123456789"));
  c.SetMSN(QStringLiteral("zoe@chat.example.net"));
  c.SetWebPage(QStringLiteral("https://example.org/~zoe"));
  c.SetBirthday(EncodeDate(1975, 3, 5));
  c.SetCompany(QStringLiteral("Birch <& Sons>"));
  c.SetJobTitle(QStringLiteral("Carpenter"));
  c.SetBusFax(QStringLiteral("+49 30 1"));
  c.SetBusPhone(QStringLiteral("+49 30 2"));
  c.SetBusEMail(QStringLiteral("zoe@birch.example.com"));
  c.SetBusWebPage(QStringLiteral("https://birch.example.com/"));
  c.SetBusAddress(QStringLiteral("Werkstraße 9"));
  c.SetBusCity(QStringLiteral("Potsdam"));
  c.SetBusState(QStringLiteral("BB"));
  c.SetBusPostal(QStringLiteral("14467"));
  c.SetBusCountry(QStringLiteral("Germany"));
  c.SetBusMobile(QStringLiteral("+49 170 3"));
  c.SetNotes(QStringLiteral("First line\r\nSecond line"));
  c.AddUserField(QStringLiteral("Hobby"), QStringLiteral("chess"));
  c.AddUserField(QStringLiteral("Spouse"), QStringLiteral("Eva"));
}

TEST_F(RoundTripTest, StoredBookEqualsTheServicesBook) {
  ASSERT_GE(book.GroupCount(), 3);
  ASSERT_GE(book.ContactCount(), 10);
  // Ids are taken before the rename and the deletion so the later checks can find both groups in
  // the service's list.
  const QByteArray renamedId = book.GetGroup(0)->Id;
  const QByteArray deletedGroupId = book.GetGroup(1)->Id;
  TYGroup* existing = book.GetGroup(2);

  // The new group has no service id yet. Both new contacts and a changed one join it in the same
  // store.
  TYGroup* created = book.AddGroup();
  created->SetName(QStringLiteral("Neighbours & Co"));
  book.GetGroup(0)->SetName(QStringLiteral("Renamed"));
  book.GetGroup(1)->Delete();

  TYContact* full = book.AddContact();
  fillEveryField(*full);
  full->AddToGroup(*created);
  full->AddToGroup(*existing);
  TYContact* sparse = book.AddContact();
  sparse->SetFirstName(QStringLiteral("Only"));
  sparse->SetBirthday(EncodeDate(1901, 11, 20));  // goes out without a year
  book.AddContact()->MarkDeleted();               // never stored

  // A seeded contact gets a changed field, a cleared field, a new user field and a new membership,
  // all in one store.
  TYContact* changed = book.GetContact(0);
  changed->SetMobile(QStringLiteral("+49 160 000"));
  changed->SetCompany(QString());
  changed->AddUserField(QStringLiteral("Kundennummer"), QStringLiteral("K-1"));
  changed->AddToGroup(*created);
  TYContact* unknownEntries = book.GetContact(7);  // holds entries the client ignores
  unknownEntries->SetLastName(QStringLiteral("Renamed"));
  // The id is read before MarkDeleted so the service can later be checked for its absence.
  const QByteArray deletedId = book.GetContact(3)->Id;
  book.GetContact(3)->MarkDeleted();

  // What the service must keep: every contact not sent, and the entries of
  // the changed ones that the client does not represent.
  QSet<QByteArray> sent;
  QList<QPair<QByteArray, QStringList>> keptEntries;
  // Every contact whose state is not csUnchanged goes out in the store. For each one, the fields
  // of its initial service entry that are not in the client's FieldIds are recorded. New contacts
  // have no initial entry, so their list is empty.
  for (const auto& c : book.ContactList) {
    if (c->ChangeState == csUnchanged) continue;
    sent.insert(c->Id);
    QStringList kept;
    for (const QJsonValue& f : contactById(initial, c->Id)[QLatin1String("fields")].toArray()) {
      const QString fieldId = f[QLatin1String("id")].toString();
      if (!c->FieldIds.Contains(fieldId.toUtf8())) kept.append(fieldId);
    }
    keptEntries.append({c->Id, kept});
  }

  // One call sends group and contact changes together.
  ASSERT_TRUE(book.StoreChanges());

  // After the store, every contact is settled under a service id and needs no further read.
  for (const auto& c : book.ContactList) {
    EXPECT_EQ(c->ChangeState, csUnchanged);
    EXPECT_FALSE(c->Id.contains("REFID"));
    EXPECT_FALSE(c->NeedsReread);
  }
  // The sent birthday had no year, so the service's date comes back with 1900 in place of 1901.
  EXPECT_EQ(sparse->Birthday, EncodeDate(1900, 11, 20));  // the service's version was read
  EXPECT_EQ(full->UserFieldCount(), 2);
  EXPECT_TRUE(full->InGroup(*created));
  EXPECT_TRUE(full->InGroup(*existing));
  EXPECT_TRUE(changed->InGroup(*created));
  expectServiceHoldsTheBook();

  const QJsonObject state = emulator->state();
  // The whole store raises the revision by exactly one.
  EXPECT_EQ(state[QLatin1String("revision")].toInt(),
            initial[QLatin1String("revision")].toInt() + 1);
  // Groups are compared in order as "id=name" strings. This covers the renamed group, the deleted
  // group and the new group's service id at once.
  QStringList groups;
  for (const QJsonValue& g : state[QLatin1String("groups")].toArray())
    groups.append(g[QLatin1String("id")].toString() + QLatin1Char('=') +
                  g[QLatin1String("name")].toString());
  QStringList expectedGroups;
  for (const auto& g : book.GroupList)
    expectedGroups.append(QString::fromUtf8(g->Id) + QLatin1Char('=') + g->Name);
  EXPECT_EQ(groups, expectedGroups);
  // The joined list contains no "id=" prefix of the deleted group.
  EXPECT_FALSE(expectedGroups.join(QLatin1Char(' '))
                   .contains(QString::fromUtf8(deletedGroupId) + QLatin1Char('=')));
  EXPECT_TRUE(expectedGroups.contains(QString::fromUtf8(renamedId) + QStringLiteral("=Renamed")));

  EXPECT_TRUE(contactById(state, deletedId).isEmpty());
  // A contact that was not sent must be byte-for-byte the same as before the store.
  for (const QJsonValue& c : initial[QLatin1String("contacts")].toArray()) {
    const QByteArray id = c[QLatin1String("id")].toString().toUtf8();
    if (!sent.contains(id)) {
      EXPECT_EQ(contactById(state, id), c.toObject()) << id.toStdString();
    }
  }
  // Entries of sent contacts that the client does not represent must survive unchanged.
  for (const auto& [id, kept] : keptEntries) {
    const QJsonObject before = contactById(initial, id), after = contactById(state, id);
    for (const QString& fieldId : kept)
      EXPECT_EQ(fieldById(after, fieldId), fieldById(before, fieldId))
          << id.toStdString() << " field " << fieldId.toStdString();
  }
  // The full contact holds each of its entries once.
  const QJsonObject fullState = contactById(state, full->Id);
  // The full contact holds 20 entries, and the five name parts and two readings end up in a single
  // name entry.
  EXPECT_EQ(fullState[QLatin1String("fields")].toArray().size(), 20);
  EXPECT_EQ(fieldsOfType(fullState, "name").size(), 1);
}

// A store whose answer confirms contacts without sending them back: they are
// settled under their service ids; a later change of them first reads their
// entries from the service, so the update replaces exactly those entries.
TEST_F(RoundTripTest, ContactsConfirmedWithoutDiffAreSettled) {
  TYContacts& b = book;
  TYGroup* created = b.AddGroup();
  created->SetName(QStringLiteral("Club"));
  TYContact* added = b.AddContact();
  fillEveryField(*added);
  added->AddToGroup(*created);
  added->AddToGroup(*b.GetGroup(0));
  TYContact* changed = b.GetContact(1);
  changed->SetFirstName(QStringLiteral("Changed once"));
  changed->AddToGroup(*created);

  // The store answer confirms the contacts but carries none of their entries.
  noDiffOnNextPut();
  ASSERT_TRUE(b.StoreChanges());
  // Field count after the first store. The later update must replace these entries and not add to
  // them.
  const qsizetype changedEntries =
      contactById(emulator->state(), changed->Id)[QLatin1String("fields")].toArray().size();

  EXPECT_FALSE(created->Id.contains("REFID"));
  // Confirmed contacts get their service ids and are settled, but are marked for a reread because
  // their entries never came back.
  for (TYContact* c : {added, changed}) {
    EXPECT_FALSE(c->Id.contains("REFID"));
    EXPECT_EQ(c->ChangeState, csUnchanged);
    EXPECT_TRUE(c->NeedsReread);
    EXPECT_TRUE(c->InGroup(*created));
  }
  {
    // The service holds what was sent.
    TYContacts downloaded;
    connect(downloaded);
    ASSERT_EQ(downloaded.ContactCount(), b.ContactCount());
    // sameValues is used because field ids, read memberships and times of these contacts come only
    // from the service.
    for (int i = 0; i < b.ContactCount(); ++i)
      EXPECT_TRUE(sameValues(*b.GetContact(i), *downloaded.GetContact(i))) << i;
  }

  // A store that does not touch them sends no extra request.
  emulator->clearRequests();
  b.GetContact(2)->SetJobTitle(QStringLiteral("Diver"));
  ASSERT_TRUE(b.StoreChanges());
  EXPECT_EQ(apiRequests(), QStringList{QStringLiteral("PUT contacts")});

  // Changing them: their entries are read first, then replaced once.
  emulator->clearRequests();
  added->SetMobile(QStringLiteral("+49 151 7654321"));
  changed->SetFirstName(QStringLiteral("Changed twice"));
  changed->RemoveFromGroup(*created);
  ASSERT_TRUE(b.StoreChanges());
  // The contacts marked for reread cause one GET of their entries, followed by one PUT with the
  // changes.
  EXPECT_EQ(apiRequests(),
            (QStringList{QStringLiteral("GET contacts"), QStringLiteral("PUT contacts")}));
  EXPECT_FALSE(added->NeedsReread);
  EXPECT_FALSE(changed->NeedsReread);

  const QJsonObject state = emulator->state();
  const QJsonObject addedState = contactById(state, added->Id);
  // Still 20 entries, with exactly one mobile phone carrying the new number. The old entries were
  // replaced, not duplicated.
  EXPECT_EQ(addedState[QLatin1String("fields")].toArray().size(), 20);
  const QJsonArray phones = fieldsOfType(addedState, "phone");
  int mobiles = 0;
  for (const QJsonValue& p : phones)
    if (p[QLatin1String("flags")].toString() == QLatin1String("MOBILE")) {
      ++mobiles;
      EXPECT_EQ(p[QLatin1String("value")].toString(), QStringLiteral("+49 151 7654321"));
    }
  EXPECT_EQ(mobiles, 1);
  const QJsonObject changedState = contactById(state, changed->Id);
  // Same entry count as after the first store, and the given name is the new one.
  EXPECT_EQ(changedState[QLatin1String("fields")].toArray().size(), changedEntries);
  EXPECT_EQ(fieldsOfType(changedState, "name")
                .at(0)[QLatin1String("value")][QLatin1String("givenName")]
                .toString(),
            QStringLiteral("Changed twice"));
  // Leaving the group removed its id from the service's categories.
  EXPECT_FALSE(changedState[QLatin1String("categories")].toArray().contains(
      QJsonValue(QString::fromUtf8(created->Id))));
  expectServiceHoldsTheBook();
}

// When the entries of a settled contact cannot be read before its change goes
// out, nothing is sent and the change stays pending.
TEST_F(RoundTripTest, SettledContactIsNotSentWithoutItsEntries) {
  TYContact* changed = book.GetContact(0);
  changed->SetFirstName(QStringLiteral("Changed once"));
  // The first store settles the contact without its entries. The second name change then needs a
  // reread before it can be sent.
  noDiffOnNextPut();
  ASSERT_TRUE(book.StoreChanges());
  changed->SetFirstName(QStringLiteral("Changed twice"));

  // GET answers with status 204, so the entries cannot be read.
  emulator->fault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/v1/")},
                              {QStringLiteral("method"), QStringLiteral("GET")},
                              {QStringLiteral("kind"), QStringLiteral("status")},
                              {QStringLiteral("status"), 204}});
  emulator->clearRequests();
  // The store fails after the GET alone, and no PUT goes out.
  EXPECT_FALSE(book.StoreChanges());
  EXPECT_EQ(apiRequests(), QStringList{QStringLiteral("GET contacts")});
  // The change stays pending and the contact still needs its reread.
  EXPECT_EQ(changed->ChangeState, csModified);
  EXPECT_TRUE(changed->NeedsReread);

  // A later store is expected to succeed and deliver the pending name.
  ASSERT_TRUE(book.StoreChanges());
  EXPECT_EQ(changed->FirstName, QStringLiteral("Changed twice"));
  expectServiceHoldsTheBook();
}

// A contact settled without its entries and then deleted goes out as a
// removal under its service id.
TEST_F(RoundTripTest, SettledContactCanBeDeleted) {
  TYContact* added = book.AddContact();
  added->SetFirstName(QStringLiteral("Short-lived"));
  noDiffOnNextPut();
  ASSERT_TRUE(book.StoreChanges());
  // After the store this is the service's id, not a temporary one.
  const QByteArray id = added->Id;
  ASSERT_FALSE(contactById(emulator->state(), id).isEmpty());

  // The deletion is sent under that id without reading the contact's entries.
  added->MarkDeleted();
  ASSERT_TRUE(book.StoreChanges());
  EXPECT_TRUE(contactById(emulator->state(), id).isEmpty());
  expectServiceHoldsTheBook();
}

// A change to one field of a contact sends the whole contact again; its note,
// whose line breaks the service holds as LF and the book shows as CR LF, is
// kept by the service exactly as it was.
TEST_F(RoundTripTest, UnrelatedChangeLeavesTheNoteAsTheServiceHoldsIt) {
  // LF line breaks, an empty line and a trailing break. The book must show each one as CR LF.
  const QString note = QStringLiteral("Line one\nLine two\n\nLine four\n");
  // Replaces every notes entry of the first seeded contact with one notes entry, then loads the
  // edited state into the emulator.
  QJsonObject state = emulator->state();
  QJsonArray contacts = state[QLatin1String("contacts")].toArray();
  QJsonObject first = contacts[0].toObject();
  QJsonArray fields;
  for (const QJsonValue& f : first[QLatin1String("fields")].toArray())
    if (f[QLatin1String("type")].toString() != QLatin1String("notes")) fields.append(f);
  fields.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("990001")},
                            {QStringLiteral("type"), QStringLiteral("notes")},
                            {QStringLiteral("flags"), QJsonValue()},
                            {QStringLiteral("title"), QJsonValue()},
                            {QStringLiteral("value"), note}});
  first[QLatin1String("fields")] = fields;
  contacts[0] = first;
  state[QLatin1String("contacts")] = contacts;
  emulator->load(state);
  const QByteArray id = first[QLatin1String("id")].toString().toUtf8();

  // A fresh book reads the edited service, so the note arrives exactly as the service holds it.
  TYContacts fresh;
  connect(fresh);
  TYContact* contact = nullptr;
  for (const auto& c : fresh.ContactList)
    if (c->Id == id) contact = c.get();
  ASSERT_NE(contact, nullptr);
  ASSERT_EQ(contact->Notes, QStringLiteral("Line one\r\nLine two\r\n\r\nLine four\r\n"));
  // Only the mobile number changes, yet the whole contact is sent again, note included.
  contact->SetMobile(QStringLiteral("+49 160 111"));
  ASSERT_TRUE(fresh.StoreChanges());

  const QJsonArray notes = fieldsOfType(contactById(emulator->state(), id), "notes");
  ASSERT_EQ(notes.size(), 1);
  // The service still holds the note with LF breaks, unchanged by the round trip.
  EXPECT_EQ(notes[0][QLatin1String("value")].toString(), note);
  // The book keeps its CR LF form after the store.
  EXPECT_EQ(contact->Notes, QStringLiteral("Line one\r\nLine two\r\n\r\nLine four\r\n"));
}

}  // namespace
