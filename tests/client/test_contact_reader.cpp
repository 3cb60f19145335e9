// TYContact::LoadFromXml: the field mapping, the order in which entries are
// visited, entries that are ignored, user fields, memberships and errors.
#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "contact_fields.h"
#include "errors.h"
#include "model.h"
#include "qt_print.h"
#include "xml.h"

namespace {

// Maps each text field name in kContactTextFields to its TYContact member pointer. expectRecord
// walks this map so that every text member is checked, including those a case does not name. If a
// name repeats, the later table entry replaces the earlier one.
const std::map<std::string, QString TYContact::*> kTexts = [] {
  std::map<std::string, QString TYContact::*> texts;
  for (const TContactTextField& field : kContactTextFields) texts[field.name] = field.member;
  return texts;
}();

// ---------------------------------------------------------------- building contact elements

std::string el(const std::string& name, const std::string& text) {
  // The text is pasted in unescaped, so callers can pass markup as content, such as child
  // elements, comments or CDATA. The cases rely on this to build nested values and malformed
  // entries.
  return "<" + name + ">" + text + "</" + name + ">";
}
std::string flags(const std::string& f) {
  // Every wrapper below returns a bare element string, so entries can be joined with + in any
  // order. The cases use that order to test last-first visiting.
  return el("flags", f);
}
std::string title(const std::string& t) {
  return el("title", t);
}
std::string value(const std::string& v) {
  return el("value", v);
}
// A field entry; an empty id leaves the "id" child out.
std::string entry(const std::string& id, const std::string& type, const std::string& rest) {
  // The children come out in the order id, type, then whatever the caller passes in rest. For
  // example, entry("a", "email", value("x")) gives
  // <fields><id>a</id><type>email</type><value>x</value></fields>.
  return "<fields>" + (id.empty() ? std::string() : el("id", id)) + el("type", type) + rest +
         "</fields>";
}
std::string phone(const std::string& id, const std::string& flag, const std::string& v) {
  // The flags come before the value, so the case strings read like the mapping rows. A phone with
  // an empty id has no id child at all, which the error cases use.
  return entry(id, "phone", flags(flag) + value(v));
}
std::string membership(const std::string& id) {
  // A membership is a categories element holding one id child. Passing an empty id still writes an
  // empty <id></id>.
  return el("categories", el("id", id));
}
std::string birthday(const std::string& id, const std::string& d, const std::string& m,
                     const std::string& y) {
  // An empty year leaves the year child out, which is how the cases build yearless birthdays. Day
  // and month go in as given, even when they are not numbers.
  return entry(id, "birthday",
               value(el("day", d) + el("month", m) + (y.empty() ? std::string() : el("year", y))));
}

// These are the default created and updated attributes of every built contact. They use the svc
// prefix, which contactDocument declares on the root. The error cases and
// MissingOrEmptyTimesGiveZero replace them.
constexpr const char* kContactAttrs =
    "svc:created='2008-05-01T10:00:00Z' svc:updated='2008-06-01T10:00:00Z'";

std::unique_ptr<pugi::xml_document> contactDocument(const std::string& children,
                                                    const std::string& attrs = kContactAttrs) {
  // Every built contact gets the id c1, which expectRecord checks. The rev attribute sits on the
  // root, not on the contact element.
  const std::string text =
      "<contactsync xmlns='urn:pellucard:contactsync' xmlns:svc='urn:pellucard:contactsync:svc' "
      "svc:rev='3'><contacts " +
      attrs + "><id>c1</id>" + children + "</contacts></contactsync>";
  // The returned document owns the nodes. It must outlive any node taken from it by
  // contactElement, which is why callers keep it in a named local.
  return ParseXml(QByteArray::fromStdString(text));
}

pugi::xml_node contactElement(const pugi::xml_document& document) {
  // Only the first contacts child of the root is looked up. contactDocument always writes exactly
  // one.
  return FindChild(document.document_element(), "contacts");
}

// Builds the expected id lists. The order given is the order compared, so it must match the
// reader's visiting order.
QList<QByteArray> ids(std::initializer_list<const char*> list) {
  QList<QByteArray> out;
  for (const char* id : list) out.append(QByteArray(id));
  return out;
}

// ---------------------------------------------------------------- expectations

struct Expected {
  // Name and value pairs keyed by kTexts names. If a name is listed twice, the last pair wins in
  // expectRecord.
  std::vector<std::pair<std::string, QString>> texts = {};  // every other text is empty
  QList<QByteArray> fieldIds = {};
  QList<QByteArray> categories = {};
  std::vector<TYUserField> userFields = {};
  // Day count from 1899-12-30, as in the datetime tests. Zero stands for no birthday, so cases
  // without one leave it at 0.
  TDateTime birthday = 0;
};

// Compares a whole record against an expectation. Text members are compared by name and lists in
// order. Some things are checked on every read: the id is c1 and the state is csUnchanged.
void expectRecord(const TYContact& c, const Expected& e) {
  for (const auto& [name, member] : kTexts) {
    QString want;
    for (const auto& [n, v] : e.texts)
      if (n == name) want = v;
    // The streamed name labels a failing comparison, since a single case checks every member.
    EXPECT_EQ(c.*member, want) << name;
  }
  // Catches typos in a case's names. Without this, a misspelled name would silently expect
  // nothing.
  for (const auto& [n, v] : e.texts) EXPECT_TRUE(kTexts.count(n)) << "unknown field " << n;
  EXPECT_EQ(c.FieldIds.Items(), e.fieldIds);
  EXPECT_EQ(c.Categories.Items(), e.categories);
  // After a read, the loaded memberships must equal the current ones.
  EXPECT_EQ(c.LoadedCategories.Items(), e.categories);
  // ASSERT rather than EXPECT, because the loop below indexes both lists by the expected size.
  ASSERT_EQ(c.UserFields.size(), e.userFields.size());
  for (size_t i = 0; i < e.userFields.size(); ++i) {
    EXPECT_EQ(c.UserFields[i]->Name, e.userFields[i].Name) << i;
    EXPECT_EQ(c.UserFields[i]->Value, e.userFields[i].Value) << i;
  }
  // Birthday is compared exactly. For example, 27460 is 1975-03-07 and 67 is 1900-03-07, the same
  // values EncodeDate gives in the datetime tests.
  EXPECT_EQ(c.Birthday, e.birthday);
  EXPECT_EQ(c.Id, QByteArray("c1"));
  // A fresh read leaves the record unchanged, even though the loading set every member.
  EXPECT_EQ(c.ChangeState, csUnchanged);
}

// Decodes as UTF-8 with the exact length, so expectations such as "Zoë" match the reader's decoded
// XML text.
QString operator""_q(const char* text, size_t size) {
  return QString::fromUtf8(text, qsizetype(size));
}

// The label doubles as the gtest parameter name through the name generator lambda, so it must be a
// valid test name.
struct ReadCase {
  const char* label;
  std::string children;
  Expected expected;
};

// Both the Rows and the Order lists instantiate this fixture.
class ReadContact : public testing::TestWithParam<ReadCase> {};

// Each case reads into a new contact of a new owner, so no state carries over between cases.
TEST_P(ReadContact, FillsTheRecordAsMapped) {
  const ReadCase& c = GetParam();
  const auto document = contactDocument(c.children);
  TYContacts owner;
  TYContact* contact = owner.AddContact();
  // contactElement needs the document, which stays alive until the end of the test.
  contact->LoadFromXml(contactElement(*document));
  expectRecord(*contact, c.expected);
  // AddContact ties the record to its owner, and reading keeps that link.
  EXPECT_EQ(contact->Owner, &owner);
}

// Used for both home and work addresses. The only difference is the flag, which picks the member
// set, for example City or BusCity.
const std::string kHomeAddress =
    value(el("street", "Am Hof 1") + el("city", "Bonn") + el("stateOrProvince", "NRW") +
          el("postalCode", "53113") + el("country", "DE"));

// One case per row of the mapping.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadContact,
    testing::Values(
        ReadCase{"r01_name",
                 entry("n", "name",
                       value(el("givenName", "Zoë") + el("familyName", "Quist") +
                             el("middleName", "Ann") + el("prefix", "Dr.") + el("suffix", "Jr.") +
                             el("givenNameSound", "Zo") + el("familyNameSound", "Kw"))),
                 {{{"FirstName", "Zoë"_q},
                   {"LastName", "Quist"_q},
                   {"MiddleName", "Ann"_q},
                   {"Prefix", "Dr."_q},
                   {"Suffix", "Jr."_q},
                   {"FirstNameSound", "Zo"_q},
                   {"LastNameSound", "Kw"_q}},
                  ids({"n"})}},
        ReadCase{
            "r02_mobile", phone("p", "MOBILE", "+49 1"), {{{"Mobile", "+49 1"_q}}, ids({"p"})}},
        ReadCase{"r03_home_phone", phone("p", "HOME", "2"), {{{"Phone", "2"_q}}, ids({"p"})}},
        ReadCase{"r04_email_whatever_its_flags",
                 entry("e", "email", flags("WORK") + value("a@b.example")),
                 {{{"EMail", "a@b.example"_q}}, ids({"e"})}},
        ReadCase{"r05_home_address",
                 entry("a", "address", flags("HOME") + kHomeAddress),
                 {{{"Address", "Am Hof 1"_q},
                   {"City", "Bonn"_q},
                   {"State", "NRW"_q},
                   {"Postal", "53113"_q},
                   {"Country", "DE"_q}},
                  ids({"a"})}},
        ReadCase{"r06_icq",
                 entry("i", "otherid", flags("ICQ") + value("123")),
                 {{{"ICQ", "123"_q}}, ids({"i"})}},
        ReadCase{"r07_msn",
                 entry("m", "otherid", flags("MSN") + value("z@msn")),
                 {{{"MSN", "z@msn"_q}}, ids({"m"})}},
        ReadCase{"r08_personal_link",
                 entry("l", "link", flags("PERSONAL") + value("http://z/")),
                 {{{"WebPage", "http://z/"_q}}, ids({"l"})}},
        ReadCase{"r09_birthday", birthday("b", "7", "3", "1975"), {{}, ids({"b"}), {}, {}, 27460}},
        ReadCase{"r09_birthday_without_year_is_1900",
                 birthday("b", "7", "3", ""),
                 {{}, ids({"b"}), {}, {}, 67}},
        // 1900 has no 29 February: that day is kept in 1896, which the writer
        // sends without a year again.
        ReadCase{"r09_birthday_on_29_february_without_year_is_1896",
                 birthday("b", "29", "2", ""),
                 {{}, ids({"b"}), {}, {}, -1400}},
        ReadCase{"r10_company",
                 entry("c", "company", value("Quist &amp; Söhne")),
                 {{{"Company", "Quist & Söhne"_q}}, ids({"c"})}},
        ReadCase{"r11_job_title",
                 entry("j", "jobTitle", value("Engineer")),
                 {{{"JobTitle", "Engineer"_q}}, ids({"j"})}},
        ReadCase{"r12_fax", phone("f", "FAX", "3"), {{{"BusFax", "3"_q}}, ids({"f"})}},
        ReadCase{"r13_work_phone", phone("w", "WORK", "4"), {{{"BusPhone", "4"_q}}, ids({"w"})}},
        ReadCase{"r14_business_email",
                 entry("x", "custom", title("BusinessEMail") + value("z@q.example")),
                 {{{"BusEMail", "z@q.example"_q}}, ids({"x"})}},
        ReadCase{"r15_business_web_page",
                 entry("x", "custom", title("BusinessWebPage") + value("http://q/")),
                 {{{"BusWebPage", "http://q/"_q}}, ids({"x"})}},
        ReadCase{"r16_work_address",
                 entry("a", "address", flags("WORK") + kHomeAddress),
                 {{{"BusAddress", "Am Hof 1"_q},
                   {"BusCity", "Bonn"_q},
                   {"BusState", "NRW"_q},
                   {"BusPostal", "53113"_q},
                   {"BusCountry", "DE"_q}},
                  ids({"a"})}},
        ReadCase{"r17_external_phone",
                 phone("x", "EXTERNAL", "5"),
                 {{{"BusMobile", "5"_q}}, ids({"x"})}},
        ReadCase{"r18_notes_line_breaks_crlf",
                 entry("n", "notes", value("a\nb&#13;c&#13;\nd")),
                 {{{"Notes", "a\r\nb\r\nc\r\nd"_q}}, ids({"n"})}},
        ReadCase{"r19_user_field",
                 entry("u", "custom", title("Hobby") + value("chess")),
                 {{}, ids({"u"}), {}, {{"Hobby"_q, "chess"_q}}}},
        ReadCase{"r19_untrimmed",
                 entry("u", "custom", title(" Hobby ") + value("chess ")),
                 {{}, ids({"u"}), {}, {{" Hobby "_q, "chess "_q}}}},
        ReadCase{"r19_title_letter_case",
                 entry("u", "custom", title("businessemail") + value("a@b")),
                 {{}, ids({"u"}), {}, {{"businessemail"_q, "a@b"_q}}}},
        ReadCase{"r19_no_title_recorded_not_added",
                 entry("u", "custom", value("chess")),
                 {{}, ids({"u"})}},
        ReadCase{"r19_empty_value_recorded_not_added",
                 entry("u", "custom", title("Hobby")),
                 {{}, ids({"u"})}},
        ReadCase{"r19_blank_value_recorded_not_added",
                 entry("u", "custom", title("Hobby") + value("<![CDATA[ \t ]]>")),
                 {{}, ids({"u"})}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// What the visiting order (last entry first) and the "taken when" rules make of
// several entries, and the entries that are neither taken nor recorded.
INSTANTIATE_TEST_SUITE_P(
    Order, ReadContact,
    testing::Values(
        ReadCase{"later_mobile_wins",
                 phone("a", "MOBILE", "1") + phone("b", "MOBILE", "2"),
                 {{{"Mobile", "2"_q}}, ids({"b"})}},
        ReadCase{"later_empty_mobile_takes_the_earlier_too",
                 phone("a", "MOBILE", "1") + entry("b", "phone", flags("MOBILE")),
                 {{{"Mobile", "1"_q}}, ids({"b", "a"})}},
        ReadCase{"later_blank_mobile_takes_the_earlier_too",
                 phone("a", "MOBILE", "1") + phone("b", "MOBILE", "<![CDATA[ \t ]]>"),
                 {{{"Mobile", "1"_q}}, ids({"b", "a"})}},
        ReadCase{"first_name_entry_wins",
                 entry("a", "name", value(el("givenName", "First"))) +
                     entry("b", "name", value(el("givenName", "Second") + el("suffix", "II"))),
                 {{{"FirstName", "First"_q}}, ids({"b", "a"})}},
        ReadCase{"name_without_value_empties_the_name",
                 entry("a", "name", "") +
                     entry("b", "name", value(el("givenName", "G") + el("familyName", "F"))),
                 {{}, ids({"b", "a"})}},
        ReadCase{"ignored_phones_not_recorded",
                 phone("a", "mobile", "1") + entry("b", "phone", value("2")) +
                     phone("c", "PAGER", "3") + entry("d", "link", flags("WORK") + value("x")) +
                     entry("e", "otherid", flags("icq") + value("y")),
                 {{}, {}}},
        ReadCase{"first_flags_child_counts",
                 entry("a", "phone", flags("HOME") + flags("MOBILE") + value("1")),
                 {{{"Phone", "1"_q}}, ids({"a"})}},
        ReadCase{"first_type_child_counts",
                 "<fields><id>a</id><type>email</type><type>phone</type>" + flags("MOBILE") +
                     value("v") + "</fields>",
                 {{{"EMail", "v"_q}}, ids({"a"})}},
        ReadCase{"later_partial_home_address_blocks_earlier",
                 entry("a", "address", flags("HOME") + kHomeAddress) +
                     entry("b", "address", flags("HOME") + value(el("city", "Köln"))),
                 {{{"City", "Köln"_q}}, ids({"b"})}},
        ReadCase{"later_birthday_wins",
                 birthday("a", "1", "1", "1970") + birthday("b", "7", "3", ""),
                 {{}, ids({"b"}), {}, {}, 67}},
        ReadCase{"birthday_of_day_zero_counts_as_none",
                 birthday("a", "1", "1", "1970") + birthday("b", "30", "12", "1899"),
                 {{}, ids({"b", "a"}), {}, {}, 25569}},
        ReadCase{"user_fields_sorted",
                 entry("a", "custom", title("Zeta") + value("1")) +
                     entry("b", "custom", title("Alpha") + value("2")) +
                     entry("c", "custom", title("Mid") + value("3")) +
                     entry("d", "custom", title("Alpha") + value("1")),
                 {{},
                  ids({"d", "c", "b", "a"}),
                  {},
                  {{"Alpha"_q, "1"_q}, {"Alpha"_q, "2"_q}, {"Mid"_q, "3"_q}, {"Zeta"_q, "1"_q}}}},
        ReadCase{
            "field_ids_in_visiting_order",
            phone("A", "MOBILE", "1") + entry("B", "email", value("e")) + phone("C", "HOME", "2"),
            {{{"Mobile", "1"_q}, {"EMail", "e"_q}, {"Phone", "2"_q}}, ids({"C", "B", "A"})}},
        ReadCase{
            "memberships_last_first", membership("5") + membership("9"), {{}, {}, ids({"9", "5"})}},
        ReadCase{"repeated_membership_kept",
                 membership("5") + membership("9") + membership("5"),
                 {{}, {}, ids({"5", "9", "5"})}},
        ReadCase{"other_children_skipped",
                 "text<!--c-->" + std::string("<Fields><id>x</id><type>email</type>") + value("x") +
                     "</Fields>" + "<field><id>y</id><type>email</type>" + value("y") + "</field>" +
                     "<svc:fields><id>z</id><type>email</type><value>z</value></svc:fields>" +
                     "<Categories><id>1</id></Categories><category><id>2</id></category>",
                 {{}, {}}},
        ReadCase{"unknown_and_missing_types_ignored_unread",
                 entry("", "guid", value("<x/>")) + "<fields><value>v</value></fields>",
                 {{}, {}}},
        ReadCase{"entry_not_taken_is_not_read",
                 "<fields><type>phone</type><flags>MOBILE</flags><value><x/></value></fields>" +
                     phone("b", "MOBILE", "2"),
                 {{{"Mobile", "2"_q}}, ids({"b"})}},
        ReadCase{"id_in_another_namespace_is_not_the_id",
                 "<fields><o:id xmlns:o='urn:other'>bad</o:id><id>good</id><type>email</type>" +
                     value("v") + "</fields>",
                 {{{"EMail", "v"_q}}, ids({"good"})}},
        // An entry's children are told apart by their names as written;
        // what the names alone do not settle goes by the lookup rules.
        ReadCase{"instruction_named_type_is_not_the_type",
                 "<fields><id>a</id><?type phone?><type>email</type>" + value("v") + "</fields>",
                 {{{"EMail", "v"_q}}, ids({"a"})}},
        ReadCase{"type_in_another_default_namespace_is_not_the_type",
                 "<fields><id>a</id><type xmlns='urn:other'>phone</type><type>email</type>" +
                     value("v") + "</fields>",
                 {{{"EMail", "v"_q}}, ids({"a"})}},
        ReadCase{"children_with_attributes_or_prefixes_of_the_namespace_taken",
                 "<fields><id>a</id><type>email</type><value note='x'>v</value></fields>"
                 "<fields><c:id xmlns:c='urn:pellucard:contactsync'>b</c:id><type>phone</type>"
                 "<flags>HOME</flags><value>2</value></fields>",
                 {{{"EMail", "v"_q}, {"Phone", "2"_q}}, ids({"b", "a"})}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// ---------------------------------------------------------------- errors

struct ErrorCase {
  // Becomes the test name, as in ReadCase.
  const char* label;
  std::string children;
  // Selects which of the three exception types the test expects. Catching a different one of these
  // still records the message, but the kind comparison fails.
  enum Kind { conversion, date, xml } kind;
  // An empty string is found in any message, so a case given "" (birthday_31_april) checks only
  // the exception type.
  const char* message;  // part of what()
  // The two time cases override this to put bad texts in svc:created or svc:updated, with no
  // children at all.
  std::string attrs = kContactAttrs;
};

// The name is kept apart from ReadContact because the parameter type differs.
class ReadContactError : public testing::TestWithParam<ErrorCase> {};

// Checks two things: the failing read raises, and it rolls back. Even entries read before the
// failing one, as in error_after_good_entries, must not remain.
TEST_P(ReadContactError, RaisesAndLeavesTheRecordAsItWas) {
  const ErrorCase& c = GetParam();
  TYContacts owner;
  // Two records with the same earlier content; the failing read must leave
  // the second one equal to the first.
  const auto earlier = contactDocument(phone("p", "MOBILE", "1") + membership("g") +
                                       entry("u", "custom", title("Hobby") + value("chess")));
  // The reference record is never read again, so its content is the baseline for the rollback
  // check.
  TYContact* reference = owner.AddContact();
  TYContact* contact = owner.AddContact();
  reference->LoadFromXml(contactElement(*earlier));
  // Loading the same document into both records gives them equal content before the failing read.
  contact->LoadFromXml(contactElement(*earlier));

  // The bad document is parsed before the try block, so only LoadFromXml's own errors are caught.
  const auto document = contactDocument(c.children, c.attrs);
  std::string message;
  try {
    // Any other exception type escapes the catch blocks and fails the test through gtest.
    contact->LoadFromXml(contactElement(*document));
    // If nothing is thrown, message stays empty. The find below then fails too, unless the
    // expected message is empty.
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_EQ(c.kind, ErrorCase::conversion) << e.what();
    message = e.what();
  } catch (const DateError& e) {
    EXPECT_EQ(c.kind, ErrorCase::date) << e.what();
    message = e.what();
  } catch (const XmlError& e) {
    EXPECT_EQ(c.kind, ErrorCase::xml) << e.what();
    message = e.what();
  }
  // A substring match, so a case gives only the telling part, such as the quoted bad text or the
  // element name.
  EXPECT_NE(message.find(c.message), std::string::npos) << message;
  // SameContent compares with the untouched reference, which covers texts, field ids, memberships
  // and user fields read earlier.
  EXPECT_TRUE(contact->SameContent(*reference));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ReadContactError,
    testing::Values(
        ErrorCase{"taken_entry_without_id", phone("", "MOBILE", "1"), ErrorCase::conversion,
                  "without an id"},
        ErrorCase{"taken_entry_with_empty_id", phone("", "MOBILE", "1").insert(8, "<id/>"),
                  ErrorCase::conversion, "without an id"},
        ErrorCase{"name_entry_without_id", entry("", "name", ""), ErrorCase::conversion,
                  "without an id"},
        ErrorCase{"custom_entry_without_title_or_id", entry("", "custom", value("x")),
                  ErrorCase::conversion, "without an id"},
        ErrorCase{"membership_without_id", "<categories/>", ErrorCase::conversion, "without an id"},
        ErrorCase{"membership_with_empty_id", "<categories><id></id></categories>",
                  ErrorCase::conversion, "without an id"},
        ErrorCase{"birthday_without_day", entry("b", "birthday", value(el("month", "3"))),
                  ErrorCase::conversion, "'' is not a valid integer value"},
        ErrorCase{"birthday_without_value", entry("b", "birthday", ""), ErrorCase::conversion,
                  "'' is not a valid integer value"},
        ErrorCase{"birthday_month_not_a_number", birthday("b", "7", "March", ""),
                  ErrorCase::conversion, "'March' is not a valid integer value"},
        ErrorCase{"birthday_year_not_a_number", birthday("b", "7", "3", "19x5"),
                  ErrorCase::conversion, "'19x5' is not a valid integer value"},
        ErrorCase{"birthday_31_april", birthday("b", "31", "4", "2001"), ErrorCase::date, ""},
        ErrorCase{"type_with_element_content", entry("x", "<b>email</b>", value("v")),
                  ErrorCase::xml, "<type>"},
        ErrorCase{"value_with_element_content", phone("x", "MOBILE", "<b>1</b>"), ErrorCase::xml,
                  "<value>"},
        ErrorCase{"flags_with_element_content", phone("x", "<f/>", "1"), ErrorCase::xml, "<flags>"},
        ErrorCase{"title_with_element_content", entry("x", "custom", title("<t/>") + value("v")),
                  ErrorCase::xml, "<title>"},
        ErrorCase{"entry_id_with_element_content", phone("<i/>", "MOBILE", "1"), ErrorCase::xml,
                  "<id>"},
        ErrorCase{"name_part_with_element_content",
                  entry("n", "name", value(el("givenName", "<!--c-->"))), ErrorCase::xml,
                  "<givenName>"},
        ErrorCase{"error_after_good_entries", phone("a", "MOBILE", "1") + phone("", "HOME", "2"),
                  ErrorCase::conversion, "without an id"},
        ErrorCase{"created_not_a_date_time", "", ErrorCase::conversion, "'yesterday'",
                  "svc:created='yesterday' svc:updated='2008-06-01T10:00:00Z'"},
        ErrorCase{"updated_not_a_date_time", "", ErrorCase::conversion, "'2008-13-01'",
                  "svc:created='2008-05-01T10:00:00Z' svc:updated='2008-13-01'"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.label); });

// ---------------------------------------------------------------- whole contacts

QByteArray fixture(const char* name) {
  // PELLUCARD_FIXTURES is a build-time macro holding the fixtures directory. Reader fixtures sit
  // in its reader subfolder.
  QFile file(QStringLiteral(PELLUCARD_FIXTURES "/reader/") + QString::fromLatin1(name));
  // EXPECT rather than ASSERT, because this function returns a value. A file that fails to open
  // yields an empty array, and the later parse then fails visibly.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

TDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  // Converts through DateTimeFromQDateTime, so the expected value is the same local-time day count
  // the reader produces.
  return DateTimeFromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
}

// Reads a full fixture through ParseXml, the same entry point the small cases use.
TEST(ReadWholeContact, EveryRowAsTheServiceWritesIt) {
  const auto document = ParseXml(fixture("full_contact.xml"));
  TYContacts owner;
  TYContact* c = owner.AddContact();
  c->LoadFromXml(contactElement(*document));

  EXPECT_EQ(c->Id, QByteArray("c-17"));
  EXPECT_EQ(c->Created, utc(2008, 5, 1, 10, 0, 0));
  // The 500 in the last argument checks that milliseconds survive the read.
  EXPECT_EQ(c->Updated, utc(2009, 1, 15, 7, 30, 0, 500));
  EXPECT_EQ(c->ChangeState, csUnchanged);
  // Reused expectRecord, so text members the list leaves out must read back empty.
  Expected e;
  e.texts = {{"FirstName", "Zoë"_q},
             {"MiddleName", "Ann"_q},
             {"LastName", "Quist"_q},
             {"Prefix", "Dr."_q},
             {"Suffix", "Jr."_q},
             {"FirstNameSound", "Zo-ee"_q},
             {"LastNameSound", "Kwist"_q},
             {"Mobile", "+49 170 1"_q},
             {"Phone", "+49 228 2"_q},
             {"EMail", "zoe@example.org"_q},
             {"Address", "Am Hof 1"_q},
             {"City", "Bonn"_q},
             {"State", "NRW"_q},
             {"Postal", "53113"_q},
             {"Country", "Germany"_q},
             {"ICQ", "123456"_q},
             {"MSN", "zoe@msn.example"_q},
             {"WebPage", "http://zoe.example/"_q},
             {"Company", "Quist & Söhne"_q},
             {"JobTitle", "Engineer"_q},
             {"BusFax", "+49 228 3"_q},
             {"BusPhone", "+49 228 4"_q},
             {"BusEMail", "zq@quist.example"_q},
             {"BusWebPage", "http://quist.example/"_q},
             {"BusAddress", "Werkstr. 5"_q},
             {"BusCity", "Köln"_q},
             {"BusState", "NRW"_q},
             {"BusPostal", "50667"_q},
             {"BusCountry", "DE"_q},
             {"BusMobile", "+49 171 5"_q},
             {"Notes", "line 1\r\nline 2\r\nline 3\r\nend"_q}};
  // The ids run from high to low, matching the last-entry-first visiting seen in
  // field_ids_in_visiting_order.
  e.fieldIds = ids({"f20", "f19", "f18", "f17", "f16", "f15", "f14", "f13", "f12", "f11",
                    "f10", "f9",  "f8",  "f7",  "f6",  "f5",  "f4",  "f3",  "f2",  "f1"});
  // Memberships come out last first as well, as in memberships_last_first.
  e.categories = ids({"g9", "g5"});
  // User fields are expected sorted by name, not in document order.
  e.userFields = {{"Anniversary"_q, "June"_q}, {"Hobby"_q, "chess"_q}};
  // 27460 is the day count of 1975-03-07.
  e.birthday = 27460;
  // expectRecord checks the id "c1" of the small documents; this one is c-17.
  c->Id = "c1";
  // Id was changed only to pass the c1 check. The fixture id itself was checked above.
  expectRecord(*c, e);
}

// A read replaces the whole record. Repeating it changes nothing, and local edits and the change
// state are discarded.
TEST(ReadWholeContact, ReadingTwiceOrOverLocalEditsEqualsReadingOnce) {
  const auto document = ParseXml(fixture("full_contact.xml"));
  // One parsed element is shared by every read below, so reading must not consume or alter the
  // document.
  const pugi::xml_node element = contactElement(*document);
  TYContacts owner;
  TYContact* once = owner.AddContact();
  once->LoadFromXml(element);

  TYContact* twice = owner.AddContact();
  twice->LoadFromXml(element);
  // The second read must not append field ids, memberships or user fields a second time.
  twice->LoadFromXml(element);
  EXPECT_TRUE(twice->SameContent(*once));

  TYContact* edited = owner.AddContact();
  edited->LoadFromXml(element);
  // Each edit touches a different part: a text, a cleared text, a user field, a group membership
  // and the birthday. The reload must restore every one.
  edited->SetFirstName(QStringLiteral("Changed"));
  edited->SetICQ(QString());
  edited->AddUserField(QStringLiteral("Extra"), QStringLiteral("1"));
  TYGroup* group = owner.AddGroup();
  edited->AddToGroup(*group);
  edited->SetBirthday(0);
  // Confirms that the edits marked the record, so the later csUnchanged shows the reload reset it.
  ASSERT_EQ(edited->ChangeState, csModified);
  // The reload must also drop the group membership added above and the extra user field.
  edited->LoadFromXml(element);
  EXPECT_TRUE(edited->SameContent(*once));
  EXPECT_EQ(edited->ChangeState, csUnchanged);

  // A new record (state csNew, an id of its own) likewise.
  TYContact* fresh = owner.AddContact();
  // A user field added before any read must not survive the read.
  fresh->AddUserField(QStringLiteral("Extra"), QStringLiteral("1"));
  fresh->LoadFromXml(element);
  EXPECT_TRUE(fresh->SameContent(*once));
}

// The reader keeps short texts it has read before and hands out the same
// string again: many contacts with repeated texts, texts of their own (more
// than the kept ones, so they take each other's places) and texts around
// the longest kept length must each read back as written.
TEST(ReadWholeContact, ManyContactsWithRepeatedAndDistinctTexts) {
  // Two of the city names are non-ASCII, so repeated texts are also checked through UTF-8
  // decoding.
  const std::string cities[] = {"Zürich", "Kyōto", "Springfield"};
  auto countryOf = [](int i) {  // 22 to 25 bytes, ten of each length
    // Gives 22 to 25 'c' characters plus the last decimal digit of i. For example, i = 7 gives 25
    // 'c' followed by "7", which is 26 bytes. Because i % 4 and i % 10 share parity, only 20
    // distinct country strings occur.
    return std::string(size_t(22 + i % 4), 'c') + std::to_string(i % 10);
  };
  TYContacts owner;
  std::vector<TYContact*> read;
  // 3000 contacts, each with both shared texts (city, Hobby and chess) and texts of its own (the
  // company, the pet value and the g + n membership).
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    const auto document = contactDocument(
        entry("a", "address",
              flags("HOME") + value(el("city", cities[i % 3]) + el("country", countryOf(i)))) +
        entry("c", "company", value("Company " + n)) +
        entry("h", "custom", title("Hobby") + value("chess")) +
        entry("p", "custom", title("Pet") + value("cat " + n)) + membership("g" + n) +
        membership(std::string("g").append(std::to_string(i % 7))));
    TYContact* c = owner.AddContact();
    // Each document is freed at the end of its iteration, so the record must not depend on the
    // parsed nodes.
    c->LoadFromXml(contactElement(*document));
    read.push_back(c);
  }
  // Checks run only after all reads, so a later read that changed an earlier record's text would
  // show up here.
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    const TYContact& c = *read[size_t(i)];
    EXPECT_EQ(c.City, QString::fromStdString(cities[i % 3]));
    EXPECT_EQ(c.Country, QString::fromStdString(countryOf(i)));
    EXPECT_EQ(c.Company, QString::fromStdString("Company " + n));
    // ASSERT before the indexing below. Two user fields are expected because both custom titles
    // are non-empty.
    ASSERT_EQ(c.UserFields.size(), 2u);
    // Hobby sorts before Pet, so its position is fixed whatever the document order.
    EXPECT_EQ(c.UserFields[0]->Name, QStringLiteral("Hobby"));
    EXPECT_EQ(c.UserFields[0]->Value, QStringLiteral("chess"));
    EXPECT_EQ(c.UserFields[1]->Value, QString::fromStdString("cat " + n));
    // Memberships are visited from the last to the first.
    EXPECT_EQ(c.Categories.Items(), (QList<QByteArray>{"g" + QByteArray::number(i % 7),
                                                       QByteArray::fromStdString("g" + n)}));
  }
  // A change to one record's text leaves the same text of the others.
  read[0]->SetCity(QStringLiteral("Bern"));
  // Contacts 0 and 3 both got "Zürich", since 3 % 3 == 0. Only the edited record may change.
  EXPECT_EQ(read[3]->City, QStringLiteral("Zürich"));
  EXPECT_EQ(read[0]->City, QStringLiteral("Bern"));
}

TEST(ReadWholeContact, MissingOrEmptyTimesGiveZero) {
  // Three forms: no attributes, empty svc attributes, and a created attribute without the svc
  // prefix. All three count as missing times.
  for (const char* attrs : {"", "svc:created='' svc:updated=''", "created='2008-05-01'"}) {
    const auto document =
        contactDocument(entry("u", "custom", title("Hobby") + value("chess")), attrs);
    TYContacts owner;
    TYContact* c = owner.AddContact();
    c->LoadFromXml(contactElement(*document));
    EXPECT_EQ(c->Created, 0.0) << attrs;
    EXPECT_EQ(c->Updated, 0.0) << attrs;
    // The read still completes and leaves the record unchanged.
    EXPECT_EQ(c->ChangeState, csUnchanged);
    // Confirms that the children were read even though the times were missing.
    EXPECT_EQ(c->UserFieldCount(), 1);
  }
}

}  // namespace
