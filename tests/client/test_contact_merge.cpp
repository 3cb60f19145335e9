// Merging contacts into one: the value kept per field (non-empty, the
// contact changed last, the user's choice), phones, e-mail addresses and web
// pages that leave their slot becoming user fields, memberships and user
// fields combined, notes joined, the kept record's identity; in every case
// nothing is lost (each value is in the kept record or listed as left out)
// and reverting the records gives the book back.
#include <gtest/gtest.h>

#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "contact_fields.h"
#include "contact_merge.h"
#include "datetime.h"
#include "duplicates.h"
#include "model.h"
#include "qt_print.h"
#include "record_text.h"

namespace {

using Texts = std::vector<std::pair<const char*, const char*>>;

// One contact as a test writes it. `texts` pairs a member name from `kContactTextFields` with a
// UTF-8 value. By default the contact is stored, has `updated` 1, no groups, no user fields and
// birthday 0, which `describe` leaves out.
struct Rec {
  Texts texts = {};
  TDateTime updated = 1;
  // A new contact gets no id from `build`, and its change state is left as `AddContact` sets it.
  // The last row shows the merge keeps the stored record over a new one even when the new one
  // changed later.
  bool isNew = false;
  std::vector<const char*> groups = {};
  Texts userFields = {};
  TDateTime birthday = 0;
};

// One merge row. `contacts` are in book order, so index i is also the id cI. `leftOut` must match
// `merge.leftOut()` in its order, before `apply`.
struct MergeCase {
  const char* what;
  std::vector<Rec> contacts;
  // Field (member name, or "Birthday") and the contact whose value the user keeps.
  std::vector<std::pair<const char*, int>> choices;
  const char* kept;     // the kept record, as describe() writes it
  const char* leftOut;  // "contact:Field=value", joined by "; "
};

// googletest calls this to print the parameter in failure messages, so a failing row shows its
// `what` text instead of raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.what;
}

// Maps a name to its index in `kContactTextFields`, or to `TMergeField::kBirthday`. An unknown
// name records a non-fatal failure and returns 0, so the row still runs and shows its other
// results.
int fieldIndex(const char* name) {
  if (QLatin1String(name) == QLatin1String("Birthday")) return TMergeField::kBirthday;
  for (int i = 0; i < kContactTextCount; ++i)
    if (QLatin1String(kContactTextFields[size_t(i)].name) == QLatin1String(name)) return i;
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// Inverse of `fieldIndex`. It builds the "contact:Field=value" text and the names in failure
// messages.
QString fieldName(int field) {
  return field == TMergeField::kBirthday
             ? QStringLiteral("Birthday")
             : QString::fromLatin1(kContactTextFields[size_t(field)].name);
}

// A book with three groups and the contacts, stored contacts with the ids
// c0, c1, ...; then g3 is deleted (its members lose it, pending).
void build(TYContacts& book, const std::vector<Rec>& recs) {
  // The groups are stored and unchanged, so deleting g3 at the end is a pending change like the
  // merge itself.
  for (const char* id : {"g1", "g2", "g3"}) {
    TYGroup* group = book.AddGroup();
    group->Id = id;
    group->Name = QString::fromLatin1(id);
    group->ChangeState = csUnchanged;
  }
  // The contact at index i gets id cI only if stored. The ids are what `describe` writes first, so
  // they show which record was kept.
  for (size_t i = 0; i < recs.size(); ++i) {
    const Rec& rec = recs[i];
    TYContact* contact = book.AddContact();
    for (const auto& [name, value] : rec.texts)
      contact->*kContactTextFields[size_t(fieldIndex(name))].member = QString::fromUtf8(value);
    for (const char* group : rec.groups) contact->Categories.Append(group);
    for (const auto& [name, value] : rec.userFields)
      contact->UserFields.push_back(std::make_unique<TYUserField>(
          TYUserField{QString::fromUtf8(name), QString::fromUtf8(value)}));
    contact->Birthday = rec.birthday;
    // Every contact has the same `Created`; only `Updated` differs, which decides which contact
    // "changed last".
    contact->Created = 1;
    contact->Updated = rec.updated;
    if (!rec.isNew) {
      contact->Id = "c" + QByteArray::number(qsizetype(i));
      contact->ChangeState = csUnchanged;
    }
  }
  // Index 2 is g3, the third group added. Its members keep it only as a pending loss, which is why
  // the membership check below skips g3.
  book.GetGroup(2)->Delete();
}

// Writes the id, then the non-empty text fields in table order rather than row order, the birthday
// number if non-zero, user fields in stored order, then groups. For example, "the non-empty value"
// gives "c0; FirstName=Ann; City=Bonn".
std::string describe(const TYContact& contact) {
  QStringList parts;
  parts << QString::fromLatin1(contact.Id);
  for (const TContactTextField& field : kContactTextFields)
    if (!(contact.*field.member).isEmpty())
      parts << QString::fromLatin1(field.name) + QLatin1Char('=') + contact.*field.member;
  if (contact.Birthday) parts << QStringLiteral("Birthday=") + QString::number(contact.Birthday);
  for (const auto& field : contact.UserFields)
    parts << QStringLiteral("user:") + field->Name + QLatin1Char('=') + field->Value;
  QStringList groups;
  for (const QByteArrayView id : contact.Categories) groups << QString::fromLatin1(id);
  if (!groups.isEmpty()) parts << QStringLiteral("groups=") + groups.join(QLatin1Char(','));
  return parts.join(QStringLiteral("; ")).toStdString();
}

// Whether the kept record holds value of field: in a field of the same
// kind (phones by their number), a user field, or the notes.
bool holds(const TYContact& kept, int field, const QString& value) {
  // The birthday is compared in the same text form in which `leftOut` lists it.
  if (field == TMergeField::kBirthday) return BirthdayText(kept.Birthday) == value;
  // Values that give no phone key skip the phone comparison, so two non-phone values never match
  // through equal empty keys.
  const QString phone = PhoneKey(value);
  for (const TContactTextField& text : kContactTextFields) {
    const QString& mine = kept.*text.member;
    if (mine.contains(value) || EMailKey(mine) == EMailKey(value)) return true;
    // The row with "0171 111111" in one contact and "+49 171 111111" in another needs the number
    // held in another slot and another form to count as held.
    if (!phone.isEmpty() && PhoneKey(mine) == phone) return true;
  }
  // User fields match on value alone, whatever their name. That is why the user-field check below
  // passes 0 as the field.
  for (const auto& userField : kept.UserFields)
    if (userField->Value == value) return true;
  return false;
}

// Trimming makes " Met in Bonn.\n" compare as "Met in Bonn.", the text the joined notes hold.
QString valueText(const TYContact& contact, int field) {
  if (field == TMergeField::kBirthday) return BirthdayText(contact.Birthday);
  return TrimBlanks(contact.*kContactTextFields[size_t(field)].member);
}

class ContactMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ContactMerge, KeepsEveryValue) {
  const MergeCase& row = GetParam();
  TYContacts book;
  build(book, row.contacts);
  std::vector<TYContact*> contacts;
  for (int i = 0; i < book.ContactCount(); ++i) contacts.push_back(book.GetContact(i));
  // A choice finds the row in `merge.fields()` whose field matches, then passes that row's index
  // and the chosen contact's index to `choose`.
  TContactMerge merge(contacts);
  for (const auto& [name, contact] : row.choices) {
    const int field = fieldIndex(name);
    for (size_t i = 0; i < merge.fields().size(); ++i)
      if (merge.fields()[i].field == field) merge.choose(int(i), contact);
  }
  // `leftOut` is read before `apply`, so it reports what the merge will drop, not what remains
  // afterwards.
  QStringList leftOut;
  for (const TMergeLeftOut& value : merge.leftOut())
    leftOut << QString::number(value.contact) + QLatin1Char(':') + fieldName(value.field) +
                   QLatin1Char('=') + value.value;
  EXPECT_EQ(leftOut.join(QStringLiteral("; ")).toStdString(), row.leftOut);

  merge.apply();
  // The other contacts are still read through their pointers after `apply`. They are marked
  // deleted as a pending change and stay in the book.
  const TYContact& kept = *contacts[size_t(merge.kept())];
  EXPECT_EQ(describe(kept), row.kept);
  // Changed, unless nothing of the others went into it.
  if (row.contacts[size_t(merge.kept())].isNew)
    EXPECT_EQ(kept.ChangeState, csNew);
  else
    EXPECT_NE(kept.ChangeState, csDeleted);
  for (const TYContact* contact : contacts)
    if (contact != &kept) {
      EXPECT_EQ(contact->ChangeState, csDeleted);
    }

  // Nothing lost: every value of every contact is held or was listed.
  for (size_t i = 0; i < contacts.size(); ++i) {
    // The merged book's values have changed, so each contact's original values come from a freshly
    // built book.
    TYContacts again;
    build(again, row.contacts);
    const TYContact& before = *again.GetContact(int(i));
    // Covers the birthday and every text field. An empty value, such as a birthday with no text,
    // is skipped.
    for (int field = TMergeField::kBirthday; field < kContactTextCount; ++field) {
      const QString value = valueText(before, field);
      if (value.isEmpty()) continue;
      bool listed = false;
      for (const TMergeLeftOut& out : merge.leftOut())
        listed = listed || (out.contact == int(i) && out.field == field);
      EXPECT_TRUE(listed || holds(kept, field, value))
          << "contact " << i << " " << fieldName(field).toStdString() << " lost";
    }
    for (const auto& userField : before.UserFields)
      EXPECT_TRUE(holds(kept, 0, userField->Value)) << userField->Value.toStdString();
    // g3 was deleted in `build`, so the kept record is not expected to hold it.
    for (const QByteArrayView id : before.Categories)
      if (id != "g3") {
        EXPECT_TRUE(kept.Categories.Contains(id));
      }
  }

  // The merge is pending changes only: reverting the book gives what
  // reverting it without the merge gives.
  bool allStored = true;
  // The revert comparison runs only when every contact is stored.
  for (const Rec& rec : row.contacts) allStored = allStored && !rec.isNew;
  if (allStored) {
    // Both books are reverted and compared contact by contact in order. The merge must leave no
    // change that reverting cannot undo.
    book.RevertAll();
    TYContacts again;
    build(again, row.contacts);
    again.RevertAll();
    ASSERT_EQ(book.ContactCount(), again.ContactCount());
    for (int i = 0; i < book.ContactCount(); ++i)
      EXPECT_TRUE(book.GetContact(i)->SameContent(*again.GetContact(i))) << "contact " << i;
  }
}

// Rows worth tracing: updates 5, 9 and 7 make Bonn from c1 win, while the record stays c0.
// Choosing JobTitle from contact 1, which has none, drops "Chief" into the left-out list.
const MergeCase kMergeCases[] = {
    {"the non-empty value",
     {{.texts = {{"FirstName", "Ann"}, {"City", ""}}},
      {.texts = {{"FirstName", "Ann"}, {"City", "Bonn"}}}},
     {},
     "c0; FirstName=Ann; City=Bonn",
     ""},
    {"of different values, the contact changed last",
     {{.texts = {{"City", "Berlin"}}, .updated = 5},
      {.texts = {{"City", "Bonn"}}, .updated = 9},
      {.texts = {{"City", "Köln"}}, .updated = 7}},
     {},
     "c0; City=Bonn",
     "0:City=Berlin; 2:City=Köln"},
    {"the user's choice, an empty one too",
     {{.texts = {{"City", "Berlin"}, {"JobTitle", "Chief"}}, .updated = 5},
      {.texts = {{"City", "Bonn"}}, .updated = 9}},
     {{"City", 0}, {"JobTitle", 1}},
     "c0; City=Berlin",
     "1:City=Bonn; 0:JobTitle=Chief"},
    {"e-mail addresses and web pages that leave their slot become user fields",
     {{.texts = {{"EMail", "ann@a.org"}, {"WebPage", "a.org"}}, .updated = 5},
      {.texts = {{"EMail", "ann@b.org"}, {"WebPage", "b.org"}}, .updated = 9}},
     {},
     "c0; EMail=ann@b.org; WebPage=b.org; user:E-mail=ann@a.org; user:Web page=a.org",
     ""},
    {"a phone kept in another slot or another form stays out of the user fields",
     {{.texts = {{"Mobile", "0171 111111"}, {"BusFax", "030 999999"}}, .updated = 5},
      {.texts = {{"Mobile", "0171 222222"}, {"Phone", "+49 171 111111"}}, .updated = 9},
      {.texts = {{"Mobile", "+49 (0)171 222222"}, {"BusMobile", "0172 333333"}}, .updated = 1}},
     {},
     "c0; Mobile=0171 222222; Phone=+49 171 111111; BusMobile=0172 333333; BusFax=030 999999",
     ""},
    {"the same address in other letters, and two values in one user field each",
     {{.texts = {{"EMail", "Ann@A.org"}, {"Mobile", "0171 1111111"}}, .updated = 9},
      {.texts = {{"EMail", "ann@a.org"}, {"BusEMail", "x@y.org"}, {"Mobile", "0171 2222222"}},
       .updated = 5},
      {.texts = {{"Mobile", "0171 3333333"}}, .updated = 1}},
     {},
     "c0; Mobile=0171 1111111; EMail=Ann@A.org; BusEMail=x@y.org; user:Mobile=0171 2222222; "
     "user:Mobile=0171 3333333",
     ""},
    {"memberships combined, a deleted group left out",
     {{.texts = {{"FirstName", "Ann"}}, .groups = {"g1"}},
      {.texts = {{"FirstName", "Ann"}}, .groups = {"g2", "g3", "g1"}}},
     {},
     "c0; FirstName=Ann; groups=g1,g2",
     ""},
    {"notes joined, the same notes once",
     {{.texts = {{"Notes", "Met in Bonn."}}},
      {.texts = {{"Notes", "Likes tea."}}},
      {.texts = {{"Notes", " Met in Bonn.\n"}}},
      {.texts = {{"FirstName", "Ann"}}}},
     {},
     "c0; FirstName=Ann; Notes=Met in Bonn.\n\nLikes tea.",
     ""},
    {"user fields combined, the same ones once",
     {{.texts = {{"FirstName", "Ann"}}, .userFields = {{"Skype", "ann"}}},
      {.texts = {{"FirstName", "Ann"}}, .userFields = {{"Skype", "ann"}, {"Room", "12"}}}},
     {},
     "c0; FirstName=Ann; user:Room=12; user:Skype=ann",
     ""},
    {"the birthday one of them has",
     {{.texts = {{"FirstName", "Ann"}}}, {.texts = {{"FirstName", "Ann"}}, .birthday = 40000}},
     {},
     "c0; FirstName=Ann; Birthday=40000",
     ""},
    {"different birthdays: the other is left out",
     {{.texts = {{"FirstName", "Ann"}}, .updated = 9, .birthday = 40001},
      {.texts = {{"FirstName", "Ann"}}, .updated = 1, .birthday = 40000}},
     {},
     "c0; FirstName=Ann; Birthday=40001",
     "1:Birthday=2009-07-06"},
    {"the record the service holds is kept, a new one deleted",
     {{.texts = {{"FirstName", "Ann"}, {"City", "Bonn"}}, .updated = 9, .isNew = true},
      {.texts = {{"FirstName", "Ann"}}, .updated = 1}},
     {},
     "c1; FirstName=Ann; City=Bonn",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ContactMerge, ::testing::ValuesIn(kMergeCases));

// One contact is below the two a merge needs, so the constructor must throw
// `std::invalid_argument`.
TEST(ContactMergeRefuses, FewerThanTwoContacts) {
  TYContacts book;
  EXPECT_THROW(TContactMerge({book.AddContact()}), std::invalid_argument);
}

}  // namespace
