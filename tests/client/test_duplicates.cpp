// The duplicate finder: each rule (e-mail, phone, name with company), the
// near misses that must stay apart, a person spread over three records, the
// order of the groups, and books without duplicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duplicates.h"
#include "model.h"
#include "qt_print.h"

namespace {

// One record of a test book: any field left out stays an empty string, and deleted marks the
// record deleted once its fields are set.
struct Person {
  const char* first = "";
  const char* last = "";
  const char* company = "";
  const char* email = "";
  const char* busEMail = "";
  const char* mobile = "";
  const char* busFax = "";
  bool deleted = false;
};

// One parameter row: a book to search and the groups the finder should report for it.
struct DuplicateCase {
  // The name gtest prints for the case, through PrintTo below.
  const char* what;
  std::vector<Person> book;
  // Each group as "0+1 email name", groups joined by "; ", strongest first.
  const char* expected;
};

// Gtest calls this to show a parameter in failure messages, so a failing row is named by its
// description instead of a dump of its bytes.
void PrintTo(const DuplicateCase& c, std::ostream* os) {
  *os << c.what;
}

// Turns the finder's groups into the text form of expected. For example, a group holding the
// contacts at places 3 and 5, found through e-mail, gives "3+5 email".
std::string describe(const TYContacts& book, const std::vector<TDuplicateGroup>& groups) {
  std::string text;
  for (const TDuplicateGroup& group : groups) {
    // The separator goes only between groups, so a search that finds nothing yields the empty
    // string that the near-miss cases expect.
    if (!text.empty()) text += "; ";
    std::string members;
    for (const TYContact* contact : group.contacts) {
      if (!members.empty()) members += "+";
      // Each member's number is found by comparing pointers against every contact in the book. A
      // contact not found in the book adds no digits to the text.
      for (int i = 0; i < book.ContactCount(); ++i)
        if (book.GetContact(i) == contact) members += std::to_string(i);
    }
    text += members;
    // Each reason flag is tested on its own, so one group can list several reasons. They always
    // appear in this order, email, phone, name, company, whatever order the finder set them in.
    if (group.reasons & lrSameEMail) text += " email";
    if (group.reasons & lrSamePhone) text += " phone";
    if (group.reasons & lrSameName) text += " name";
    if (group.reasons & lrSameCompany) text += " company";
  }
  return text;
}

class Duplicates : public ::testing::TestWithParam<DuplicateCase> {};

// Builds the book from the row in list order, so the numbers in expected name the Person entries
// by their place in the row.
TEST_P(Duplicates, FindsGroups) {
  TYContacts book;
  for (const Person& person : GetParam().book) {
    TYContact* contact = book.AddContact();
    contact->FirstName = QString::fromUtf8(person.first);
    contact->LastName = QString::fromUtf8(person.last);
    contact->Company = QString::fromUtf8(person.company);
    contact->EMail = QString::fromUtf8(person.email);
    contact->BusEMail = QString::fromUtf8(person.busEMail);
    contact->Mobile = QString::fromUtf8(person.mobile);
    contact->BusFax = QString::fromUtf8(person.busFax);
    // The record is deleted only after its fields are filled. The deleted-contact case relies on
    // this: the record keeps its e-mail, and the finder must still leave it out.
    if (person.deleted) contact->MarkDeleted();
  }
  // Compares text rather than structures, so a failure shows the whole set of groups, both found
  // and expected.
  EXPECT_EQ(describe(book, FindDuplicates(book)), GetParam().expected);
}

// Rows are sorted by rule. The near misses must give "", and the last rows check that groups are
// joined through shared members and ordered strongest first.
const DuplicateCase kDuplicateCases[] = {
    // ---- e-mail
    {"e-mail, other letter case and blanks",
     {{.first = "A", .email = "ann@example.org"}, {.first = "B", .email = " ANN@Example.ORG "}},
     "0+1 email"},
    {"e-mail at home in one, at work in the other",
     {{.email = "ann@example.org"}, {.busEMail = "ann@example.org"}},
     "0+1 email"},
    {"e-mail and name",
     {{.first = "Ann", .last = "Alpha", .email = "a@x.org"},
      {.first = "ann", .last = "alpha", .email = "a@x.org"}},
     "0+1 email name"},
    // ---- phone
    {"phone with country code and (0) against the national form",
     {{.mobile = "+49 (0)30 1234567"}, {.mobile = "030 1234567"}},
     "0+1 phone"},
    {"phone with 00 against + in another slot",
     {{.mobile = "0049 30 1234567"}, {.busFax = "+49-30-123 45 67"}},
     "0+1 phone"},
    {"phone with a one-digit country code",
     {{.mobile = "+1 (555) 123-4567"}, {.mobile = "555.123.4567"}},
     "0+1 phone"},
    {"phone with a three-digit country code",
     {{.mobile = "+353 1 234 5678"}, {.mobile = "01 234 5678"}},
     "0+1 phone"},
    // ---- name and company
    {"name in the other order, company in other letters",
     {{.first = "Ann", .last = "Alpha", .company = "Acme  Ltd"},
      {.first = "ALPHA", .last = "ann", .company = "acme ltd"}},
     "0+1 name company"},
    {"name folded as the search folds it",
     {{.first = "Émile", .last = "Zoë", .company = "Acme"},
      {.first = "Emile", .last = "Zoe", .company = "ACME"}},
     "0+1 name company"},
    // ---- near misses
    {"phones one digit apart", {{.mobile = "+49 30 1234567"}, {.mobile = "+49 30 1234568"}}, ""},
    {"the same short number", {{.mobile = "+49 1712"}, {.mobile = "01712"}}, ""},
    {"the same short number under the same name",
     {{.first = "Bob", .last = "Beta", .mobile = "+49 1712"},
      {.first = "Beta", .last = "Bob", .busFax = "01712"}},
     "0+1 phone name"},
    {"the same short number under another name",
     {{.first = "Bob", .last = "Beta", .mobile = "1712"},
      {.first = "Bob", .last = "Bell", .mobile = "1712"}},
     ""},
    {"the same name at different companies",
     {{.first = "Ann", .last = "Alpha", .company = "Acme"},
      {.first = "Ann", .last = "Alpha", .company = "Beta"}},
     ""},
    {"the same name, no company",
     {{.first = "Ann", .last = "Alpha"}, {.first = "Ann", .last = "Alpha"}},
     ""},
    {"the same first name at one company, no last name",
     {{.first = "Ann", .company = "Acme"}, {.first = "Ann", .company = "Acme"}},
     ""},
    {"different e-mail addresses at one domain",
     {{.email = "ann@example.org"}, {.email = "bob@example.org"}},
     ""},
    {"blank e-mail addresses and phones",
     {{.email = "  ", .mobile = " "}, {.email = "  ", .mobile = " "}},
     ""},
    {"the e-mail of a deleted contact",
     {{.email = "ann@example.org", .deleted = true}, {.email = "ann@example.org"}},
     ""},
    // ---- groups
    {"one person in three records, joined through the middle one",
     {{.first = "Ann", .email = "ann@example.org"},
      {.first = "Bob"},
      {.first = "Ann A.", .busEMail = "ANN@example.org", .mobile = "+44 20 7946 0000"},
      {.first = "A", .busFax = "020 7946 0000"}},
     "0+2+3 email phone"},
    {"the stronger group first, whatever the order in the book",
     {{.first = "Ann", .last = "Alpha", .company = "Acme"},
      {.mobile = "0171 555555"},
      {.first = "Ann", .last = "Alpha", .company = "ACME"},
      {.email = "x@y.org"},
      {.mobile = "+49 171 555555"},
      {.email = "X@Y.org"}},
     "3+5 email; 1+4 phone; 0+2 name company"},
    {"a book without duplicates",
     {{.first = "Ann", .last = "Alpha", .company = "Acme", .email = "ann@a.org", .mobile = "0301"},
      {.first = "Bob",
       .last = "Beta",
       .company = "Acme",
       .email = "bob@a.org",
       .mobile = "030 1234567"},
      {.first = "Alpha", .last = "Bob", .company = "Acme", .busFax = "030 7654321"}},
     ""},
    {"an empty book", {}, ""},
};

// ValuesIn makes each row a separate test, so one failing case does not hide the others.
INSTANTIATE_TEST_SUITE_P(Cases, Duplicates, ::testing::ValuesIn(kDuplicateCases));

}  // namespace
