#pragma once
// The card <-> record mapping, described once. kCardProperties lists the
// properties of a card in the order the writer writes them; the reader takes
// a property by the first row of its name and places its value by the rows of
// that name. A new property is one row; the checks at the end fail the build
// when a text of kContactTextFields has no row to travel in.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "contact_fields.h"
#include "vcard.h"
#include "vcard_codec.h"

// What a property holds and how it is read and written.
enum class TCardValue : std::uint8_t {
  formattedName,  // FN: the name as shown; see vcard.h
  name,           // N: family; given; additional; prefixes; suffixes
  nickname,       // each NICKNAME a user field
  text,           // one text field
  address,        // ADR: box; extended; street; locality; region; code; country
  organization,   // ORG: the units joined by ", "
  impp,           // a URI whose scheme names the service
  birthday,       // the record's Birthday
  categories,     // the names of the contact's groups
  userField,      // a user field: name;value
};

struct TCardProperty {
  const char* name;  // in capitals
  TCardValue value;
  // The TYPE written in 3.0 and in 4.0 (case does not matter to a reader;
  // 3.0 is written in capitals, 4.0 in small letters); nullptr: none.
  const char* types3;
  const char* types4;
  // Which of the rows of one name takes a value: the one whose `need` types
  // the value has all of and whose `refuse` types it has none of. Rows of
  // one name never both take a value (checked below).
  unsigned need;
  unsigned refuse;
  // text: the scheme a value given as a URI (VALUE=uri) loses; impp: the
  // scheme written and read, and another one read.
  const char* scheme;
  const char* otherScheme;
  bool written;               // false: only read (names other programs use)
  std::array<int, 5> fields;  // kContactTextFields positions, `count` of them
  int count;
};

namespace vcard_mapping_detail {
using C = TYContact;
constexpr std::array<int, 5> noFields() {
  return {-1, -1, -1, -1, -1};
}
constexpr TCardProperty special(const char* name, TCardValue value) {
  return {name, value, nullptr, nullptr, 0, 0, nullptr, nullptr, true, noFields(), 0};
}
constexpr TCardProperty text(const char* name, QString C::*member, const char* types3 = nullptr,
                             const char* types4 = nullptr, unsigned need = 0, unsigned refuse = 0) {
  return {name,   TCardValue::text, types3,  types4, need,
          refuse, nullptr,          nullptr, true,   {TextFieldIndex(member), -1, -1, -1, -1},
          1};
}
constexpr TCardProperty phone(QString C::*member, const char* types3, const char* types4,
                              unsigned need, unsigned refuse) {
  TCardProperty row = text("TEL", member, types3, types4, need, refuse);
  row.scheme = "tel";
  return row;
}
constexpr TCardProperty readOnly(TCardProperty row) {
  row.written = false;
  return row;
}
constexpr TCardProperty address(const char* types3, const char* types4, unsigned need,
                                unsigned refuse, QString C::*street, QString C::*city,
                                QString C::*state, QString C::*postal, QString C::*country) {
  return {"ADR",
          TCardValue::address,
          types3,
          types4,
          need,
          refuse,
          nullptr,
          nullptr,
          true,
          {TextFieldIndex(street), TextFieldIndex(city), TextFieldIndex(state),
           TextFieldIndex(postal), TextFieldIndex(country)},
          5};
}
constexpr TCardProperty impp(const char* scheme, const char* otherScheme, QString C::*member) {
  return {"IMPP", TCardValue::impp, nullptr,     nullptr, 0,
          0,      scheme,           otherScheme, true,    {TextFieldIndex(member), -1, -1, -1, -1},
          1};
}
}  // namespace vcard_mapping_detail

// The property in which a user field travels.
inline constexpr char kVCardUserFieldProperty[] = "X-PELLUCARD-FIELD";

inline constexpr auto kCardProperties = [] {
  using namespace vcard_mapping_detail;
  using V = TCardValue;
  return std::to_array<TCardProperty>({
      special("FN", V::formattedName),
      {"N",
       V::name,
       nullptr,
       nullptr,
       0,
       0,
       nullptr,
       nullptr,
       true,
       {TextFieldIndex(&C::LastName), TextFieldIndex(&C::FirstName), TextFieldIndex(&C::MiddleName),
        TextFieldIndex(&C::Prefix), TextFieldIndex(&C::Suffix)},
       5},
      special("NICKNAME", V::nickname),
      text("X-PHONETIC-FIRST-NAME", &C::FirstNameSound),
      text("X-PHONETIC-LAST-NAME", &C::LastNameSound),
      // A fax is a business fax whatever else it is; a pager and the like
      // have no place (a user field).
      phone(&C::Mobile, "CELL", "cell", vtCell, vtWork | vtFax),
      phone(&C::Phone, "HOME", "home", 0, vtCell | vtWork | vtFax | vtOtherKind),
      phone(&C::BusPhone, "WORK", "work", vtWork, vtCell | vtFax),
      phone(&C::BusMobile, "WORK,CELL", "work,cell", vtWork | vtCell, vtFax),
      phone(&C::BusFax, "WORK,FAX", "work,fax", vtFax, 0),
      text("EMAIL", &C::EMail, "INTERNET,HOME", "home", 0, vtWork),
      text("EMAIL", &C::BusEMail, "INTERNET,WORK", "work", vtWork, 0),
      address("HOME", "home", 0, vtWork, &C::Address, &C::City, &C::State, &C::Postal, &C::Country),
      address("WORK", "work", vtWork, 0, &C::BusAddress, &C::BusCity, &C::BusState, &C::BusPostal,
              &C::BusCountry),
      {"ORG",
       V::organization,
       nullptr,
       nullptr,
       0,
       0,
       nullptr,
       nullptr,
       true,
       {TextFieldIndex(&C::Company), -1, -1, -1, -1},
       1},
      text("TITLE", &C::JobTitle),
      text("URL", &C::WebPage, "HOME", "home", 0, vtWork),
      text("URL", &C::BusWebPage, "WORK", "work", vtWork, 0),
      impp("icq", nullptr, &C::ICQ),
      impp("msnim", "msn", &C::MSN),
      readOnly(text("X-ICQ", &C::ICQ)),
      readOnly(text("X-MSN", &C::MSN)),
      special("BDAY", V::birthday),
      text("NOTE", &C::Notes),
      special("CATEGORIES", V::categories),
      special(kVCardUserFieldProperty, V::userField),
  });
}();

// The row of the first property of this name (letter case aside); -1 for
// none: a property the reader passes over.
int CardPropertyRow(std::string_view name);

// The names of a book's live groups by their ids (in small letters), kept
// while the cards of one book are written.
class TCardGroupNames {
 public:
  const QHash<QByteArray, QString>& of(const TYContacts* book);

 private:
  const TYContacts* book_ = nullptr;
  QHash<QByteArray, QString> names_;
};

// Writes the contact's card, from BEGIN:VCARD to END:VCARD.
void WriteCard(TVCardLineWriter& out, TCardGroupNames& groups, const TYContact& contact,
               TVCardVersion version);

// A property of a card as read, and its row.
struct TCardLine : TVCardLine {
  int row = -1;
};

// Places the values of a card's properties into the card. Returns false,
// with the line and the reason, for a value whose CHARSET is not known.
bool PlaceCard(const std::vector<TCardLine>& properties, TVCardTextDecoder& decoder, TVCard& card,
               QString& fault, int& faultLine);

// ---------------------------------------------------------------- checks

namespace vcard_mapping_detail {
// Every contact text goes out in exactly one written row, and every field of
// a row is a contact text.
constexpr bool eachTextWrittenOnce() {
  for (int field = 0; field < kContactTextCount; ++field) {
    int uses = 0;
    for (const TCardProperty& row : kCardProperties)
      for (int k = 0; k < row.count; ++k)
        if (row.written && row.fields[size_t(k)] == field) ++uses;
    if (uses != 1) return false;
  }
  for (const TCardProperty& row : kCardProperties)
    for (int k = 0; k < row.count; ++k)
      if (row.fields[size_t(k)] < 0) return false;
  return true;
}
constexpr bool sameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
// Two rows of one name that place by types never take the same value.
constexpr bool rowsOfOneNameExclusive() {
  for (size_t i = 0; i < kCardProperties.size(); ++i)
    for (size_t j = i + 1; j < kCardProperties.size(); ++j) {
      const TCardProperty& a = kCardProperties[i];
      const TCardProperty& b = kCardProperties[j];
      if (!sameName(a.name, b.name) || a.value != b.value) continue;
      if (a.value != TCardValue::text && a.value != TCardValue::address) continue;
      if (!((a.need & b.refuse) || (b.need & a.refuse))) return false;
    }
  return true;
}
}  // namespace vcard_mapping_detail
static_assert(vcard_mapping_detail::eachTextWrittenOnce(),
              "every contact text needs exactly one written row in kCardProperties");
static_assert(vcard_mapping_detail::rowsOfOneNameExclusive(),
              "two rows of one vCard property would take the same value");
