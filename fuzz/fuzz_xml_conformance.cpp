// Fuzz target: the xml layer against expat, a conforming XML 1.0 parser.
// Whatever body expat refuses, every reader of ours refuses: ParseXml and the
// category and contact list readers raise XmlError, and the contact list's
// reader in pieces declines it (ParseContacts then reads it whole and
// raises). The other way round is not checked: expat accepts what our reader
// refuses on purpose (a document type declaration).
//
// Encodings: expat reads UTF-8, UTF-16, ISO-8859-1 and US-ASCII under their
// usual names. A body in UTF-32, or one whose declaration names one of these
// by an alias expat does not know ("LATIN1", "UCS-2", "UTF8"), is judged by
// expat with the encoding our reader settles on given from outside: UTF-32 is
// converted to UTF-8 first. Our own checks of the encoding (the bytes against
// the declaration) are tests of their own (tests/client/test_xml.cpp).
//
// With PELLUCARD_FUZZ_BOTH_WAYS set, a body expat accepts that holds no
// document type declaration and that our reader refuses stops the run as
// well: a look for needless refusals, not a rule.
#include <expat.h>

#include <QByteArray>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "contact_list_reader.h"
#include "model.h"
#include "xml.h"

namespace {

struct Verdict {
  bool accepted;
  std::string error;
};

Verdict expatParse(const QByteArray& body, const char* encoding) {
  XML_Parser parser = XML_ParserCreate(encoding);
  if (!parser) std::abort();
  const bool ok = XML_Parse(parser, body.constData(), int(body.size()), XML_TRUE) == XML_STATUS_OK;
  Verdict verdict{ok, std::string()};
  if (!ok)
    verdict.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser));
  if (!ok && XML_GetErrorCode(parser) == XML_ERROR_UNKNOWN_ENCODING) verdict.error.insert(0, "?");
  XML_ParserFree(parser);
  return verdict;
}

// The encoding our reader sees in a body's first bytes, when expat cannot
// tell it by itself: UTF-32 (as the byte order), else nothing.
std::optional<bool> utf32BigEndian(const QByteArray& b) {
  if (b.size() < 4) return std::nullopt;
  const auto u = [&](int i) { return static_cast<unsigned char>(b[i]); };
  if ((u(0) == 0 && u(1) == 0 && u(2) == 0xFE && u(3) == 0xFF) ||
      (u(0) == 0 && u(1) == 0 && u(2) == 0 && u(3) == '<'))
    return true;
  if ((u(0) == 0xFF && u(1) == 0xFE && u(2) == 0 && u(3) == 0) ||
      (u(0) == '<' && u(1) == 0 && u(2) == 0 && u(3) == 0))
    return false;
  return std::nullopt;
}

// UTF-32 to UTF-8; nullopt for a code unit that is no character.
std::optional<QByteArray> utf32ToUtf8(const QByteArray& b, bool bigEndian) {
  if (b.size() % 4) return std::nullopt;
  const bool bom = (bigEndian ? b.startsWith(QByteArray("\0\0\xFE\xFF", 4))
                              : b.startsWith(QByteArray("\xFF\xFE\0\0", 4)));
  QByteArray out;
  for (qsizetype i = bom ? 4 : 0; i < b.size(); i += 4) {
    char32_t c = 0;
    for (int k = 0; k < 4; ++k)
      c |= char32_t(static_cast<unsigned char>(b[i + k])) << (bigEndian ? 8 * (3 - k) : 8 * k);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += QString::fromUcs4(&c, 1).toUtf8();
  }
  return out;
}

// The name a body's XML declaration gives its encoding, upper-cased; empty
// when there is none. Read from the ASCII bytes of an 8-bit body or the
// even (UTF-16LE) or odd (UTF-16BE) bytes of a 16-bit one.
std::string declaredEncoding(const QByteArray& body) {
  std::string ascii;
  for (int step : {1, 2}) {
    for (int first = 0; first < step && ascii.find("encoding") == std::string::npos; ++first) {
      ascii.clear();
      for (qsizetype i = first; i < body.size() && i < 512; i += step)
        if (static_cast<unsigned char>(body[i]) < 0x80 && body[i] != 0) ascii += body[i];
    }
    if (ascii.find("encoding") != std::string::npos) break;
  }
  const size_t at = ascii.find("encoding");
  const size_t end = ascii.find("?>");
  if (at == std::string::npos || (end != std::string::npos && at > end)) return {};
  const size_t open = ascii.find_first_of("\"'", at);
  if (open == std::string::npos) return {};
  const size_t close = ascii.find(ascii[open], open + 1);
  if (close == std::string::npos) return {};
  std::string name = ascii.substr(open + 1, close - open - 1);
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// expat's verdict on the body as our reader reads it; nullopt when expat
// cannot be given that reading.
std::optional<Verdict> oracle(const QByteArray& body) {
  if (const std::optional<bool> big = utf32BigEndian(body)) {
    const std::optional<QByteArray> text = utf32ToUtf8(body, *big);
    if (!text) return Verdict{false, "not UTF-32"};
    return expatParse(*text, "UTF-8");
  }
  Verdict verdict = expatParse(body, nullptr);
  if (verdict.accepted || verdict.error[0] != '?') return verdict;
  // A name expat does not know: the ones our reader knows, given from outside.
  const std::string name = declaredEncoding(body);
  for (const char* n : {"LATIN1", "LATIN-1", "L1", "ISO_8859-1", "ISO8859-1"})
    if (name == n) return expatParse(body, "ISO-8859-1");
  for (const char* n : {"UCS-2", "ISO-10646-UCS-2"})
    if (name == n) return expatParse(body, "UTF-16");
  if (name == "UTF8") return expatParse(body, "UTF-8");
  if (name == "ASCII") return expatParse(body, "US-ASCII");
  return std::nullopt;  // our reader refuses the name as well
}

[[noreturn]] void disagree(const char* reader, const Verdict& expat, const std::string& ours) {
  std::fprintf(stderr, "%s accepts a body that expat refuses (%s); ours: %s\n", reader,
               expat.error.c_str(), ours.c_str());
  std::abort();
}

bool hasDoctype(const QByteArray& body) {
  return body.contains("<!DOCTYPE") ||
         QString::fromUtf8(body).contains(QLatin1String("<!DOCTYPE")) ||
         QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2)
             .contains(QLatin1String("<!DOCTYPE"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TYContacts& book = *new TYContacts;  // one container for the whole run
  static const bool bothWays = std::getenv("PELLUCARD_FUZZ_BOTH_WAYS") != nullptr;
  const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<Verdict> expat = oracle(body);
  if (!expat) return 0;

  std::string ours;
  bool refused = false;
  try {
    ParseXml(body);
  } catch (const XmlError& e) {
    refused = true;
    ours = e.what();
  }
  if (expat->accepted) {
    // Encoding names are settled by our reader alone (see above).
    if (bothWays && refused && !hasDoctype(body) &&
        ours.find("character encoding") == std::string::npos) {
      std::fprintf(stderr, "ParseXml refuses a body that expat accepts: %s\n", ours.c_str());
      std::abort();
    }
    return 0;
  }
  if (!refused) disagree("ParseXml", *expat, "(accepted)");

  // The contact list's reader in pieces: one child a piece, and the usual size.
  for (size_t pieceSize : {size_t(1), size_t(64) << 10}) {
    const bool read = ReadRootChildren(
        body, [](const pugi::xml_node&, size_t) {}, [](size_t, const pugi::xml_node&) {}, 1,
        pieceSize);
    if (read) disagree("ReadRootChildren", *expat, "(read)");
  }
  auto mustRaise = [&](const char* reader, auto read) {
    try {
      read();
    } catch (const XmlError&) {
      return;
    } catch (const std::runtime_error& e) {
      disagree(reader, *expat, std::string("not the parser's error: ") + e.what());
    }
    disagree(reader, *expat, "(read)");
  };
  mustRaise("ParseContacts", [&] { book.ParseContacts(body); });
  mustRaise("ParseCategories", [&] { book.ParseCategories(body); });
  return 0;
}
