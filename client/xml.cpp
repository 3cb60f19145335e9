#include "xml.h"

#include <QStringConverter>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "errors.h"
#include "xml_check.h"

namespace {

// ---------------------------------------------------------------- parsing

constexpr unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute |
    pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration |
    // Keeps text and further elements outside the root as nodes, so that they
    // can be refused below instead of being dropped silently.
    pugi::parse_fragment;

[[noreturn]] void fail(const QString& message) {
  throw XmlError(message.toStdString());
}

[[noreturn]] void notWellFormed(const QString& what, const QString& where) {
  fail(QStringLiteral("The service's answer is not well-formed XML: %1 %2").arg(what, where));
}

[[noreturn]] void notWellFormed(const QString& what, qint64 offset) {
  notWellFormed(what, QStringLiteral("at offset %1").arg(offset));
}

// The text that the check and pugixml read: the body itself when it is
// UTF-8, else the body converted to UTF-8.
struct Source {
  const char* text;
  size_t size;
  bool isBody;
};

// Where offset stands in the source: its line and column (in characters,
// from 1), and the offset itself when it is one into the body.
QString place(const Source& source, size_t offset) {
  offset = std::min(offset, source.size);
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < offset; ++i)
    if (source.text[i] == '\n') ++line, lineStart = i + 1;
  size_t column = 1;
  for (size_t i = lineStart; i < offset; ++i)
    if ((static_cast<unsigned char>(source.text[i]) & 0xC0) != 0x80) ++column;
  const QString lineColumn = QStringLiteral("line %1, column %2").arg(line).arg(column);
  if (!source.isBody) return QStringLiteral("at ") + lineColumn;
  return QStringLiteral("at offset %1 (%2)").arg(offset).arg(lineColumn);
}

enum class Family { eightBit, utf16, utf32 };

struct Encoding {
  pugi::xml_encoding pugi = pugi::encoding_utf8;
  Family family = Family::eightBit;
  int bomLength = 0;
  bool bigEndian = false;
  bool asciiOnly = false;  // declared as US-ASCII
};

// The encoding as the byte-order mark or the first bytes show it; an 8-bit
// document is refined by its declaration later.
Encoding detectEncoding(const unsigned char* d, qsizetype size) {
  auto at = [&](qsizetype i) { return i < size ? d[i] : 0x100; };
  const unsigned d0 = at(0), d1 = at(1), d2 = at(2), d3 = at(3);
  if (d0 == 0 && d1 == 0 && d2 == 0xFE && d3 == 0xFF)
    return {pugi::encoding_utf32_be, Family::utf32, 4, true};
  if (d0 == 0xFF && d1 == 0xFE && d2 == 0 && d3 == 0)
    return {pugi::encoding_utf32_le, Family::utf32, 4, false};
  if (d0 == 0xFE && d1 == 0xFF) return {pugi::encoding_utf16_be, Family::utf16, 2, true};
  if (d0 == 0xFF && d1 == 0xFE) return {pugi::encoding_utf16_le, Family::utf16, 2, false};
  if (d0 == 0xEF && d1 == 0xBB && d2 == 0xBF) return {pugi::encoding_utf8, Family::eightBit, 3};
  if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == '<')
    return {pugi::encoding_utf32_be, Family::utf32, 0, true};
  if (d0 == '<' && d1 == 0 && d2 == 0 && d3 == 0)
    return {pugi::encoding_utf32_le, Family::utf32, 0, false};
  if (d0 == 0 && d1 == '<') return {pugi::encoding_utf16_be, Family::utf16, 0, true};
  if (d0 == '<' && d1 == 0) return {pugi::encoding_utf16_le, Family::utf16, 0, false};
  return {};
}

// The leading characters of the body as long as they are ASCII (at most
// limit), read in the document's code-unit width.
std::string asciiPrefix(const unsigned char* d, qsizetype size, const Encoding& enc,
                        qsizetype limit) {
  const int width = enc.family == Family::utf32 ? 4 : enc.family == Family::utf16 ? 2 : 1;
  std::string out;
  for (qsizetype i = enc.bomLength; i + width <= size && qsizetype(out.size()) < limit;
       i += width) {
    quint32 unit = 0;
    for (int k = 0; k < width; ++k) {
      const int shift = enc.bigEndian ? 8 * (width - 1 - k) : 8 * k;
      unit |= quint32(d[i + k]) << shift;
    }
    if (unit == 0 || unit > 0x7F) break;
    out += char(unit);
  }
  return out;
}

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct Declaration {
  bool atStart = false;  // the body begins with "<?xml"
  std::string encoding;  // as written; empty when not declared
};

Declaration readDeclaration(const std::string& text) {
  Declaration decl;
  if (text.size() < 6 || text.compare(0, 5, "<?xml") != 0 || !isXmlSpace(text[5])) return decl;
  decl.atStart = true;
  size_t i = 5;
  for (;;) {
    while (i < text.size() && isXmlSpace(text[i])) ++i;
    const size_t nameStart = i;
    while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || text[i] == '_')) ++i;
    if (i == nameStart) break;
    const std::string name = text.substr(nameStart, i - nameStart);
    while (i < text.size() && isXmlSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '=') break;
    ++i;
    while (i < text.size() && isXmlSpace(text[i])) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) break;
    const char quote = text[i++];
    const size_t end = text.find(quote, i);
    if (end == std::string::npos) break;
    if (name == "encoding") decl.encoding = text.substr(i, end - i);
    i = end + 1;
  }
  return decl;
}

enum class Named { utf8, ascii, latin1, utf16, utf32, unknown };

Named classify(const std::string& name) {
  const QByteArray upper = QByteArray::fromStdString(name).toUpper();
  for (const char* n : {"UTF-8", "UTF8"})
    if (upper == n) return Named::utf8;
  for (const char* n : {"US-ASCII", "ASCII"})
    if (upper == n) return Named::ascii;
  for (const char* n : {"ISO-8859-1", "ISO_8859-1", "ISO8859-1", "LATIN1", "LATIN-1", "L1"})
    if (upper == n) return Named::latin1;
  for (const char* n : {"UTF-16", "UTF-16LE", "UTF-16BE", "UCS-2", "ISO-10646-UCS-2"})
    if (upper == n) return Named::utf16;
  for (const char* n : {"UTF-32", "UTF-32LE", "UTF-32BE", "UCS-4", "ISO-10646-UCS-4"})
    if (upper == n) return Named::utf32;
  return Named::unknown;
}

[[noreturn]] void unreadableEncoding(const std::string& name) {
  fail(QStringLiteral("The service's answer uses the character encoding \"%1\", which cannot be "
                      "read (only UTF-8, UTF-16, UTF-32 and ISO-8859-1 can)")
           .arg(QString::fromLatin1(name.data(), qsizetype(name.size()))));
}

[[noreturn]] void mismatchedEncoding(const std::string& name) {
  fail(QStringLiteral("The service's answer declares the character encoding \"%1\" but is not "
                      "written in it")
           .arg(QString::fromLatin1(name.data(), qsizetype(name.size()))));
}

// Settles the encoding from the bytes and the declaration; raises XmlError
// for an encoding that cannot be read or that contradicts the bytes.
Encoding settleEncoding(const unsigned char* d, qsizetype size, bool& declarationAtStart) {
  Encoding enc = detectEncoding(d, size);
  if (enc.bomLength == 0 && size >= 4 && d[0] == 0x4C && d[1] == 0x6F && d[2] == 0xA7 &&
      d[3] == 0x94)
    unreadableEncoding("EBCDIC");
  const Declaration decl = readDeclaration(asciiPrefix(d, size, enc, 256));
  declarationAtStart = decl.atStart;
  if (decl.encoding.empty()) return enc;
  const Named named = classify(decl.encoding);
  if (named == Named::unknown) unreadableEncoding(decl.encoding);
  switch (enc.family) {
    case Family::eightBit:
      if (named == Named::utf8) return enc;
      if (named == Named::ascii) {
        enc.asciiOnly = true;
        return enc;
      }
      if (named == Named::latin1 && enc.bomLength == 0) {
        enc.pugi = pugi::encoding_latin1;
        return enc;
      }
      break;
    case Family::utf16:
      if (named == Named::utf16) return enc;
      break;
    case Family::utf32:
      if (named == Named::utf32) return enc;
      break;
  }
  mismatchedEncoding(decl.encoding);
}

[[noreturn]] void badText(const char* encoding, const char* what, qsizetype offset) {
  fail(QStringLiteral("The service's answer is not valid %1: %2 at offset %3")
           .arg(QLatin1String(encoding), QLatin1String(what))
           .arg(offset));
}

[[noreturn]] void nulCharacter(qsizetype offset) {
  notWellFormed(QStringLiteral("a NUL character"), offset);
}

void checkWide(const unsigned char* d, qsizetype size, const Encoding& enc) {
  const int width = enc.family == Family::utf32 ? 4 : 2;
  const char* name = width == 4 ? "UTF-32" : "UTF-16";
  if ((size - enc.bomLength) % width != 0) badText(name, "a truncated character", size);
  auto unitAt = [&](qsizetype i) {
    quint32 unit = 0;
    for (int k = 0; k < width; ++k)
      unit |= quint32(d[i + k]) << (enc.bigEndian ? 8 * (width - 1 - k) : 8 * k);
    return unit;
  };
  for (qsizetype i = enc.bomLength; i < size; i += width) {
    const quint32 unit = unitAt(i);
    if (unit == 0) nulCharacter(i);
    if (width == 4) {
      if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF))
        badText(name, "an invalid character", i);
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 2 >= size || unitAt(i + 2) < 0xDC00 || unitAt(i + 2) > 0xDFFF)
        badText(name, "an unpaired surrogate", i);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      badText(name, "an unpaired surrogate", i);
    }
  }
}

// The document must hold exactly one element at its top level, no text, and
// an XML declaration only as its very beginning.
void checkTopLevel(const pugi::xml_document& document, bool declarationAtStart,
                   const Source& source) {
  auto where = [&](const pugi::xml_node& node) {
    return place(source, size_t(std::max<ptrdiff_t>(node.offset_debug(), 0)));
  };
  int elements = 0;
  bool first = true;
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    switch (node.type()) {
      case pugi::node_element:
        if (++elements > 1)
          notWellFormed(
              QStringLiteral("a second root element <%1>").arg(QString::fromUtf8(node.name())),
              where(node));
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        notWellFormed(QStringLiteral("text outside the root element"), where(node));
      case pugi::node_declaration:
        if (!first || !declarationAtStart)
          notWellFormed(QStringLiteral("an XML declaration that does not open the document"),
                        where(node));
        break;
      default:
        break;
    }
    first = false;
  }
  if (elements == 0) notWellFormed(QStringLiteral("no root element"), 0);
}

// ---------------------------------------------------------------- names

// The prefix of a qualified name (empty for none).
std::string_view prefixOf(const char* qualifiedName) {
  const char* colon = std::strchr(qualifiedName, ':');
  return colon ? std::string_view(qualifiedName, size_t(colon - qualifiedName))
               : std::string_view();
}

// Equality of two NUL-terminated names; the names compared here are short, so
// a plain loop beats a library call.
bool sameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// An element name split once: the whole qualified name and its local part
// (the same pointer when there is no prefix).
struct QualifiedName {
  explicit QualifiedName(const char* name) : qualified(name), local(name) {
    for (const char* p = name; *p; ++p)
      if (*p == ':') {
        local = p + 1;
        break;
      }
  }
  // A name already split: local is name itself or follows its first colon.
  QualifiedName(const char* name, const char* localPart) : qualified(name), local(localPart) {}
  std::string_view prefix() const {
    return local == qualified ? std::string_view()
                              : std::string_view(qualified, size_t(local - qualified - 1));
  }
  // The qualified or the local name equals name.
  bool matches(const char* name) const {
    if (qualified[0] == name[0] && sameName(qualified, name)) return true;
    return local != qualified && local[0] == name[0] && sameName(local, name);
  }
  const char* qualified;
  const char* local;
};

inline bool declaresNamespaces(const pugi::xml_node& element) {
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    if (std::strncmp(n, "xmlns", 5) == 0 && (n[5] == 0 || n[5] == ':')) return true;
  }
  return false;
}

// The namespace bound to prefix where element stands, from the declarations
// on the element and its ancestors; nullptr for none (also for an unbound
// prefix and for a default namespace undeclared with xmlns="").
const char* resolvePrefix(pugi::xml_node element, std::string_view prefix) {
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  for (; element && element.type() == pugi::node_element; element = element.parent()) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      const char* n = a.name();
      if (std::strncmp(n, "xmlns", 5) != 0) continue;
      const bool matches =
          prefix.empty() ? n[5] == 0 : n[5] == ':' && std::string_view(n + 6) == prefix;
      if (matches) return *a.value() ? a.value() : nullptr;
    }
  }
  return nullptr;
}

// Whether a child element whose name already matched stands in the parent's
// namespace, or the parent has none. parentNs caches the parent's namespace
// between calls (resolved once, and only when needed).
struct ParentNamespace {
  explicit ParentNamespace(const pugi::xml_node& p) : parent(p), prefix(prefixOf(p.name())) {}
  const char* get() {
    if (!resolved) {
      uri = resolvePrefix(parent, prefix);
      resolved = true;
    }
    return uri;
  }
  const pugi::xml_node& parent;
  std::string_view prefix;
  bool resolved = false;
  const char* uri = nullptr;
};

// Inline: every child that a lookup matches comes here, and the usual case
// costs one look at its attributes.
inline bool inParentNamespace(const pugi::xml_node& child, const QualifiedName& name,
                              ParentNamespace& parentNs) {
  // Same prefix and no declarations of its own: the child sees the parent's
  // bindings, so its namespace is the parent's. The usual case, decided
  // without looking at any ancestor.
  const std::string_view prefix = name.prefix();
  if (prefix == parentNs.prefix && !declaresNamespaces(child)) return true;
  const char* parentUri = parentNs.get();
  if (!parentUri) return true;
  const char* childUri = resolvePrefix(child, prefix);
  return childUri && std::strcmp(childUri, parentUri) == 0;
}

[[noreturn]] void notSingleText(const pugi::xml_node& element) {
  const ptrdiff_t offset = element.offset_debug();
  QString message = QStringLiteral(
                        "The service's answer holds an element <%1> whose content is "
                        "not a single text")
                        .arg(QString::fromUtf8(element.name()));
  if (offset >= 0) message += QStringLiteral(" (at offset %1)").arg(offset);
  fail(message);
}

// Writes the line breaks of written text so that the reader stores those the
// text means. A reader's line-end normalisation turns a CR LF pair into LF,
// the break of the service's own texts (which the contact reader shows as
// CR LF): such a pair is written as it is. Every other carriage return
// becomes a character reference, which a reader keeps as a carriage return.
// Attribute values already arrive escaped; the documents written here hold no
// CDATA sections or comments, the only places where a reference would not be
// read back.
class LineBreakWriter : public pugi::xml_writer {
 public:
  explicit LineBreakWriter(QByteArray& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    const char* end = p + size;
    if (crPending_ && p < end) {
      writeCr(*p == '\n');
      crPending_ = false;
    }
    while (p < end) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
      if (!cr) {
        out_.append(p, end - p);
        break;
      }
      out_.append(p, cr - p);
      p = cr + 1;
      if (p == end) {
        crPending_ = true;  // the next piece tells what follows it
        break;
      }
      writeCr(*p == '\n');
    }
  }
  // After the last piece: a carriage return at the very end ends no pair.
  void finish() {
    if (crPending_) writeCr(false);
    crPending_ = false;
  }

 private:
  void writeCr(bool beforeLineFeed) { out_.append(beforeLineFeed ? "\r" : "&#13;"); }

  QByteArray& out_;
  bool crPending_ = false;
};

}  // namespace

// ---------------------------------------------------------------- reading

std::unique_ptr<pugi::xml_document> ParseXml(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  if (size == 0)
    fail(QStringLiteral("The service's answer is empty; an XML document was expected"));

  bool declarationAtStart = false;
  const Encoding enc = settleEncoding(data, size, declarationAtStart);
  // The check reads UTF-8 only: a body in another encoding is converted first
  // (after its own check, so that the conversion replaces nothing).
  QByteArray converted;
  if (enc.family != Family::eightBit) {
    checkWide(data, size, enc);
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
  const bool isBody = converted.isNull();
  const Source source{isBody ? bytes.constData() : converted.constData(),
                      size_t(isBody ? size : converted.size()), isBody};

  try {
    xmlcheck::Options options;
    options.asciiOnly = enc.asciiOnly;
    xmlcheck::CheckDocument(source.text, source.size, isBody ? size_t(enc.bomLength) : 0, options);
  } catch (const xmlcheck::Fault& fault) {
    const QString what = QString::fromStdString(fault.what);
    const QString where = place(source, fault.offset);
    if (fault.encoding)
      fail(QStringLiteral("The service's answer is not valid %1: %2 %3")
               .arg(QLatin1String(fault.encoding), what, where));
    notWellFormed(what, where);
  }

  auto document = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result =
      document->load_buffer(source.text, source.size, kParseOptions, pugi::encoding_utf8);
  if (!result)
    notWellFormed(QString::fromUtf8(result.description()), place(source, size_t(result.offset)));
  checkTopLevel(*document, declarationAtStart, source);
  return document;
}

namespace {

// A scan of the markup of a UTF-8 body, without parsing it: where each
// construct that starts with '<' ends. It only finds boundaries; pugixml
// judges every byte afterwards.
enum class Markup { startTag, emptyTag, endTag, other, bad };

const char* findText(const char* from, const char* end, std::string_view text) {
  const void* at = memmem(from, size_t(end - from), text.data(), text.size());
  return static_cast<const char*>(at);
}

// p points at a '<'; advances p past the construct and says what it was.
Markup nextMarkup(const char*& p, const char* end) {
  const char* const start = p;
  if (end - p < 2) return Markup::bad;
  const char second = p[1];
  if (second == '!') {
    const std::string_view rest(p, size_t(end - p));
    const char* close = nullptr;
    if (rest.starts_with("<!--"))
      close = findText(p + 4, end, "-->");
    else if (rest.starts_with("<![CDATA["))
      close = findText(p + 9, end, "]]>");
    // A document type declaration and anything else: not for this scan.
    if (!close) return Markup::bad;
    p = close + 3;
    return Markup::other;
  }
  if (second == '?') {
    const char* close = findText(p + 2, end, "?>");
    if (!close) return Markup::bad;
    p = close + 2;
    return Markup::other;
  }
  if (second == '/') {
    const char* close = static_cast<const char*>(std::memchr(p + 2, '>', size_t(end - p - 2)));
    if (!close) return Markup::bad;
    p = close + 1;
    return Markup::endTag;
  }
  // A start tag: the first '>' outside quoted attribute values.
  for (const char* q = start + 1; q < end; ++q) {
    const char c = *q;
    if (c == '"' || c == '\'') {
      q = static_cast<const char*>(std::memchr(q + 1, c, size_t(end - q - 1)));
      if (!q) return Markup::bad;
    } else if (c == '>') {
      p = q + 1;
      return q[-1] == '/' ? Markup::emptyTag : Markup::startTag;
    } else if (c == '<') {
      return Markup::bad;
    }
  }
  return Markup::bad;
}

bool isNameStart(char c) {
  return c != '!' && c != '?' && c != '/' && !isXmlSpace(c) && c != '>' && c != '<';
}

// An attribute value written between double quotes.
void appendAttributeValue(std::string& out, const char* value) {
  out += '"';
  for (const char* p = value; *p; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *p;
    }
  }
  out += '"';
}

// The start tag of an element named rootName with the namespace
// declarations of root.
std::string wrapperStartTag(std::string_view rootName, const pugi::xml_node& root) {
  std::string tag("<");
  tag.append(rootName);
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    if (std::strncmp(n, "xmlns", 5) != 0 || (n[5] != 0 && n[5] != ':')) continue;
    tag += ' ';
    tag += n;
    tag += '=';
    appendAttributeValue(tag, a.value());
  }
  tag += '>';
  return tag;
}

// Where the pieces of [begin, end) begin, each about pieceSize bytes and
// ending just after an occurrence of childClose, followed by end.
std::vector<const char*> pieceBounds(const char* begin, const char* end,
                                     const std::string& childClose, size_t pieceSize) {
  std::vector<const char*> bounds;
  for (const char* piece = begin; piece < end;) {
    bounds.push_back(piece);
    const char* pieceEnd = end;
    if (!childClose.empty() && size_t(end - piece) > pieceSize) {
      const char* tag = findText(piece + pieceSize, end, childClose);
      if (tag) pieceEnd = tag + childClose.size();
    }
    piece = pieceEnd;
  }
  bounds.push_back(end);
  return bounds;
}

}  // namespace

bool ReadRootChildren(const QByteArray& bytes,
                      const std::function<void(const pugi::xml_node&, size_t)>& onRoot,
                      const std::function<void(size_t, const pugi::xml_node&)>& onChild,
                      int threads, size_t pieceSize) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  if (size == 0) return false;
  try {
    bool declarationAtStart = false;
    const Encoding enc = settleEncoding(data, size, declarationAtStart);
    if (enc.family != Family::eightBit || enc.pugi != pugi::encoding_utf8 || enc.asciiOnly)
      return false;
  } catch (const XmlError&) {
    return false;
  }

  // The root's start tag: the first start tag of the body.
  const char* const begin = bytes.constData();
  const char* const end = begin + size;
  const char* p = begin;
  const char* rootStart = nullptr;
  while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p))))) {
    const char* at = p;
    const Markup kind = nextMarkup(p, end);
    if (kind == Markup::startTag) {
      rootStart = at;
      break;
    }
    // An empty root, an end tag first or a scan fault: a small or faulty
    // document, which ParseXml reads whole.
    if (kind != Markup::other) return false;
  }
  if (!rootStart || !isNameStart(rootStart[1])) return false;
  const char* const contentStart = p;
  const char* nameEnd = rootStart + 1;
  while (isNameStart(*nameEnd)) ++nameEnd;
  const std::string_view rootName(rootStart + 1, size_t(nameEnd - rootStart - 1));

  // The root's end tag: the last "</name" of the body, then blanks and '>'.
  std::string rootClose("</");
  rootClose.append(rootName);
  if (size_t(end - contentStart) < rootClose.size()) return false;
  const char* contentEnd = nullptr;
  for (const char* q = end - rootClose.size(); q >= contentStart; --q) {
    if (*q != '<' || std::string_view(q, rootClose.size()) != rootClose) continue;
    contentEnd = q;
    break;
  }
  if (!contentEnd) return false;

  // Prolog, root start tag, root end tag and epilog, checked by ParseXml
  // (placement of the declaration, a second root, text outside the root).
  QByteArray skeleton(begin, contentStart - begin);
  skeleton.append(contentEnd, end - contentEnd);
  std::unique_ptr<pugi::xml_document> skeletonDocument;
  try {
    skeletonDocument = ParseXml(skeleton);
  } catch (const XmlError&) {
    return false;
  }
  const pugi::xml_node root = skeletonDocument->document_element();
  if (root.first_child()) return false;

  // The content is parsed in pieces of about pieceSize bytes, each ending just
  // after an end tag of the first child's name. Where such a tag is not a
  // child's end (say inside a comment or a deeper element), the piece is not
  // well-formed on its own and the read gives up.
  const char* firstChild = contentStart;
  while ((firstChild = static_cast<const char*>(
              std::memchr(firstChild, '<', size_t(contentEnd - firstChild))))) {
    if (isNameStart(firstChild[1])) break;
    if (nextMarkup(firstChild, contentEnd) != Markup::other) return false;
  }
  std::string childClose;
  if (firstChild) {
    const char* n = firstChild + 1;
    while (isNameStart(*n)) ++n;
    childClose.assign("</").append(firstChild + 1, size_t(n - firstChild - 1)).append(">");
  }

  // Each piece stands inside an element of the root's name that declares the
  // root's namespaces, so that names resolve as in the whole body.
  const std::string open = wrapperStartTag(rootName, root);
  const std::string close = rootClose + '>';
  const std::vector<const char*> pieces =
      pieceBounds(contentStart, contentEnd, childClose, pieceSize);
  const size_t count = pieces.size() - 1;
  onRoot(root, count);

  // Each reader takes the next piece not yet taken; the first fault stops
  // them all.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto read = [&] {
    try {
      pugi::xml_document document;
      std::string buffer;
      for (size_t k = next++; k < count && !failed; k = next++) {
        // The check of the piece's bytes (ParseXml checked the skeleton's).
        try {
          xmlcheck::CheckContent(pieces[k], size_t(pieces[k + 1] - pieces[k]));
        } catch (const xmlcheck::Fault&) {
          failed = true;
          return;
        }
        buffer.assign(open);
        buffer.append(pieces[k], size_t(pieces[k + 1] - pieces[k]));
        buffer.append(close);
        // An element's leading text is kept as its value rather than as a
        // child node of its own: a third fewer nodes for a contact list,
        // read alike by NodeUtf8.
        const bool parsed = document.load_buffer_inplace(buffer.data(), buffer.size(),
                                                         kParseOptions | pugi::parse_embed_pcdata,
                                                         pugi::encoding_utf8);
        // The wrapper must be the only node at the top: else the piece closed it.
        const pugi::xml_node wrapper = document.first_child();
        if (!parsed || wrapper.type() != pugi::node_element || wrapper.next_sibling()) {
          failed = true;
          return;
        }
        for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling())
          if (child.type() == pugi::node_element) onChild(k, child);
      }
    } catch (...) {
      // From onChild, or memory running out: raised again after the join.
      const std::lock_guard<std::mutex> lock(errorMutex);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  // Room for every helper first: once one runs, nothing here may throw
  // before the join.
  std::vector<std::thread> helpers;
  helpers.reserve(size_t(std::max(threads - 1, 0)));
  try {
    for (int t = 1; t < threads && size_t(t) < count; ++t) helpers.emplace_back(read);
  } catch (const std::system_error&) {
    // No further thread: the ones running read the rest.
  }
  read();
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
  return !failed;
}

XmlValue AttributeValue(const pugi::xml_node& element, const char* qualifiedName) {
  const pugi::xml_attribute attribute = element.attribute(qualifiedName);
  if (!attribute || !*attribute.value()) return std::nullopt;
  return QString::fromUtf8(attribute.value());
}

pugi::xml_node FindChild(const pugi::xml_node& parent, const char* name) {
  if (!parent || !name || !*name) return {};
  ParentNamespace parentNs(parent);
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const QualifiedName childName(child.name());
    if (childName.matches(name) && inParentNamespace(child, childName, parentNs)) return child;
  }
  return {};
}

void FindChildren(const pugi::xml_node& parent, const ChildName* names, int count,
                  pugi::xml_node* found) {
  static const pugi::xml_node kNone;
  // Bit i is set while names[i] is still to be found.
  unsigned long long open = 0;
  for (int i = 0; i < count; ++i) {
    found[i] = kNone;
    if (i < 64 && *names[i].text) open |= 1ULL << i;
  }
  if (!parent || !open) return;
  ParentNamespace parentNs(parent);
  for (pugi::xml_node child = parent.first_child(); child && open; child = child.next_sibling()) {
    // Text and comments have no name; a processing instruction may share
    // one with an element, so the type is tested once a name matched.
    const char* const name = child.name();
    if (!*name) continue;
    // The open names equal to the child's name as written. One without a
    // prefix tells that the child has none: its local name is the same.
    unsigned long long matched = 0;
    bool prefixed = false;
    for (unsigned long long rest = open; rest; rest &= rest - 1) {
      const int i = __builtin_ctzll(rest);
      if (name[0] != names[i].text[0] || !sameName(name, names[i].text)) continue;
      matched |= 1ULL << i;
      prefixed = names[i].prefixed;
    }
    // Else, or when that name has a prefix, those equal to its local name.
    const char* local = name;
    if (!matched || prefixed) {
      if (const char* colon = std::strchr(name, ':')) {
        local = colon + 1;
        for (unsigned long long rest = open & ~matched; rest; rest &= rest - 1) {
          const int i = __builtin_ctzll(rest);
          if (local[0] == names[i].text[0] && sameName(local, names[i].text)) matched |= 1ULL << i;
        }
      }
    }
    if (!matched || child.type() != pugi::node_element) continue;
    if (!inParentNamespace(child, QualifiedName(name, local), parentNs)) continue;
    for (unsigned long long rest = matched; rest; rest &= rest - 1)
      found[__builtin_ctzll(rest)] = child;
    open &= ~matched;
  }
}

const char* NodeUtf8(const pugi::xml_node& element) {
  // A null node's first child is null too.
  const pugi::xml_node content = element.first_child();
  // Text parsed as the element's own value (ReadRootChildren's pieces): the
  // element must have nothing else.
  if (const char* embedded = element.value(); *embedded) {
    if (content) notSingleText(element);
    return embedded;
  }
  const pugi::xml_node_type type = content.type();
  if (type == pugi::node_null) return nullptr;
  if ((type != pugi::node_pcdata && type != pugi::node_cdata) || content.next_sibling())
    notSingleText(element);
  const char* text = content.value();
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
  if (!child) child = parent.append_child(name);
  return child;
}

QString VariantToText(const XmlValue& value) {
  return value ? *value : QString();
}

QByteArray ValueToId(const XmlValue& value) {
  if (!value) throw ConversionError("The service sent an entry without an id");
  return value->toUtf8();
}

int ValueToInt(const XmlValue& value) {
  if (!value) throw ConversionError::notInteger(QString());
  return TextToInt(*value);
}

TDateTime ValueToDateTime(const XmlValue& value) {
  return value ? ParseXsDateTime(*value) : TDateTime(0);
}

TDateTime AttributeDateTime(const pugi::xml_node& element, const char* qualifiedName) {
  const char* text = element.attribute(qualifiedName).value();
  return *text ? ParseXsDateTimeUtf8(text) : TDateTime(0);
}

// ---------------------------------------------------------------- writing

pugi::xml_node SetChildText(pugi::xml_node parent, const char* name, const QByteArray& text) {
  pugi::xml_node child = ChildElement(parent, name);
  while (pugi::xml_node content = child.first_child()) child.remove_child(content);
  if (!text.isEmpty()) child.append_child(pugi::node_pcdata).set_value(text.constData());
  return child;
}

pugi::xml_node SetChildText(pugi::xml_node parent, const char* name, const QString& text) {
  return SetChildText(parent, name, text.toUtf8());
}

QByteArray SerializeXml(const pugi::xml_document& document) {
  QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  LineBreakWriter writer(out);
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_declaration) continue;
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  }
  writer.finish();
  return out;
}
