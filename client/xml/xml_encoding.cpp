/*
 * Settles how an answer body is encoded and checks a UTF-16 or UTF-32 body before conversion.
 * SettleEncoding first lets detectEncoding judge the byte-order mark or leading bytes. It then
 * decodes the leading ASCII characters in that code-unit width with asciiPrefix, reads the
 * declared encoding with readDeclaration and maps its name with classify. A declaration that
 * cannot be read or that contradicts the bytes raises XmlError through fail.
 */
#include "xml_encoding.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <string>

#include "xml.h"

namespace {

// toStdString gives the message as UTF-8 for XmlError.
[[noreturn]] void fail(const QString& message) {
  throw XmlError(message.toStdString());
}

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding as the byte-order mark or the first bytes show it; an 8-bit
// document is refined by its declaration later.
Encoding detectEncoding(const unsigned char* d, qsizetype size) {
  // Past the end, 0x100 is returned, which no byte equals, so a short body matches no pattern; for
  // example, a body of just FF FE fails the UTF-32 test and is taken as UTF-16 LE.
  auto at = [&](qsizetype i) { return i < size ? d[i] : 0x100; };
  const unsigned d0 = at(0), d1 = at(1), d2 = at(2), d3 = at(3);
  // UTF-32 marks are tested before UTF-16 ones, since FF FE 00 00 also begins with the UTF-16 LE
  // mark.
  if (d0 == 0 && d1 == 0 && d2 == 0xFE && d3 == 0xFF)
    return {pugi::encoding_utf32_be, Family::utf32, 4, true};
  if (d0 == 0xFF && d1 == 0xFE && d2 == 0 && d3 == 0)
    return {pugi::encoding_utf32_le, Family::utf32, 4, false};
  if (d0 == 0xFE && d1 == 0xFF) return {pugi::encoding_utf16_be, Family::utf16, 2, true};
  if (d0 == 0xFF && d1 == 0xFE) return {pugi::encoding_utf16_le, Family::utf16, 2, false};
  if (d0 == 0xEF && d1 == 0xBB && d2 == 0xBF) return {pugi::encoding_utf8, Family::eightBit, 3};
  // With no mark, the '<' that opens the document is looked for in each width; bomLength stays 0.
  if (d0 == 0 && d1 == 0 && d2 == 0 && d3 == '<')
    return {pugi::encoding_utf32_be, Family::utf32, 0, true};
  if (d0 == '<' && d1 == 0 && d2 == 0 && d3 == 0)
    return {pugi::encoding_utf32_le, Family::utf32, 0, false};
  if (d0 == 0 && d1 == '<') return {pugi::encoding_utf16_be, Family::utf16, 0, true};
  if (d0 == '<' && d1 == 0) return {pugi::encoding_utf16_le, Family::utf16, 0, false};
  // The default is UTF-8 without a mark.
  return {};
}

// The leading characters of the body as long as they are ASCII (at most
// limit), read in the document's code-unit width.
std::string asciiPrefix(const unsigned char* d, qsizetype size, const Encoding& enc,
                        qsizetype limit) {
  const int width = enc.family == Family::utf32 ? 4 : enc.family == Family::utf16 ? 2 : 1;
  std::string out;
  // Reading starts after the mark, and i + width <= size stops before a partial unit.
  for (qsizetype i = enc.bomLength; i + width <= size && qsizetype(out.size()) < limit;
       i += width) {
    quint32 unit = 0;
    for (int k = 0; k < width; ++k) {
      // For example, UTF-16 BE bytes 00 3C give shift 8 for 00 and shift 0 for 3C, so the unit is
      // '<'.
      const int shift = enc.bigEndian ? 8 * (width - 1 - k) : 8 * k;
      unit |= quint32(d[i + k]) << shift;
    }
    // A NUL or any non-ASCII unit ends the prefix, so the declaration is read from ASCII only.
    if (unit == 0 || unit > 0x7F) break;
    out += char(unit);
  }
  return out;
}

struct Declaration {
  bool atStart = false;  // the body begins with "<?xml"
  std::string encoding;  // as written; empty when not declared
};

Declaration readDeclaration(const std::string& text) {
  Declaration decl;
  // White space must follow "<?xml", so "<?xml-stylesheet" is not taken as a declaration.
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
    // A value whose closing quote lies beyond the prefix leaves the encoding undeclared.
    const size_t end = text.find(quote, i);
    if (end == std::string::npos) break;
    if (name == "encoding") decl.encoding = text.substr(i, end - i);
    i = end + 1;
  }
  return decl;
}

enum class Named { utf8, ascii, latin1, utf16, utf32, unknown };

Named classify(const std::string& name) {
  // toUpper makes the name match regardless of case: "utf-8" becomes "UTF-8".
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
  fail(QCoreApplication::translate(
           "XmlError",
           "The service's answer uses the character encoding \"%1\", which cannot be "
           "read (only UTF-8, UTF-16, UTF-32 and ISO-8859-1 can)")
           .arg(QString::fromLatin1(name.data(), qsizetype(name.size()))));
}

[[noreturn]] void mismatchedEncoding(const std::string& name) {
  fail(QCoreApplication::translate(
           "XmlError",
           "The service's answer declares the character encoding \"%1\" but is not "
           "written in it")
           .arg(QString::fromLatin1(name.data(), qsizetype(name.size()))));
}

// what is marked with QT_TRANSLATE_NOOP by its callers and is translated here at run time.
[[noreturn]] void badText(const char* encoding, const char* what, qsizetype offset) {
  fail(QCoreApplication::translate("XmlError",
                                   "The service's answer is not valid %1: %2 at offset %3")
           .arg(QLatin1String(encoding), QCoreApplication::translate("XmlError", what))
           .arg(offset));
}

[[noreturn]] void nulCharacter(qsizetype offset) {
  fail(QCoreApplication::translate(
           "XmlError", "The service's answer is not well-formed XML: a NUL character at offset %1")
           .arg(offset));
}

}  // namespace

Encoding SettleEncoding(const unsigned char* d, qsizetype size, bool& declarationAtStart) {
  Encoding enc = detectEncoding(d, size);
  // Without a mark, a body opening with these four bytes is refused under the name EBCDIC before
  // any declaration is read.
  if (enc.bomLength == 0 && size >= 4 && d[0] == 0x4C && d[1] == 0x6F && d[2] == 0xA7 &&
      d[3] == 0x94)
    unreadableEncoding("EBCDIC");
  // The prefix is capped at 256 characters, which bounds the work on a long body.
  const Declaration decl = readDeclaration(asciiPrefix(d, size, enc, 256));
  declarationAtStart = decl.atStart;
  // With no declared encoding, the encoding the bytes show stands.
  if (decl.encoding.empty()) return enc;
  const Named named = classify(decl.encoding);
  if (named == Named::unknown) unreadableEncoding(decl.encoding);
  switch (enc.family) {
    case Family::eightBit:
      // US-ASCII keeps the UTF-8 reading but sets asciiOnly; ISO-8859-1 is refused after a UTF-8
      // mark, which contradicts it.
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
      // The byte order comes from the bytes, so "UTF-16BE" declared over FF FE is still read as
      // little-endian.
      if (named == Named::utf16) return enc;
      break;
    case Family::utf32:
      if (named == Named::utf32) return enc;
      break;
  }
  // Every break leads here; for example, "UTF-16" declared in an 8-bit body.
  mismatchedEncoding(decl.encoding);
}

void CheckWideText(const unsigned char* d, qsizetype size, const Encoding& enc) {
  const int width = enc.family == Family::utf32 ? 4 : 2;
  const char* name = width == 4 ? "UTF-32" : "UTF-16";
  // For example, a UTF-16 mark plus 5 bytes gives (7 - 2) % 2 = 1, so the body is refused as
  // truncated at offset size.
  if ((size - enc.bomLength) % width != 0)
    badText(name, QT_TRANSLATE_NOOP("XmlError", "a truncated character"), size);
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
        badText(name, QT_TRANSLATE_NOOP("XmlError", "an invalid character"), i);
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs a low one in the next unit. Because the length is a whole number of
      // units, i + 2 < size means that unit is present: D83D DE00 passes.
      if (i + 2 >= size || unitAt(i + 2) < 0xDC00 || unitAt(i + 2) > 0xDFFF)
        badText(name, QT_TRANSLATE_NOOP("XmlError", "an unpaired surrogate"), i);
      // Together with the loop's own step, this passes the low surrogate already checked.
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      // A low surrogate with no high one before it.
      badText(name, QT_TRANSLATE_NOOP("XmlError", "an unpaired surrogate"), i);
    }
  }
}
