// vCard export and import: the lines written (escapes, types, folding,
// birthdays), hand-made 2.1/3.0/4.0 fixtures read into the right fields,
// unreadable cards reported with their line, the round trip through an empty
// book, look-alikes of contacts in the book, and vobject (python3-vobject),
// an independent implementation, reading what we write and writing what we
// read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

#include "contact_fields.h"
#include "datetime.h"
#include "file_checks.h"
#include "model.h"
#include "qt_print.h"
#include "vcard.h"

namespace {

using C = TYContact;

// Source literals here hold non-ASCII letters such as 日本 and ü as UTF-8 bytes, so they are turned
// into QString as UTF-8 rather than as Latin-1.
QString U(const char* text) {
  return QString::fromUtf8(text);
}

// PELLUCARD_FIXTURES is a string literal that the preprocessor joins with "/vcard/", so the
// fixture directory is fixed at build time; the name is appended as Latin-1.
QString fixture(const char* name) {
  return QStringLiteral(PELLUCARD_FIXTURES "/vcard/") + QLatin1String(name);
}

// Finds a text field by its table name with a linear search. A name missing from
// kContactTextFields throws, so a misspelt field in a test case fails loudly instead of reading
// some other member.
const TContactTextField& fieldNamed(const QString& name) {
  for (const TContactTextField& field : kContactTextFields)
    if (QLatin1String(field.name) == name) return field;
  throw std::runtime_error("no field " + name.toStdString());
}

// Turns the contact's category ids into group names, in the order of Categories, by searching the
// owner's GroupList for each id. Deleted groups are included, so callers that compare with an
// export filter them out.
QStringList groupNames(const TYContact& contact) {
  QStringList names;
  for (const QByteArrayView id : contact.Categories)
    for (const auto& group : contact.Owner->GroupList)
      if (group->Id == id) names << group->Name;
  return names;
}

// Each user field as "Name = Value" in the contact's own order, so comparisons of two lists also
// check order and duplicates.
QStringList userFields(const TYContact& contact) {
  QStringList fields;
  for (const auto& field : contact.UserFields) fields << field->Name + U(" = ") + field->Value;
  return fields;
}

// A zero TDateTime means no birthday and gives an empty string. Otherwise the date is written
// zero-padded, e.g. EncodeDate(1975, 3, 7) gives "1975-03-07". Yearless dates still show the year
// they are stored with, such as "1900-04-01".
QString birthdayText(TDateTime birthday) {
  if (birthday == 0) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(birthday, year, month, day);
  return QStringLiteral("%1-%2-%3")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'));
}

// A book of contacts that between them use every field, with the texts that
// need escaping, line breaks, non-Latin letters and long values.
struct SampleBook {
  // Owns the contacts and groups; the pointers in contacts stay valid only as long as this book
  // lives.
  TYContacts book;
  // Raw pointers in ContactList order, so contacts[0] is the contact with every field set and
  // contacts[4] the nicknamed one.
  std::vector<const TYContact*> contacts;

  SampleBook() {
    TYGroup* friends = book.AddGroup();
    friends->Name = U("Friends, old; and new");
    TYGroup* club = book.AddGroup();
    club->Name = U("Club \\ 日本");
    TYGroup* gone = book.AddGroup();
    gone->Name = U("Deleted group");
    // The deleted group is still one of the full contact's categories, which lets the tests check
    // that exports and imports leave it out.
    gone->ChangeState = csDeleted;

    TYContact* full = book.AddContact();
    // Running index so that each field's value differs from every other's, which catches a value
    // written into the wrong property.
    int i = 0;
    // Every text field gets its name, its index, a comma, a semicolon and a backslash, so each
    // property's escaping is exercised. For example, the first field in the table becomes "<name>
    // v1, a; b\c".
    for (const TContactTextField& field : kContactTextFields)
      full->*field.member =
          QStringLiteral("%1 v%2, a; b\\c").arg(QLatin1String(field.name)).arg(++i);
    // Set after the loop so it replaces the generated note: the CRLF must turn into \n, and the
    // 120 x's force the line to be folded.
    full->Notes = U("First line\r\nSecond line: ümlaut, 日本語 and a long tail ") +
                  QString(120, QLatin1Char('x'));
    full->ICQ = U("123456789");
    full->MSN = U("some.one+tag@example.org");
    full->WebPage = U("https://example.org/a,b;c");
    full->Birthday = EncodeDate(1975, 3, 7);
    // Both the name and the value of the user field need escaping; the quotes are there to check
    // that they pass through unchanged.
    full->AddUserField(U("Hobby; main"), U("chess, go\\ and \"more\""));
    full->AddUserField(U("Shoe size"), U("44"));
    full->AddToGroup(*friends);
    full->AddToGroup(*club);
    // Membership in the deleted group is kept on the contact, so only the exporter's own filtering
    // can drop it.
    full->AddToGroup(*gone);

    TYContact* noYear = book.AddContact();
    noYear->FirstName = U("Leap");
    noYear->LastName = U("Day");
    // 29 February stored in 1896 is what the write cases treat as a birthday without a year,
    // written as --0229 in 4.0.
    noYear->Birthday = EncodeDate(1896, 2, 29);
    noYear->Mobile = U("+49 171 1");

    TYContact* plainYearless = book.AddContact();
    plainYearless->FirstName = U("Émile");
    // The year 1900 also marks a yearless birthday, which in 3.0 is written as --12-24.
    plainYearless->Birthday = EncodeDate(1900, 12, 24);
    plainYearless->City = U("Paris");
    plainYearless->AddToGroup(*friends);

    // No name parts at all, so FN has to come from the company.
    TYContact* companyOnly = book.AddContact();
    companyOnly->Company = U("Acme, Inc.");
    companyOnly->BusEMail = U("info@acme.example");

    // The user fields an imported card keeps its FN and NICKNAME in.
    TYContact* nicknamed = book.AddContact();
    nicknamed->FirstName = U("Robert");
    nicknamed->LastName = U("Smith");
    nicknamed->AddUserField(U("FN"), U("Bobby, the builder"));
    nicknamed->AddUserField(U("NICKNAME"), U("Rob; Bert"));
    // Two NICKNAME fields in a row, so the tests can check how many are written and in what order.
    nicknamed->AddUserField(U("NICKNAME"), U("Bob"));

    // Filled after all contacts exist, in the book's order, which the round-trip tests rely on
    // when matching each exported contact to its imported one.
    for (const auto& contact : book.ContactList) contacts.push_back(contact.get());
  }
};

// The record's values of an imported contact and of the one exported, ids,
// times and state aside.
void expectSameValues(const TYContact& imported, const TYContact& original) {
  // Compares every text field through its member pointer, so a field added to kContactTextFields
  // is covered without changing this loop.
  for (const TContactTextField& field : kContactTextFields)
    EXPECT_EQ(imported.*field.member, original.*field.member) << field.name;
  // Birthdays are compared as text, so a yearless date must come back with the same stored year,
  // for example 1896 or 1900.
  EXPECT_EQ(birthdayText(imported.Birthday), birthdayText(original.Birthday));
  EXPECT_EQ(userFields(imported), userFields(original));
  // Exports drop deleted groups, so the expected list is the original's group names without
  // "Deleted group", still in category order.
  QStringList expectedGroups;
  for (const QString& name : groupNames(original))
    if (name != U("Deleted group")) expectedGroups << name;
  EXPECT_EQ(groupNames(imported), expectedGroups);
}

QList<QByteArray> lines(const QByteArray& bytes) {
  // Splits on LF only, so each line keeps its CR; that is why expected lines elsewhere end in
  // '\r'.
  QList<QByteArray> out = bytes.split('\n');
  // Only the single empty piece after the final newline is removed; blank lines in the middle are
  // kept.
  if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  return out;
}

// Undoes folding by removing each CRLF followed by one space. A fold indented with a tab would
// stay in the text.
QByteArray unfolded(const QByteArray& bytes) {
  QByteArray out = bytes;
  out.replace("\r\n ", "");
  return out;
}

// ---------------------------------------------------------------- writing

struct WriteCase {
  const char* what;
  TVCardVersion version;
  std::function<void(TYContact&)> fill;
  // Compared after unfolding and splitting, without the trailing CR, which the test adds back.
  QList<QByteArray> expected;  // lines the card holds, unfolded
  // Matched against the start of each line followed by ':' or ';'. "NICKNAME" therefore does not
  // match "X-PELLUCARD-FIELD:NICKNAME;…".
  QList<QByteArray> absent;    // property names the card must not hold
};

// Lets gtest name each instance by its description instead of a dump of bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.what;
}

class VCardWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(VCardWrite, WritesTheLines) {
  const WriteCase& c = GetParam();
  TYContacts book;
  TYContact* contact = book.AddContact();
  c.fill(*contact);
  // Unfolded before splitting so that long expected lines can match whole.
  const QByteArray card = unfolded(WriteVCards({contact}, c.version));
  const QList<QByteArray> written = lines(card);
  // BEGIN, VERSION, END and at least one more line; the empty-contact case shows that FN and N are
  // always written.
  ASSERT_GE(written.size(), 4);
  EXPECT_EQ(written.first(), "BEGIN:VCARD\r");
  // Any version other than v4_0 is expected to be written as 3.0.
  EXPECT_EQ(written[1], c.version == TVCardVersion::v4_0 ? "VERSION:4.0\r" : "VERSION:3.0\r");
  EXPECT_EQ(written.last(), "END:VCARD\r");
  // A line must match exactly, CR included, so extra parameters or a different letter case make it
  // fail.
  for (const QByteArray& line : c.expected)
    EXPECT_TRUE(written.contains(line + '\r'))
        << c.what << ": no line " << line.constData() << " in\n"
        << card.constData();
  for (const QByteArray& name : c.absent)
    for (const QByteArray& line : written)
      EXPECT_FALSE(line.startsWith(name + ':') || line.startsWith(name + ';'))
          << c.what << ": " << line.constData();
}

// Each row names the case, the version, how to fill a fresh contact, the lines the card must
// contain and the property names it must not contain.
const WriteCase kWriteCases[] = {
    {"name parts escaped; FN the whole name",
     TVCardVersion::v3_0,
     [](TYContact& c) {
       // The escapes must appear in N's components and again in FN, which joins prefix, first,
       // middle, last and suffix with spaces.
       c.FirstName = U("Ann, Marie");
       c.LastName = U("O;Neil");
       c.MiddleName = U("B\\C");
       c.Prefix = U("Dr.");
       c.Suffix = U("Jr.");
     },
     {"N:O\\;Neil;Ann\\, Marie;B\\\\C;Dr.;Jr.", "FN:Dr. Ann\\, Marie B\\\\C O\\;Neil Jr."},
     {}},
    {"phones with their types, 3.0",
     TVCardVersion::v3_0,
     [](TYContact& c) {
       // In 3.0 the types are upper case, and business numbers combine WORK with CELL or FAX.
       c.Mobile = U("1");
       c.Phone = U("2");
       c.BusPhone = U("3");
       c.BusMobile = U("4");
       c.BusFax = U("5");
     },
     {"TEL;TYPE=CELL:1", "TEL;TYPE=HOME:2", "TEL;TYPE=WORK:3", "TEL;TYPE=WORK,CELL:4",
      "TEL;TYPE=WORK,FAX:5"},
     {}},
    {"the same in 4.0, e-mail home and work",
     TVCardVersion::v4_0,
     [](TYContact& c) {
       // The same types in 4.0 come out in lower case, and e-mail addresses carry home or work as
       // well.
       c.Mobile = U("1");
       c.BusFax = U("5");
       c.EMail = U("a@example.org");
       c.BusEMail = U("b@example.org");
     },
     {"TEL;TYPE=cell:1", "TEL;TYPE=work,fax:5", "EMAIL;TYPE=home:a@example.org",
      "EMAIL;TYPE=work:b@example.org"},
     {}},
    {"addresses in seven components; a blank field writes nothing",
     TVCardVersion::v3_0,
     [](TYContact& c) {
       // ADR has seven components with the first two left empty: street third, then city, state,
       // postal code and country. A home address with only a country is therefore six semicolons
       // and "France".
       c.Country = U("France");
       c.BusAddress = U("1 Main St");
       c.BusCity = U("Springfield");
       // A phone made only of blanks counts as empty, so no TEL property may appear at all.
       c.Phone = U("   ");
     },
     {"ADR;TYPE=HOME:;;;;;;France", "ADR;TYPE=WORK:;;1 Main St;Springfield;;;"},
     {"TEL"}},
    {"note line breaks of every kind become \\n",
     TVCardVersion::v3_0,
     [](TYContact& c) { c.Notes = U("a\r\nb\rc\nd"); },
     {"NOTE:a\\nb\\nc\\nd"},
     {}},
    {"birthday with a year, 3.0 and 4.0",
     TVCardVersion::v3_0,
     [](TYContact& c) { c.Birthday = EncodeDate(1975, 3, 7); },
     {"BDAY:1975-03-07"},
     {}},
    {"birthday with a year, 4.0",
     TVCardVersion::v4_0,
     [](TYContact& c) { c.Birthday = EncodeDate(1975, 3, 7); },
     {"BDAY:19750307"},
     {}},
    {"no year (1900): truncated form, 3.0",
     TVCardVersion::v3_0,
     [](TYContact& c) { c.Birthday = EncodeDate(1900, 3, 7); },
     {"BDAY:--03-07"},
     {}},
    {"1901 and 1896 outside 29 February keep their year",
     TVCardVersion::v3_0,
     [](TYContact& c) {
       // 1901 is not a yearless marker, so the year stays; the user field is not expected to
       // change BDAY either.
       c.Birthday = EncodeDate(1901, 5, 1);
       c.AddUserField(U("x"), U("y"));
     },
     {"BDAY:1901-05-01"},
     {}},
    {"no year (1896 for 29 February): truncated form, 4.0",
     TVCardVersion::v4_0,
     [](TYContact& c) { c.Birthday = EncodeDate(1896, 2, 29); },
     {"BDAY:--0229"},
     {}},
    {"messenger ids as URIs, percent-encoded",
     TVCardVersion::v4_0,
     [](TYContact& c) {
       // The MSN id is percent-encoded inside the URI, so its comma becomes %2C while '@' stays as
       // it is.
       c.ICQ = U("12345");
       c.MSN = U("a,b@example.org");
     },
     {"IMPP:icq:12345", "IMPP:msnim:a%2Cb@example.org"},
     {}},
    {"name sounds, web pages, company, title",
     TVCardVersion::v3_0,
     [](TYContact& c) {
       // With no name parts, FN is taken from the company, so it repeats ORG's escaped "A\; B".
       c.FirstNameSound = U("Jon");
       c.LastNameSound = U("Smyth");
       c.WebPage = U("http://a.example");
       c.BusWebPage = U("http://b.example");
       c.Company = U("A; B");
       c.JobTitle = U("Boss, chief");
     },
     {"X-PHONETIC-FIRST-NAME:Jon", "X-PHONETIC-LAST-NAME:Smyth", "URL;TYPE=HOME:http://a.example",
      "URL;TYPE=WORK:http://b.example", "ORG:A\\; B", "TITLE:Boss\\, chief", "FN:A\\; B"},
     {}},
    {"user fields as name;value",
     TVCardVersion::v3_0,
     [](TYContact& c) { c.AddUserField(U("Size; shoe"), U("44, wide")); },
     {"X-PELLUCARD-FIELD:Size\\; shoe;44\\, wide"},
     {}},
    {"FN and NICKNAME fields as a card's own",
     TVCardVersion::v4_0,
     [](TYContact& c) {
       // FN and NICKNAME user fields are written as the card's own properties, and N still carries
       // the last name. No X-PELLUCARD-FIELD may remain.
       c.LastName = U("Smith");
       c.AddUserField(U("FN"), U("Bobby, the builder"));
       c.AddUserField(U("NICKNAME"), U("Rob"));
     },
     {"FN:Bobby\\, the builder", "N:Smith;;;;", "NICKNAME:Rob"},
     {"X-PELLUCARD-FIELD"}},
    // Reading would not keep these as the card's own: they stay fields.
    {"an FN field of the name's words, a NICKNAME field with blanks around",
     TVCardVersion::v3_0,
     [](TYContact& c) {
       // "Alpha, Ann" consists only of the name's own words, and the nickname has blanks around
       // it, so both are written as X-PELLUCARD-FIELD lines; the blanks of " Bo " are kept.
       c.FirstName = U("Ann");
       c.LastName = U("Alpha");
       c.AddUserField(U("FN"), U("Alpha, Ann"));
       c.AddUserField(U("NICKNAME"), U(" Bo "));
     },
     {"FN:Ann Alpha", "X-PELLUCARD-FIELD:FN;Alpha\\, Ann", "X-PELLUCARD-FIELD:NICKNAME; Bo "},
     {"NICKNAME"}},
    {"an FN field on a contact without a name",
     TVCardVersion::v3_0,
     [](TYContact& c) {
       // Here FN comes from the company, so the FN user field cannot also be FN and is kept as a
       // field of this program.
       c.Company = U("Acme");
       c.AddUserField(U("FN"), U("Acme Sales"));
     },
     {"FN:Acme", "X-PELLUCARD-FIELD:FN;Acme Sales"},
     {}},
    {"an empty contact still has FN and N; no BDAY for none",
     TVCardVersion::v4_0,
     [](TYContact&) {},
     {"FN:", "N:;;;;"},
     {"BDAY", "CATEGORIES", "NOTE"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, VCardWrite, ::testing::ValuesIn(kWriteCases));

// Folding: every line at most 75 octets, no cut inside a UTF-8 sequence, and
// the unfolded text is the line as it was; for every alignment of 1- to
// 4-octet characters against the cut.
TEST(VCardFolding, CutsBetweenCharactersOnly) {
  // These are characters of one, two, three and four UTF-8 octets.
  const QString samples[] = {U("x"), U("ü"), U("日"), U("😀")};
  for (const QString& sample : samples)
    for (int offset = 0; offset < 4; ++offset) {
      TYContacts book;
      TYContact* contact = book.AddContact();
      // Ninety repeats give at least 90 octets and up to 360 for the emoji, enough for several
      // folds.
      contact->Notes = QString(offset, QLatin1Char('a')) + sample.repeated(90);
      const QByteArray bytes = WriteVCards({contact}, TVCardVersion::v4_0);
      for (const QByteArray& line : lines(bytes)) {
        // lines() leaves each line's CR in place; it is dropped before measuring against the
        // 75-octet limit.
        const QByteArray content = line.chopped(1);  // the CR
        EXPECT_LE(content.size(), 75) << content.constData();
        // Decoding and re-encoding changes any broken sequence into replacement characters, so
        // inequality shows a cut inside a character.
        EXPECT_TRUE(QString::fromUtf8(content).toUtf8() == content)
            << "a line holds a broken UTF-8 sequence: " << content.toHex().constData();
      }
      // After unfolding, the whole note must appear in one piece right after "NOTE:".
      EXPECT_TRUE(unfolded(bytes).contains("NOTE:" + contact->Notes.toUtf8()));
      // Reading the card back must also give the note unchanged.
      const TVCardFile read = ReadVCards(bytes);
      ASSERT_EQ(read.cards.size(), 1u);
      EXPECT_EQ(read.cards[0].text(&C::Notes), contact->Notes);
    }
}

// Categories: the names of the contact's groups that are not deleted, each
// once, escaped.
TEST(VCardWriteGroups, NamesOfLiveGroups) {
  SampleBook sample;
  // contacts[0] is the full contact, which belongs to the two live groups and to the deleted one.
  const QByteArray card = unfolded(WriteVCards({sample.contacts[0]}, TVCardVersion::v3_0));
  // Commas and semicolons inside a group name are escaped, the backslash is doubled, and the names
  // are separated by a bare comma in the order the contact joined them.
  EXPECT_TRUE(card.contains("\r\nCATEGORIES:Friends\\, old\\; and new,Club \\\\ 日本\r\n"))
      << card.constData();
  EXPECT_FALSE(card.contains("Deleted group"));
}

TEST(VCardFile, SavedAtomicallyAndReadBack) {
  QTemporaryDir dir;
  SampleBook sample;
  const QString path = dir.filePath(U("out.vcf"));
  // The card count read back must equal the number of contacts, one card per contact.
  SaveVCardFile(path, sample.contacts, TVCardVersion::v3_0);
  EXPECT_EQ(LoadVCardFile(path).cards.size(), sample.contacts.size());
  // A target directory that does not exist makes saving throw instead of failing quietly.
  EXPECT_THROW(
      SaveVCardFile(dir.filePath(U("missing/out.vcf")), sample.contacts, TVCardVersion::v3_0),
      std::runtime_error);
  EXPECT_THROW(LoadVCardFile(dir.filePath(U("missing.vcf"))), std::runtime_error);
  // No temporary file is left beside the saved one.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{U("out.vcf")});
}

// The export holds every contact: owner-only under the usual umask 022, for
// a new file and over a wider one.
TEST(VCardFile, ReadableByItsOwnerOnly) {
  QTemporaryDir dir;
  SampleBook sample;
  // The umask is set to 022, under which a plainly created file would be 0644, and it is restored
  // after the loop.
  const mode_t umaskBefore = ::umask(022);
  for (const bool replacing : {false, true}) {
    const QString path = dir.filePath(replacing ? U("old.vcf") : U("new.vcf"));
    if (replacing) {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.close();
      // The existing file is made group- and world-readable first, so saving over it has to narrow
      // the mode, not just keep it.
      ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
    SaveVCardFile(path, sample.contacts, TVCardVersion::v4_0);
    // Both the new file and the replaced one must end up with exactly mode 0600.
    EXPECT_EQ(testsupport::modeBits(path), 0600) << (replacing ? "replacing" : "new");
  }
  ::umask(umaskBefore);
}

// ---------------------------------------------------------------- reading

struct FixtureCase {
  const char* file;
  // Zero-based index of the card within the file.
  int card;
  const char* field;  // a member's name, or Birthday, Groups, UserFields
  const char* expected;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.file << " card " << c.card << " " << c.field;
}

class VCardFixture : public ::testing::TestWithParam<FixtureCase> {};

// The three names that are not text members are rendered as text: the birthday as YYYY-MM-DD, the
// groups and user fields joined with " | ". Using " | " keeps a group name such as "Work, Team"
// apart from its neighbours. Any other name is looked up in the field table and indexed into the
// card's texts.
QString valueOf(const TVCard& card, const QString& field) {
  if (field == U("Birthday")) return birthdayText(card.Birthday);
  if (field == U("Groups")) return card.Groups.join(U(" | "));
  if (field == U("UserFields")) {
    QStringList fields;
    for (const TYUserField& f : card.UserFields) fields << f.Name + U(" = ") + f.Value;
    return fields.join(U(" | "));
  }
  return card.texts[size_t(TextFieldIndex(fieldNamed(field).member))];
}

TEST_P(VCardFixture, ReadsTheValue) {
  const FixtureCase& c = GetParam();
  const TVCardFile file = LoadVCardFile(fixture(c.file));
  // gtest evaluates the streamed message only when the expectation fails, that is when faults is
  // not empty, so faults[0] exists whenever it is used.
  EXPECT_TRUE(file.faults.empty())
      << file.faults[0].line << ": " << file.faults[0].reason.toStdString();
  // Stops the case before indexing if the file has fewer cards than the row expects.
  ASSERT_LT(size_t(c.card), file.cards.size());
  EXPECT_EQ(valueOf(file.cards[size_t(c.card)], U(c.field)), U(c.expected))
      << c.file << " card " << c.card << " " << c.field;
}

// Expected values are written as the record holds them: notes with CRLF line breaks, an empty
// string where the card sets nothing, and 1900-04-01 for a card whose birthday has no year.
const FixtureCase kFixtureCases[] = {
    // 2.1: quoted-printable with charsets, soft line breaks, bare types
    {"v21.vcf", 0, "LastName", "Müller"},
    {"v21.vcf", 0, "FirstName", "Jürgen"},
    {"v21.vcf", 0, "Prefix", "Dr."},
    {"v21.vcf", 0, "BusPhone", "+49 30 1234567"},
    {"v21.vcf", 0, "Mobile", "+49 171 7654321"},
    {"v21.vcf", 0, "BusFax", "+49 30 999"},
    {"v21.vcf", 0, "EMail", "juergen@example.org"},
    {"v21.vcf", 0, "Address", "Hauptstraße 5"},
    {"v21.vcf", 0, "City", "Berlin"},
    {"v21.vcf", 0, "Postal", "10115"},
    {"v21.vcf", 0, "Country", "Deutschland"},
    {"v21.vcf", 0, "Notes",
     "First line\r\nSecond line, long enough to need a soft line break= andmore"},
    {"v21.vcf", 0, "Company", "Example GmbH, Research"},
    {"v21.vcf", 0, "Birthday", "1964-02-29"},
    {"v21.vcf", 0, "WebPage", "http://example.org/~jm"},
    {"v21.vcf", 0, "ICQ", "123456"},
    {"v21.vcf", 1, "LastName", "Semi;colon"},
    {"v21.vcf", 1, "FirstName", "Ann"},
    {"v21.vcf", 1, "BusPhone", "555"},
    {"v21.vcf", 1, "Notes", "back\\slash stays"},
    // 3.0: letter case, grouped properties, escapes, folding, overflow
    {"v30.vcf", 0, "LastName", "O'Neil"},
    {"v30.vcf", 0, "MiddleName", "Ann"},
    {"v30.vcf", 0, "Suffix", "Jr."},
    {"v30.vcf", 0, "BusPhone", "+1 555 0100"},
    {"v30.vcf", 0, "BusMobile", "+1 555 0101"},
    {"v30.vcf", 0, "EMail", "mary@example.com"},
    {"v30.vcf", 0, "BusEMail", "MARY@work.example.com"},
    {"v30.vcf", 0, "BusAddress", "1 Main St, Floor 2, Suite 4"},
    {"v30.vcf", 0, "BusCity", "Springfield"},
    {"v30.vcf", 0, "BusState", "IL"},
    {"v30.vcf", 0, "BusPostal", "62701"},
    {"v30.vcf", 0, "BusCountry", "USA"},
    {"v30.vcf", 0, "Notes",
     "Line one\r\nLine two, with comma; and semicolon \\ backslash and a folded line"},
    {"v30.vcf", 0, "Groups", "Friends | Work, Team"},
    {"v30.vcf", 0, "Birthday", "1980-12-01"},
    {"v30.vcf", 0, "BusWebPage", "https://work.example.com/mary"},
    {"v30.vcf", 0, "FirstNameSound", "Mairi"},
    {"v30.vcf", 0, "UserFields",
     "TEL (pager) = +1 555 0199 | EMAIL (internet) = second@example.com"},
    {"v30.vcf", 1, "Birthday", "1900-04-01"},
    {"v30.vcf", 1, "ICQ", "98765"},
    {"v30.vcf", 1, "MSN", "no@body.example"},
    {"v30.vcf", 1, "UserFields", "IMPP = xmpp:nobody@chat.example | Hobby; main = chess, go"},
    {"v30.vcf", 2, "FirstName", ""},
    {"v30.vcf", 2, "Company", "Acme Support"},
    {"v30.vcf", 3, "FirstName", "Solo Person"},
    // 4.0: quoted parameters, tel: URIs, a fold inside a UTF-8 sequence
    {"v40.vcf", 0, "FirstName", "Émile"},
    {"v40.vcf", 0, "Phone", "+33-1-2345"},
    {"v40.vcf", 0, "Mobile", "+33 6 1234"},
    {"v40.vcf", 0, "BusEMail", "emile@work.example"},
    {"v40.vcf", 0, "Address", "12 rue X"},
    {"v40.vcf", 0, "Postal", "75001"},
    {"v40.vcf", 0, "Birthday", "1896-02-29"},
    {"v40.vcf", 0, "UserFields", "Favourite 日本語 = こんにちは"},
    {"v40.vcf", 0, "Notes", "日本語のメモ — folded inside a character"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VCardFixture, ::testing::ValuesIn(kFixtureCases));

// card.line is the one-based line of each card's BEGIN, so the lists also check that no card is
// lost or split.
TEST(VCardFixtures, CardCountsAndLines) {
  const std::pair<const char*, std::vector<int>> files[] = {
      {"v21.vcf", {1, 18}}, {"v30.vcf", {1, 20, 30, 35}}, {"v40.vcf", {1}}};
  for (const auto& [name, beginLines] : files) {
    const TVCardFile file = LoadVCardFile(fixture(name));
    std::vector<int> read;
    for (const TVCard& card : file.cards) read.push_back(card.line);
    EXPECT_EQ(read, beginLines) << name;
  }
}

// Cards real programs write that the reader once lost or misread, each as a
// small file: what is read, what is reported, and the values that come out.
struct BestEffortCase {
  const char* file;
  // Each read card is identified by the line of its BEGIN.
  std::vector<int> cardLines;     // the BEGIN lines of the cards read
  std::vector<int> faultLines;    // cards reported and left out
  // These lines belong to cards that were still read, unlike faultLines.
  std::vector<int> skippedLines;  // skips reported in cards that were read
  std::vector<FixtureCase> values;
};

void PrintTo(const BestEffortCase& c, std::ostream* os) {
  *os << c.file;
}

class VCardBestEffort : public ::testing::TestWithParam<BestEffortCase> {};

TEST_P(VCardBestEffort, ReadsWhatCanBeRead) {
  const BestEffortCase& c = GetParam();
  const TVCardFile file = LoadVCardFile(fixture(c.file));
  // Gathers only line numbers so each category can be compared as a list, order included.
  std::vector<int> cardLines, faultLines, skippedLines;
  for (const TVCard& card : file.cards) cardLines.push_back(card.line);
  for (const TVCardFault& fault : file.faults) faultLines.push_back(fault.line);
  for (const TVCardFault& skip : file.skipped) skippedLines.push_back(skip.line);
  EXPECT_EQ(cardLines, c.cardLines);
  EXPECT_EQ(faultLines, c.faultLines);
  EXPECT_EQ(skippedLines, c.skippedLines);
  // Every dropped card is explained as a missing END:VCARD and every skip as a picture.
  for (const TVCardFault& fault : file.faults)
    EXPECT_TRUE(fault.reason.contains(U("END:VCARD"))) << fault.reason.toStdString();
  for (const TVCardFault& skip : file.skipped)
    EXPECT_TRUE(skip.reason.contains(U("picture"))) << skip.reason.toStdString();
  // The file member of these rows is left empty because the file comes from the enclosing case.
  for (const FixtureCase& value : c.values) {
    ASSERT_LT(size_t(value.card), file.cards.size());
    EXPECT_EQ(valueOf(file.cards[size_t(value.card)], U(value.field)), U(value.expected))
        << "card " << value.card << " " << value.field;
  }
}

const BestEffortCase kBestEffortCases[] = {
    // A card cut short ends where the next one begins.
    {"cut_short.vcf",
     {1, 9},
     {5},
     {},
     {{"", 0, "FirstName", "Ann"}, {"", 1, "FirstName", "Cy"}, {"", 1, "LastName", "Cole"}}},
    // A quoted-printable soft line break just before END:VCARD takes the END
    // into the value: that card is lost, not the ones after it.
    {"qp_soft_break.vcf",
     {6, 10},
     {1},
     {},
     {{"", 0, "FirstName", "Eve"}, {"", 1, "FirstName", "Fay"}}},
    // An FN that N does not make, and every NICKNAME, are kept as user
    // fields; an FN of N's words in another order is not.
    {"names.vcf",
     {1, 7, 12},
     {},
     {},
     {{"", 0, "FirstName", "Robert"},
      {"", 0, "UserFields", "FN = Bobby | NICKNAME = Rob | NICKNAME = Bert"},
      {"", 1, "UserFields", ""},
      {"", 1, "Prefix", "Dr."},
      {"", 2, "UserFields", "FN = Lee Industries"},
      {"", 2, "Company", "Lee Industries"}}},
    // Quoted TYPE lists are lists.
    {"quoted_types.vcf",
     {1},
     {},
     {},
     {{"", 0, "BusPhone", "+1 555 0101"},
      {"", 0, "Mobile", "+1 555 0102"},
      {"", 0, "BusFax", "+1 555 0103"},
      {"", 0, "Phone", ""},
      {"", 0, "BusEMail", "ida@work.example"},
      {"", 0, "UserFields", ""}}},
    // A base64 picture whose continued lines have no indent: the lines are
    // skipped and reported, the card and the one after it read.
    {"base64_unindented.vcf",
     {1, 13},
     {},
     {6},
     {{"", 0, "Mobile", "+49 171 3"},
      {"", 0, "EMail", "gus@example.org"},
      {"", 0, "City", "Town"},
      {"", 1, "FirstName", "Hal"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, VCardBestEffort, ::testing::ValuesIn(kBestEffortCases));

// The user fields reading makes of FN and NICKNAME go back out as FN and
// NICKNAME, not as fields of this program, and come back in the same.
TEST(VCardRoundTrip, FormattedNameAndNicknamesGoBackAsTheirOwn) {
  // names.vcf has three cards; the second one has no user fields and is left out of the import.
  const TVCardFile file = LoadVCardFile(fixture("names.vcf"));
  ASSERT_EQ(file.cards.size(), 3u);
  TYContacts book;
  // Imports into an empty book; the returned contacts are the ones exported below.
  const std::vector<TYContact*> added = AddVCards(book, {&file.cards[0], &file.cards[2]});
  for (const TVCardVersion version : {TVCardVersion::v3_0, TVCardVersion::v4_0}) {
    // Builds the const-pointer list WriteVCards takes from the iterator range of the added
    // contacts.
    const QByteArray bytes = WriteVCards({added.begin(), added.end()}, version);
    const QList<QByteArray> written = lines(unfolded(bytes));
    for (const QByteArray& line :
         {QByteArray("FN:Bobby\r"), QByteArray("NICKNAME:Rob\r"), QByteArray("NICKNAME:Bert\r"),
          QByteArray("FN:Lee Industries\r")})
      EXPECT_TRUE(written.contains(line)) << line.constData() << " in\n" << bytes.constData();
    // None of the FN or NICKNAME user fields may fall back to this program's own property.
    EXPECT_FALSE(bytes.contains("X-PELLUCARD-FIELD")) << bytes.constData();
    // The written bytes must read back as exactly the two imported cards.
    const TVCardFile again = ReadVCards(bytes);
    ASSERT_EQ(again.cards.size(), 2u);
    // The contact keeps its user fields in order.
    EXPECT_EQ(valueOf(again.cards[0], U("UserFields")),
              U("FN = Bobby | NICKNAME = Bert | NICKNAME = Rob"));
    // The company card's FN does not come from N, so reading turns it back into a user field.
    EXPECT_EQ(valueOf(again.cards[1], U("UserFields")), U("FN = Lee Industries"));
  }
}

struct FaultCase {
  const char* what;
  // Given to the reader as raw bytes, so line numbers count from the first of these lines.
  const char* text;  // lines joined by \n
  int cards;
  std::vector<int> faultLines;
  // An empty piece is contained in any reason, so such rows check only the counts and lines.
  const char* reason;  // a piece of the first fault's reason
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.what;
}

class VCardFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(VCardFaults, ReportsLineAndReason) {
  const FaultCase& c = GetParam();
  const TVCardFile file = ReadVCards(QByteArray(c.text));
  // The count of cards kept, which shows how much of the file a fault spoils.
  EXPECT_EQ(int(file.cards.size()), c.cards) << c.what;
  std::vector<int> faultLines;
  for (const TVCardFault& fault : file.faults) faultLines.push_back(fault.line);
  EXPECT_EQ(faultLines, c.faultLines) << c.what;
  // The reason is checked only for the first fault, and only when there is one.
  if (!file.faults.empty()) {
    EXPECT_TRUE(file.faults[0].reason.contains(U(c.reason)))
        << c.what << ": " << file.faults[0].reason.toStdString();
  }
}

const FaultCase kFaultCases[] = {
    {"a line without a colon spoils its card only",
     "BEGIN:VCARD\nVERSION:3.0\nFN:A\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:B\nbroken line\n"
     "END:VCARD\nBEGIN:VCARD\nFN:C\nEND:VCARD\n",
     2,
     {8},
     "no ':'"},
    {"a card without END",
     "BEGIN:VCARD\nVERSION:3.0\nFN:A\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:B\n",
     1,
     {5},
     "END:VCARD"},
    {"an unknown version", "BEGIN:VCARD\nVERSION:5.0\nFN:A\nEND:VCARD\n", 0, {2}, "5.0"},
    {"an unknown character set",
     "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=NO-SUCH-SET:A;B\nEND:VCARD\n",
     0,
     {3},
     "NO-SUCH-SET"},
    {"text outside the cards, once per stretch",
     "hello\nworld\nBEGIN:VCARD\nFN:A\nEND:VCARD\nEND:VCARD\n",
     1,
     {1, 6},
     "outside"},
    {"a card with nothing to keep",
     "BEGIN:VCARD\nVERSION:4.0\nPHOTO:data:x\nEND:VCARD\n",
     0,
     {1},
     "nothing"},
    {"an embedded card (2.1 AGENT) is skipped",
     "BEGIN:VCARD\nVERSION:2.1\nN:Boss;Big\nAGENT:\nBEGIN:VCARD\nN:Helper;Little\nEND:VCARD\n"
     "END:VCARD\n",
     1,
     {},
     ""},
    {"an empty file", "", 0, {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, VCardFaults, ::testing::ValuesIn(kFaultCases));

TEST(VCardRead, ByteOrderMarksAndLineEnds) {
  // "Zoë" encoded as UTF-8, with CRLF line ends, as the base of every variant.
  const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zo\xC3\xAB;Ann\r\nEND:VCARD\r\n";
  const QString utf16 = QString::fromUtf8(card);
  QByteArray le("\xFF\xFE");
  // The UTF-16 variant is the FF FE mark followed by the raw code units of the decoded text.
  le.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
  QByteArray crOnly = card;
  crOnly.replace("\r\n", "\r");
  QByteArray latin1 = card;
  latin1.replace("\xC3\xAB", "\xEB");  // not UTF-8, no charset: ISO-8859-1
  // A UTF-8 byte order mark, UTF-16 with its mark, CR only, LF only, and Latin-1 must each read as
  // the same single card.
  for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF") + card, le, crOnly,
                                  QByteArray(card).replace("\r\n", "\n"), latin1}) {
    const TVCardFile file = ReadVCards(bytes);
    ASSERT_EQ(file.cards.size(), 1u) << bytes.toHex().constData();
    // The last name must come out as "Zoë" from every variant, which shows each encoding was
    // decoded correctly.
    EXPECT_EQ(file.cards[0].text(&C::LastName), U("Zoë"));
  }
}

// ---------------------------------------------------------------- pieces

// A long file is read in pieces on several threads: cut anywhere it may be
// (pieces of one byte), it reads as one reader of the whole file reads it.
struct PiecesCase {
  const char* what;
  // Every text is also fed to the reader with CRLF and CR only line ends and with a UTF-8 byte
  // order mark.
  const char* text;  // lines joined by \n; \r\n in every case too
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
  *os << c.what;
}

class VCardPieces : public ::testing::TestWithParam<PiecesCase> {};

// Faults and skips are compared as "line: reason" strings, so both their order and their wording
// must match. Cards are compared field by field: BEGIN line, texts, birthday, groups, then the
// user fields' names and values pairwise.
void expectSameFile(const TVCardFile& pieces, const TVCardFile& whole) {
  auto faults = [](const std::vector<TVCardFault>& list) {
    QStringList lines;
    for (const TVCardFault& fault : list)
      lines << QString::number(fault.line) + U(": ") + fault.reason;
    return lines;
  };
  EXPECT_EQ(faults(pieces.faults), faults(whole.faults));
  EXPECT_EQ(faults(pieces.skipped), faults(whole.skipped));
  // Stops before indexing if the counts differ, since the loop indexes both lists.
  ASSERT_EQ(pieces.cards.size(), whole.cards.size());
  for (size_t i = 0; i < whole.cards.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "card " << i);
    const TVCard& a = pieces.cards[i];
    const TVCard& b = whole.cards[i];
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.texts, b.texts);
    EXPECT_EQ(a.Birthday, b.Birthday);
    EXPECT_EQ(a.Groups, b.Groups);
    // The pairwise loop below reads UserFields[k] from both cards, so the sizes are asserted
    // first.
    ASSERT_EQ(a.UserFields.size(), b.UserFields.size());
    for (size_t k = 0; k < a.UserFields.size(); ++k) {
      EXPECT_EQ(a.UserFields[k].Name, b.UserFields[k].Name);
      EXPECT_EQ(a.UserFields[k].Value, b.UserFields[k].Value);
    }
  }
}

TEST_P(VCardPieces, ReadAsTheWholeFile) {
  const PiecesCase& c = GetParam();
  const QByteArray lf(c.text);
  // LF, CRLF, CR only and LF with a UTF-8 mark move every line boundary by different amounts, so a
  // cut lands at different places in each.
  for (const QByteArray& bytes :
       {lf, QByteArray(lf).replace("\n", "\r\n"), QByteArray(lf).replace("\n", "\r"),
        QByteArray("\xEF\xBB\xBF") + lf}) {
    SCOPED_TRACE(bytes.left(40).toHex().constData());
    // The 1, 1 call is the reference result. The runs with 3 and piece sizes of 1 and 30 bytes
    // must match it exactly, the 1-byte size putting a cut after every byte.
    const TVCardFile whole = ReadVCardsInPieces(bytes, 1, 1);
    for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(30)})
      expectSameFile(ReadVCardsInPieces(bytes, 3, pieceBytes), whole);
  }
}

// Each text puts something a cut could split between two pieces: a fault after good cards, stray
// text between and after cards, cards missing END including the last one, END:VCARD swallowed by a
// quoted-printable soft break, a BEGIN line continued by a folded line, nested AGENT cards, and
// unindented picture lines.
const PiecesCase kPiecesCases[] = {
    {"cards after cards, a fault in a later one",
     "BEGIN:VCARD\nVERSION:3.0\nFN:A\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:B\n"
     "NOTE:two\\nlines\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:C\nbroken line\nEND:VCARD\n"
     "BEGIN:VCARD\nVERSION:5.0\nFN:D\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:E\nEND:VCARD\n"},
    {"text between cards and after the last",
     "BEGIN:VCARD\nFN:A\nEND:VCARD\nhello\n\nBEGIN:VCARD\nFN:B\nEND:VCARD\nEND:VCARD\n"
     "BEGIN:VCARD\nFN:C\nEND:VCARD\ntrailing\n"},
    {"a card without END, the last one too",
     "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nBEGIN:VCARD\nFN:C\nEND:VCARD\n"
     "BEGIN:VCARD\nFN:D\n"},
    {"END:VCARD joined to a quoted-printable value",
     "BEGIN:VCARD\nVERSION:2.1\nFN:A\nNOTE;ENCODING=QUOTED-PRINTABLE:one=\nEND:VCARD\n"
     "BEGIN:VCARD\nVERSION:2.1\nFN:B\nEND:VCARD\nBEGIN:VCARD\nFN:C\nEND:VCARD\n"},
    {"BEGIN:VCARD continued on the next line, after an END:VCARD joined to a value",
     "BEGIN:VCARD\nVERSION:2.1\nFN:A\nNOTE;ENCODING=QUOTED-PRINTABLE:one=\nEND:VCARD\n"
     "BEGIN:VCARD\n X\nFN:B\nEND:VCARD\nBEGIN:VCARD\nFN:C\nEND:VCARD\n"},
    {"cards nested in a card (2.1 AGENT), twice deep",
     "BEGIN:VCARD\nVERSION:2.1\nN:Boss;Big\nAGENT:\nBEGIN:VCARD\nN:Helper;Little\nAGENT:\n"
     "BEGIN:VCARD\nN:Deep;Er\nEND:VCARD\nBEGIN:VCARD\nN:Deeper;Still\nEND:VCARD\nEND:VCARD\n"
     "BEGIN:VCARD\nN:Inside;Yet\nEND:VCARD\nEND:VCARD\nEND:VCARD\nBEGIN:VCARD\nFN:After\n"
     "END:VCARD\n"},
    {"a picture's lines without the indent",
     "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:B\n"
     "PHOTO;ENCODING=b;TYPE=JPEG:QUJD\nREVGR0hJ\nEND:VCARD\nBEGIN:VCARD\nFN:C\nEND:VCARD\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VCardPieces, ::testing::ValuesIn(kPiecesCases));

// ---------------------------------------------------------------- round trip

TEST(VCardRoundTrip, ExportThenImportIntoAnEmptyBook) {
  for (const TVCardVersion version : {TVCardVersion::v3_0, TVCardVersion::v4_0}) {
    SampleBook sample;
    // Writes the sample book and reads the bytes straight back, without a file in between.
    const TVCardFile file = ReadVCards(WriteVCards(sample.contacts, version));
    EXPECT_TRUE(file.faults.empty());
    ASSERT_EQ(file.cards.size(), sample.contacts.size());
    TYContacts empty;
    std::vector<const TVCard*> cards;
    for (const TVCard& card : file.cards) cards.push_back(&card);
    // Importing into an empty book gives one new contact per card, in card order, so added[i]
    // matches contacts[i].
    const std::vector<TYContact*> added = AddVCards(empty, cards);
    ASSERT_EQ(added.size(), sample.contacts.size());
    for (size_t i = 0; i < added.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "contact " << i << " version "
                                      << (version == TVCardVersion::v4_0 ? "4.0" : "3.0"));
      // Imported contacts are new in this book and carry a local id, not any id from the card.
      EXPECT_EQ(added[i]->ChangeState, csNew);
      EXPECT_TRUE(IsLocalId(added[i]->Id));
      expectSameValues(*added[i], *sample.contacts[i]);
    }
    // Groups made once each, by name, new.
    QStringList names;
    // Only the two live group names are made, once each, in the order the cards first name them;
    // the deleted group does not come back.
    for (const auto& group : empty.GroupList) {
      names << group->Name;
      EXPECT_EQ(group->ChangeState, csNew);
    }
    EXPECT_EQ(names, (QStringList{U("Friends, old; and new"), U("Club \\ 日本")}));
  }
}

// ---------------------------------------------------------------- adding

TEST(VCardAdd, JoinsGroupsByNameAndMakesTheMissingOnes) {
  TYContacts book;
  TYGroup* family = book.AddGroup();
  // Ids and states are set by hand to mark these as existing groups, one unchanged and one
  // deleted.
  family->Id = "g1";
  family->Name = U("Family");
  family->ChangeState = csUnchanged;
  TYGroup* old = book.AddGroup();
  old->Id = "g2";
  old->Name = U("Old");
  old->ChangeState = csDeleted;
  // The first card names Family exactly, the deleted Old, and "family" in another letter case; the
  // second card names only Old.
  const TVCardFile file = ReadVCards(
      QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:A;B\nCATEGORIES:Family,Old,family\nEND:VCARD\n"
                 "BEGIN:VCARD\nVERSION:3.0\nN:C;D\nCATEGORIES:Old\nEND:VCARD\n"));
  ASSERT_EQ(file.cards.size(), 2u);
  const std::vector<TYContact*> added = AddVCards(book, {&file.cards[0], &file.cards[1]});
  // Starting from 2 groups, "Old" is made once for both cards because the deleted one is not
  // reused, and "family" is a third name since matching is case-sensitive.
  ASSERT_EQ(book.GroupCount(), 4);  // "Old" made anew once, "family" is another name
  EXPECT_EQ(family->ChangeState, csUnchanged);
  // Groups are indexed in the order they were added, so the new "Old" is at 2 and "family" at 3.
  TYGroup* newOld = book.GetGroup(2);
  EXPECT_EQ(newOld->Name, U("Old"));
  EXPECT_EQ(newOld->ChangeState, csNew);
  EXPECT_EQ(book.GetGroup(3)->Name, U("family"));
  EXPECT_TRUE(added[0]->InGroup(*family));
  EXPECT_TRUE(added[0]->InGroup(*newOld));
  // The card joins the new "Old", never the deleted group with the same name.
  EXPECT_FALSE(added[0]->InGroup(*old));
  EXPECT_TRUE(added[1]->InGroup(*newOld));
  for (TYContact* contact : added) EXPECT_EQ(contact->ChangeState, csNew);
}

struct LookAlikeCase {
  const char* what;
  // Wrapped in BEGIN, VERSION 3.0 and END by the test, with lines joined by \n.
  const char* card;  // properties between BEGIN and END
  bool expected;
};

void PrintTo(const LookAlikeCase& c, std::ostream* os) {
  *os << c.what;
}

class VCardLookAlike : public ::testing::TestWithParam<LookAlikeCase> {};

TEST_P(VCardLookAlike, Judges) {
  TYContacts book;
  TYContact* ann = book.AddContact();
  ann->FirstName = U("Ann");
  ann->LastName = U("Alpha");
  ann->EMail = U("ann@example.org");
  ann->BusEMail = U("ann.alpha@work.example");
  ann->Mobile = U("+49 171 1234");
  ann->Company = U("ACME");
  // A deleted contact whose address a card may share; it must not count as a look-alike.
  TYContact* gone = book.AddContact();
  gone->EMail = U("gone@example.org");
  gone->MarkDeleted();
  const TVCardFile file =
      ReadVCards(QByteArray("BEGIN:VCARD\nVERSION:3.0\n") + GetParam().card + "\nEND:VCARD\n");
  ASSERT_EQ(file.cards.size(), 1u);
  // One answer per card, here a single card, compared as a vector.
  EXPECT_EQ(LooksLikeExisting(book, file.cards), std::vector<bool>{GetParam().expected})
      << GetParam().what;
}

// The rows show which matches count: the home or work e-mail in any letter case; a name together
// with a phone whose digits are grouped differently, or written with 0 in place of +49; a phone
// alone under another name; a name with a company in another letter case, even with N's parts
// swapped. A name alone, a name with a different phone, or the address of a deleted contact do not
// count.
const LookAlikeCase kLookAlikeCases[] = {
    {"the home address, other letter case", "N:X;Y\nEMAIL:ANN@Example.org", true},
    {"the work address as the card's home one", "EMAIL:ann.alpha@work.example", true},
    {"full name and the phone, written differently", "N:Alpha;Ann\nTEL;TYPE=HOME:+49171 12 34",
     true},
    {"full name without a phone in common", "N:Alpha;Ann\nTEL:+49 30 1", false},
    {"the phone under another name", "N:Beta;Bob\nTEL;TYPE=CELL:0171 1234", true},
    {"another phone under the same name", "N:Alpha;Ann\nTEL;TYPE=CELL:+49 171 1235", false},
    {"the same name at the same company", "N:Ann;Alpha\nORG:Acme", true},
    {"the address of a deleted contact", "EMAIL:gone@example.org", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, VCardLookAlike, ::testing::ValuesIn(kLookAlikeCases));

// ---------------------------------------------------------------- vobject

// Runs the vobject side; its JSON answer.
QJsonArray vobject(const char* mode, const QString& path) {
  // Runs the helper script with a mode and a path. Waiting is limited to 60 seconds; a timeout or
  // a nonzero exit adds a failure with the script's stderr and returns an empty array, so callers'
  // size checks then fail too.
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(PELLUCARD_TEST_SOURCE "/client/vcard_vobject.py"),
                QLatin1String(mode), path});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    ADD_FAILURE() << "vcard_vobject.py " << mode
                  << " failed: " << python.readAllStandardError().constData();
    return {};
  }
  // Standard output is parsed as a JSON array; output that is not an array yields an empty one.
  return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// A JSON array of strings as a list; anything else gives an empty list.
QStringList strings(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& item : value.toArray()) out << item.toString();
  return out;
}

// What vobject read, by the same keys as the record: the typed values are
// filed under the types they carry.
QString read(const QJsonObject& card, const char* list, const QStringList& types) {
  for (const QJsonValue& entry : card[QLatin1String(list)].toArray()) {
    QStringList entryTypes = strings(entry.toArray()[0]);
    entryTypes.removeAll(U("INTERNET"));
    if (entryTypes == types) return entry.toArray()[1].toString();
  }
  return {};
}

TEST(VCardVobject, ReadsEveryCardWeWriteWithTheSameValues) {
  QTemporaryDir dir;
  for (const TVCardVersion version : {TVCardVersion::v3_0, TVCardVersion::v4_0}) {
    SampleBook sample;
    const QString path = dir.filePath(U("export.vcf"));
    SaveVCardFile(path, sample.contacts, version);
    const QJsonArray cards = vobject("read", path);
    // vobject must find one card per contact, deleted groups and all.
    ASSERT_EQ(cards.size(), qsizetype(sample.contacts.size()));
    for (size_t i = 0; i < sample.contacts.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "contact " << i);
      const TYContact& c = *sample.contacts[i];
      const QJsonObject card = cards[qsizetype(i)].toObject();
      EXPECT_EQ(card[U("version")].toString(),
                version == TVCardVersion::v4_0 ? U("4.0") : U("3.0"));
      // N's five components in vCard order: last, first, middle, prefix, suffix.
      EXPECT_EQ(strings(card[U("n")]),
                (QStringList{c.LastName, c.FirstName, c.MiddleName, c.Prefix, c.Suffix}));
      // FN may only be empty when the contact has no display name at all.
      EXPECT_FALSE(card[U("fn")].toString().isEmpty() && !c.DisplayName().isEmpty());
      // The user fields kept from a card's FN and NICKNAME are those again.
      QStringList nicknames, fields;
      for (const auto& field : c.UserFields) {
        // An FN user field is compared with vobject's fn; the NICKNAME fields are collected in
        // order, and all other fields must come back as this program's user fields.
        if (field->Name == U("FN") && !card[U("fn")].toString().isEmpty())
          EXPECT_EQ(card[U("fn")].toString(), field->Value);
        else if (field->Name == U("NICKNAME"))
          nicknames << field->Value;
        else
          fields << field->Name + U(" = ") + field->Value;
      }
      EXPECT_EQ(strings(card[U("nickname")]), nicknames);
      // The type lists are given in the order this table expects vobject to report them, since
      // read() compares lists in order.
      const std::pair<const char*, QString C::*> tels[] = {{"CELL", &C::Mobile},
                                                           {"HOME", &C::Phone},
                                                           {"WORK", &C::BusPhone},
                                                           {"CELL,WORK", &C::BusMobile},
                                                           {"FAX,WORK", &C::BusFax}};
      for (const auto& [types, member] : tels)
        EXPECT_EQ(read(card, "tel", U(types).split(QLatin1Char(','))), c.*member) << types;
      EXPECT_EQ(read(card, "email", {U("HOME")}), c.EMail);
      EXPECT_EQ(read(card, "email", {U("WORK")}), c.BusEMail);
      EXPECT_EQ(read(card, "url", {U("HOME")}), c.WebPage);
      EXPECT_EQ(read(card, "url", {U("WORK")}), c.BusWebPage);
      // Only the addresses that were written are checked; each is matched to home or work by its
      // first type.
      for (const QJsonValue& adr : card[U("adr")].toArray()) {
        // strings() turns the leading type array into an empty string, so mid(1) leaves the seven
        // address components.
        const QStringList a = strings(adr);  // types first, then the seven parts
        const bool work = adr.toArray()[0].toArray()[0].toString() == U("WORK");
        const QStringList expected = {U(""),
                                      U(""),
                                      work ? c.BusAddress : c.Address,
                                      work ? c.BusCity : c.City,
                                      work ? c.BusState : c.State,
                                      work ? c.BusPostal : c.Postal,
                                      work ? c.BusCountry : c.Country};
        EXPECT_EQ(a.mid(1), expected);
      }
      // vobject splits ORG into components; joined with ';' they must equal the company, for
      // example "Acme, Inc." as a single component.
      EXPECT_EQ(strings(card[U("org")]).join(U(";")), c.Company);
      EXPECT_EQ(card[U("title")].toString(), c.JobTitle);
      QString notes = c.Notes;
      // vobject gives the note's line breaks as LF, so the contact's CRLF is changed to match.
      EXPECT_EQ(card[U("note")].toString(), notes.replace(U("\r\n"), U("\n")));
      EXPECT_EQ(card[U("x-phonetic-first-name")].toString(), c.FirstNameSound);
      EXPECT_EQ(card[U("x-phonetic-last-name")].toString(), c.LastNameSound);
      QStringList impp;
      if (!c.ICQ.isEmpty()) impp << U("icq:") + c.ICQ;
      if (!c.MSN.isEmpty())
        impp << U("msnim:") + QString::fromLatin1(c.MSN.toUtf8().toPercentEncoding("@+"));
      EXPECT_EQ(strings(card[U("impp")]), impp);
      // Categories as written: the contact's live group names in category order.
      QStringList groups = groupNames(c);
      groups.removeAll(U("Deleted group"));
      EXPECT_EQ(strings(card[U("categories")]), groups);
      QStringList written;
      for (const QJsonValue& f : card[U("userFields")].toArray())
        written << f.toArray()[0].toString() + U(" = ") + f.toArray()[1].toString();
      EXPECT_EQ(written, fields);
      // vobject leaves BDAY as written.
      QString bday;
      // Expected BDAY text. A year after 1901 is written, otherwise "--" starts a yearless date.
      // 3.0 uses dashes and 4.0 does not: 1975-03-07 gives "1975-03-07" or "19750307", 1896-02-29
      // in 4.0 gives "--0229", and 1900-12-24 in 3.0 gives "--12-24".
      if (c.Birthday != 0) {
        int year = 0, month = 0, day = 0;
        DecodeDate(c.Birthday, year, month, day);
        const bool v4 = version == TVCardVersion::v4_0;
        const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
        const QString dd = QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
        const QString dash = v4 ? QString() : U("-");
        bday = (year > 1901 ? QString::number(year) + dash : U("--")) + mm + dash + dd;
      }
      EXPECT_EQ(card[U("bday")].toString(), bday);
    }
  }
}

TEST(VCardVobject, ImportsWhatVobjectWrites) {
  QTemporaryDir dir;
  const QString path = dir.filePath(U("vobject.vcf"));
  // In write mode the script writes the cards to the path and answers with the values each card
  // should be read as.
  const QJsonArray expected = vobject("write", path);
  ASSERT_FALSE(expected.isEmpty());
  const TVCardFile file = LoadVCardFile(path);
  EXPECT_TRUE(file.faults.empty());
  ASSERT_EQ(file.cards.size(), size_t(expected.size()));
  for (qsizetype i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "card " << i);
    const QJsonObject values = expected[i].toObject();
    const TVCard& card = file.cards[size_t(i)];
    // Each text field is compared with the value under the field's own name; a missing key reads
    // as an empty string, so the field must be empty too.
    for (const TContactTextField& field : kContactTextFields)
      EXPECT_EQ(card.texts[size_t(TextFieldIndex(field.member))],
                values[QLatin1String(field.name)].toString())
          << field.name;
    // The expected birthday uses birthdayText's YYYY-MM-DD form, and an empty string for none.
    EXPECT_EQ(birthdayText(card.Birthday), values[U("Birthday")].toString());
    EXPECT_EQ(card.Groups, strings(values[U("Groups")]));
    QStringList fields;
    // User fields are compared in order as "Name = Value" strings.
    for (const TYUserField& field : card.UserFields) fields << field.Name + U(" = ") + field.Value;
    EXPECT_EQ(fields, strings(values[U("UserFields")]));
  }
}

}  // namespace
