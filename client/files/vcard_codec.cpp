// vCard text: property lines written and read (see vcard_codec.h).
#include "vcard_codec.h"

#include <algorithm>
#include <cstring>

#include "model.h"

// Only the letters of a are folded to upper case, so b must be given in upper case:
// VCardNameIs("begin", "BEGIN") is true, but VCardNameIs("BEGIN", "begin") is false.
bool VCardNameIs(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (x != b[i]) return false;
  }
  return true;
}

// ================================================================ writing

void TVCardLineWriter::escaped(const QString& text) {
  // The text goes to UTF-8 in utf8_, a buffer that is reused and only ever grows, sized by
  // requiredSpace for the worst case; the escaping then runs over those bytes, so each escape is a
  // single octet.
  const qsizetype needed = encoder_.requiredSpace(text.size());
  if (utf8_.size() < size_t(needed)) utf8_.resize(size_t(needed));
  char* endOfText = encoder_.appendToBuffer(utf8_.data(), text);
  for (const char* p = utf8_.data(); p < endOfText; ++p) {
    switch (*p) {
      case '\\':
        line_ += "\\\\";
        break;
      case ',':
        line_ += "\\,";
        break;
      case ';':
        line_ += "\\;";
        break;
      case '\r':
        // CR LF, a lone CR and a lone LF are each one line break.
        line_ += "\\n";
        // Skipping the LF of a CR LF makes "a\r\nb" come out as "a\nb" (one escaped break) and not
        // as two breaks.
        if (p + 1 < endOfText && p[1] == '\n') ++p;
        break;
      case '\n':
        line_ += "\\n";
        break;
      default:
        line_ += *p;
    }
  }
}

void TVCardLineWriter::end() {
  // At most 75 octets a line; a continuation starts with a space, which
  // counts. A cut never falls inside a UTF-8 sequence.
  const char* data = line_.data();
  const size_t size = line_.size();
  size_t at = 0;
  bool first = true;
  while (at < size) {
    // The first segment holds up to 75 octets and each continuation 74, plus its leading space. A
    // 200-octet line therefore becomes segments of 75, 74 and 51 octets.
    size_t cut = std::min(size, at + (first ? 75 : 74));
    if (cut < size)
      while (cut > at + 1 && (static_cast<unsigned char>(data[cut]) & 0xC0) == 0x80) --cut;
    if (!first) out_ += ' ';
    out_.append(data + at, qsizetype(cut - at));
    out_ += "\r\n";
    at = cut;
    first = false;
  }
}

void TVCardLineWriter::textProperty(const char* name, const QString& text, const char* types) {
  // A blank text writes no property at all, rather than an empty one.
  if (IsBlank(text)) return;
  begin(name, types);
  escaped(text);
  end();
}

// ================================================================ reading

namespace {

unsigned typeFlag(std::string_view type) {
  struct Known {
    const char* name;
    unsigned flag;
  };
  // PAGER, CAR and the other kinds the record has no place for all map to vtOtherKind. A type
  // missing from this table gives 0 here, but it is still kept in typeText.
  static constexpr Known kKnown[] = {
      {"HOME", vtHome},           {"WORK", vtWork},       {"CELL", vtCell},
      {"MOBILE", vtCell},         {"FAX", vtFax},         {"PAGER", vtOtherKind},
      {"CAR", vtOtherKind},       {"VIDEO", vtOtherKind}, {"BBS", vtOtherKind},
      {"MODEM", vtOtherKind},     {"ISDN", vtOtherKind},  {"PCS", vtOtherKind},
      {"TEXTPHONE", vtOtherKind},
  };
  for (const Known& known : kKnown)
    if (VCardNameIs(type, known.name)) return known.flag;
  return 0;
}

// Whether name and parameters (before the first ':') ask for quoted-printable.
bool headerIsQuotedPrintable(std::string_view header) {
  constexpr size_t kLength = sizeof "QUOTED-PRINTABLE" - 1;
  // The search covers every position in the header and ignores letter case. It therefore catches
  // both "ENCODING=QUOTED-PRINTABLE" and 2.1's bare ";QUOTED-PRINTABLE".
  for (size_t i = 0; i + kLength <= header.size(); ++i)
    if (VCardNameIs(header.substr(i, kLength), "QUOTED-PRINTABLE")) return true;
  return false;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool TVCardLines::nextPhysical(std::string_view& line) {
  // CR LF, a lone LF and a lone CR each end one line. lineNumber_ counts every physical line,
  // blank ones included, so reported numbers match the file.
  if (pos_ >= data_.size()) return false;
  const char* begin = data_.data() + pos_;
  const char* limit = data_.data() + data_.size();
  const char* p = begin;
  while (p < limit && *p != '\n' && *p != '\r') ++p;
  line = std::string_view(begin, size_t(p - begin));
  if (p < limit && *p == '\r') ++p;
  if (p < limit && *p == '\n') ++p;
  pos_ = qsizetype(p - data_.data());
  ++lineNumber_;
  return true;
}

bool TVCardLines::next(std::string& line, int& number) {
  std::string_view physical;
  do {
    if (!nextPhysical(physical)) return false;
  } while (physical.find_first_not_of(" \t") == std::string_view::npos);  // blank lines
  number = lineNumber_;
  line.assign(physical);
  // Whether the line is quoted-printable is known once its ':' has come;
  // the search goes on from where it stopped, so a long line costs once.
  size_t searched = 0;
  bool headerDone = false, quotedPrintable = false;
  auto lookAtHeader = [&] {
    if (headerDone) return;
    const size_t colon = line.find(':', searched);
    if (colon == std::string::npos) {
      // Remembering how far the search got means a later call only looks at the text appended
      // since then.
      searched = line.size();
      return;
    }
    headerDone = true;
    quotedPrintable = headerIsQuotedPrintable(std::string_view(line.data(), colon));
  };
  lookAtHeader();
  while (pos_ < data_.size()) {
    // A soft break counts only once the header has shown quoted-printable. The '=' is dropped and
    // the next line is appended whole, keeping any leading blanks it has.
    if (quotedPrintable && !line.empty() && line.back() == '=') {
      // A soft line break of quoted-printable: the next line joins as it is.
      nextPhysical(physical);
      line.pop_back();
      line.append(physical);
    } else if (nextStartsFolded()) {
      nextPhysical(physical);
      // The continuation's first character, the fold's space or tab, is dropped. The header is
      // looked at again because the ':' may arrive only in a continued line.
      line.append(physical.substr(1));
      lookAtHeader();
    } else {
      break;
    }
  }
  return true;
}

bool ParseVCardLine(const std::string& line, int number, TVCardLine& property) {
  property = TVCardLine();
  property.line = number;
  // name: up to the first ';' or ':'; a group before a '.'.
  size_t at = 0;
  while (at < line.size() && line[at] != ';' && line[at] != ':') ++at;
  // A line with no ':' after its name is not a property; the same holds for a parameter that runs
  // to the end of the line, such as one with an unclosed quote.
  if (at == line.size()) return false;
  std::string_view name(line.data(), at);
  // The group is dropped: "item1.TEL" gives "TEL". The name is a view into line and is only valid
  // while line is unchanged.
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
    name = name.substr(dot + 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // Parameters, each up to ';' or ':' outside double quotes.
  while (line[at] == ';') {
    const size_t start = ++at;
    bool quoted = false;
    // While inside double quotes, ';' and ':' stay part of the parameter.
    while (at < line.size() && (quoted || (line[at] != ';' && line[at] != ':'))) {
      if (line[at] == '"') quoted = !quoted;
      ++at;
    }
    if (at == line.size()) return false;
    std::string_view param(line.data() + start, at - start);
    std::string_view paramName, values;
    if (const size_t equals = param.find('='); equals != std::string_view::npos) {
      paramName = param.substr(0, equals);
      values = param.substr(equals + 1);
    } else {
      values = param;  // 2.1: a bare type or encoding
    }
    while (!paramName.empty() && paramName.back() == ' ') paramName.remove_suffix(1);
    // Every value of a list, quotes removed: a quoted list ("work,voice") is
    // a list as well, the values this reader looks at hold no comma.
    size_t from = 0;
    // Using <= lets an empty value list run once. A trailing comma yields an empty value, which is
    // ignored. For example, "TYPE=work,voice" gives types vtWork and typeText "work,voice", kept
    // as written.
    while (from <= values.size()) {
      size_t to = from;
      while (to < values.size() && values[to] != ',') ++to;
      std::string_view value = values.substr(from, to - from);
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      if (paramName.empty() || VCardNameIs(paramName, "TYPE")) {
        if (VCardNameIs(value, "QUOTED-PRINTABLE") && paramName.empty()) {
          property.quotedPrintable = true;
        } else if (!value.empty()) {
          property.types |= typeFlag(value);
          if (!property.typeText.empty()) property.typeText += ',';
          property.typeText.append(value);
        }
      } else if (VCardNameIs(paramName, "ENCODING")) {
        if (VCardNameIs(value, "QUOTED-PRINTABLE")) property.quotedPrintable = true;
        if (VCardNameIs(value, "BASE64") || VCardNameIs(value, "B")) property.base64 = true;
      } else if (VCardNameIs(paramName, "VALUE")) {
        if (VCardNameIs(value, "URI")) property.uri = true;
      } else if (VCardNameIs(paramName, "CHARSET")) {
        // When CHARSET appears more than once, the last one wins.
        property.charset.assign(value);
      }
      if (to >= values.size()) break;
      from = to + 1;
    }
  }
  property.name = name;
  // The value is kept raw from the first ':' outside parameters to the end of the line; decoding
  // and unescaping happen later.
  property.value.assign(line, at + 1);
  return true;
}

std::string FromQuotedPrintable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // For example, "=41" becomes 'A'. An '=' without two hex digits after it is kept as it is,
    // except a lone '=' at the very end, which is dropped.
    if (text[i] == '=' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
        hexDigit(text[i + 2]) >= 0) {
      out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else if (text[i] == '=' && i + 1 == text.size()) {
      // a soft break at the very end
    } else {
      out += text[i];
    }
  }
  return out;
}

bool LooksLikeBase64(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  // Trailing blanks are ignored, but a blank or empty line is not base64. A line made only of
  // letters and digits, such as "HELLO", also passes.
  if (end == 0) return false;
  for (size_t i = 0; i < end; ++i) {
    const char c = line[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '/' || c == '='))
      return false;
  }
  return true;
}

QString TVCardTextDecoder::decode(const TVCardLine& property, bool& ok) {
  ok = true;
  const std::string& raw = property.value;
  // A CHARSET other than UTF-8 is decoded by Qt. A name Qt does not know sets ok to false and
  // returns an empty string.
  if (!property.charset.empty() && !VCardNameIs(property.charset, "UTF-8")) {
    QStringDecoder decoder(property.charset.c_str());
    if (!decoder.isValid()) {
      ok = false;
      return {};
    }
    return decoder.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
  }
  bool ascii = true;
  for (const char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  const QByteArrayView view(raw.data(), qsizetype(raw.size()));
  if (ascii) return QString::fromLatin1(view);
  // utf8_ is reused across values, so its state is reset first; otherwise an error from an earlier
  // value would remain. If any error occurs, the whole value falls back to ISO-8859-1.
  utf8_.resetState();
  QString text = utf8_.decode(view);
  if (!utf8_.hasError()) return text;
  return QString::fromLatin1(view);  // not UTF-8, no charset: ISO-8859-1
}

QString TVCardTextDecoder::unescape(QStringView raw) const {
  if (!raw.contains(QLatin1Char('\\'))) return raw.toString();
  QString out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    // A lone backslash at the end is kept as a character.
    if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    const QChar next = raw[i + 1];
    // v21 is set per card, from its VERSION line.
    if (v21) {
      // 2.1 knows one escape: "\;" in a structured value.
      if (next == QLatin1Char(';')) {
        out += next;
        ++i;
      } else {
        out += c;
      }
      continue;
    }
    ++i;
    // In 3.0 and 4.0, "\n" becomes CR LF, and ':' is unescaped as well. An unknown escape such as
    // "\t" keeps both of its characters.
    if (next == QLatin1Char('n') || next == QLatin1Char('N'))
      out += QLatin1String("\r\n");
    else if (next == QLatin1Char('\\') || next == QLatin1Char(',') || next == QLatin1Char(';') ||
             next == QLatin1Char(':'))
      out += next;
    else {
      out += c;
      out += next;
    }
  }
  return out;
}

QList<QStringView> TVCardTextDecoder::split(QStringView raw, QChar separator) {
  QList<QStringView> parts;
  qsizetype start = 0;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    // A backslash skips the character after it, so "\;" never splits; the parts keep their escapes
    // for unescape. "a;;b" gives "a", "" and "b", and an empty raw still gives one part. Each part
    // is a view into raw.
    if (raw[i] == QLatin1Char('\\')) {
      ++i;
      continue;
    }
    if (raw[i] == separator) {
      parts.append(raw.mid(start, i - start));
      start = i + 1;
    }
  }
  parts.append(raw.mid(start));
  return parts;
}
