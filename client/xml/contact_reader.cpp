// TYContact::LoadFromXml: one contact element of the service into the record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "contact_fields.h"
#include "errors.h"
#include "model.h"
#include "reading_context.h"
#include "record_text.h"
#include "xml.h"

namespace {

TEntryType typeOf(const char* text) {
  if (!text) return TEntryType::other;
  for (int t = 1; t < int(std::size(kEntryTypeNames)); ++t) {
    const char* known = kEntryTypeNames[t];
    if (text[0] == known[0] && SameUtf8(text, known)) return TEntryType(t);
  }
  return TEntryType::other;
}

// Appends the 8-bit id held by a child: its UTF-8 bytes (the text was checked
// to be UTF-8 when the body was parsed); no value raises ConversionError.
void appendId(TIdList& list, const pugi::xml_node& node) {
  const char* text = NodeUtf8(node);
  if (!text) ValueToId(std::nullopt);  // raises
  list.Append(QByteArrayView(text));
}

int toInt(const pugi::xml_node& node) {
  return ValueToInt(NodeValue(node));
}

// What one read collects before it replaces the record's content.
struct Reading {
  explicit Reading(TReadingContext& readingContext) : recurring(readingContext.texts) {}
  TRecurringTexts& recurring;
  std::array<QString, kContactTextCount> texts;
  TDateTime birthday = 0;
  TIdList categories;
  TIdList fieldIds;
  std::vector<std::unique_ptr<TYUserField>> userFields;

  QString textOf(int field, const char* utf8) {
    if (kContactTextFields[size_t(field)].recurs) return recurring.text(utf8);
    return utf8 ? QString::fromUtf8(utf8) : QString();
  }

  bool isBlank(const TContactEntry& entry) const {
    for (int i = 0; i < entry.count; ++i)
      if (!IsBlank(texts[size_t(entry.fields[size_t(i)])])) return false;
    return true;
  }

  // Adds a user field as TYContact::AddUserField does (nothing for a blank
  // name or value; texts untrimmed; the list kept sorted, a new field after
  // its equals), without marking anything.
  void addUserField(const QString& name, const QString& value) {
    if (IsBlank(name) || IsBlank(value)) return;
    auto field = std::make_unique<TYUserField>(TYUserField{name, value});
    const auto at = std::upper_bound(
        userFields.begin(), userFields.end(), field,
        [](const auto& a, const auto& b) { return CompareUserFields(*a, *b) < 0; });
    userFields.insert(at, std::move(field));
  }

  void readEntry(const pugi::xml_node& entry);
};

// Node arrays start as copies of a null node: pugixml's own default
// constructor is a call into the library for each element.
const pugi::xml_node kNone;

// The children an entry is read from.
enum { cId, cType, cFlags, cTitle, cValue, kEntryChildren };
constexpr ChildName kEntryChildNames[kEntryChildren] = {"id", "type", "flags", "title", "value"};

// Which of the entry's children a name without a prefix is; -1 for none.
int entryChildOf(const char* name) {
  switch (name[0]) {
    case 'i':
      return name[1] == 'd' && !name[2] ? cId : -1;
    case 't':
      if (name[1] == 'y') return SameUtf8(name + 2, "pe") ? cType : -1;
      return SameUtf8(name + 1, "itle") ? cTitle : -1;
    case 'f':
      return SameUtf8(name + 1, "lags") ? cFlags : -1;
    case 'v':
      return SameUtf8(name + 1, "alue") ? cValue : -1;
    default:
      return -1;
  }
}

// FindChildren(entry, kEntryChildNames) for the entries as the service
// writes them, in a walk that tells the names apart by their letters. An
// entry of an element named "fields" without a prefix: a child of the same
// names that declares no namespace of its own is in the entry's namespace.
// A name with a prefix or a child with attributes leaves the entry to
// FindChildren (false).
bool findEntryChildren(const pugi::xml_node& entry, pugi::xml_node* found) {
  constexpr unsigned kAll = (1u << kEntryChildren) - 1;
  unsigned open = kAll;
  for (pugi::xml_node child = entry.first_child(); child && open; child = child.next_sibling()) {
    const char* const name = child.name();
    const int which = entryChildOf(name);
    if (which < 0) {
      if (std::strchr(name, ':')) return false;
      continue;
    }
    if (!(open & (1u << which)) || child.type() != pugi::node_element) continue;
    if (child.first_attribute()) return false;
    found[which] = child;
    open &= ~(1u << which);
  }
  return true;
}

void Reading::readEntry(const pugi::xml_node& entry) {
  // The first child of each name only, found in one pass over the entry.
  pugi::xml_node child[kEntryChildren] = {kNone, kNone, kNone, kNone, kNone};
  if (!findEntryChildren(entry, child))
    FindChildren(entry, kEntryChildNames, kEntryChildren, child);

  const TEntryType type = typeOf(NodeUtf8(child[cType]));
  if (type == TEntryType::other) return;

  // The qualifier is read only for the types that have one.
  const char* flags = nullptr;
  const char* title = nullptr;
  if (type == TEntryType::phone || type == TEntryType::address || type == TEntryType::otherid ||
      type == TEntryType::link)
    flags = NodeUtf8(child[cFlags]);
  else if (type == TEntryType::custom)
    title = NodeUtf8(child[cTitle]);

  const TContactEntry* match = nullptr;
  for (const TContactEntry& row : kContactEntries) {
    if (row.type != type) continue;
    bool qualifies = false;
    switch (row.qualifier) {
      case TQualifier::none:
        qualifies = true;
        break;
      case TQualifier::flags:
        qualifies = SameUtf8(flags, row.qualifierValue);
        break;
      case TQualifier::title:
        qualifies = SameUtf8(title, row.qualifierValue);
        break;
      case TQualifier::otherTitle:
        qualifies = !SameUtf8(title, "BusinessEMail") && !SameUtf8(title, "BusinessWebPage");
        break;
    }
    if (qualifies) {
      match = &row;
      break;
    }
  }
  if (!match) return;

  switch (match->rule) {
    case TEntryRule::always:
      break;
    case TEntryRule::fieldBlank:
    case TEntryRule::allBlank:
      if (!isBlank(*match)) return;
      break;
    case TEntryRule::noBirthday:
      if (birthday != 0) return;
      break;
  }

  switch (match->value) {
    case TEntryValue::text:
      texts[size_t(match->fields[0])] = textOf(match->fields[0], NodeUtf8(child[cValue]));
      break;
    case TEntryValue::notes:
      texts[size_t(match->fields[0])] = WithCrLf(textOf(match->fields[0], NodeUtf8(child[cValue])));
      break;
    case TEntryValue::parts: {
      const pugi::xml_node value = child[cValue] ? child[cValue] : ChildElement(entry, "value");
      pugi::xml_node parts[7] = {kNone, kNone, kNone, kNone, kNone, kNone, kNone};
      FindChildren(value, match->parts.data(), match->count, parts);
      for (int i = 0; i < match->count; ++i)
        texts[size_t(match->fields[size_t(i)])] =
            textOf(match->fields[size_t(i)], NodeUtf8(parts[i]));
      break;
    }
    case TEntryValue::birthday: {
      const pugi::xml_node value = child[cValue] ? child[cValue] : ChildElement(entry, "value");
      static constexpr ChildName kDateParts[] = {"day", "month", "year"};
      pugi::xml_node parts[3] = {kNone, kNone, kNone};
      FindChildren(value, kDateParts, 3, parts);
      const int day = toInt(parts[0]);
      const int month = toInt(parts[1]);
      const XmlValue yearText = NodeValue(parts[2]);
      // A birthday without a year is kept in 1900, or for 29 February in the
      // leap year 1896, which the writer sends without a year as well.
      const int year = yearText ? TextToInt(*yearText) : (month == 2 && day == 29 ? 1896 : 1900);
      birthday = EncodeDate(year, month, day);
      break;
    }
    case TEntryValue::userField:
      addUserField(recurring.text(title), recurring.text(NodeUtf8(child[cValue])));
      break;
  }
  appendId(fieldIds, child[cId]);
}

}  // namespace

void TYContact::LoadFromXml(pugi::xml_node element) {
  TReadingContext context;
  LoadFromXml(element, context);
}

// A read replaces every member of kContactMembers but this program's notes
// (NeedsReread, SentFields). Each comes from a place of its own in the
// element (an attribute, the id, an entry, a category), so they are named
// here rather than walked; a member added to the record stops the build
// until the reader says where it comes from (or that the service has none).
static_assert(kContactMemberCount == 12,
              "a member was added to the record: read it in TYContact::LoadFromXml, then set "
              "the count here");

void TYContact::LoadFromXml(pugi::xml_node element, TReadingContext& context) {
  // Everything is read into a Reading first: an error leaves the record as it
  // was, and a read that succeeds replaces its whole content at once.
  const TDateTime created = AttributeDateTime(element, "svc:created", context.days);
  const TDateTime updated = AttributeDateTime(element, "svc:updated", context.days);
  const char* idText = NodeUtf8(FindChild(element, "id"));
  const QByteArray id = idText ? QByteArray(idText) : QByteArray();

  Reading r(context);
  r.fieldIds.Reserve(12);
  r.categories.Reserve(4);
  // From the last child to the first: see the mapping's "taken when" rules.
  for (pugi::xml_node child = element.last_child(); child; child = child.previous_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const char* name = child.name();
    if (SameUtf8(name, "fields")) {
      r.readEntry(child);
    } else if (SameUtf8(name, "categories")) {
      appendId(r.categories, FindChild(child, "id"));
    }
  }

  for (int i = 0; i < kContactTextCount; ++i)
    this->*kContactTextFields[size_t(i)].member = std::move(r.texts[size_t(i)]);
  Birthday = r.birthday;
  UserFields = std::move(r.userFields);
  LoadedCategories = r.categories;
  Categories = std::move(r.categories);
  FieldIds = std::move(r.fieldIds);
  Created = created;
  Updated = updated;
  Id = id;
  ChangeState = csUnchanged;
}
