/*
 * Parses a service answer into a pugixml document and reads values from it, raising XmlError with
 * a translated message that says what went wrong and where. ParseXml settles the encoding and
 * converts UTF-16, UTF-32 and Latin-1 bodies to UTF-8. It then runs xmlcheck over that text, lets
 * pugixml load it and checks the top level; each failure turns an offset into a place through
 * place(). NodeValue and ChildValue go through NodeUtf8, so content other than a single text
 * raises the same error wherever it is read.
 */
#include "xml.h"

#include <QCoreApplication>
#include <QStringConverter>
#include <algorithm>
#include <cstring>
#include <string>

#include "errors.h"
#include "xml_check.h"
#include "xml_encoding.h"

namespace {

// Every error raised here ends as an XmlError carrying the message as UTF-8 bytes.
[[noreturn]] void fail(const QString& message) {
  throw XmlError(message.toStdString());
}

[[noreturn]] void notWellFormed(const QString& what, const QString& where) {
  fail(QCoreApplication::translate("XmlError", "The service's answer is not well-formed XML: %1 %2")
           .arg(what, where));
}

[[noreturn]] void notWellFormed(const QString& what, qint64 offset) {
  notWellFormed(what, QCoreApplication::translate("XmlError", "at offset %1").arg(offset));
}

// The text that the check and pugixml read: the body itself when it is
// UTF-8, else the body converted to UTF-8.
struct Source {
  // Points into the caller's body or into ParseXml's converted buffer, which must outlive this
  // Source.
  const char* text;
  size_t size;
  bool isBody;
};

// Where offset stands in the source: its line and column (in characters,
// from 1), and the offset itself when it is one into the body.
QString place(const Source& source, size_t offset) {
  // An offset past the end, from a fault or from pugixml, is clamped so that both loops stay
  // inside the text.
  offset = std::min(offset, source.size);
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < offset; ++i)
    if (source.text[i] == '\n') ++line, lineStart = i + 1;
  size_t column = 1;
  for (size_t i = lineStart; i < offset; ++i)
    if ((static_cast<unsigned char>(source.text[i]) & 0xC0) != 0x80) ++column;
  const QString lineColumn =
      QCoreApplication::translate("XmlError", "line %1, column %2").arg(line).arg(column);
  // Offsets into converted text are not offsets into the body, so only the line and column are
  // given.
  if (!source.isBody) return QCoreApplication::translate("XmlError", "at %1").arg(lineColumn);
  return QCoreApplication::translate("XmlError", "at offset %1 (%2)").arg(offset).arg(lineColumn);
}

// The document must hold exactly one element at its top level, no text, and
// an XML declaration only as its very beginning.
void checkTopLevel(const pugi::xml_document& document, bool declarationAtStart,
                   const Source& source) {
  auto where = [&](const pugi::xml_node& node) {
    // offset_debug is negative when pugixml does not know the place; it is then reported at offset
    // 0.
    return place(source, size_t(std::max<ptrdiff_t>(node.offset_debug(), 0)));
  };
  int elements = 0;
  bool first = true;
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    switch (node.type()) {
      case pugi::node_element:
        if (++elements > 1)
          notWellFormed(QCoreApplication::translate("XmlError", "a second root element <%1>")
                            .arg(QString::fromUtf8(node.name())),
                        where(node));
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        // notWellFormed never returns, so this case needs no break.
        notWellFormed(QCoreApplication::translate("XmlError", "text outside the root element"),
                      where(node));
      case pugi::node_declaration:
        // A declaration is accepted only as the first node, and only when SettleEncoding found it
        // at the very start of the bytes.
        if (!first || !declarationAtStart)
          notWellFormed(QCoreApplication::translate(
                            "XmlError", "an XML declaration that does not open the document"),
                        where(node));
        break;
      default:
        break;
    }
    first = false;
  }
  // With no node to point at, the place is the start of the text.
  if (elements == 0) notWellFormed(QCoreApplication::translate("XmlError", "no root element"), 0);
}

[[noreturn]] void notSingleText(const pugi::xml_node& element) {
  const ptrdiff_t offset = element.offset_debug();
  QString message =
      QCoreApplication::translate("XmlError",
                                  "The service's answer holds an element <%1> whose content is "
                                  "not a single text")
          .arg(QString::fromUtf8(element.name()));
  // A negative offset means pugixml does not know it, and the message then names no place.
  if (offset >= 0)
    message += QCoreApplication::translate("XmlError", " (at offset %1)").arg(offset);
  fail(message);
}

}  // namespace

// ---------------------------------------------------------------- reading

std::unique_ptr<pugi::xml_document> ParseXml(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  // An empty body is refused before any encoding is settled.
  if (size == 0)
    fail(QCoreApplication::translate(
        "XmlError", "The service's answer is empty; an XML document was expected"));

  bool declarationAtStart = false;
  const Encoding enc = SettleEncoding(data, size, declarationAtStart);
  // The check reads UTF-8 only: a body in another encoding is converted first
  // (after its own check, so that the conversion replaces nothing).
  QByteArray converted;
  // Eight-bit bodies other than Latin-1 are read as they are, without a copy.
  if (enc.family != Family::eightBit) {
    CheckWideText(data, size, enc);
    using C = QStringConverter;
    const C::Encoding from = enc.family == Family::utf16
                                 ? (enc.bigEndian ? C::Utf16BE : C::Utf16LE)
                                 : (enc.bigEndian ? C::Utf32BE : C::Utf32LE);
    // A second byte-order mark is a character of the text, kept.
    QStringDecoder decoder(from, C::Flag::ConvertInitialBom);
    converted = QString(decoder(bytes.sliced(enc.bomLength))).toUtf8();
  } else if (enc.pugi == pugi::encoding_latin1) {
    converted = QString::fromLatin1(bytes).toUtf8();
  }
  // converted stays null when nothing was converted, so isBody tells whether fault offsets are
  // offsets into the body.
  const bool isBody = converted.isNull();
  const Source source{isBody ? bytes.constData() : converted.constData(),
                      size_t(isBody ? size : converted.size()), isBody};

  try {
    xmlcheck::Options options;
    options.asciiOnly = enc.asciiOnly;
    // The byte-order mark is skipped only in the body itself; the converted text was decoded from
    // after the mark.
    xmlcheck::CheckDocument(source.text, source.size, isBody ? size_t(enc.bomLength) : 0, options);
  } catch (const xmlcheck::Fault& fault) {
    // The checker's message is translated in the same XmlError context as the messages here.
    const QString what = QCoreApplication::translate("XmlError", fault.what.c_str());
    const QString where = place(source, fault.offset);
    if (fault.encoding)
      fail(QCoreApplication::translate("XmlError", "The service's answer is not valid %1: %2 %3")
               .arg(QLatin1String(fault.encoding), what, where));
    notWellFormed(what, where);
  }

  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result =
      document->load_buffer(source.text, source.size, kXmlParseOptions, pugi::encoding_utf8);
  if (!result)
    notWellFormed(QString::fromUtf8(result.description()), place(source, size_t(result.offset)));
  // parse_fragment keeps text and further elements outside the root as nodes, so they are refused
  // here rather than by the parser.
  checkTopLevel(*document, declarationAtStart, source);
  return document;
}

XmlValue AttributeValue(const pugi::xml_node& element, const char* qualifiedName) {
  const pugi::xml_attribute attribute = element.attribute(qualifiedName);
  // An attribute that is present but empty is no value, the same as a missing one.
  if (!attribute || !*attribute.value()) return std::nullopt;
  return QString::fromUtf8(attribute.value());
}

const char* NodeUtf8(const pugi::xml_node& element) {
  // A null node's first child is null too.
  const pugi::xml_node content = element.first_child();
  // Text parsed as the element's own value (ReadRootChildren's pieces): the
  // element must have nothing else.
  if (const char* embedded = element.value(); *embedded) {
    // Text held as the element's value plus any child node is not a single text.
    if (content) notSingleText(element);
    return embedded;
  }
  const pugi::xml_node_type type = content.type();
  // No child at all is no value; a null node lands here too.
  if (type == pugi::node_null) return nullptr;
  if ((type != pugi::node_pcdata && type != pugi::node_cdata) || content.next_sibling())
    notSingleText(element);
  const char* text = content.value();
  // An empty text node counts as no value, as rule 6 says.
  return *text ? text : nullptr;
}

XmlValue NodeValue(const pugi::xml_node& element) {
  const char* text = NodeUtf8(element);
  if (!text) return std::nullopt;
  return QString::fromUtf8(text);
}

XmlValue ChildValue(const pugi::xml_node& parent, const char* name) {
  return NodeValue(FindChild(parent, name));
}

pugi::xml_node ChildElement(pugi::xml_node parent, const char* name) {
  pugi::xml_node child = FindChild(parent, name);
  // Appending changes the parsed document, so a later lookup of the same name finds this child.
  if (!child) child = parent.append_child(name);
  return child;
}

QString VariantToText(const XmlValue& value) {
  return value ? *value : QString();
}

QByteArray ValueToId(const XmlValue& value) {
  if (!value)
    throw ConversionError(
        QCoreApplication::translate("ClientErrors", "The service sent an entry without an id")
            .toStdString());
  // The id is the UTF-8 bytes of the text.
  return value->toUtf8();
}

int ValueToInt(const XmlValue& value) {
  // No value raises the same not-an-integer error as a bad text, with an empty text.
  if (!value) throw ConversionError::notInteger(QString());
  return TextToInt(*value);
}

TDateTime ValueToDateTime(const XmlValue& value) {
  // No value is the unknown time 0; a present text must parse.
  return value ? ParseXsDateTime(*value) : TDateTime(0);
}

TDateTime AttributeDateTime(const pugi::xml_node& element, const char* qualifiedName) {
  const char* text = element.attribute(qualifiedName).value();
  // pugixml gives an empty text for a missing attribute, so missing and empty both give 0.
  return *text ? ParseXsDateTimeUtf8(text) : TDateTime(0);
}

TDateTime AttributeDateTime(const pugi::xml_node& element, const char* qualifiedName,
                            TDayOffsets& offsets) {
  const char* text = element.attribute(qualifiedName).value();
  // The same, with the reading thread's own day offsets.
  return *text ? ParseXsDateTimeUtf8(text, offsets) : TDateTime(0);
}
