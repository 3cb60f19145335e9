#pragma once
// The contact's fields, described once. kContactTextFields lists its wide
// texts (name, member, setter, whether the reader shares the text between
// contacts); kContactEntries says how they travel in the service's contact
// element (entry type, qualifier, value parts), in the order in which the
// reader tries the entries and the writer writes them. The reader, the
// writer, SameContent, the editor and the tests take their lists from here;
// the checks at the end of this file fail the build when the two tables
// disagree.
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "model.h"
#include "xml.h"

struct TContactTextField {
  const char* name;  // the member's name, as messages and tests spell it
  QString TYContact::*member;
  void (TYContact::*setter)(const QString&);  // nullptr: no setter of its own
  // Usually the same from contact to contact (names, places, employers): the
  // reader keeps one string for all of them.
  bool recurs;
  // What the window calls the field ("First name"), untranslated; the review
  // and the merge translate it in the context "TReviewWindow".
  const char* label;
};

// In the order of the members' declaration.
inline constexpr auto kContactTextFields = std::to_array<TContactTextField>({
    {"FirstName", &TYContact::FirstName, &TYContact::SetFirstName, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "First name")},
    {"LastName", &TYContact::LastName, &TYContact::SetLastName, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Last name")},
    {"MiddleName", &TYContact::MiddleName, &TYContact::SetMiddleName, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Middle name")},
    {"Prefix", &TYContact::Prefix, nullptr, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Name prefix")},
    {"Suffix", &TYContact::Suffix, nullptr, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Name suffix")},
    {"FirstNameSound", &TYContact::FirstNameSound, nullptr, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "First name (spoken)")},
    {"LastNameSound", &TYContact::LastNameSound, nullptr, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Last name (spoken)")},
    {"Mobile", &TYContact::Mobile, &TYContact::SetMobile, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Mobile")},
    {"Phone", &TYContact::Phone, &TYContact::SetPhone, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Phone")},
    {"EMail", &TYContact::EMail, &TYContact::SetEMail, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "E-mail")},
    {"Address", &TYContact::Address, &TYContact::SetAddress, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Address")},
    {"City", &TYContact::City, &TYContact::SetCity, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "City")},
    {"State", &TYContact::State, &TYContact::SetState, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "State")},
    {"Country", &TYContact::Country, &TYContact::SetCountry, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Country")},
    {"Postal", &TYContact::Postal, &TYContact::SetPostal, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Postal code")},
    {"BusMobile", &TYContact::BusMobile, &TYContact::SetBusMobile, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business mobile")},
    {"BusAddress", &TYContact::BusAddress, &TYContact::SetBusAddress, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business address")},
    {"BusCountry", &TYContact::BusCountry, &TYContact::SetBusCountry, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business country")},
    {"Company", &TYContact::Company, &TYContact::SetCompany, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Company")},
    {"BusCity", &TYContact::BusCity, &TYContact::SetBusCity, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business city")},
    {"BusFax", &TYContact::BusFax, &TYContact::SetBusFax, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business fax")},
    {"BusState", &TYContact::BusState, &TYContact::SetBusState, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business state")},
    {"JobTitle", &TYContact::JobTitle, &TYContact::SetJobTitle, true,
     QT_TRANSLATE_NOOP("TReviewWindow", "Job title")},
    {"BusPhone", &TYContact::BusPhone, &TYContact::SetBusPhone, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business phone")},
    {"BusPostal", &TYContact::BusPostal, &TYContact::SetBusPostal, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business postal code")},
    {"BusEMail", &TYContact::BusEMail, &TYContact::SetBusEMail, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business e-mail")},
    {"BusWebPage", &TYContact::BusWebPage, &TYContact::SetBusWebPage, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Business web page")},
    {"ICQ", &TYContact::ICQ, &TYContact::SetICQ, false, QT_TRANSLATE_NOOP("TReviewWindow", "ICQ")},
    {"WebPage", &TYContact::WebPage, &TYContact::SetWebPage, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Web page")},
    {"MSN", &TYContact::MSN, &TYContact::SetMSN, false, QT_TRANSLATE_NOOP("TReviewWindow", "MSN")},
    {"Notes", &TYContact::Notes, &TYContact::SetNotes, false,
     QT_TRANSLATE_NOOP("TReviewWindow", "Notes")},
});
inline constexpr int kContactTextCount = int(kContactTextFields.size());

// The row of the field of that name (TContactTextField::name); nullptr for
// none.
inline const TContactTextField* FindTextField(QStringView name) {
  for (const TContactTextField& field : kContactTextFields)
    if (name == QLatin1StringView(field.name)) return &field;
  return nullptr;
}

// The position of a member in kContactTextFields; -1 for none.
constexpr int TextFieldIndex(QString TYContact::*member) {
  for (int i = 0; i < kContactTextCount; ++i)
    if (kContactTextFields[size_t(i)].member == member) return i;
  return -1;
}

// ---------------------------------------------------------------- the record

// What a member of the record is for, and so which walks take it.
enum class TMemberRole : std::uint8_t {
  // What a user edits and a store sends: copied, compared by SameFields and
  // SameContent, journalled, reviewed and restored from a snapshot.
  field,
  // What the service keeps about the record (ids, times, state): copied,
  // compared by SameContent, journalled.
  record,
  // What this program notes about the record for its next store: journalled
  // only.
  local,
};

template <typename T, TMemberRole Role>
struct TContactMember {
  using Type = T;
  static constexpr TMemberRole role = Role;
  const char* name;  // as messages and tests spell it
  T TYContact::*member;
};
template <typename T>
using TFieldMember = TContactMember<T, TMemberRole::field>;
template <typename T>
using TRecordMember = TContactMember<T, TMemberRole::record>;
template <typename T>
using TLocalMember = TContactMember<T, TMemberRole::local>;

// Stands in kContactMembers for every text of kContactTextFields, in the
// table's order.
struct TContactTexts {
  static constexpr TMemberRole role = TMemberRole::field;
};

using TUserFieldList = decltype(TYContact::UserFields);

// The whole content of a contact, in the order in which the journal writes
// it. Copying a record, comparing two, the journal, the review and a
// snapshot's restore walk this list (ForEachContactMember); the journal and
// the review have a function for each type of member, so a member of a new
// type fails the build there until they say how to handle it. Owner and
// Original tie the record into the book, StoreRefused says what the last
// store did with it: none of them is content.
inline constexpr auto kContactMembers =
    std::make_tuple(TRecordMember<QByteArray>{"Id", &TYContact::Id},
                    TRecordMember<TDateTime>{"Created", &TYContact::Created},
                    TRecordMember<TDateTime>{"Updated", &TYContact::Updated},
                    TRecordMember<::ChangeState>{"ChangeState", &TYContact::ChangeState},
                    TContactTexts{}, TFieldMember<TDateTime>{"Birthday", &TYContact::Birthday},
                    TFieldMember<TIdList>{"Categories", &TYContact::Categories},
                    TRecordMember<TIdList>{"LoadedCategories", &TYContact::LoadedCategories},
                    TRecordMember<TIdList>{"FieldIds", &TYContact::FieldIds},
                    TFieldMember<TUserFieldList>{"UserFields", &TYContact::UserFields},
                    TLocalMember<bool>{"NeedsReread", &TYContact::NeedsReread},
                    TLocalMember<QString>{"SentFields", &TYContact::SentFields});
inline constexpr int kContactMemberCount = int(std::tuple_size_v<decltype(kContactMembers)>);

template <typename Entry>
inline constexpr bool kIsTexts = std::is_same_v<std::decay_t<Entry>, TContactTexts>;
template <typename Entry>
inline constexpr TMemberRole kRoleOf = std::decay_t<Entry>::role;

// Calls visit with each entry of kContactMembers in order.
template <typename Visit>
void ForEachContactMember(Visit&& visit) {
  std::apply([&](const auto&... member) { (visit(member), ...); }, kContactMembers);
}

// ---------------------------------------------------------------- entries

// The entry types the program reads and writes; the service's others are
// kept on the service and never touched.
enum class TEntryType : std::uint8_t {
  other,
  name,
  phone,
  email,
  address,
  otherid,
  link,
  birthday,
  company,
  jobTitle,
  custom,
  notes
};
inline constexpr const char* kEntryTypeNames[] = {"",        "name",     "phone",  "email",
                                                  "address", "otherid",  "link",   "birthday",
                                                  "company", "jobTitle", "custom", "notes"};
constexpr const char* EntryTypeName(TEntryType type) {
  return kEntryTypeNames[int(type)];
}

// Which child tells entries of one type apart.
enum class TQualifier : std::uint8_t {
  none,
  flags,       // "flags" holds qualifierValue
  title,       // "title" holds qualifierValue
  otherTitle,  // a "custom" entry whose title no other row claims: a user field
};
enum class TEntryValue : std::uint8_t { text, parts, birthday, notes, userField };
// When the reader takes an entry (an earlier one of the same row may have
// filled the fields already), and when the writer writes one.
enum class TEntryRule : std::uint8_t {
  always,      // reader: every time; writer: every contact
  fieldBlank,  // reader: while the field is blank; writer: unless it is blank
  allBlank,    // reader: while all its fields are blank; writer: unless they are
  noBirthday,  // reader: while no birthday was read; writer: when there is one
};

struct TContactEntry {
  TEntryType type;
  TQualifier qualifier;
  const char* qualifierValue;
  TEntryValue value;
  TEntryRule rule;
  std::array<int, 7> fields;       // kContactTextFields positions, count of them
  std::array<ChildName, 7> parts;  // the value's parts, for TEntryValue::parts
  int count;
};

namespace contact_fields_detail {
constexpr ChildName kNoPart = "";
template <typename... Members>
constexpr std::array<int, 7> fields(Members... members) {
  return {TextFieldIndex(members)...};
}
constexpr std::array<ChildName, 7> noParts() {
  return {kNoPart, kNoPart, kNoPart, kNoPart, kNoPart, kNoPart, kNoPart};
}
constexpr TContactEntry text(TEntryType type, TQualifier qualifier, const char* qualifierValue,
                             QString TYContact::*member) {
  return {type,
          qualifier,
          qualifierValue,
          TEntryValue::text,
          TEntryRule::fieldBlank,
          fields(member),
          noParts(),
          1};
}
constexpr TContactEntry address(const char* flag, QString TYContact::*street,
                                QString TYContact::*city, QString TYContact::*state,
                                QString TYContact::*postal, QString TYContact::*country) {
  return {TEntryType::address,
          TQualifier::flags,
          flag,
          TEntryValue::parts,
          TEntryRule::allBlank,
          fields(street, city, state, postal, country),
          {"street", "city", "stateOrProvince", "postalCode", "country", kNoPart, kNoPart},
          5};
}
}  // namespace contact_fields_detail

// In the order the reader tries them and the writer writes them.
inline constexpr auto kContactEntries = [] {
  using namespace contact_fields_detail;
  using T = TEntryType;
  using Q = TQualifier;
  using C = TYContact;
  return std::to_array<TContactEntry>({
      {T::name,
       Q::none,
       nullptr,
       TEntryValue::parts,
       TEntryRule::always,
       fields(&C::FirstName, &C::LastName, &C::MiddleName, &C::Prefix, &C::Suffix,
              &C::FirstNameSound, &C::LastNameSound),
       {"givenName", "familyName", "middleName", "prefix", "suffix", "givenNameSound",
        "familyNameSound"},
       7},
      text(T::phone, Q::flags, "MOBILE", &C::Mobile),
      text(T::phone, Q::flags, "HOME", &C::Phone),
      text(T::email, Q::none, nullptr, &C::EMail),
      address("HOME", &C::Address, &C::City, &C::State, &C::Postal, &C::Country),
      text(T::otherid, Q::flags, "ICQ", &C::ICQ),
      text(T::otherid, Q::flags, "MSN", &C::MSN),
      text(T::link, Q::flags, "PERSONAL", &C::WebPage),
      {T::birthday,
       Q::none,
       nullptr,
       TEntryValue::birthday,
       TEntryRule::noBirthday,
       {},
       noParts(),
       0},
      text(T::company, Q::none, nullptr, &C::Company),
      text(T::jobTitle, Q::none, nullptr, &C::JobTitle),
      text(T::phone, Q::flags, "FAX", &C::BusFax),
      text(T::phone, Q::flags, "WORK", &C::BusPhone),
      text(T::custom, Q::title, "BusinessEMail", &C::BusEMail),
      text(T::custom, Q::title, "BusinessWebPage", &C::BusWebPage),
      address("WORK", &C::BusAddress, &C::BusCity, &C::BusState, &C::BusPostal, &C::BusCountry),
      text(T::phone, Q::flags, "EXTERNAL", &C::BusMobile),
      {T::notes, Q::none, nullptr, TEntryValue::notes, TEntryRule::fieldBlank, fields(&C::Notes),
       noParts(), 1},
      {T::custom,
       Q::otherTitle,
       nullptr,
       TEntryValue::userField,
       TEntryRule::always,
       {},
       noParts(),
       0},
  });
}();

// ---------------------------------------------------------------- checks

namespace contact_fields_detail {
// Every member once in the text table, and every text in exactly one entry.
constexpr bool eachMemberOnce() {
  for (int i = 0; i < kContactTextCount; ++i)
    if (TextFieldIndex(kContactTextFields[size_t(i)].member) != i) return false;
  return true;
}
constexpr bool eachTextInOneEntry() {
  for (int field = 0; field < kContactTextCount; ++field) {
    int uses = 0;
    for (const TContactEntry& entry : kContactEntries)
      for (int k = 0; k < entry.count; ++k)
        if (entry.fields[size_t(k)] == field) ++uses;
    if (uses != 1) return false;
  }
  return true;
}
constexpr bool eachHasLabel() {
  for (const TContactTextField& field : kContactTextFields)
    if (!field.label || !*field.label) return false;
  return true;
}
}  // namespace contact_fields_detail
static_assert(contact_fields_detail::eachMemberOnce(), "a contact text is listed twice");
static_assert(contact_fields_detail::eachHasLabel(), "every contact text needs its label");
static_assert(contact_fields_detail::eachTextInOneEntry(),
              "every contact text must travel in exactly one entry");
