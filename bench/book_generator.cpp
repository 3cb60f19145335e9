/*
 * Builds the benchmark's XML bodies from fixed text pools, choosing content with a seeded
 * pseudo-random generator, so the same options always give the same bytes. XmlOut appends markup
 * and escaped text into one reserved buffer, and callers must pair each open with its close.
 * ContactWriter writes one contact, drawing from its own generator seeded from the book seed and
 * the contact's index. Because of that seeding, a contact's content does not depend on the other
 * contacts or on the order in which contacts are written. Each public body function opens a root
 * element with rootOpen, writes its entries, closes the root and moves the buffer out with take.
 */
#include "book_generator.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace bench {
namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  // The whole state is the seed, so two generators with the same seed return the same sequence.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Each call advances the state by a fixed constant and then mixes it. A value therefore depends
  // only on the seed and on how many draws came before it, and adding or removing one draw shifts
  // every later value.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives a value in 0..bound-1; for example, below(6) returns 0 to 5. The bound must be above
  // zero, because it is used as a divisor.
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
  // True for 0..percent-1 out of 100 values: chance(0) is never true and chance(100) is always
  // true. It uses up one draw either way.
  bool chance(int percent) { return below(100) < percent; }
  // The pool's size comes from the array type, so a pool can grow without any count to update, and
  // each pick uses exactly one draw.
  template <size_t N>
  const char* pick(const char* const (&pool)[N]) {
    return pool[below(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_;
};

// Text pools for the generated data. Several entries hold non-ASCII letters as escape sequences,
// and XmlOut::text copies those bytes through unchanged.
const char* const kFirstNames[] = {
    "Anna",         "J\xC3\xB6rg",  "Zo\xC3\xAB",
    "Mateusz",      "\xC3\x85sa",   "Nikolai",
    "Chlo\xC3\xA9", "Kenji",        "Olga",
    "Pedro",        "Fatima",       "Liam",
    "S\xC3\xB8ren", "Ines",         "Dmitri",
    "Mar\u00EDa",   "Hiroshi",      "Emma",
    "Tom\xC3\xA1s", "Le\xC3\xAFla", "\xD0\xAE\xD0\xBB\xD0\xB8\xD1\x8F",
    "Noah",         "Ingrid",       "Aylin",
    "Bj\xC3\xB6rn", "Catalina",     "Dev",
    "Eero",         "Farah"};
const char* const kMiddleNames[] = {"Marie", "Jan", "Lou", "Kai", "Elena", "Jos\xC3\xA9", "Ann"};
const char* const kLastNames[] = {"M\xC3\xBCller",
                                  "Smith",
                                  "Kowalski",
                                  "Garc\u00EDa",
                                  "Nguyen",
                                  "O'Brien",
                                  "\xC3\x98stergaard",
                                  "Dubois",
                                  "Rossi",
                                  "Tanaka",
                                  "Ivanova",
                                  "Schr\u00F6der",
                                  "Silva",
                                  "Andersson",
                                  "Papadopoulos",
                                  "\xC5\x81ukasiewicz",
                                  "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
                                  "\xE7\x8E\x8B",
                                  "Fern\xC3\xA1ndez",
                                  "Nov\xC3\xA1k",
                                  "Haddad",
                                  "Okafor",
                                  "Lindqvist",
                                  "Moreau",
                                  "Yilmaz",
                                  "Kaur"};
const char* const kPrefixes[] = {"Dr.", "Prof.", "Ms.", "Mr."};
const char* const kSuffixes[] = {"Jr.", "III", "PhD"};
// address indexes kStates and kCountries with the same city position, modulo their sizes.
const char* const kStreets[] = {
    "Hauptstra\u00DFe", "Elm Street",         "Rue de la Paix", "Via Roma",           "Calle Mayor",
    "Kungsgatan",       "Ulica D\xC5\x82uga", "High Street",    "Sakura-d\xC5\x8Dri", "Nyhavn"};
// Twelve cities against ten states and ten countries, so the last two cities map to state and
// country 0 and 1.
const char* const kCities[] = {"Berlin",         "Springfield",      "Paris",
                               "Roma",           "Madrid",           "Stockholm",
                               "Gda\xC5\x84sk",  "London",           "Ky\xC5\x8Dto",
                               "K\u00F8benhavn", "S\xC3\xA3o Paulo", "Z\xC3\xBCrich"};
const char* const kStates[] = {"BE",
                               "IL",
                               "\xC3\x8Ele-de-France",
                               "Lazio",
                               "Madrid",
                               "Stockholms l\xC3\xA4n",
                               "Pomorskie",
                               "Greater London",
                               "Ky\xC5\x8Dto-fu",
                               "Hovedstaden"};
const char* const kCountries[] = {"Germany", "USA",    "France",         "Italy", "Spain",
                                  "Sweden",  "Poland", "United Kingdom", "Japan", "Denmark"};
const char* const kCompanies[] = {
    "Smith & Sons Ltd.",     "Acme Widgets",       "Nordlicht GmbH", "Blue <Sky> Consulting",
    "Tr\xC3\xA8s Bien SARL", "Oak & Ash Partners", "Kite Logistics", "Quanta Labs"};
const char* const kJobTitles[] = {"Engineer",    "Sales Manager", "Accountant", "Designer",
                                  "Head of R&D", "Nurse",         "Teacher",    "Consultant"};
// Both this pool and kUserFieldValues hold seven entries and are read with the same index, so a
// field name always comes with the value at its position.
const char* const kUserFieldNames[] = {"Hobby",          "Nickname", "Spouse",   "Anniversary",
                                       "Lieblingsfarbe", "Pet",      "Assistant"};
const char* const kUserFieldValues[] = {"chess",       "Bee",        "Sam",     "June 3rd",
                                        "gr\xC3\xBCn", "cat \"Mo\"", "R. Ortiz"};
// Two of these lines contain '&' or '<', which exercises escaping in the notes field.
const char* const kNoteLines[] = {
    "Met at the trade fair.", "Prefers e-mail over phone.", "Call after 5 pm & never on Sundays.",
    "Birthday gift: books",   "Speaks \xC3\xA9s, en & de.", "Uses <angle> brackets in notes"};
// Ten names; CategoriesBody cycles through them and adds a number once the groups outnumber them.
const char* const kGroupNames[] = {"Family",         "Friends",    "Work",
                                   "Clients",        "Suppliers",  "Book club",
                                   "Football",       "Neighbours", "Caf\xC3\xA9 regulars",
                                   "Conference 2023"};

// Writes XML by appending into one QByteArray, with no indentation and no check that tags nest;
// the caller keeps open and close calls in pairs.
class XmlOut {
 public:
  // Reserving up front means that a good estimate lets a whole body be written without the buffer
  // growing.
  explicit XmlOut(qsizetype reserve) { out_.reserve(reserve); }

  // Appends unescaped, so it is only for markup and attributes that the caller has built and
  // quoted itself.
  void raw(const char* text) { out_.append(text); }
  void raw(const QByteArray& text) { out_.append(text); }

  // Escapes only '&', '<' and '>'. Quotes pass through, so the output is fit for element content
  // but not for attribute values. Bytes of 0x80 and above are copied as they are, which keeps
  // multi-byte UTF-8 intact.
  void text(const char* text) {
    for (const char* p = text; *p; ++p) {
      switch (*p) {
        case '&':
          out_.append("&amp;");
          break;
        case '<':
          out_.append("&lt;");
          break;
        case '>':
          out_.append("&gt;");
          break;
        default:
          out_.append(*p);
      }
    }
  }

  // The element name itself is not escaped and must be a plain tag name.
  void element(const char* name, const char* value) {
    open(name);
    text(value);
    close(name);
  }
  void element(const char* name, const QByteArray& value) { element(name, value.constData()); }
  // Writes the number in decimal, for example 1 + below(28) as "17".
  void element(const char* name, int value) { element(name, QByteArray::number(value)); }

  void open(const char* name) {
    out_.append('<');
    out_.append(name);
    out_.append('>');
  }
  void close(const char* name) {
    out_.append("</");
    out_.append(name);
    out_.append('>');
  }

  // Moves the buffer out, so call it once, after the root has been closed.
  QByteArray take() { return std::move(out_); }

 private:
  QByteArray out_;
};

// Writes the XML declaration and the root's opening tag with both namespace declarations, and
// leaves the root open. The attributes must begin with a space and be quoted already.
void rootOpen(XmlOut& out, const char* name, const QByteArray& attributes) {
  out.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<");
  out.raw(name);
  out.raw(" xmlns=\"urn:pellucard:contactsync\" xmlns:svc=\"urn:pellucard:contactsync:svc\"");
  out.raw(attributes);
  out.raw(">");
}

// The year runs from fromYear to fromYear+5 and the day from 1 to 28, so every month/day pair is a
// real date. Each call uses six draws in a fixed order.
QByteArray xsDateTime(Random& random, int fromYear) {
  char text[80];  // room for any int in every field
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", fromYear + random.below(6),
                1 + random.below(12), 1 + random.below(28), random.below(24), random.below(60),
                random.below(60));
  return QByteArray(text);
}

// The created year falls in 2008..2013 and the updated year in 2014..2019, so updated is always
// later than created.
QByteArray dateAttributes(Random& random) {
  return " svc:created=\"" + xsDateTime(random, 2008) + "\" svc:updated=\"" +
         xsDateTime(random, 2014) + "\"";
}

// Gives a country code of 1..98, an area of 10..899 and seven zero-padded digits, for example "+49
// 30 0001234".
QByteArray phoneNumber(Random& random) {
  char text[80];  // room for any int in every field
  std::snprintf(text, sizeof text, "+%d %d %07d", 1 + random.below(98), 10 + random.below(890),
                random.below(10000000));
  return QByteArray(text);
}

// Writes one contact element; a fresh writer is made for each contact and used once.
class ContactWriter {
 public:
  // The seed mixes options.seed with index+1, so each index gets its own stream and index 0 is not
  // seeded with options.seed itself. Since write(op) uses no draws for op, a diff entry carries
  // exactly the contact that ContactsBody writes, plus the op element.
  ContactWriter(XmlOut& out, const BookOptions& options, int index)
      : out_(out),
        options_(options),
        index_(index),
        random_(options.seed ^ (0xA24BAED4963EE407ULL * (std::uint64_t(index) + 1))) {}

  // op: nullptr for the contact list, the operation for a "diff" entry.
  void write(const char* op) {
    // The date attributes take the first draws of the contact's stream.
    out_.raw("<contacts");
    out_.raw(dateAttributes(random_));
    out_.raw(">");
    out_.element("id", ContactId(index_));
    if (op) out_.element("op", op);

    // Drawn once and reused by the name, the sound elements and the e-mail address.
    const char* first = random_.pick(kFirstNames);
    const char* last = random_.pick(kLastNames);
    beginField("name", nullptr, nullptr);
    out_.open("value");
    out_.element("givenName", first);
    out_.element("familyName", last);
    if (random_.chance(40)) out_.element("middleName", random_.pick(kMiddleNames));
    if (random_.chance(15)) out_.element("prefix", random_.pick(kPrefixes));
    if (random_.chance(8)) out_.element("suffix", random_.pick(kSuffixes));
    if (random_.chance(10)) out_.element("givenNameSound", first);
    if (random_.chance(10)) out_.element("familyNameSound", last);
    out_.close("value");
    endField();

    // Each field is decided by its own independent draw, so fields appear in any combination.
    if (random_.chance(90)) simple("phone", "flags", "MOBILE", phoneNumber(random_));
    if (random_.chance(55)) simple("phone", "flags", "HOME", phoneNumber(random_));
    if (random_.chance(95)) {
      QByteArray mail = QByteArray(first).toLower() + "." + QByteArray(last).toLower() + "." +
                        QByteArray::number(index_) + "@example.org";
      simple("email", nullptr, nullptr, mail);
    }
    if (random_.chance(55)) address("HOME");
    // Gives an eight-digit number from 10000000 to 99999998.
    if (random_.chance(12))
      simple("otherid", "flags", "ICQ", QByteArray::number(10000000 + random_.below(89999999)));
    if (random_.chance(12))
      simple("otherid", "flags", "MSN", "user" + QByteArray::number(index_) + "@msn.example");
    if (random_.chance(20))
      simple("link", "flags", "PERSONAL", "https://example.org/~" + QByteArray::number(index_));
    if (random_.chance(50)) {
      beginField("birthday", nullptr, nullptr);
      out_.open("value");
      out_.element("day", 1 + random_.below(28));
      out_.element("month", 1 + random_.below(12));
      if (random_.chance(80)) out_.element("year", 1940 + random_.below(65));
      out_.close("value");
      endField();
    }
    // The draws inside this block are made only for working contacts, so the rest of such a
    // contact's stream comes out differently.
    const bool works = random_.chance(55);
    if (works) {
      simple("company", nullptr, nullptr, random_.pick(kCompanies));
      if (random_.chance(80)) simple("jobTitle", nullptr, nullptr, random_.pick(kJobTitles));
      if (random_.chance(20)) simple("phone", "flags", "FAX", phoneNumber(random_));
      if (random_.chance(70)) simple("phone", "flags", "WORK", phoneNumber(random_));
      if (random_.chance(60))
        simple("custom", "title", "BusinessEMail",
               "c" + QByteArray::number(index_) + "@corp.example");
      if (random_.chance(30))
        simple("custom", "title", "BusinessWebPage",
               "https://corp.example/people/" + QByteArray::number(index_));
      if (random_.chance(35)) address("WORK");
      if (random_.chance(15)) simple("phone", "flags", "EXTERNAL", phoneNumber(random_));
    }
    if (random_.chance(35)) {
      // The notes hold one to three lines: the first line plus 0..2 more, joined with '\n'.
      QByteArray notes = random_.pick(kNoteLines);
      const int lines = random_.below(3);
      for (int i = 0; i < lines; ++i) notes += QByteArray("\n") + random_.pick(kNoteLines);
      simple("notes", nullptr, nullptr, notes);
    }
    // Writes 0..2 user fields; each one is chosen independently, so the same name can appear
    // twice.
    const int userFields = random_.below(3);
    for (int i = 0; i < userFields; ++i) {
      const int which = random_.below(int(std::size(kUserFieldNames)));
      simple("custom", "title", kUserFieldNames[which], kUserFieldValues[which]);
    }
    // Entries the reader leaves alone.
    if (random_.chance(8)) simple("phone", "flags", "PAGER", phoneNumber(random_));
    if (random_.chance(8)) simple("guid", nullptr, nullptr, "g-" + QByteArray::number(index_));

    // Asks for two to four memberships, capped at options_.groups, which must be above zero. Each
    // following group is 1..5 further on and wraps around; for example, with 60 groups, 58 plus a
    // step of 3 gives group 1.
    const int memberships = 2 + random_.below(3);
    int group = random_.below(options_.groups);
    for (int i = 0; i < memberships && i < options_.groups; ++i) {
      out_.open("categories");
      out_.element("id", GroupId(group));
      out_.close("categories");
      group = (group + 1 + random_.below(5)) % options_.groups;
    }
    out_.close("contacts");
  }

 private:
  void beginField(const char* type, const char* qualifierName, const char* qualifier) {
    out_.open("fields");
    // The field id is index*64 plus a running count that starts at 1. For example, the third field
    // of contact 3 gets 195. A contact gets at most 22 fields here, so ids from different contacts
    // never collide.
    out_.element("id", QByteArray::number(std::int64_t(index_) * 64 + ++fieldNumber_));
    out_.element("type", type);
    if (qualifierName) out_.element(qualifierName, qualifier);
  }
  void endField() { out_.close("fields"); }

  // Writes a field whose value is a single escaped text.
  void simple(const char* type, const char* qualifierName, const char* qualifier,
              const QByteArray& value) {
    beginField(type, qualifierName, qualifier);
    out_.element("value", value);
    endField();
  }

  // The place is drawn once, so the city, state and country all come from the same position.
  void address(const char* flag) {
    beginField("address", "flags", flag);
    const int place = random_.below(int(std::size(kCities)));
    out_.open("value");
    out_.element("street", QByteArray(random_.pick(kStreets)) + " " +
                               QByteArray::number(1 + random_.below(200)));
    out_.element("city", kCities[place]);
    out_.element("stateOrProvince", kStates[place % std::size(kStates)]);
    // Gives a postal code from 10000 to 99998.
    out_.element("postalCode", QByteArray::number(10000 + random_.below(89999)));
    out_.element("country", kCountries[place % std::size(kCountries)]);
    out_.close("value");
    endField();
  }

  // The writer holds references to the output and the options; both must outlive it, which they do
  // because each writer is a temporary inside a body function.
  XmlOut& out_;
  const BookOptions& options_;
  int index_;
  Random random_;
  // Counts the fields written so far, for the id in beginField.
  int fieldNumber_ = 0;
};

// An estimate used only to reserve the buffer; a larger body just makes the buffer grow.
constexpr qsizetype kBytesPerContact = 1100;

}  // namespace

// Contact index 7 has the id "100007".
QByteArray ContactId(int index) {
  return QByteArray::number(100000 + index);
}

// Group index 3 has the id "503".
QByteArray GroupId(int index) {
  return QByteArray::number(500 + index);
}

// Uses its own generator seed, so the category dates never share draws with the contacts.
QByteArray CategoriesBody(const BookOptions& options) {
  XmlOut out(4096 + qsizetype(options.groups) * 200);
  rootOpen(out, "categories",
           " svc:start=\"0\" svc:count=\"" + QByteArray::number(options.groups) +
               "\" svc:total=\"" + QByteArray::number(options.groups) + "\"");
  Random random(options.seed ^ 0x6A09E667F3BCC909ULL);
  for (int i = 0; i < options.groups; ++i) {
    out.raw("<category");
    out.raw(dateAttributes(random));
    out.raw(">");
    out.element("id", GroupId(i));
    // Past the tenth group, names repeat with a number: i=10 gives "Family 2" and i=23 gives
    // "Clients 3".
    QByteArray name = kGroupNames[i % std::size(kGroupNames)];
    if (i >= int(std::size(kGroupNames)))
      name += " " + QByteArray::number(i / int(std::size(kGroupNames)) + 1);
    out.element("name", name);
    out.raw("</category>");
  }
  out.raw("</categories>\n");
  return out.take();
}

// Declares the whole book as one page: start 0, and count equal to total.
QByteArray ContactsBody(const BookOptions& options) {
  XmlOut out(4096 + qsizetype(options.contacts) * kBytesPerContact);
  const QByteArray count = QByteArray::number(options.contacts);
  rootOpen(out, "contactsync",
           " svc:rev=\"" + QByteArray::number(options.revision) +
               "\" svc:start=\"0\" svc:count=\"" + count + "\" svc:total=\"" + count + "\"");
  // Each contact gets a fresh writer, whose generator depends only on the index.
  for (int i = 0; i < options.contacts; ++i) ContactWriter(out, options, i).write(nullptr);
  out.raw("</contactsync>\n");
  return out.take();
}

// The results come in a shuffled order and the diff in the reverse of that order, so neither list
// follows the contact index order or the other list.
QByteArray UploadAnswerBody(const BookOptions& options) {
  std::vector<int> order(size_t(options.contacts));
  std::iota(order.begin(), order.end(), 0);
  Random random(options.seed ^ 0xBB67AE8584CAA73BULL);
  // Walks from the end and swaps each slot i-1 with a slot drawn from 0..i-1, so every order is
  // possible.
  for (size_t i = order.size(); i > 1; --i)
    std::swap(order[i - 1], order[size_t(random.below(int(i)))]);

  // Adds about 120 bytes per contact for its results entry.
  XmlOut out(4096 + qsizetype(options.contacts) * (kBytesPerContact + 120));
  // The answer reports the revision after the upload, revision+1.
  rootOpen(out, "contactsync", " svc:rev=\"" + QByteArray::number(options.revision + 1) + "\"");
  out.raw("<results>");
  for (int index : order) {
    out.open("contacts");
    out.element("op", "update");
    out.element("id", ContactId(index));
    out.element("response", "success");
    out.close("contacts");
  }
  out.raw("</results><diff>");
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    ContactWriter(out, options, *it).write("update");
  out.raw("</diff></contactsync>\n");
  return out.take();
}

// Keeps the revision unchanged and sends empty results and diff lists.
QByteArray EmptyUploadAnswerBody(const BookOptions& options) {
  XmlOut out(512);
  rootOpen(out, "contactsync", " svc:rev=\"" + QByteArray::number(options.revision) + "\"");
  out.raw("<results/><diff/></contactsync>\n");
  return out.take();
}

}  // namespace bench
