// TYContacts::Download, ParseCategories and ParseContacts: reading the two
// answers, the two signed requests, statuses and failures, and a whole
// download from the local service compared with the service's own state.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contact_fields.h"
#include "contact_list_reader.h"
#include "emulator.h"
#include "errors.h"
#include "http_client.h"
#include "model.h"
#include "prompts.h"
#include "qt_print.h"
#include "xml.h"

namespace {

using testsupport::Emulator;

// Reads a fixture file from the download folder under PELLUCARD_FIXTURES. A file that cannot be
// opened is reported as a test failure naming the file, but the test goes on.
QByteArray fixture(const char* name) {
  QFile file(QStringLiteral(PELLUCARD_FIXTURES "/download/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// Turns an ISO 8601 text into the record's TDateTime through QDateTime, so expected times can be
// written as readable text.
TDateTime utc(const char* text) {
  return DateTimeFromQDateTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
}

// Fills both lists with records of an earlier download.
void addOldRecords(TYContacts& c) {
  // Each list gets two records with the ids old-1 and old-2, both unchanged, so a test can tell
  // which list a parse replaced and which it left alone.
  for (const char* id : {"old-1", "old-2"}) {
    TYGroup* g = c.AddGroup();
    g->Id = id;
    g->Name = QStringLiteral("Old group");
    g->ChangeState = csUnchanged;
    TYContact* contact = c.AddContact();
    contact->Id = id;
    contact->FirstName = QStringLiteral("Old");
    contact->ChangeState = csUnchanged;
  }
}

// Ids in list order, so a comparison checks both which groups are there and the order they are in.
QList<QByteArray> groupIds(const TYContacts& c) {
  QList<QByteArray> ids;
  for (const auto& g : c.GroupList) ids.append(g->Id);
  return ids;
}

// Ids in list order, so a comparison checks both which contacts are there and the order they are
// in.
QList<QByteArray> contactIds(const TYContacts& c) {
  QList<QByteArray> ids;
  for (const auto& contact : c.ContactList) ids.append(contact->Id);
  return ids;
}

// ---------------------------------------------------------------- the category list

TEST(ParseCategories, ReadsOnlyChildrenNamedCategory) {
  TYContacts c;
  addOldRecords(c);
  // Replaces the groups with those read from the fixture and leaves the contacts untouched.
  c.ParseCategories(fixture("categories.xml"));

  // Ids come in document order. A category without an id still becomes a group, with an empty id.
  // ASSERT stops the test here so the indexing below stays within the list.
  ASSERT_EQ(groupIds(c), (QList<QByteArray>{"10", "11", "", "13"}));
  const TYGroup& family = *c.GroupList[0];
  EXPECT_EQ(family.Name, QStringLiteral("Family"));
  EXPECT_EQ(family.Created, utc("2008-05-01T10:00:00Z"));
  EXPECT_EQ(family.Updated, utc("2008-06-02T08:30:00Z"));
  // Non-ASCII letters and escaped markup in a name come back as plain text.
  EXPECT_EQ(c.GroupList[1]->Name, QStringLiteral(u"Ärzte & Notdienst <24h>"));
  EXPECT_EQ(c.GroupList[2]->Name, QStringLiteral("Without id"));
  EXPECT_EQ(c.GroupList[3]->Name, QString());
  // No times given: 0, the unknown time.
  EXPECT_EQ(c.GroupList[3]->Created, 0.0);
  EXPECT_EQ(c.GroupList[3]->Updated, 0.0);
  // Every group read is unchanged and points back at the book that read it.
  for (const auto& g : c.GroupList) {
    EXPECT_EQ(g->ChangeState, csUnchanged) << g->Id.constData();
    EXPECT_EQ(g->Owner, &c);
  }
  // Reading the categories never touches the contacts.
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

TEST(ParseCategories, ARootWithoutCategoriesLeavesNoGroup) {
  TYContacts c;
  addOldRecords(c);
  // A root holding only a comment still clears the two old groups.
  c.ParseCategories("<categories xmlns='urn:pellucard:contactsync'><!-- none --></categories>");
  EXPECT_EQ(c.GroupCount(), 0);
}

// One damaged body and what it must leave behind. The label names the test instance, and kind
// picks the exception type to expect.
struct PartialCase {
  const char* label;
  const char* body;
  enum Kind { xml, conversion } kind;
  QList<QByteArray> left;  // ids of the records in the list after the error
};

class ParseCategoriesError : public testing::TestWithParam<PartialCase> {};

// Even where nothing was read, the old groups are gone, so the list is cleared before reading
// starts. Groups from categories before the failing one stay, and are unchanged.
TEST_P(ParseCategoriesError, RaisesKeepingTheGroupsReadBeforeTheError) {
  const PartialCase& p = GetParam();
  TYContacts c;
  addOldRecords(c);
  if (p.kind == PartialCase::xml)
    EXPECT_THROW(c.ParseCategories(p.body), XmlError);
  else
    EXPECT_THROW(c.ParseCategories(p.body), ConversionError);
  EXPECT_EQ(groupIds(c), p.left);
  for (const auto& g : c.GroupList) EXPECT_EQ(g->ChangeState, csUnchanged);
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

// Bodies that are not XML fail before any category, so nothing is left. A bad created time, or a
// name holding an element, fails on the second category: the first stays, and the third is never
// read.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParseCategoriesError,
    testing::Values(PartialCase{"empty_body", "", PartialCase::xml, {}},
                    PartialCase{"not_well_formed",
                                "<categories><category><id>1</id></categories>",
                                PartialCase::xml,
                                {}},
                    PartialCase{"html_error_page",
                                "<html><body>Service unavailable<br></body></html>",
                                PartialCase::xml,
                                {}},
                    PartialCase{"bad_created_on_second",
                                "<categories><category><id>1</id></category>"
                                "<category svc:created='May 2008'><id>2</id></category>"
                                "<category><id>3</id></category></categories>",
                                PartialCase::conversion,
                                {"1"}},
                    PartialCase{"name_with_element_content",
                                "<categories><category><id>1</id></category>"
                                "<category><id>2</id><name><b>x</b></name></category></categories>",
                                PartialCase::xml,
                                {"1"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// ---------------------------------------------------------------- the contact list

TEST(ParseContacts, ReadsOnlyChildrenNamedContactsAndSetsTheRevision) {
  TYContacts c;
  addOldRecords(c);
  // Replaces the contacts from the fixture and sets the revision from the root's svc:rev
  // attribute.
  c.ParseContacts(fixture("contacts.xml"));
  EXPECT_EQ(c.Revision, 42);
  ASSERT_EQ(contactIds(c), (QList<QByteArray>{"100", "101"}));
  EXPECT_EQ(c.ContactList[0]->FirstName, QStringLiteral("Anna"));
  EXPECT_EQ(c.ContactList[0]->Mobile, QStringLiteral("+49 151 1"));
  // Memberships are checked in the exact order the reader stores them.
  EXPECT_EQ(c.ContactList[1]->Categories.Items(), (QList<QByteArray>{"11", "10"}));
  for (const auto& contact : c.ContactList) {
    EXPECT_EQ(contact->ChangeState, csUnchanged);
    EXPECT_EQ(contact->Owner, &c);
  }
  // Reading the contacts never touches the groups.
  EXPECT_EQ(groupIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

TEST(ParseContacts, RevisionWithoutContacts) {
  TYContacts c;
  addOldRecords(c);
  // Here the svc prefix is bound to a different namespace than in longList, and the revision is
  // still read. A root with no children gives a negative revision and an empty contact list.
  c.ParseContacts("<contactsync xmlns:svc='urn:s' svc:rev='-7'/>");
  EXPECT_EQ(c.Revision, -7);
  EXPECT_EQ(c.ContactCount(), 0);
}

class ParseContactsError : public testing::TestWithParam<PartialCase> {};

// As with categories, the old contacts are gone even when the failure comes before the first
// contact.
TEST_P(ParseContactsError, RaisesKeepingTheContactsReadBeforeTheError) {
  const PartialCase& p = GetParam();
  TYContacts c;
  addOldRecords(c);
  c.Revision = 5;
  if (p.kind == PartialCase::xml)
    EXPECT_THROW(c.ParseContacts(p.body), XmlError);
  else
    EXPECT_THROW(c.ParseContacts(p.body), ConversionError);
  EXPECT_EQ(contactIds(c), p.left);
  for (const auto& contact : c.ContactList) EXPECT_EQ(contact->ChangeState, csUnchanged);
  EXPECT_EQ(groupIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

// Every revision problem fails before any contact, with a conversion error: absent, empty, not a
// number, 2147483648 (one above the largest 32-bit int), or without the svc prefix. An empty
// categories element is a membership without an id and fails on the second contact, keeping only
// the first.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ParseContactsError,
    testing::Values(
        PartialCase{"empty_body", "", PartialCase::xml, {}},
        PartialCase{"truncated",
                    "<contactsync svc:rev='1'><contacts><id>1</id></contacts><con",
                    PartialCase::xml,
                    {}},
        PartialCase{"second_root",
                    "<contactsync svc:rev='1'/><contactsync svc:rev='2'/>",
                    PartialCase::xml,
                    {}},
        PartialCase{"rev_absent",
                    "<contactsync><contacts><id>1</id></contacts></contactsync>",
                    PartialCase::conversion,
                    {}},
        PartialCase{"rev_empty",
                    "<contactsync svc:rev=''><contacts/></contactsync>",
                    PartialCase::conversion,
                    {}},
        PartialCase{"rev_not_a_number", "<contactsync svc:rev='7a'/>", PartialCase::conversion, {}},
        PartialCase{"rev_beyond_32_bits",
                    "<contactsync svc:rev='2147483648'/>",
                    PartialCase::conversion,
                    {}},
        PartialCase{"rev_without_prefix", "<contactsync rev='7'/>", PartialCase::conversion, {}},
        PartialCase{"membership_without_id_in_second",
                    "<contactsync svc:rev='9'><contacts><id>1</id></contacts>"
                    "<contacts><id>2</id><categories/></contacts>"
                    "<contacts><id>3</id></contacts></contactsync>",
                    PartialCase::conversion,
                    {"1"}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// A long list: contact i is "c<i>", named "Given <i>", with two user fields,
// in group "g<i % 7>";
// the contact at faultyAt has a membership without an id.
QByteArray longList(int count, int faultyAt = -1) {
  // The body starts with the declaration and a root with revision 3. Each contact adds about 600
  // bytes.
  QByteArray body =
      "<?xml version='1.0' encoding='UTF-8'?>\n<contactsync xmlns='urn:pellucard:contactsync' "
      "xmlns:svc='urn:pellucard:contactsync:svc' svc:rev='3'>\n";
  for (int i = 0; i < count; ++i) {
    const QByteArray n = QByteArray::number(i);
    body +=
        "<contacts svc:created='2010-01-01T00:00:00Z'><id>c" + n +
        "</id><fields><id>1</id><type>name</type><value><givenName>Given " + n +
        "</givenName><familyName>Family</familyName></value></fields><fields><id>2</id>"
        "<type>email</type><value>p" +
        n +
        "@example.org</value></fields><fields><id>3</id><type>custom</type><title>Pet</title>"
        "<value>cat</value></fields><fields><id>4</id><type>custom</type><title>Hobby</title>"
        "<value>chess " +
        n + "</value></fields>" +
        (i == faultyAt ? QByteArray("<categories/>")
                       : "<categories><id>g" + QByteArray::number(i % 7) + "</id></categories>") +
        "</contacts>\n";
  }
  // Closes the root, so an undamaged body is well formed.
  return body + "</contactsync>\n";
}

// Read in many pieces (on several threads where the machine has more than one
// core), every contact comes in document order; a fault in a late contact
// keeps exactly the contacts before it, as a list read whole does.
TEST(ParseContacts, ALongListKeepsDocumentOrder) {
  // 3000 contacts make a body well over the half megabyte asserted just below.
  constexpr int kCount = 3000;
  const QByteArray body = longList(kCount);
  // 8 * 64 * 1024 = 524288 bytes. Below that, the test would not show that pieces are joined in
  // order.
  ASSERT_GT(body.size(), 8 * 64 * 1024) << "the list should take many pieces";
  TYContacts c;
  addOldRecords(c);
  // The book already holds the two old contacts, and all of them must be replaced.
  c.ParseContacts(body);
  EXPECT_EQ(c.Revision, 3);
  ASSERT_EQ(c.ContactCount(), kCount);
  for (int i = 0; i < kCount; ++i) {
    const TYContact& contact = *c.ContactList[size_t(i)];
    const QByteArray n = QByteArray::number(i);
    ASSERT_EQ(contact.Id, "c" + n);
    EXPECT_EQ(contact.FirstName, QStringLiteral("Given ") + QString::number(i));
    EXPECT_EQ(contact.EMail, QStringLiteral("p%1@example.org").arg(i));
    EXPECT_EQ(contact.Categories.Items(), QList<QByteArray>{"g" + QByteArray::number(i % 7)});
    // Field ids come out in the reverse of their order in the document (1, 2, 3, 4 are written).
    EXPECT_EQ(contact.FieldIds.Items(), (QList<QByteArray>{"4", "3", "2", "1"}));
    // User fields sorted by name and value, on whichever thread read them.
    ASSERT_EQ(contact.UserFieldCount(), 2);
    // Hobby sorts before Pet, though Pet comes first in the document.
    EXPECT_EQ(
        contact.GetUserField(0),
        (TYUserField{QStringLiteral("Hobby"), QStringLiteral("chess ") + QString::number(i)}));
    EXPECT_EQ(contact.GetUserField(1), (TYUserField{QStringLiteral("Pet"), QStringLiteral("cat")}));
    EXPECT_EQ(contact.Owner, &c);
    EXPECT_EQ(contact.ChangeState, csUnchanged);
  }
}

TEST(ParseContacts, AFaultLateInALongListKeepsTheContactsBeforeIt) {
  // There are no old records here, so every contact left must come from the body. Contacts 0 to
  // 2499 come before the faulty one.
  constexpr int kFaulty = 2500;
  TYContacts c;
  EXPECT_THROW(c.ParseContacts(longList(3000, kFaulty)), ConversionError);
  ASSERT_EQ(c.ContactCount(), kFaulty);
  for (int i = 0; i < kFaulty; ++i)
    ASSERT_EQ(c.ContactList[size_t(i)]->Id, "c" + QByteArray::number(i));
}

// The read while the list arrives: fed the body a step at a time (pieces
// cut before the rest is there), it ends as ParseContacts of the body it is
// finished with; a body cut off before finish() leaves the book as it was.
struct StreamCase {
  // Names the test instance.
  const char* label;
  int faultyAt;        // contact with a fault, -1 for none
  // For example, 0.61 of a 1200-contact body is fed through arrived() before finish().
  double arrivedPart;  // part of the body fed before finish()
  // whole: finish() gets the full body. cutOff: finish() gets only what arrived. unfinished:
  // finish() is never called, as when the transfer fails.
  enum { whole, cutOff, unfinished } end;
};

class ContactListStreamTest : public testing::TestWithParam<StreamCase> {};

// What a read left: the error's text (empty for none), revision, ids.
struct ReadResult {
  // The text of any std::exception the read threw, so error messages are compared as well as
  // types.
  std::string error;
  int revision = 0;
  QList<QByteArray> ids;
  // Defaulted comparison: two reads are equal only if error text, revision and ids all match.
  bool operator==(const ReadResult&) const = default;
};

// Runs the read and catches any std::exception. It records the book's revision and ids whether or
// not the read threw, so partial results are compared too.
ReadResult resultOf(TYContacts& c, const std::function<void()>& read) {
  ReadResult r;
  try {
    read();
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  r.revision = c.Revision;
  for (const auto& contact : c.ContactList) r.ids.append(contact->Id);
  return r;
}

TEST_P(ContactListStreamTest, EndsAsTheReadOfTheWholeBody) {
  const StreamCase& t = GetParam();
  // 1200 contacts are enough to span several pieces, as the next line asserts.
  const QByteArray full = longList(1200, t.faultyAt);
  ASSERT_GT(full.size(), 6 * qsizetype(kContactListPieceBytes));
  // The cut is truncated toward zero, so it can fall anywhere inside a contact, not only at a
  // piece boundary.
  const qsizetype arrived = qsizetype(double(full.size()) * t.arrivedPart);
  // The body finish() gets: the whole, or (an answer cut off) what arrived.
  const QByteArray finished = t.end == StreamCase::whole ? full : full.left(arrived);

  // The reference reads the same finished body in one call on a fresh book. Its result is the
  // standard the streamed read must meet.
  TYContacts reference;
  const ReadResult expected = resultOf(reference, [&] { reference.ParseContacts(finished); });

  // The streamed book starts with the two old records. Equal ids with the fresh reference
  // therefore also prove the old contacts were replaced.
  TYContacts c;
  addOldRecords(c);
  const int oldCount = c.ContactCount();
  const ReadResult got = resultOf(c, [&] {
    TContactListStream stream(c);
    QByteArray soFar;
    // Feeds 7001 bytes per step, with a shorter last step of arrived minus at bytes. Each call
    // gets everything received so far, not just the new bytes.
    for (qsizetype at = 0; at < arrived; at += 7001) {
      soFar.append(full.mid(at, std::min<qsizetype>(7001, arrived - at)));
      stream.arrived(soFar);
    }
    if (t.end != StreamCase::unfinished) stream.finish(finished);
  });
  // Without finish(), no error reaches the caller, even with a fault already streamed, and the old
  // contacts are still there. What arrived() read stays out of the book.
  if (t.end == StreamCase::unfinished) {
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(c.ContactCount(), oldCount);
    EXPECT_EQ(c.ContactList.front()->Id, "old-1");
  } else {
    // Error text, revision and ids must all match the one-call read of the same body.
    EXPECT_EQ(got, expected) << got.error << " / " << expected.error;
  }
}

// Covers a whole body, half fed then finished whole, faults in an early piece and in the last
// contact, a body cut at 61 percent, and a transfer that stops there without finish().
INSTANTIATE_TEST_SUITE_P(
    Bodies, ContactListStreamTest,
    testing::Values(StreamCase{"arrived_whole", -1, 1.0, StreamCase::whole},
                    StreamCase{"half_arrived_then_whole", -1, 0.5, StreamCase::whole},
                    StreamCase{"fault_in_an_early_piece", 40, 1.0, StreamCase::whole},
                    StreamCase{"fault_in_the_last_piece", 1199, 1.0, StreamCase::whole},
                    StreamCase{"cut_in_the_middle_of_a_piece", -1, 0.61, StreamCase::cutOff},
                    StreamCase{"transfer_failed_in_a_piece", -1, 0.61, StreamCase::unfinished},
                    StreamCase{"fault_streamed_then_transfer_failed", 40, 0.61,
                               StreamCase::unfinished}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// The revision is read from the root before any contact. It stays 9 though the only contact fails
// on its empty membership.
TEST(ParseContacts, RevisionIsSetBeforeAContactFails) {
  TYContacts c;
  EXPECT_THROW(c.ParseContacts("<contactsync svc:rev='9'><contacts><categories/></contacts>"
                               "</contactsync>"),
               ConversionError);
  EXPECT_EQ(c.Revision, 9);
  EXPECT_EQ(c.ContactCount(), 0);
}

// The exact message quotes the text of the attribute.
TEST(ParseContacts, RevisionErrorQuotesTheText) {
  TYContacts c;
  try {
    c.ParseContacts("<contactsync svc:rev='7a'/>");
    // Reached only if nothing was thrown.
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'7a' is not a valid integer value");
  }
}

// ---------------------------------------------------------------- against the service

// What a contact of the service's state must become in the record, worked out
// from the state's JSON with the field mapping (independently of the reader).
struct Expected {
  // Times are TDateTime values (days since 1899-12-30), and 0 stands for none. texts maps record
  // field names to the values they must hold.
  QByteArray id;
  TDateTime created = 0, updated = 0;
  QMap<QString, QString> texts;
  TDateTime birthday = 0;
  QList<QByteArray> fieldIds, categories;
  std::vector<TYUserField> userFields;
};

// A value that is not a JSON string (number, null, absent) gives an empty text.
QString textOf(const QJsonValue& value) {
  return value.isString() ? value.toString() : QString();
}

// The first "flags" element as the reader sees it; empty for none.
QString firstFlag(const QJsonValue& flags) {
  if (flags.isArray()) return flags.toArray().isEmpty() ? QString() : textOf(flags.toArray()[0]);
  return textOf(flags);
}

// A named member of an object value. A value that is not an object gives an empty text.
QString part(const QJsonValue& value, const char* name) {
  return value.isObject() ? textOf(value.toObject()[QLatin1String(name)]) : QString();
}

// Every character at or below code 32 counts as blank, and so does the empty string, since all_of
// is true on an empty range.
bool blank(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() <= 32; });
}

// Lone CR and CRLF first become LF, then each LF becomes CRLF. For example, "a\r\nb\rc\nd" becomes
// "a\r\nb\r\nc\r\nd". Converting CRLF first keeps it from turning into two line breaks.
QString crLf(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// Converts to local time and counts days from 1899-12-30, plus the fraction of the day. For
// example, 1900-01-01 at 12:00 local gives 2 + 0.5 = 2.5. An empty text gives 0.
TDateTime timeOf(const QJsonValue& value) {
  const QString text = textOf(value);
  if (text.isEmpty()) return 0;
  const QDateTime local = QDateTime::fromString(text, Qt::ISODate).toLocalTime();
  const double days = QDate(1899, 12, 30).daysTo(local.date());
  return days + local.time().msecsSinceStartOfDay() / 86400000.0;
}

// Builds the expected record straight from the state JSON, so a fault in the reader cannot hide in
// the expectation.
Expected expectedContact(const QJsonObject& contact) {
  Expected e;
  e.id = textOf(contact[QStringLiteral("id")]).toUtf8();
  e.created = timeOf(contact[QStringLiteral("created")]);
  e.updated = timeOf(contact[QStringLiteral("updated")]);
  const QJsonArray fields = contact[QStringLiteral("fields")].toArray();
  // Phone flags not listed here map to no field, so those entries are left out.
  static const QMap<QString, QString> phones = {
      {QStringLiteral("MOBILE"), QStringLiteral("Mobile")},
      {QStringLiteral("HOME"), QStringLiteral("Phone")},
      {QStringLiteral("FAX"), QStringLiteral("BusFax")},
      {QStringLiteral("WORK"), QStringLiteral("BusPhone")},
      {QStringLiteral("EXTERNAL"), QStringLiteral("BusMobile")}};
  std::vector<TYUserField> userFields;
  // Entries are walked from last to first. For single-valued fields this means the last entry in
  // the array claims the slot, and field ids come out in reverse array order.
  for (qsizetype i = fields.size() - 1; i >= 0; --i) {
    const QJsonObject f = fields[i].toObject();
    const QString type = textOf(f[QStringLiteral("type")]);
    const QString flag = firstFlag(f[QStringLiteral("flags")]);
    const QString title = textOf(f[QStringLiteral("title")]);
    const QJsonValue value = f[QStringLiteral("value")];
    const QByteArray id = textOf(f[QStringLiteral("id")]).toUtf8();
    QString single;  // the record field of a blank-tested single value
    // Every name entry overwrites all seven parts and adds its id. The first name in the array,
    // handled last, decides the texts.
    if (type == QLatin1String("name")) {
      const char* parts[] = {"givenName", "familyName",     "middleName",     "prefix",
                             "suffix",    "givenNameSound", "familyNameSound"};
      const char* names[] = {"FirstName", "LastName",       "MiddleName",   "Prefix",
                             "Suffix",    "FirstNameSound", "LastNameSound"};
      for (int k = 0; k < 7; ++k) e.texts[QLatin1String(names[k])] = part(value, parts[k]);
      e.fieldIds.append(id);
    } else if (type == QLatin1String("address") &&
               (flag == QLatin1String("HOME") || flag == QLatin1String("WORK"))) {
      const bool home = flag == QLatin1String("HOME");
      const char* parts[] = {"street", "city", "stateOrProvince", "postalCode", "country"};
      const char* homeNames[] = {"Address", "City", "State", "Postal", "Country"};
      const char* workNames[] = {"BusAddress", "BusCity", "BusState", "BusPostal", "BusCountry"};
      bool allBlank = true;
      for (int k = 0; k < 5; ++k)
        allBlank = allBlank && blank(e.texts[QLatin1String(home ? homeNames[k] : workNames[k])]);
      if (!allBlank) continue;
      for (int k = 0; k < 5; ++k)
        e.texts[QLatin1String(home ? homeNames[k] : workNames[k])] = part(value, parts[k]);
      e.fieldIds.append(id);
    } else if (type == QLatin1String("birthday")) {
      // A birthday of 0 means none has been taken yet, so only the last birthday in the array
      // counts.
      if (e.birthday != 0) continue;
      // A missing year becomes 1900. For example, month 3, day 1 gives 1900-03-01, which is 61
      // days after 1899-12-30, since 1900 has no 29 February.
      const int year = part(value, "year").isEmpty() ? 1900 : part(value, "year").toInt();
      const QDate date(year, part(value, "month").toInt(), part(value, "day").toInt());
      e.birthday = double(QDate(1899, 12, 30).daysTo(date));
      e.fieldIds.append(id);
    } else if (type == QLatin1String("custom") && title != QLatin1String("BusinessEMail") &&
               title != QLatin1String("BusinessWebPage")) {
      // A custom field becomes a user field only when both title and value are non-blank. Its id
      // is recorded either way.
      if (!blank(title) && !blank(textOf(value))) userFields.push_back({title, textOf(value)});
      e.fieldIds.append(id);
    } else {
      // Each test below can set single. An entry matching none of them keeps it empty and is
      // skipped.
      if (type == QLatin1String("phone")) single = phones.value(flag);
      if (type == QLatin1String("email")) single = QStringLiteral("EMail");
      if (type == QLatin1String("otherid") && flag == QLatin1String("ICQ"))
        single = QStringLiteral("ICQ");
      if (type == QLatin1String("otherid") && flag == QLatin1String("MSN"))
        single = QStringLiteral("MSN");
      if (type == QLatin1String("link") && flag == QLatin1String("PERSONAL"))
        single = QStringLiteral("WebPage");
      if (type == QLatin1String("company")) single = QStringLiteral("Company");
      if (type == QLatin1String("jobTitle")) single = QStringLiteral("JobTitle");
      if (type == QLatin1String("notes")) single = QStringLiteral("Notes");
      if (type == QLatin1String("custom"))
        single = title == QLatin1String("BusinessEMail") ? QStringLiteral("BusEMail")
                                                         : QStringLiteral("BusWebPage");
      // Looking the field up in texts also inserts an empty text, so a skipped field is still
      // compared as empty.
      if (single.isEmpty() || !blank(e.texts[single])) continue;
      // Notes get CRLF line breaks, and other fields keep their text as it is.
      e.texts[single] = single == QLatin1String("Notes") ? crLf(textOf(value)) : textOf(value);
      e.fieldIds.append(id);
    }
  }
  // A stable sort keeps user fields that compare equal in their reverse array order.
  std::stable_sort(userFields.begin(), userFields.end(),
                   [](const auto& a, const auto& b) { return CompareUserFields(a, b) < 0; });
  e.userFields = userFields;
  const QJsonArray groups = contact[QStringLiteral("categories")].toArray();
  // Memberships are also expected in reverse array order.
  for (qsizetype i = groups.size() - 1; i >= 0; --i)
    e.categories.append(textOf(groups[i]).toUtf8());
  return e;
}

// Maps each text field's name to its member pointer, built from kContactTextFields once on first
// use.
const std::map<QString, QString TYContact::*>& textMembers() {
  static const std::map<QString, QString TYContact::*> members = [] {
    std::map<QString, QString TYContact::*> byName;
    for (const TContactTextField& field : kContactTextFields)
      byName[QString::fromLatin1(field.name)] = field.member;
    return byName;
  }();

  return members;
}

// Every difference between a record and what it should hold, one line each.
QStringList differences(const TYContact& c, const Expected& e) {
  QStringList out;
  const QString who = QString::fromUtf8(e.id);
  auto differ = [&](const QString& what, const QString& got, const QString& want) {
    if (got != want) out << QStringLiteral("%1 %2: got '%3', want '%4'").arg(who, what, got, want);
  };
  differ(QStringLiteral("Id"), QString::fromUtf8(c.Id), who);
  // A text field the expectation never set is expected to be empty.
  for (const auto& [name, member] : textMembers()) differ(name, c.*member, e.texts.value(name));
  // Flags expected names that match no record member, for example a mistyped name in the mapping
  // above.
  for (const QString& name : e.texts.keys())
    if (!textMembers().count(name)) out << QStringLiteral("unknown field ") + name;
  // Times are compared after rounding to nine decimals of a day, about 86 microseconds.
  auto number = [](double v) { return QString::number(v, 'f', 9); };
  differ(QStringLiteral("Created"), number(c.Created), number(e.created));
  differ(QStringLiteral("Updated"), number(c.Updated), number(e.updated));
  differ(QStringLiteral("Birthday"), number(c.Birthday), number(e.birthday));
  auto ids = [](const QList<QByteArray>& list) { return QString::fromUtf8(list.join(',')); };
  differ(QStringLiteral("FieldIds"), ids(c.FieldIds.Items()), ids(e.fieldIds));
  differ(QStringLiteral("Categories"), ids(c.Categories.Items()), ids(e.categories));
  // After a download, the loaded memberships must equal the memberships.
  differ(QStringLiteral("LoadedCategories"), ids(c.LoadedCategories.Items()), ids(e.categories));
  QStringList got, want;
  // User fields are compared in order, joined as name=value.
  for (const auto& f : c.UserFields) got << f->Name + QLatin1Char('=') + f->Value;
  for (const auto& f : e.userFields) want << f.Name + QLatin1Char('=') + f.Value;
  differ(QStringLiteral("UserFields"), got.join(QLatin1Char('|')), want.join(QLatin1Char('|')));
  if (c.ChangeState != csUnchanged) out << who + QStringLiteral(" not unchanged");
  return out;
}

// Declines any verifier code and records every URL it is asked to open.
class RecordingPrompts : public TDesktopPrompts {
 public:
  bool askVerifierCode(const QByteArray&, QByteArray&) override { return false; }
  void showWrongCode() override {}
  void openBrowser(const QByteArray& url) override { opened.append(url); }
  QList<QByteArray> opened;
};

class DownloadTest : public testing::Test {
 protected:
  // One emulator serves the whole suite, seeded to hold 300 contacts and 8 groups.
  static void SetUpTestSuite() {
    testsupport::EmulatorOptions options;
    options.seedContacts = 300;
    options.seedGroups = 8;
    options.seed = 7;
    emulator_ = std::make_unique<Emulator>(options);
  }
  static void TearDownTestSuite() { emulator_.reset(); }

  // Each test starts from the seeded state, with no faults and an empty request log.
  void SetUp() override {
    emu().reset();
    emu().clearFaults();
    emu().clearRequests();
    InstallDesktopPrompts(&prompts);
    emu().configure(c);
    // Approves the sign-in at the emulator and hands its code back, so authorizing needs no user.
    c.OnGetCode = [this](TYContacts&, bool& ok, QByteArray& code) {
      code = emu().approve();
      ok = true;
    };
  }
  void TearDown() override {
    emu().clearFaults();
    InstallDesktopPrompts(nullptr);
  }

  Emulator& emu() { return *emulator_; }

  // Signs in and forgets the sign-in requests.
  void signIn() {
    // Clearing the log afterwards leaves only the download's requests to count.
    ASSERT_TRUE(c.Authorize());
    emu().clearRequests();
  }

  // The fault applies to GET on the given collection. The path uses c.UserGuid, so signIn() must
  // come first.
  void answerWith(const QByteArray& collection, const QJsonObject& fault) {
    QJsonObject f = fault;
    // The path as the client sends it (signIn() has set UserGuid).
    f[QStringLiteral("path")] = QString::fromUtf8("/v1/user/" + c.UserGuid + '/' + collection);
    f[QStringLiteral("method")] = QStringLiteral("GET");
    emu().fault(f);
  }

  // "method path" of every API request served.
  QList<QJsonObject> apiRequests() {
    QList<QJsonObject> list;
    for (const QJsonValue& v : emu().requests())
      if (v.toObject()[QStringLiteral("endpoint")] == QStringLiteral("api")) list << v.toObject();
    return list;
  }

  static std::unique_ptr<Emulator> emulator_;
  RecordingPrompts prompts;
  TYContacts c;
};

std::unique_ptr<Emulator> DownloadTest::emulator_;

// There is no signIn() here: Download() authorizes on its own through OnGetCode. The old contacts,
// one of them marked deleted, must all give way to the service's data.
TEST_F(DownloadTest, GivesExactlyTheServicesData) {
  addOldRecords(c);
  c.ContactList[0]->MarkDeleted();
  ASSERT_TRUE(c.Download());

  const QJsonObject state = emu().state();
  EXPECT_EQ(c.Revision, state[QStringLiteral("revision")].toInt());

  const QJsonArray groups = state[QStringLiteral("groups")].toArray();
  // Groups must come in the same order as in the service's state.
  ASSERT_EQ(c.GroupCount(), groups.size());
  for (int i = 0; i < c.GroupCount(); ++i) {
    const QJsonObject g = groups[i].toObject();
    const TYGroup& group = *c.GroupList[size_t(i)];
    EXPECT_EQ(group.Id, textOf(g[QStringLiteral("id")]).toUtf8());
    EXPECT_EQ(group.Name, textOf(g[QStringLiteral("name")]));
    EXPECT_DOUBLE_EQ(group.Created, timeOf(g[QStringLiteral("created")]));
    EXPECT_DOUBLE_EQ(group.Updated, timeOf(g[QStringLiteral("updated")]));
    EXPECT_EQ(group.ChangeState, csUnchanged);
  }

  const QJsonArray contacts = state[QStringLiteral("contacts")].toArray();
  // At least the 300 seeded contacts must be there.
  ASSERT_GE(contacts.size(), 300);
  ASSERT_EQ(c.ContactCount(), contacts.size());
  QStringList problems;
  int userFields = 0, withIgnoredEntries = 0;
  for (int i = 0; i < c.ContactCount(); ++i) {
    const Expected e = expectedContact(contacts[i].toObject());
    problems << differences(*c.ContactList[size_t(i)], e);
    userFields += int(e.userFields.size());
    // Counts contacts where some field entries gave no field id, that is entries the reader leaves
    // alone.
    if (e.fieldIds.size() < contacts[i].toObject()[QStringLiteral("fields")].toArray().size())
      ++withIgnoredEntries;
  }
  // Only the first 20 differences are printed, to keep the output readable.
  EXPECT_TRUE(problems.isEmpty()) << problems.size() << " differences, the first ones:\n"
                                  << problems.mid(0, 20).join(QLatin1Char('\n')).toStdString();
  // The sample data really exercises user fields and entries left alone.
  EXPECT_GT(userFields, 50);
  EXPECT_GT(withIgnoredEntries, 20);
}

// Categories are asked for first, then contacts. Each request is signed with its own nonce.
TEST_F(DownloadTest, SendsTheTwoSignedRequestsInOrder) {
  signIn();
  ASSERT_TRUE(c.Download());
  const QList<QJsonObject> requests = apiRequests();
  ASSERT_EQ(requests.size(), 2);
  // Parameter names are in alphabetical order, with oauth_signature last. The contacts request
  // adds rev and view.
  const QByteArray expectedNames[2] = {
      "count,oauth_consumer_key,oauth_nonce,oauth_signature_method,oauth_timestamp,oauth_token,"
      "oauth_version,oauth_signature",
      "count,oauth_consumer_key,oauth_nonce,oauth_signature_method,oauth_timestamp,oauth_token,"
      "oauth_version,rev,view,oauth_signature"};
  const char* collections[2] = {"categories", "contacts"};
  QList<QByteArray> nonces;
  for (int i = 0; i < 2; ++i) {
    const QJsonObject r = requests[i];
    EXPECT_EQ(r[QStringLiteral("method")].toString(), QStringLiteral("GET"));
    EXPECT_EQ(r[QStringLiteral("path")].toString().toUtf8(),
              "/v1/user/" + c.UserGuid + '/' + collections[i]);
    EXPECT_EQ(r[QStringLiteral("status")].toInt(), 200);
    const QByteArray query = r[QStringLiteral("query")].toString().toUtf8();
    QList<QByteArray> names;
    for (const QByteArray& pair : query.split('&')) {
      names.append(pair.left(pair.indexOf('=')));
      // Keeps the text after the 12 characters of "oauth_nonce=".
      if (pair.startsWith("oauth_nonce=")) nonces.append(pair.mid(12));
    }
    EXPECT_EQ(names.join(','), expectedNames[i]) << query.constData();
    EXPECT_TRUE(query.startsWith("count=max&oauth_consumer_key=" + c.ConsumerKey + "&oauth_nonce="))
        << query.constData();
    EXPECT_TRUE(query.contains("&oauth_signature_method=HMAC-SHA1&oauth_timestamp="));
    EXPECT_TRUE(query.contains("&oauth_token=" + c.Token + "&oauth_version=1.0"));
    // rev=0 is the revision of a book that has read nothing yet.
    if (i == 1) {
      EXPECT_TRUE(query.contains("&oauth_version=1.0&rev=0&view=sync&oauth_signature="));
    }
  }
  ASSERT_EQ(nonces.size(), 2);
  EXPECT_NE(nonces[0], nonces[1]);
}

// A user guid holding characters that must be encoded in a path. After sign-in, the stored
// UserGuid holds a '%', and the request path must use it as stored, without decoding or encoding
// it again.
TEST_F(DownloadTest, UserGuidStandsInThePathAsStored) {
  QJsonObject state = emu().state();
  const QJsonValue original = state[QStringLiteral("user_guid")];
  state[QStringLiteral("user_guid")] = QStringLiteral("ab+cd=7&x:y");
  emu().load(state);
  // The destructor loads the saved state back even when an assertion ends the test early.
  struct Restore {
    Emulator& emu;
    QJsonObject state;
    ~Restore() { emu.load(state); }
  } restore{emu(), state};
  // The state loaded back on exit has the original guid again. The local state keeps the changed
  // guid, and its contacts are used below.
  restore.state[QStringLiteral("user_guid")] = original;
  signIn();
  ASSERT_TRUE(c.UserGuid.contains('%')) << c.UserGuid.constData();
  ASSERT_TRUE(c.Download());  // the service checks the signature over the path
  const QList<QJsonObject> requests = apiRequests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[1][QStringLiteral("path")].toString().toUtf8(),
            "/v1/user/" + c.UserGuid + "/contacts");
  EXPECT_EQ(c.ContactCount(), state[QStringLiteral("contacts")].toArray().size());
}

// A categories answer other than 200 (here 204 and 203) keeps the old groups. The download goes
// on, reads the contacts, and returns true.
TEST_F(DownloadTest, CategoriesNot200KeepTheOldGroupsAndGoOn) {
  signIn();
  addOldRecords(c);
  for (int status : {204, 203}) {
    answerWith("categories", {{QStringLiteral("kind"), QStringLiteral("status")},
                              {QStringLiteral("status"), status}});
    ASSERT_TRUE(c.Download()) << status;
    EXPECT_EQ(groupIds(c), (QList<QByteArray>{"old-1", "old-2"})) << status;
    EXPECT_EQ(c.ContactCount(), emu().state()[QStringLiteral("contacts")].toArray().size());
  }
}

// Groups are read and replaced before the contacts request. A contacts answer other than 204... a
// contacts answer of 204 then gives false and leaves the old contacts.
TEST_F(DownloadTest, ContactsNot200ReturnFalseWithTheGroupsReplaced) {
  signIn();
  addOldRecords(c);
  answerWith("contacts",
             {{QStringLiteral("kind"), QStringLiteral("status")}, {QStringLiteral("status"), 204}});
  EXPECT_FALSE(c.Download());
  EXPECT_EQ(c.GroupCount(), emu().state()[QStringLiteral("groups")].toArray().size());
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

// Parsing cleared the groups before it failed, the contacts were never asked for, and only one API
// request went out.
TEST_F(DownloadTest, MalformedCategoriesRaiseWithNoGroupsAndTheOldContacts) {
  signIn();
  addOldRecords(c);
  answerWith("categories", {{QStringLiteral("kind"), QStringLiteral("malformed")}});
  EXPECT_THROW(c.Download(), XmlError);
  EXPECT_EQ(c.GroupCount(), 0);
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
  EXPECT_EQ(apiRequests().size(), 1);
}

// The contact list was cleared before parsing failed. The groups had already been replaced.
TEST_F(DownloadTest, MalformedContactsRaiseWithNoContacts) {
  signIn();
  addOldRecords(c);
  answerWith("contacts", {{QStringLiteral("kind"), QStringLiteral("malformed")}});
  EXPECT_THROW(c.Download(), XmlError);
  EXPECT_EQ(c.ContactCount(), 0);
  EXPECT_EQ(c.GroupCount(), emu().state()[QStringLiteral("groups")].toArray().size());
}

// A 503 is thrown as a protocol error before either list is parsed, so both keep their old
// records.
TEST_F(DownloadTest, ErrorStatusRaisesAndKeepsBothLists) {
  signIn();
  addOldRecords(c);
  answerWith("categories",
             {{QStringLiteral("kind"), QStringLiteral("status")}, {QStringLiteral("status"), 503}});
  EXPECT_THROW(c.Download(), HttpProtocolError);
  EXPECT_EQ(groupIds(c), (QList<QByteArray>{"old-1", "old-2"}));
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

// A contact list longer than the answer limit is refused before it is read:
// the contacts stay as they were.
TEST_F(DownloadTest, ContactListOverTheAnswerLimitKeepsTheContacts) {
  signIn();
  addOldRecords(c);
  // Room for the token answers and the eight groups, not for 300 contacts.
  c.HTTP->maxAnswerBytes = 64 * 1024;
  // The contacts answer goes over 64 KiB and is refused before parsing.
  EXPECT_THROW(c.Download(), HttpTransportError);
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

// ---------------------------------------------------------------- compressed answers

QList<QByteArray> encodingsSent(const QList<QJsonObject>& requests) {
  QList<QByteArray> encodings;
  for (const QJsonObject& r : requests)
    encodings.append(r[QStringLiteral("encoding")].toString().toUtf8());
  return encodings;
}

// The client asks for compressed answers; read from gzip they give the same
// records as the same answers sent as they are by a service that never
// compresses.
TEST_F(DownloadTest, CompressedAnswersReadToTheSameRecordsAsPlainOnes) {
  signIn();
  ASSERT_TRUE(c.Download());
  EXPECT_EQ(encodingsSent(apiRequests()), (QList<QByteArray>{"gzip", "gzip"}));

  // From here on, the emulator sends answers uncompressed, and each request is logged with
  // identity.
  emu().adminCall("POST", "/admin/compression", R"({"enabled": false})");
  emu().clearRequests();
  TYContacts plain;
  // A second book with the same settings and sign-in callback reads the plain answers.
  emu().configure(plain);
  plain.OnGetCode = c.OnGetCode;
  ASSERT_TRUE(plain.Download());
  EXPECT_EQ(encodingsSent(apiRequests()), (QList<QByteArray>{"identity", "identity"}));

  EXPECT_EQ(c.Revision, plain.Revision);
  ASSERT_EQ(c.GroupCount(), plain.GroupCount());
  // Groups are compared field by field, and contacts below through SameContent.
  for (size_t i = 0; i < c.GroupList.size(); ++i) {
    const TYGroup& a = *c.GroupList[i];
    const TYGroup& b = *plain.GroupList[i];
    EXPECT_TRUE(a.Id == b.Id && a.Name == b.Name && a.Created == b.Created &&
                a.Updated == b.Updated)
        << "group " << i;
  }
  ASSERT_EQ(c.ContactCount(), plain.ContactCount());
  ASSERT_GE(c.ContactCount(), 300);
  for (size_t i = 0; i < c.ContactList.size(); ++i)
    EXPECT_TRUE(c.ContactList[i]->SameContent(*plain.ContactList[i])) << "contact " << i;
}

// One damaged gzip answer. part chooses whether the check value or the data is damaged.
struct DamagedCase {
  const char* label;
  const char* collection;  // the answer that comes damaged
  const char* part;        // what of its gzip coding is damaged
};

// Runs with the emulator fixture and a damaged case per instance.
class DamagedGzipTest : public DownloadTest, public testing::WithParamInterface<DamagedCase> {};

// A compressed answer that does not decode is a transport error, also when
// every byte of it decoded and only the check value at its end is wrong: the
// list it was for stays as it was.
TEST_P(DamagedGzipTest, IsATransportErrorThatKeepsTheList) {
  const DamagedCase& p = GetParam();
  signIn();
  addOldRecords(c);
  answerWith(p.collection, {{QStringLiteral("kind"), QStringLiteral("bad_gzip")},
                            {QStringLiteral("part"), QString::fromLatin1(p.part)}});
  try {
    c.Download();
    // ADD_FAILURE rather than FAIL, so the checks on the lists below still run.
    ADD_FAILURE() << "no error";
  } catch (const HttpTransportError& e) {
    EXPECT_STRNE(e.what(), "") << p.label;
  }
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
  if (QByteArray(p.collection) == "categories") {
    EXPECT_EQ(groupIds(c), (QList<QByteArray>{"old-1", "old-2"}));
    // The categories answer failed, so the contacts request was never sent.
    EXPECT_EQ(apiRequests().size(), 1);
  } else {
    // The groups came whole before the contact list was asked for.
    EXPECT_EQ(c.GroupCount(), emu().state()[QStringLiteral("groups")].toArray().size());
  }
  // The last request still asked for gzip.
  EXPECT_EQ(encodingsSent(apiRequests()).last(), "gzip");
}

INSTANTIATE_TEST_SUITE_P(Answers, DamagedGzipTest,
                         testing::Values(DamagedCase{"categories_check", "categories", "check"},
                                         DamagedCase{"contacts_check", "contacts", "check"},
                                         DamagedCase{"contacts_data", "contacts", "data"}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// The answer limit counts the decoded bytes: some 50 KB of gzip that decode
// to 50 MB are refused under a limit of 4 MB, and the contacts stay.
TEST_F(DownloadTest, CompressionBombIsRefusedByTheAnswerLimit) {
  signIn();
  addOldRecords(c);
  c.HTTP->maxAnswerBytes = 4 * 1024 * 1024;
  answerWith("contacts", {{QStringLiteral("kind"), QStringLiteral("gzip_bomb")},
                          {QStringLiteral("megabytes"), 50}});
  try {
    c.Download();
    ADD_FAILURE() << "no error";
  } catch (const HttpTransportError& e) {
    EXPECT_STREQ(e.what(), "The answer is larger than the limit of 4194304 bytes");
  }
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
  // Both requests went out, so the categories answer was read and only the contacts answer was
  // refused.
  EXPECT_EQ(encodingsSent(apiRequests()), (QList<QByteArray>{"gzip", "gzip"}));
}

// With no consumer key, Authorize fails before anything is sent, not even a sign-in request. Both
// lists keep their old records.
TEST_F(DownloadTest, FirstAuthorizeFalseSendsNothingAndKeepsBothLists) {
  addOldRecords(c);
  c.ConsumerKey.clear();
  EXPECT_FALSE(c.Download());
  EXPECT_TRUE(emu().requests().isEmpty());
  EXPECT_EQ(groupIds(c), (QList<QByteArray>{"old-1", "old-2"}));
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));

  // Likewise when the user cancels the sign-in.
  c.ConsumerKey = emu().consumerKey();
  // Cancelling the code prompt also gives false. Only API requests are checked here, and the old
  // contacts stay.
  c.OnGetCode = [](TYContacts&, bool& ok, QByteArray&) { ok = false; };
  EXPECT_FALSE(c.Download());
  EXPECT_TRUE(apiRequests().isEmpty());
  EXPECT_EQ(contactIds(c), (QList<QByteArray>{"old-1", "old-2"}));
}

}  // namespace
