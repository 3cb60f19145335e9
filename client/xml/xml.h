#pragma once
// The reading rules for the service's XML answers, over pugixml:
// 1. a body is parsed from its bytes (byte-order mark or encoding declaration
//    honoured, UTF-8 otherwise); white-space-only text is dropped; nothing is
//    validated or fetched; a body that is not well-formed XML 1.0 raises
//    XmlError saying what and where (xml_check.h lists what pugixml alone
//    would let through), and so does a document type declaration, which the
//    service never sends;
// 2. element names are qualified names as written, compared exactly;
// 3. children are all child nodes in order; text and comments never match a name;
// 4. attributes are looked up by qualified name as written;
// 5. a child is the first child element whose qualified or local name equals
//    the name and whose namespace is the parent's (any when the parent has none);
// 6. a child's value: none when absent, empty or of empty text; its text when
//    it holds exactly one text or CDATA node; otherwise XmlError;
// 7. fetching a child element to read its own children adds an empty one when
//    it is absent;
// 8. no value gives the empty text through VariantToText.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string_view>

#include "datetime.h"

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A looked-up value: std::nullopt is "no value".
using XmlValue = std::optional<QString>;

// Parses a whole answer body (rule 1). Raises XmlError with a readable message.
std::unique_ptr<pugi::xml_document> ParseXml(const QByteArray& bytes);

// The parse options of every answer (contact_list_reader.cpp reads its
// pieces with them too).
inline constexpr unsigned kXmlParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute |
    pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
    // Keeps text and further elements outside the root as nodes, so that they
    // can be refused instead of being dropped silently.
    pugi::parse_fragment;

// Equality of two NUL-terminated UTF-8 texts; nullptr (no value) equals
// nothing. The names and words compared are short: a plain loop beats a
// library call.
inline bool SameUtf8(const char* a, const char* b) {
  if (!a || !b) return false;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Rule 2: an element whose qualified name is exactly name.
inline bool IsElementNamed(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && SameUtf8(node.name(), name);
}

// Rule 4: the value of the attribute with this qualified name, or no value.
XmlValue AttributeValue(const pugi::xml_node& element, const char* qualifiedName);
// Rule 5: the child element, or a null node.
pugi::xml_node FindChild(const pugi::xml_node& parent, const char* name);
// Rule 6: the value of the named child.
XmlValue ChildValue(const pugi::xml_node& parent, const char* name);
// Rule 6 for a node already found (null node: no value).
XmlValue NodeValue(const pugi::xml_node& element);
// Rule 7: the named child element, appended empty when absent.
pugi::xml_node ChildElement(pugi::xml_node parent, const char* name);
// Rule 8.
QString VariantToText(const XmlValue& value);
// A value converted directly to an 8-bit id: no value raises ConversionError.
QByteArray ValueToId(const XmlValue& value);
// A value converted to an integer: no value or a non-number raises ConversionError.
int ValueToInt(const XmlValue& value);

// A value converted to a date-time through ParseXsDateTime; no value gives 0
// (an unknown time), a text that is no XML Schema dateTime raises ConversionError.
TDateTime ValueToDateTime(const XmlValue& value);
// ValueToDateTime of the attribute with this qualified name (rule 4), read
// from its UTF-8 text.
TDateTime AttributeDateTime(const pugi::xml_node& element, const char* qualifiedName);
// The same with a reader's offsets (reading_context.h).
TDateTime AttributeDateTime(const pugi::xml_node& element, const char* qualifiedName,
                            TDayOffsets& offsets);

// Fast forms of the rules above for readers of large documents; each behaves
// exactly like the rule it stands for.
// Rule 6 as raw UTF-8: nullptr for no value, else the node's text (valid until
// the document changes); XmlError for other content.
const char* NodeUtf8(const pugi::xml_node& element);
// A name that FindChildren looks for, with whether it is written with a
// prefix worked out once (names are literals, mostly in constant tables).
struct ChildName {
  // Implicit, so that a table of names reads as a list of literals.
  constexpr ChildName(const char* name)  // NOLINT(google-explicit-constructor)
      : text(name), prefixed(std::string_view(name).find(':') != std::string_view::npos) {}
  const char* text;
  bool prefixed;
};
// Rule 5 for up to 64 names in one pass: found[i] = FindChild(parent, names[i]).
void FindChildren(const pugi::xml_node& parent, const ChildName* names, int count,
                  pugi::xml_node* found);

// Writing: sets the text of the first child element with this name, appending
// the child when there is none; returns it.
pugi::xml_node SetChildText(pugi::xml_node parent, const char* name, const QString& text);
pugi::xml_node SetChildText(pugi::xml_node parent, const char* name, const QByteArray& text);
// The document as UTF-8 text with the XML declaration and no indentation. A
// CR LF pair in a text is written as it is (a reader takes it as LF), any
// other CR as the reference "&#13;" (a reader keeps it).
QByteArray SerializeXml(const pugi::xml_document& document);
