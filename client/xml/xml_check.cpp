// The well-formedness check of the service's XML answers; see xml_check.h.
#include "xml_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xml_chars.h"

// Marks a fault's text for translation: the reader shows it translated
// (context "XmlError"). This unit stays free of Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, text) text
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xmlcheck {
namespace {

using Byte = unsigned char;

bool isSpace(Byte c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

class Scanner {
 public:
  Scanner(const char* text, size_t size, const Options& options)
      : base_(reinterpret_cast<const Byte*>(text)),
        p_(base_),
        end_(base_ + size),
        asciiOnly_(options.asciiOnly) {}

  void document(size_t start);
  void content();

 private:
  [[noreturn]] void fault(const Byte* at, std::string what) const {
    throw Fault{size_t(at - base_), std::move(what), nullptr};
  }
  [[noreturn]] void badEncoding(const Byte* at, const char* what) const {
    throw Fault{size_t(at - base_), what, asciiOnly_ ? "US-ASCII" : "UTF-8"};
  }

  size_t left() const { return size_t(end_ - p_); }
  bool startsWith(std::string_view s) const {
    return left() >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
  }
  bool skipSpace() {
    const Byte* from = p_;
    while (p_ < end_ && isSpace(*p_)) ++p_;
    return p_ != from;
  }

  template <Byte A, Byte B, Byte C>
  void skipPlain();
  uint32_t decode();
  void character();
  std::string_view name(const char* missing);
  std::string_view nameBeyondAscii(const char* missing);
  void reference();
  bool startTag();
  void attributeValue(Byte quote);
  void checkUnique();
  void endTag();
  void comment();
  void cdata();
  void processingInstruction();
  void declaration();
  bool elementContent(bool piece);

  const Byte* const base_;
  const Byte* p_;
  const Byte* const end_;
  const bool asciiOnly_;
  struct Attribute {
    std::string_view name;
    const Byte* at;
  };
  std::vector<Attribute> attributes_;
};

// Advances to the first byte that is A, B or C, a control (white space
// included) or not ASCII: the bytes that need a closer look. The rest, most
// of a body, is passed 16 bytes at a time.
template <Byte A, Byte B, Byte C>
void Scanner::skipPlain() {
#if defined(__SSE2__)
  // As signed bytes, the controls and every byte that is not ASCII are below 0x20.
  const __m128i low = _mm_set1_epi8(0x20);
  const __m128i a = _mm_set1_epi8(char(A)), b = _mm_set1_epi8(char(B)), c = _mm_set1_epi8(char(C));
  while (left() >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
    const __m128i marked = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, low), _mm_cmpeq_epi8(v, a)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, b), _mm_cmpeq_epi8(v, c)));
    if (const int mask = _mm_movemask_epi8(marked)) {
      p_ += __builtin_ctz(unsigned(mask));
      return;
    }
    p_ += 16;
  }
#endif
  while (p_ < end_) {
    const Byte x = *p_;
    if (x < 0x20 || x >= 0x80 || x == A || x == B || x == C) return;
    ++p_;
  }
}

// The character of several bytes at p_ (or, for a body in US-ASCII, the
// refusal of its first byte); advances past it.
uint32_t Scanner::decode() {
  const Byte* const at = p_;
  const unsigned c = *p_;
  if (asciiOnly_) badEncoding(at, QT_TRANSLATE_NOOP("XmlError", "a byte that is not ASCII"));
  int length = 0;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    badEncoding(at, QT_TRANSLATE_NOOP("XmlError", "an invalid byte"));
  }
  if (left() < size_t(length))
    badEncoding(at, QT_TRANSLATE_NOOP("XmlError", "a truncated character"));
  if (at[1] < lo || at[1] > hi)
    badEncoding(at, QT_TRANSLATE_NOOP("XmlError", "an invalid byte sequence"));
  uint32_t value = c & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    if ((at[k] & 0xC0) != 0x80)
      badEncoding(at, QT_TRANSLATE_NOOP("XmlError", "an invalid byte sequence"));
    value = (value << 6) | (at[k] & 0x3F);
  }
  p_ += length;
  if (value == 0xFFFE || value == 0xFFFF)
    fault(at, QT_TRANSLATE_NOOP("XmlError", "a character that XML does not allow"));
  return value;
}

// p_ at a control or a byte that is not ASCII, in text.
void Scanner::character() {
  const Byte c = *p_;
  if (c >= 0x80) {
    decode();
  } else if (isSpace(c)) {
    ++p_;
  } else if (c == 0) {
    fault(p_, QT_TRANSLATE_NOOP("XmlError", "a NUL character"));
  } else {
    fault(p_, QT_TRANSLATE_NOOP("XmlError", "a control character that XML does not allow"));
  }
}

// A name of ASCII characters is passed in one loop; one with other
// characters is read again by nameBeyondAscii.
std::string_view Scanner::name(const char* missing) {
  const Byte* const start = p_;
  if (p_ < end_ && (kAsciiName[*p_] & kStart)) {
    ++p_;
    while (p_ < end_ && (kAsciiName[*p_] & kChar)) ++p_;
    if (p_ == end_ || *p_ < 0x80) return {reinterpret_cast<const char*>(start), size_t(p_ - start)};
  }
  p_ = start;
  return nameBeyondAscii(missing);
}

std::string_view Scanner::nameBeyondAscii(const char* missing) {
  const Byte* const start = p_;
  if (p_ == end_) fault(p_, missing);
  if (*p_ < 0x80) {
    if (!(kAsciiName[*p_] & kStart)) fault(p_, missing);
    ++p_;
  } else if (!inRanges(kNameStart, decode())) {
    fault(start, QT_TRANSLATE_NOOP("XmlError", "a character that cannot begin a name"));
  }
  for (;;) {
    while (p_ < end_ && (kAsciiName[*p_] & kChar)) ++p_;
    if (p_ == end_ || *p_ < 0x80) break;
    const Byte* const at = p_;
    if (!inRanges(kNameChar, decode()))
      fault(at, QT_TRANSLATE_NOOP("XmlError", "a character that cannot stand in a name"));
  }
  return {reinterpret_cast<const char*>(start), size_t(p_ - start)};
}

// p_ at '&': a character reference to a character of XML or a reference to
// one of the five predefined entities (the only ones, as no document type
// is accepted).
void Scanner::reference() {
  const Byte* const at = p_++;
  if (p_ < end_ && *p_ == '#') {
    ++p_;
    const bool hex = p_ < end_ && *p_ == 'x';
    if (hex) ++p_;
    const Byte* const digits = p_;
    uint32_t value = 0;
    for (; p_ < end_; ++p_) {
      const unsigned c = *p_, lower = c | 0x20;
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && lower >= 'a' && lower <= 'f')
        digit = lower - 'a' + 10;
      else
        break;
      // Capped just above the last character, so that no number overflows.
      value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (p_ == digits || p_ == end_ || *p_ != ';')
      fault(at, QT_TRANSLATE_NOOP("XmlError", "a character reference that is not well-formed"));
    ++p_;
    if (!isXmlChar(value))
      fault(at, QT_TRANSLATE_NOOP("XmlError",
                                  "a character reference to a character that XML does not allow"));
    return;
  }
  if (p_ == end_ || (*p_ < 0x80 && !(kAsciiName[*p_] & kStart)))
    fault(at, QT_TRANSLATE_NOOP("XmlError", "a '&' that begins no reference"));
  const std::string_view entity =
      name(QT_TRANSLATE_NOOP("XmlError", "a '&' that begins no reference"));
  if (p_ == end_ || *p_ != ';')
    fault(at, QT_TRANSLATE_NOOP("XmlError", "a '&' that begins no reference"));
  ++p_;
  for (const char* known : {"lt", "gt", "amp", "quot", "apos"})
    if (entity == known) return;
  fault(at, "a reference to the undefined entity \"" + std::string(entity) + '"');
}

// p_ at the '<' of a start tag; says whether the element is empty ("/>").
bool Scanner::startTag() {
  ++p_;
  name(QT_TRANSLATE_NOOP("XmlError", "a '<' that begins no tag"));
  attributes_.clear();
  bool empty = false;
  for (;;) {
    const bool spaced = skipSpace();
    if (p_ == end_) fault(p_, QT_TRANSLATE_NOOP("XmlError", "the document ends inside a tag"));
    if (*p_ == '>') {
      ++p_;
      break;
    }
    if (*p_ == '/') {
      if (left() < 2 || p_[1] != '>')
        fault(p_, QT_TRANSLATE_NOOP("XmlError", "a '/' in a tag not followed by '>'"));
      p_ += 2;
      empty = true;
      break;
    }
    if (*p_ < 0x20) character();  // a control: refused as such
    if (!spaced)
      fault(p_, QT_TRANSLATE_NOOP("XmlError", "an attribute not preceded by white space"));
    const Byte* const at = p_;
    attributes_.push_back(
        {name(QT_TRANSLATE_NOOP("XmlError", "a tag that is not well-formed")), at});
    skipSpace();
    if (p_ == end_ || *p_ != '=')
      fault(p_, QT_TRANSLATE_NOOP("XmlError", "an attribute without '='"));
    ++p_;
    skipSpace();
    if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
      fault(p_, QT_TRANSLATE_NOOP("XmlError", "an attribute value without quotes"));
    attributeValue(*p_++);
  }
  if (attributes_.size() > 1) checkUnique();
  return empty;
}

void Scanner::attributeValue(Byte quote) {
  for (;;) {
    if (quote == '"')
      skipPlain<'"', '<', '&'>();
    else
      skipPlain<'\'', '<', '&'>();
    if (p_ == end_)
      fault(p_, QT_TRANSLATE_NOOP("XmlError", "the document ends inside an attribute value"));
    const Byte c = *p_;
    if (c == quote) {
      ++p_;
      return;
    }
    if (c == '<')
      fault(p_, QT_TRANSLATE_NOOP("XmlError", "a '<' in an attribute value"));
    else if (c == '&')
      reference();
    else
      character();
  }
}

// No attribute name twice in one tag. A tag has few attributes: compared in
// pairs; many are sorted first, so that no tag costs quadratic time.
void Scanner::checkUnique() {
  auto repeated = [this](const Attribute& a) {
    fault(a.at, "the attribute \"" + std::string(a.name) + "\" given twice in one tag");
  };
  const size_t n = attributes_.size();
  if (n <= 8) {
    for (size_t i = 1; i < n; ++i)
      for (size_t j = 0; j < i; ++j)
        if (attributes_[i].name == attributes_[j].name) repeated(attributes_[i]);
    return;
  }
  std::sort(attributes_.begin(), attributes_.end(), [](const Attribute& a, const Attribute& b) {
    return a.name != b.name ? a.name < b.name : a.at < b.at;
  });
  for (size_t i = 1; i < n; ++i)
    if (attributes_[i].name == attributes_[i - 1].name) repeated(attributes_[i]);
}

// p_ at "</". The tree judges the rest: that the name is the one of the
// element it closes (whose name was checked here), then white space and '>'.
// End tags are a few bytes long: a plain loop costs less than a call of
// memchr for each of them (a contact list has over a million).
void Scanner::endTag() {
  const Byte* close = p_ + 2;
  while (close < end_ && *close != '>') ++close;
  if (close == end_) fault(p_, QT_TRANSLATE_NOOP("XmlError", "an end tag that is not closed"));
  p_ = close + 1;
}

// p_ at "<!--".
void Scanner::comment() {
  const Byte* const at = p_;
  p_ += 4;
  for (;;) {
    skipPlain<'-', '-', '-'>();
    if (p_ == end_) fault(at, QT_TRANSLATE_NOOP("XmlError", "a comment that is not closed"));
    if (*p_ != '-') {
      character();
    } else if (left() >= 2 && p_[1] == '-') {
      if (left() < 3 || p_[2] != '>')
        fault(p_, QT_TRANSLATE_NOOP("XmlError", "\"--\" inside a comment"));
      p_ += 3;
      return;
    } else {
      ++p_;
    }
  }
}

// p_ at "<![CDATA[".
void Scanner::cdata() {
  const Byte* const at = p_;
  p_ += 9;
  for (;;) {
    skipPlain<']', ']', ']'>();
    if (p_ == end_) fault(at, QT_TRANSLATE_NOOP("XmlError", "a CDATA section that is not closed"));
    if (*p_ != ']') {
      character();
    } else if (startsWith("]]>")) {
      p_ += 3;
      return;
    } else {
      ++p_;
    }
  }
}

// p_ at "<?", anywhere but at the very beginning of the document.
void Scanner::processingInstruction() {
  const Byte* const at = p_;
  p_ += 2;
  const std::string_view target =
      name(QT_TRANSLATE_NOOP("XmlError", "a processing instruction without a target"));
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
      (target[2] | 0x20) == 'l')
    fault(at, QT_TRANSLATE_NOOP("XmlError", "an XML declaration that does not open the document"));
  if (startsWith("?>")) {
    p_ += 2;
    return;
  }
  if (!skipSpace())
    fault(p_, QT_TRANSLATE_NOOP(
                  "XmlError", "a processing instruction whose target is not followed by a space"));
  for (;;) {
    skipPlain<'?', '?', '?'>();
    if (p_ == end_)
      fault(at, QT_TRANSLATE_NOOP("XmlError", "a processing instruction that is not closed"));
    if (*p_ != '?') {
      character();
    } else if (startsWith("?>")) {
      p_ += 2;
      return;
    } else {
      ++p_;
    }
  }
}

// p_ at "<?xml" and white space: version, then encoding and standalone when
// given, in this order.
void Scanner::declaration() {
  const Byte* const at = p_;
  auto bad = [&] {
    fault(at, QT_TRANSLATE_NOOP("XmlError", "an XML declaration that is not well-formed"));
  };
  // Each pseudo-attribute: name, '=', a quoted value (returned).
  auto value = [&](std::string_view pseudo) {
    p_ += pseudo.size();
    skipSpace();
    if (p_ == end_ || *p_ != '=') bad();
    ++p_;
    skipSpace();
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) bad();
    const Byte quote = *p_++;
    const Byte* const from = p_;
    while (p_ < end_ && *p_ != quote) ++p_;
    if (p_ == end_) bad();
    return std::string_view(reinterpret_cast<const char*>(from), size_t(p_++ - from));
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isLetter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  p_ += 5;
  if (!skipSpace() || !startsWith("version")) bad();
  const std::string_view version = value("version");
  if (version.size() < 3 || !version.starts_with("1.") ||
      !std::all_of(version.begin() + 2, version.end(), isDigit))
    bad();
  bool spaced = skipSpace();
  if (spaced && startsWith("encoding")) {
    const std::string_view encoding = value("encoding");
    if (encoding.empty() || !isLetter(encoding[0]) ||
        !std::all_of(encoding.begin(), encoding.end(), [&](char c) {
          return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '-';
        }))
      bad();
    spaced = skipSpace();
  }
  if (spaced && startsWith("standalone")) {
    const std::string_view standalone = value("standalone");
    if (standalone != "yes" && standalone != "no") bad();
    skipSpace();
  }
  if (!startsWith("?>")) bad();
  p_ += 2;
}

// After the start tag of an element: its content up to its end tag. Returns
// false when the text ends first (ParseXml's tree reports the open
// element); for a piece, everything must be closed within it.
bool Scanner::elementContent(bool piece) {
  size_t depth = 1;
  for (;;) {
    // Between two tags there is mostly no text or a short one.
    if (p_ < end_ && *p_ != '<') skipPlain<'<', '&', ']'>();
    if (p_ == end_) {
      if (piece && depth != 1)
        fault(p_, QT_TRANSLATE_NOOP("XmlError", "an element that is not closed"));
      return false;
    }
    switch (*p_) {
      case '\n':
      case '\t':
      case '\r':
        ++p_;
        break;
      case '&':
        reference();
        break;
      case ']':
        if (startsWith("]]>")) fault(p_, QT_TRANSLATE_NOOP("XmlError", "\"]]>\" in text"));
        ++p_;
        break;
      case '<':
        if (left() < 2) fault(p_, QT_TRANSLATE_NOOP("XmlError", "the document ends inside a tag"));
        switch (p_[1]) {
          case '/': {
            const Byte* const at = p_;
            endTag();
            if (--depth == 0) {
              if (piece)
                fault(at, QT_TRANSLATE_NOOP("XmlError",
                                            "an end tag of the element the piece stands in"));
              return true;
            }
            break;
          }
          case '!':
            if (startsWith("<!--"))
              comment();
            else if (startsWith("<![CDATA["))
              cdata();
            else if (startsWith("<!DOCTYPE"))
              fault(p_,
                    QT_TRANSLATE_NOOP("XmlError", "a document type declaration inside an element"));
            else
              fault(p_, QT_TRANSLATE_NOOP("XmlError",
                                          "a '<!' that begins no comment or CDATA section"));
            break;
          case '?':
            processingInstruction();
            break;
          default:
            if (!startTag()) ++depth;
        }
        break;
      default:
        character();
    }
  }
}

void Scanner::document(size_t start) {
  p_ = base_ + start;
  if (startsWith("<?xml") && left() > 5 && isSpace(p_[5])) declaration();
  bool rootSeen = false;
  for (;;) {
    skipSpace();
    if (p_ == end_) {
      if (!rootSeen) fault(p_, QT_TRANSLATE_NOOP("XmlError", "no root element"));
      return;
    }
    if (*p_ != '<') {
      // A fault in the character itself comes first.
      const Byte* const at = p_;
      if (*p_ < 0x20 || *p_ >= 0x80) character();
      fault(at, QT_TRANSLATE_NOOP("XmlError", "text outside the root element"));
    }
    if (left() >= 2) {
      if (p_[1] == '?') {
        processingInstruction();
        continue;
      }
      if (p_[1] == '!') {
        if (startsWith("<!--")) {
          comment();
          continue;
        }
        if (startsWith("<!DOCTYPE"))
          fault(p_,
                QT_TRANSLATE_NOOP("XmlError",
                                  "a document type declaration (the service's answers hold none)"));
        if (startsWith("<![CDATA["))
          fault(p_, QT_TRANSLATE_NOOP("XmlError", "text outside the root element"));
        fault(p_, QT_TRANSLATE_NOOP("XmlError", "a '<!' that begins no comment"));
      }
      if (p_[1] == '/')
        fault(p_, QT_TRANSLATE_NOOP("XmlError", "an end tag outside the root element"));
    }
    // The root element, or a further one, which ParseXml's tree reports
    // by its name.
    rootSeen = true;
    if (!startTag() && !elementContent(false)) return;
  }
}

void Scanner::content() {
  elementContent(true);
}

}  // namespace

void CheckDocument(const char* text, size_t size, size_t start, const Options& options) {
  Scanner(text, size, options).document(start);
}

void CheckContent(const char* text, size_t size) {
  Scanner(text, size, Options()).content();
}

}  // namespace xmlcheck
