// The change document: which records are written, the children of each in
// their order, membership runs, field removals and additions with their blank
// tests, birthdays, user fields, and the exact bytes of a small document.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <functional>
#include <string>

#include "datetime.h"
#include "model.h"
#include "qt_print.h"
#include "xml.h"

namespace {

// A compact rendering of an element's content: <name>...</name>, <name/> for
// an element without content, attributes as name="value", text as it is.
std::string render(const pugi::xml_node& node) {
  // Renders recursively. An element with child nodes gets open and close tags, attributes are
  // written in document order, and text is copied as is. Any other node kind fails the expectation
  // but is still rendered as an element.
  std::string out;
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata) {
      out += child.value();
      continue;
    }
    EXPECT_EQ(child.type(), pugi::node_element) << "unexpected node inside <" << node.name() << ">";
    out += '<';
    out += child.name();
    for (pugi::xml_attribute a : child.attributes())
      out += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
    // An element with no child node, text included, renders self-closed. An element with empty
    // text therefore appears as <name/>, which is what el() writes for an empty inner string.
    if (!child.first_child()) {
      out += "/>";
      continue;
    }
    out += '>' + render(child) + "</" + child.name() + '>';
  }
  return out;
}

// Mirrors render: empty inner text gives a self-closing tag, so el("middleName") stands for an
// empty name part.
std::string el(const std::string& name, const std::string& inner = {}) {
  return inner.empty() ? "<" + name + "/>" : "<" + name + ">" + inner + "</" + name + ">";
}

// An added field: op, type, the optional qualifier, then the value.
std::string added(const std::string& type, const std::string& qualifier, const std::string& value) {
  // qualifier is an already rendered element, such as flags or title, or empty.
  return el("fields", el("op", "add") + el("type", type) + qualifier + el("value", value));
}

std::string nameField(const std::string& given = {}, const std::string& family = {},
                      const std::string& middle = {}, const std::string& prefix = {},
                      const std::string& suffix = {}, const std::string& givenSound = {},
                      const std::string& familySound = {}) {
  // A name field always has all seven parts in this fixed order, each empty part self-closed.
  return added("name", "",
               el("givenName", given) + el("familyName", family) + el("middleName", middle) +
                   el("prefix", prefix) + el("suffix", suffix) + el("givenNameSound", givenSound) +
                   el("familyNameSound", familySound));
}

std::string flagged(const std::string& type, const std::string& flag, const std::string& value) {
  return added(type, el("flags", flag), value);
}

std::string titled(const std::string& title, const std::string& value) {
  return added("custom", el("title", title), value);
}

std::string address(const std::string& flag, const std::string& street, const std::string& city,
                    const std::string& state, const std::string& postal,
                    const std::string& country) {
  // The value parts of an address, in this fixed order.
  return flagged("address", flag,
                 el("street", street) + el("city", city) + el("stateOrProvince", state) +
                     el("postalCode", postal) + el("country", country));
}

std::string removal(const std::string& id) {
  return el("fields", el("op", "remove") + el("id", id));
}

// A group as loaded from the service: its own id and csUnchanged, so only later edits make it
// count as changed.
TYGroup* serviceGroup(TYContacts& book, const char* id, const char* name) {
  TYGroup* g = book.AddGroup();
  g->Id = id;
  g->Name = QString::fromUtf8(name);
  g->ChangeState = csUnchanged;
  return g;
}

// A locally added contact keeps the state AddContact gave it; REFIDC1 is the refid newContactXml
// expects.
TYContact* newContact(TYContacts& book, const char* id = "REFIDC1") {
  TYContact* c = book.AddContact();
  c->Id = id;
  return c;
}

// A contact as loaded from the service, in the state the case needs.
TYContact* serviceContact(TYContacts& book, const char* id, ::ChangeState state) {
  TYContact* c = book.AddContact();
  c->Id = id;
  c->ChangeState = state;
  return c;
}

std::string newContactXml(const std::string& rest) {
  return el("contacts", el("op", "add") + el("refid", "REFIDC1") + rest);
}

std::string changedContactXml(const std::string& id, const std::string& rest) {
  return el("contacts", el("op", "update") + el("id", id) + rest);
}

struct WriterCase {
  const char* name;
  std::function<void(TYContacts&)> setup;
  // Built with el() and the helpers above, so it compares directly with render's output.
  std::string expected;  // content of the root element
};

// Lets gtest print a case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& os, const WriterCase& c) {
  return os << c.name;
}

class WriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterTest, WritesTheRootContent) {
  TYContacts book;
  GetParam().setup(book);
  // The returned document is owned by the caller; its root must be contactsync.
  const std::unique_ptr<pugi::xml_document> document = book.WriteChangeDocument();
  const pugi::xml_node root = document->document_element();
  ASSERT_STREQ(root.name(), "contactsync");
  EXPECT_EQ(render(root), GetParam().expected);
}

// Cases that are not shown on their own lines include birthdays: from 1902 on they carry their
// year, while 1901, 1900 and 29 February 1896 go without one, and 0 means no birthday at all.
const WriterCase kWriterCases[] = {
    // ---- groups
    {"NewGroup",
     [](TYContacts& b) {
       // A group made by AddGroup is new: its id goes as refid, with the name. Escaping of '&'
       // happens in the serializer, and render reads back the parsed text.
       TYGroup* g = b.AddGroup();
       g->Id = "REFIDG1";
       g->Name = QStringLiteral("Friends & co");
     },
     el("categories", el("op", "add") + el("refid", "REFIDG1") + el("name", "Friends & co"))},
    {"RenamedGroupSendsOldIdAndNewName",
     [](TYContacts& b) {
       // Renaming a service group sends update with the old id and only the new name.
       TYGroup* g = serviceGroup(b, "7", "Family");
       g->SetName(QStringLiteral("Kin"));
     },
     el("categories",
        el("op", "update") + el("old", el("id", "7")) + el("new", el("name", "Kin")))},
    {"DeletedServiceGroup",
     [](TYContacts& b) { serviceGroup(b, "7", "Family")->Delete(); },
     el("categories", el("op", "remove") + el("id", "7"))},
    {"DeletedLocalGroupSendsNothing",
     [](TYContacts& b) {
       // Neither a deleted new group nor a deleted service group whose id contains REFID is sent;
       // such an id counts as local, as it does for contacts.
       b.AddGroup()->Delete();
       TYGroup* g = serviceGroup(b, "xREFIDy", "Marker inside the id");
       g->Delete();
     },
     ""},
    {"UnchangedGroupSendsNothing", [](TYContacts& b) { serviceGroup(b, "7", "Family"); }, ""},
    {"GroupsInListOrderBeforeContacts",
     [](TYContacts& b) {
       // Groups come first in list order and contacts after them, whatever order they were added
       // in.
       serviceContact(b, "c9", csDeleted);
       serviceGroup(b, "2", "B")->Delete();
       serviceGroup(b, "1", "A")->SetName(QStringLiteral("A2"));
     },
     el("categories", el("op", "remove") + el("id", "2")) +
         el("categories",
            el("op", "update") + el("old", el("id", "1")) + el("new", el("name", "A2"))) +
         el("contacts", el("op", "remove") + el("id", "c9"))},

    // ---- contacts by state
    {"NewContactWithNothingSetStillSendsTheName", [](TYContacts& b) { newContact(b); },
     newContactXml(nameField())},
    {"ChangedContactRemovesEveryFieldIdBeforeAdding",
     [](TYContacts& b) {
       // Every stored field id is removed in list order, not sorted, before any field is added.
       TYContact* c = serviceContact(b, "c1", csModified);
       c->FieldIds.Append("f3");
       c->FieldIds.Append("f1");
       c->FieldIds.Append("f2");
       c->FirstName = QStringLiteral("Ann");
     },
     changedContactXml("c1", removal("f3") + removal("f1") + removal("f2") + nameField("Ann"))},
    {"DeletedServiceContactSendsOnlyOpAndId",
     [](TYContacts& b) {
       // A deleted service contact carries only op and id, whatever fields, memberships and user
       // fields it holds.
       TYContact* c = serviceContact(b, "c1", csDeleted);
       c->FirstName = QStringLiteral("Ann");
       c->Mobile = QStringLiteral("0170");
       c->FieldIds.Append("f1");
       c->Categories.Append("5");
       c->LoadedCategories.Append("6");
       c->UserFields.push_back(std::make_unique<TYUserField>(
           TYUserField{QStringLiteral("Hobby"), QStringLiteral("chess")}));
     },
     el("contacts", el("op", "remove") + el("id", "c1"))},
    {"DeletedLocalContactSendsNothing",
     [](TYContacts& b) {
       newContact(b)->MarkDeleted();
       serviceContact(b, "abcREFID", csDeleted);
     },
     ""},
    {"UnchangedContactSendsNothing",
     [](TYContacts& b) {
       // Values alone do not make a contact changed; only its state does.
       TYContact* c = serviceContact(b, "c1", csUnchanged);
       c->FirstName = QStringLiteral("Ann");
     },
     ""},

    // ---- memberships
    {"MembershipRuns",
     [](TYContacts& b) {
       // Groups in Categories but not in LoadedCategories become addTo, in Categories order. Those
       // only in LoadedCategories become removeFrom. 9 is in both and sends nothing. Ids
       // containing REFID go as refid, others as id, and memberships precede the fields.
       TYContact* c = serviceContact(b, "c1", csModified);
       for (const char* id : {"REFIDG1", "5", "9", "x-REFID-y"}) c->Categories.Append(id);
       for (const char* id : {"9", "3", "4"}) c->LoadedCategories.Append(id);
     },
     changedContactXml("c1", el("categories", el("op", "addTo") + el("refid", "REFIDG1")) +
                                 el("categories", el("op", "addTo") + el("id", "5")) +
                                 el("categories", el("op", "addTo") + el("refid", "x-REFID-y")) +
                                 el("categories", el("op", "removeFrom") + el("id", "3")) +
                                 el("categories", el("op", "removeFrom") + el("id", "4")) +
                                 nameField())},
    {"EqualMembershipsInAnotherOrderAndCaseSendNothing",
     [](TYContacts& b) {
       // The comparison ignores order and letter case: a7 and A7 are the same group.
       TYContact* c = serviceContact(b, "c1", csModified);
       for (const char* id : {"a7", "5", "9"}) c->Categories.Append(id);
       for (const char* id : {"9", "A7", "5"}) c->LoadedCategories.Append(id);
     },
     changedContactXml("c1", nameField())},
    {"NewContactInANewAndAServiceGroup",
     [](TYContacts& b) {
       // The new group is written as its own record before the contact, which refers to it by
       // refid and to the service group by id.
       TYGroup* local = b.AddGroup();
       local->Id = "REFIDG1";
       local->Name = QStringLiteral("New");
       TYGroup* known = serviceGroup(b, "8", "Known");
       TYContact* c = newContact(b);
       c->AddToGroup(*local);
       c->AddToGroup(*known);
     },
     el("categories", el("op", "add") + el("refid", "REFIDG1") + el("name", "New")) +
         newContactXml(el("categories", el("op", "addTo") + el("refid", "REFIDG1")) +
                       el("categories", el("op", "addTo") + el("id", "8")) + nameField())},

    // ---- blank tests
    {"BlankFieldsAreLeftOutPaddedOnesSentAsStored",
     [](TYContacts& b) {
       // A value made only of whitespace or control characters is left out. Any other value goes
       // untrimmed, so ' 12 ' and ' a\r\nb ' keep their spaces.
       TYContact* c = newContact(b);
       c->Mobile = QStringLiteral("   ");
       c->Phone = QStringLiteral(" 12 ");
       c->EMail = QStringLiteral("\t\r\n");
       c->Company = QStringLiteral("\x01 ");
       c->Notes = QStringLiteral(" a\r\nb ");
     },
     newContactXml(nameField() + flagged("phone", "HOME", " 12 ") + added("notes", "", " a\r\nb "))},
    {"NamePartsAreWrittenUntrimmed",
     [](TYContacts& b) {
       // Name parts get no blank test, so a single space is sent.
       TYContact* c = newContact(b);
       c->FirstName = QStringLiteral(" ");
       c->LastNameSound = QStringLiteral("Mi ller");
     },
     newContactXml(nameField(" ", "", "", "", "", "", "Mi ller"))},
    {"AddressWithOnlyACountryIsWrittenWhole",
     [](TYContacts& b) {
       // An address is written whole, blank parts as stored, when any part is not blank. The
       // business address made only of blanks is left out.
       TYContact* c = newContact(b);
       c->Address = QStringLiteral("  ");
       c->Country = QStringLiteral("Norway");
       c->BusAddress = QStringLiteral(" ");
       c->BusCity = QStringLiteral("\t");
     },
     newContactXml(nameField() + address("HOME", "  ", "", "", "", "Norway"))},

    // ---- birthdays
    {"BirthdayWithYear",
     [](TYContacts& b) { newContact(b)->Birthday = EncodeDate(1975, 3, 5); },
     newContactXml(nameField() +
                   added("birthday", "", el("day", "5") + el("month", "3") + el("year", "1975")))},
    {"BirthdayIn1902KeepsItsYear",
     [](TYContacts& b) { newContact(b)->Birthday = EncodeDate(1902, 12, 31); },
     newContactXml(nameField() + added("birthday", "",
                                       el("day", "31") + el("month", "12") + el("year", "1902")))},
    {"BirthdayIn1901HasNoYear",
     [](TYContacts& b) { newContact(b)->Birthday = EncodeDate(1901, 11, 20); },
     newContactXml(nameField() + added("birthday", "", el("day", "20") + el("month", "11")))},
    {"BirthdayIn1900HasNoYear",
     [](TYContacts& b) { newContact(b)->Birthday = EncodeDate(1900, 1, 1); },
     newContactXml(nameField() + added("birthday", "", el("day", "1") + el("month", "1")))},
    {"BirthdayOn29FebruaryKeptWithoutAYearHasNoYear",
     [](TYContacts& b) { newContact(b)->Birthday = EncodeDate(1896, 2, 29); },
     newContactXml(nameField() + added("birthday", "", el("day", "29") + el("month", "2")))},
    {"BirthdayZeroIsNone", [](TYContacts& b) { newContact(b)->Birthday = 0; },
     newContactXml(nameField())},

    // ---- user fields
    {"UserFieldsInListOrderWithoutBlankTest",
     [](TYContacts& b) {
       // User fields become custom fields titled by their name, in list order, with no blank test.
       // A user field titled BusinessEMail goes out like the built-in business e-mail.
       TYContact* c = newContact(b);
       c->UserFields.push_back(std::make_unique<TYUserField>(
           TYUserField{QStringLiteral("Hobby"), QStringLiteral(" chess ")}));
       c->UserFields.push_back(
           std::make_unique<TYUserField>(TYUserField{QStringLiteral("Blank"), QStringLiteral(" ")}));
       c->UserFields.push_back(std::make_unique<TYUserField>(
           TYUserField{QStringLiteral("BusinessEMail"), QStringLiteral("x@y")}));
     },
     newContactXml(nameField() + titled("Hobby", " chess ") + titled("Blank", " ") +
                   titled("BusinessEMail", "x@y"))},
};

// Case names become the test names, so they must stay unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(ChangeDocument, WriterTest, ::testing::ValuesIn(kWriterCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Every field kind set at once: the additions follow the fixed order, each
// with its type, flag or title.
TEST(ChangeDocument, FieldsFollowTheirFixedOrder) {
  TYContacts book;
  TYContact* c = serviceContact(book, "c1", csModified);
  c->FieldIds.Append("f1");
  c->FirstName = QStringLiteral("Ann");
  c->LastName = QStringLiteral("Lee");
  c->MiddleName = QStringLiteral("M");
  c->Prefix = QStringLiteral("Dr");
  c->Suffix = QStringLiteral("Jr");
  c->FirstNameSound = QStringLiteral("an");
  c->LastNameSound = QStringLiteral("li");
  c->Mobile = QStringLiteral("m1");
  c->Phone = QStringLiteral("p1");
  c->EMail = QStringLiteral("e1");
  c->Address = QStringLiteral("s1");
  c->City = QStringLiteral("c1");
  c->State = QStringLiteral("st1");
  c->Postal = QStringLiteral("z1");
  c->Country = QStringLiteral("k1");
  c->ICQ = QStringLiteral("i1");
  c->MSN = QStringLiteral("n1");
  c->WebPage = QStringLiteral("w1");
  // 29 February in a leap year from 1902 on keeps its year.
  c->Birthday = EncodeDate(1980, 2, 29);
  c->Company = QStringLiteral("co");
  c->JobTitle = QStringLiteral("jt");
  c->BusFax = QStringLiteral("bf");
  c->BusPhone = QStringLiteral("bp");
  c->BusEMail = QStringLiteral("be");
  c->BusWebPage = QStringLiteral("bw");
  c->BusAddress = QStringLiteral("s2");
  c->BusCity = QStringLiteral("c2");
  c->BusState = QStringLiteral("st2");
  c->BusPostal = QStringLiteral("z2");
  c->BusCountry = QStringLiteral("k2");
  c->BusMobile = QStringLiteral("bm");
  c->Notes = QStringLiteral("nt");
  c->UserFields.push_back(
      std::make_unique<TYUserField>(TYUserField{QStringLiteral("Hobby"), QStringLiteral("chess")}));

  const auto document = book.WriteChangeDocument();
  // The fixed order: removals, name, mobile, home phone, e-mail, home address, ICQ, MSN, personal
  // link, birthday, company, job title, fax, work phone, business e-mail and web page as titled
  // custom fields, work address, business mobile as an EXTERNAL phone, notes, then user fields.
  EXPECT_EQ(
      render(document->document_element()),
      changedContactXml(
          "c1", removal("f1") + nameField("Ann", "Lee", "M", "Dr", "Jr", "an", "li") +
                    flagged("phone", "MOBILE", "m1") + flagged("phone", "HOME", "p1") +
                    added("email", "", "e1") + address("HOME", "s1", "c1", "st1", "z1", "k1") +
                    flagged("otherid", "ICQ", "i1") + flagged("otherid", "MSN", "n1") +
                    flagged("link", "PERSONAL", "w1") +
                    added("birthday", "", el("day", "29") + el("month", "2") + el("year", "1980")) +
                    added("company", "", "co") + added("jobTitle", "", "jt") +
                    flagged("phone", "FAX", "bf") + flagged("phone", "WORK", "bp") +
                    titled("BusinessEMail", "be") + titled("BusinessWebPage", "bw") +
                    address("WORK", "s2", "c2", "st2", "z2", "k2") +
                    flagged("phone", "EXTERNAL", "bm") + added("notes", "", "nt") +
                    titled("Hobby", "chess")));
}

TEST(ChangeDocument, EmptyBookGivesTheRootWithItsTwoAttributes) {
  TYContacts book;
  book.Revision = 42;
  const auto document = book.WriteChangeDocument();
  const pugi::xml_node root = document->document_element();
  EXPECT_STREQ(root.name(), "contactsync");
  EXPECT_FALSE(root.first_child());
  std::string attributes;
  for (pugi::xml_attribute a : root.attributes())
    attributes += std::string(a.name()) + "=" + a.value() + ";";
  // The attributes appear in this order: xmlns, then rev, which is the book's Revision.
  EXPECT_EQ(attributes, "xmlns=urn:pellucard:contactsync;rev=42;");
  // Declaration and root only, with no whitespace between them.
  EXPECT_EQ(SerializeXml(*document).toStdString(),
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<contactsync xmlns=\"urn:pellucard:contactsync\" rev=\"42\"/>"));
}

// namespaceUri replaces the default xmlns, and a fresh book's rev is 0.
TEST(ChangeDocument, NamespaceComesFromTheSetting) {
  TYContacts book;
  book.Service.namespaceUri = "urn:example:other";
  const auto document = book.WriteChangeDocument();
  EXPECT_STREQ(document->document_element().attribute("xmlns").value(), "urn:example:other");
  EXPECT_STREQ(document->document_element().attribute("rev").value(), "0");
}

// Writing only reads the model. The new group's id, the states, Updated and the memberships stay
// as they were, and LoadedCategories is not filled from Categories.
TEST(ChangeDocument, WritingChangesNoRecord) {
  TYContacts book;
  TYGroup* g = book.AddGroup();
  TYContact* c = serviceContact(book, "c1", csModified);
  // The id AddGroup generated, compared again after writing.
  c->Categories.Append(g->Id);
  c->FieldIds.Append("f1");
  const QByteArray groupId = g->Id;
  const TDateTime updated = c->Updated;
  book.WriteChangeDocument();
  EXPECT_EQ(g->Id, groupId);
  EXPECT_EQ(g->ChangeState, csNew);
  EXPECT_EQ(c->ChangeState, csModified);
  EXPECT_EQ(c->Updated, updated);
  EXPECT_EQ(c->Categories.Count(), 1);
  EXPECT_TRUE(c->LoadedCategories.IsEmpty());
}

// Line breaks in the request body. An XML reader turns a CR LF pair written
// as it is into LF and keeps a CR written as a character reference: a note
// read from the service (its LF breaks shown as CR LF) goes back with the
// breaks the service sent, and a CR of its own keeps its reference.
struct LineBreakCase {
  const char* name;
  QString notes;
  std::string sent;  // the bytes between <value> and </value>
  QString stored;    // what a reader of the body takes
};

std::ostream& operator<<(std::ostream& os, const LineBreakCase& c) {
  return os << c.name;
}

class LineBreakTest : public ::testing::TestWithParam<LineBreakCase> {};

// Where two texts first differ and a little of each from there; empty when
// they are equal. Keeps the report of a long text short.
std::string difference(const std::string& actual, const std::string& expected) {
  // With the four-iterator form the comparison stops at the shorter end. If one text is a prefix
  // of the other, at is the shorter length and that side's excerpt is empty.
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return {};
  const auto at = a - actual.begin();
  return "at " + std::to_string(at) + ": \"" + actual.substr(size_t(at), 12) + "\" instead of \"" +
         expected.substr(size_t(at), 12) + "\"";
}

// Finds the notes value by its byte markers and compares the raw bytes, then parses the body and
// compares what a reader gets.
TEST_P(LineBreakTest, NotesGoOutWithTheBreaksTheServiceKeeps) {
  const LineBreakCase& c = GetParam();
  TYContacts book;
  serviceContact(book, "c1", csModified)->Notes = c.notes;
  const QByteArray body = SerializeXml(*book.WriteChangeDocument());

  // The contact's only other field is the name, so this marker finds the notes value.
  const QByteArray start = "<type>notes</type><value>";
  const qsizetype from = body.indexOf(start);
  ASSERT_GE(from, 0) << body.toStdString();
  const qsizetype to = body.indexOf("</value>", from);
  EXPECT_EQ(
      difference(body.mid(from + start.size(), to - from - start.size()).toStdString(), c.sent),
      "");

  const std::unique_ptr<pugi::xml_document> read = ParseXml(body);
  // Searches all descendants for <type>notes</type>; the value is its next sibling.
  const pugi::xml_node notes = read->document_element().find_node([](const pugi::xml_node& node) {
    return std::string(node.name()) == "type" && std::string(node.text().get()) == "notes";
  });
  ASSERT_TRUE(notes);
  EXPECT_EQ(difference(notes.next_sibling("value").text().get(), c.stored.toStdString()), "");
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// CR LF and LF go as they are, and a CR not followed by LF goes as &#13;. For example, "a\r\r\nb"
// sends &#13; then a raw CR LF, which a reader takes as "a\r\nb".
const LineBreakCase kLineBreakCases[] = {
    {"CrLf", QStringLiteral("a\r\nb"), "a\r\nb", QStringLiteral("a\nb")},
    {"Lf", QStringLiteral("a\nb"), "a\nb", QStringLiteral("a\nb")},
    {"LoneCr", QStringLiteral("a\rb"), "a&#13;b", QStringLiteral("a\rb")},
    {"CrBeforeCrLf", QStringLiteral("a\r\r\nb"), "a&#13;\r\nb", QStringLiteral("a\r\nb")},
    {"CrAtTheEnd", QStringLiteral("a\r"), "a&#13;", QStringLiteral("a\r")},
    {"BlankLines", QStringLiteral("x\r\n\r\n\r\ny"), "x\r\n\r\n\r\ny", QStringLiteral("x\n\n\ny")},
    // Longer than one piece of the serialiser's output.
    {"ManyPairs", QString::fromStdString(repeated("lines\r\n", 5000)), repeated("lines\r\n", 5000),
     QString::fromStdString(repeated("lines\n", 5000))},
    {"ManyLoneCrs", QString::fromStdString(repeated("x\r", 5000)), repeated("x&#13;", 5000),
     QString::fromStdString(repeated("x\r", 5000))},
};

INSTANTIATE_TEST_SUITE_P(ChangeDocument, LineBreakTest, ::testing::ValuesIn(kLineBreakCases),
                         [](const ::testing::TestParamInfo<LineBreakCase>& paramInfo) {
                           return std::string(paramInfo.param.name);
                         });

// The exact bytes sent for a small book: declaration, no indentation, UTF-8,
// escaped reserved characters, CR LF written as it is and a lone CR as a
// character reference.
TEST(ChangeDocument, SmallDocumentMatchesTheGoldenFile) {
  // The golden file fixes the whole serialized body byte for byte, so any change to record order,
  // escaping or line-break handling must be matched there.
  TYContacts book;
  book.Revision = 12;
  TYGroup* friends = book.AddGroup();
  friends->Id = "REFIDG1";
  friends->Name = QStringLiteral("Friends <close>");
  // A renamed service group with a non-ASCII name, which goes out as UTF-8.
  serviceGroup(book, "3", "Work")->SetName(QStringLiteral("Büro"));
  TYContact* ann = newContact(book);
  ann->FirstName = QStringLiteral("Ann & Jürgen");
  ann->Mobile = QStringLiteral("+49 170 1234");
  ann->Birthday = EncodeDate(1975, 3, 5);
  ann->Notes = QStringLiteral("line 1\r\nline 2\rline 3");
  ann->AddToGroup(*friends);
  ann->UserFields.push_back(
      std::make_unique<TYUserField>(TYUserField{QStringLiteral("Hobby"), QStringLiteral("chess")}));
  TYContact* bob = serviceContact(book, "c2", csModified);
  bob->FieldIds.Append("f7");
  bob->LoadedCategories.Append("3");
  bob->LastName = QStringLiteral("Bob");
  // A deleted service contact, written as remove with its id.
  serviceContact(book, "c3", csDeleted);

  QFile golden(QStringLiteral(PELLUCARD_FIXTURES "/upload/change_document.xml"));
  ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
  EXPECT_EQ(SerializeXml(*book.WriteChangeDocument()).toStdString(),
            golden.readAll().toStdString());
}

}  // namespace
