// vCard writer and reader (see vcard.h for the mapping and the choices).
#include "vcard.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "datetime.h"
#include "duplicates.h"
#include "errors.h"

namespace {

using C = TYContact;

// ================================================================ writing

// The name under which a user field travels, and the two name sounds.
constexpr char kUserFieldProperty[] = "X-PELLUCARD-FIELD";
constexpr char kFirstSoundProperty[] = "X-PHONETIC-FIRST-NAME";
constexpr char kLastSoundProperty[] = "X-PHONETIC-LAST-NAME";
// Values the record has no field for but a card does: read into user fields
// of these names and written back as the card's own properties. FN is kept
// so only when it is not a name made of N's words.
constexpr char kFormattedNameField[] = "FN";
constexpr char kNicknameField[] = "NICKNAME";

// N's parts in the order a name is said: prefix, given, middle, family, suffix.
using NameParts = std::array<const QString*, 5>;

bool anyNamePart(const NameParts& parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [](const QString* part) { return !IsBlank(*part); });
}

// Whether every word of a formatted name is a word of the name's parts, in
// any order, letter case and commas aside ("Dr. Ann Alpha", "Alpha, Ann").
// Words end at blanks as TrimBlanks knows them, so that the name the writer
// makes of the parts is always made of their words.
bool madeOfNameWords(const QString& formattedName, const NameParts& parts) {
  const auto words = [](const QString& text) {
    QStringList out;
    QString word;
    for (const QChar c : text) {
      if (c == QLatin1Char(',') || IsBlank(QString(c))) {
        if (!word.isEmpty()) out << word.toCaseFolded();
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.isEmpty()) out << word.toCaseFolded();
    return out;
  };
  QStringList nameWords;
  for (const QString* part : parts) nameWords += words(*part);
  const QStringList formattedWords = words(formattedName);
  return std::all_of(formattedWords.begin(), formattedWords.end(),
                     [&nameWords](const QString& word) { return nameWords.contains(word); });
}

// Whether a user field goes out as the card's own FN: the one reading keeps,
// a formatted name that a card with a name does not make of the name's words.
bool isFormattedName(const TYUserField& field, const NameParts& parts) {
  return field.Name == QLatin1String(kFormattedNameField) && !IsBlank(field.Value) &&
         anyNamePart(parts) && !madeOfNameWords(field.Value, parts);
}

// Whether a user field goes out as a NICKNAME: one as reading keeps it, no
// blanks around it.
bool isNickname(const TYUserField& field) {
  return field.Name == QLatin1String(kNicknameField) && !IsBlank(field.Value) &&
         TrimBlanks(field.Value) == field.Value;
}

class CardWriter {
 public:
  explicit CardWriter(TVCardVersion version) : v4_(version == TVCardVersion::v4_0) {}

  void writeCard(const TYContact& c);
  QByteArray take() { return std::move(out_); }
  void reserve(qsizetype bytes) { out_.reserve(bytes); }

 private:
  // The parameters of a typed property: 3.0 writes the types in capitals,
  // 4.0 in small letters (both are case-insensitive).
  const char* types(const char* v3, const char* v4) const { return v4_ ? v4 : v3; }

  void begin(const char* name, const char* params = nullptr) {
    line_.clear();
    line_ += name;
    if (params && *params) {
      line_ += ";TYPE=";
      line_ += params;
    }
    line_ += ':';
  }
  // Appends text escaped: backslash, comma, semicolon, line breaks.
  void escaped(const QString& text);
  void separator() { line_ += ';'; }
  void end();  // folds line_ into out_
  void textProperty(const char* name, const QString& text, const char* params = nullptr) {
    if (IsBlank(text)) return;
    begin(name, params);
    escaped(text);
    end();
  }
  void address(const TYContact& c, const char* params, QString C::*street, QString C::*city,
               QString C::*state, QString C::*postal, QString C::*country);
  void impp(const char* scheme, const QString& id);
  void birthday(TDateTime value);
  void categories(const TYContact& c);
  const QHash<QByteArray, QString>& groupNames(const TYContacts* book);

  bool v4_;
  std::string line_;
  QByteArray out_;
  QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
  std::string utf8_;
  const TYContacts* namesOf_ = nullptr;
  QHash<QByteArray, QString> names_;  // group id in small letters -> name
};

void CardWriter::escaped(const QString& text) {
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

void CardWriter::end() {
  // At most 75 octets a line; a continuation starts with a space, which
  // counts. A cut never falls inside a UTF-8 sequence.
  const char* data = line_.data();
  const size_t size = line_.size();
  size_t at = 0;
  bool first = true;
  while (at < size) {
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

void CardWriter::address(const TYContact& c, const char* params, QString C::*street,
                         QString C::*city, QString C::*state, QString C::*postal,
                         QString C::*country) {
  if (IsBlank(c.*street) && IsBlank(c.*city) && IsBlank(c.*state) && IsBlank(c.*postal) &&
      IsBlank(c.*country))
    return;
  // post office box; extended address; street; locality; region; code; country
  begin("ADR", params);
  line_ += ";;";
  escaped(c.*street);
  separator();
  escaped(c.*city);
  separator();
  escaped(c.*state);
  separator();
  escaped(c.*postal);
  separator();
  escaped(c.*country);
  end();
}

void CardWriter::impp(const char* scheme, const QString& id) {
  if (IsBlank(id)) return;
  // A URI: the id percent-encoded, so no character of it needs escaping.
  begin("IMPP");
  line_ += scheme;
  line_ += ':';
  const QByteArray encoded = id.toUtf8().toPercentEncoding("@+");
  line_.append(encoded.constData(), size_t(encoded.size()));
  end();
}

void CardWriter::birthday(TDateTime value) {
  if (value == 0) return;
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  char text[32];
  // The record keeps a birthday without a year in 1900, or in 1896 for 29
  // February; every other year is written.
  const bool noYear = year == 1900 || (year == 1896 && month == 2 && day == 29);
  if (!noYear)
    std::snprintf(text, sizeof text, v4_ ? "%04d%02d%02d" : "%04d-%02d-%02d", year, month, day);
  else  // no year: the truncated ISO 8601 form
    std::snprintf(text, sizeof text, v4_ ? "--%02d%02d" : "--%02d-%02d", month, day);
  begin("BDAY");
  line_ += text;
  end();
}

const QHash<QByteArray, QString>& CardWriter::groupNames(const TYContacts* book) {
  if (book != namesOf_) {
    namesOf_ = book;
    names_.clear();
    if (book)
      for (const auto& group : book->GroupList)
        if (group->ChangeState != csDeleted && !names_.contains(group->Id.toLower()))
          names_.insert(group->Id.toLower(), group->Name);
  }
  return names_;
}

void CardWriter::categories(const TYContact& c) {
  if (c.Categories.IsEmpty()) return;
  const QHash<QByteArray, QString>& names = groupNames(c.Owner);
  bool any = false;
  QSet<QString> written;
  for (const QByteArrayView id : c.Categories) {
    const auto found = names.constFind(id.toByteArray().toLower());
    if (found == names.constEnd() || IsBlank(*found) || written.contains(*found)) continue;
    written.insert(*found);
    if (!any) begin("CATEGORIES");
    if (any) line_ += ',';
    escaped(*found);
    any = true;
  }
  if (any) end();
}

void CardWriter::writeCard(const TYContact& c) {
  out_ += "BEGIN:VCARD\r\n";
  out_ += v4_ ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";

  // FN is required: the one a card brought (kept as a user field), else the
  // whole name, else the company or an e-mail address.
  const NameParts name{&c.Prefix, &c.FirstName, &c.MiddleName, &c.LastName, &c.Suffix};
  const TYUserField* formattedName = nullptr;
  for (const auto& field : c.UserFields)
    if (isFormattedName(*field, name)) {
      formattedName = field.get();
      break;
    }
  QString full;
  if (formattedName) full = formattedName->Value;
  if (full.isEmpty())
    for (const QString* part : {&c.Prefix, &c.FirstName, &c.MiddleName, &c.LastName, &c.Suffix}) {
      const QString trimmed = TrimBlanks(*part);
      if (trimmed.isEmpty()) continue;
      if (!full.isEmpty()) full += QLatin1Char(' ');
      full += trimmed;
    }
  if (full.isEmpty()) full = TrimBlanks(c.Company);
  if (full.isEmpty()) full = TrimBlanks(c.EMail);
  if (full.isEmpty()) full = TrimBlanks(c.BusEMail);
  begin("FN");
  escaped(full);
  end();
  // N: family; given; additional; prefixes; suffixes.
  begin("N");
  escaped(c.LastName);
  separator();
  escaped(c.FirstName);
  separator();
  escaped(c.MiddleName);
  separator();
  escaped(c.Prefix);
  separator();
  escaped(c.Suffix);
  end();
  for (const auto& field : c.UserFields)
    if (isNickname(*field)) textProperty("NICKNAME", field->Value);
  textProperty(kFirstSoundProperty, c.FirstNameSound);
  textProperty(kLastSoundProperty, c.LastNameSound);

  textProperty("TEL", c.Mobile, types("CELL", "cell"));
  textProperty("TEL", c.Phone, types("HOME", "home"));
  textProperty("TEL", c.BusPhone, types("WORK", "work"));
  textProperty("TEL", c.BusMobile, types("WORK,CELL", "work,cell"));
  textProperty("TEL", c.BusFax, types("WORK,FAX", "work,fax"));
  textProperty("EMAIL", c.EMail, types("INTERNET,HOME", "home"));
  textProperty("EMAIL", c.BusEMail, types("INTERNET,WORK", "work"));
  address(c, types("HOME", "home"), &C::Address, &C::City, &C::State, &C::Postal, &C::Country);
  address(c, types("WORK", "work"), &C::BusAddress, &C::BusCity, &C::BusState, &C::BusPostal,
          &C::BusCountry);
  textProperty("ORG", c.Company);
  textProperty("TITLE", c.JobTitle);
  textProperty("URL", c.WebPage, types("HOME", "home"));
  textProperty("URL", c.BusWebPage, types("WORK", "work"));
  impp("icq", c.ICQ);
  impp("msnim", c.MSN);
  birthday(c.Birthday);
  textProperty("NOTE", c.Notes);
  categories(c);
  for (const auto& field : c.UserFields) {
    if (field.get() == formattedName || isNickname(*field)) continue;
    begin(kUserFieldProperty);
    escaped(field->Name);
    separator();
    escaped(field->Value);
    end();
  }
  out_ += "END:VCARD\r\n";
}

// ================================================================ reading

enum class Prop : std::uint8_t {
  other,
  begin,
  end,
  version,
  fn,
  n,
  nickname,
  tel,
  email,
  adr,
  org,
  title,
  url,
  bday,
  note,
  categories,
  impp,
  xIcq,
  xMsn,
  xFirstSound,
  xLastSound,
  xUserField,
};

struct PropName {
  const char* name;
  Prop prop;
};
constexpr PropName kPropNames[] = {
    {"BEGIN", Prop::begin},
    {"END", Prop::end},
    {"VERSION", Prop::version},
    {"FN", Prop::fn},
    {"N", Prop::n},
    {"NICKNAME", Prop::nickname},
    {"TEL", Prop::tel},
    {"EMAIL", Prop::email},
    {"ADR", Prop::adr},
    {"ORG", Prop::org},
    {"TITLE", Prop::title},
    {"URL", Prop::url},
    {"BDAY", Prop::bday},
    {"NOTE", Prop::note},
    {"CATEGORIES", Prop::categories},
    {"IMPP", Prop::impp},
    {"X-ICQ", Prop::xIcq},
    {"X-MSN", Prop::xMsn},
    {kFirstSoundProperty, Prop::xFirstSound},
    {kLastSoundProperty, Prop::xLastSound},
    {kUserFieldProperty, Prop::xUserField},
};

bool equalsIgnoringCase(std::string_view a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (x != b[i]) return false;
  }
  return true;
}

Prop propOf(std::string_view name) {
  for (const PropName& known : kPropNames)
    if (equalsIgnoringCase(name, known.name)) return known.prop;
  return Prop::other;
}

// The types the reader places values by.
enum TypeFlag : unsigned {
  tHome = 1,
  tWork = 2,
  tCell = 4,
  tFax = 8,
  tOtherKind = 16,  // pager, car, video, ...: no place in the record
};

unsigned typeFlag(std::string_view type) {
  struct Known {
    const char* name;
    unsigned flag;
  };
  static constexpr Known kKnown[] = {
      {"HOME", tHome},           {"WORK", tWork},       {"CELL", tCell},
      {"MOBILE", tCell},         {"FAX", tFax},         {"PAGER", tOtherKind},
      {"CAR", tOtherKind},       {"VIDEO", tOtherKind}, {"BBS", tOtherKind},
      {"MODEM", tOtherKind},     {"ISDN", tOtherKind},  {"PCS", tOtherKind},
      {"TEXTPHONE", tOtherKind},
  };
  for (const Known& known : kKnown)
    if (equalsIgnoringCase(type, known.name)) return known.flag;
  return 0;
}

// One property of a card, its parameters taken apart.
struct Property {
  int line = 0;
  Prop prop = Prop::other;
  std::string_view name;  // as written, group removed
  unsigned types = 0;
  bool quotedPrintable = false;
  bool base64 = false;
  bool uri = false;  // VALUE=uri
  std::string charset;
  std::string typeText;  // the types as written, for a user field's name
  std::string value;     // raw: still escaped or encoded
};

class Reader {
 public:
  explicit Reader(QByteArrayView data) : data_(data) {}
  TVCardFile run();

 private:
  // The next physical line from pos_: its bytes without the line end.
  bool nextPhysical(std::string_view& line) {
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
  bool nextStartsFolded() const {
    return pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t');
  }
  // The next logical line (folds joined); its first line's number.
  bool nextLogical(std::string& line, int& number);
  // Takes name and parameters apart; false when the line has no ':'.
  bool parse(const std::string& line, int number, Property& property);
  // Reads the card that begins at beginLine. Returns the line of a
  // BEGIN:VCARD that came before the card's END (the card is reported and the
  // next one begins there), or 0.
  int readCard(int beginLine);
  void fault(int line, const QString& reason) { file_.faults.push_back({line, reason}); }

  // Values: decoded to text, unescaped, split.
  QString decode(const Property& property, const std::string& bytes, bool& ok);
  QString unescape(QStringView raw) const;
  QList<QStringView> split(QStringView raw, QChar separator) const;
  void place(const std::vector<Property>& properties, TVCard& card, QString& fault, int& faultLine);

  QByteArrayView data_;
  qsizetype pos_ = 0;
  int lineNumber_ = 0;
  bool v21_ = false;
  TVCardFile file_;
  QStringDecoder utf8_{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
  std::vector<Property> properties_;
};

// Whether name and parameters (before the first ':') ask for quoted-printable.
bool headerIsQuotedPrintable(std::string_view header) {
  constexpr size_t kLength = sizeof "QUOTED-PRINTABLE" - 1;
  for (size_t i = 0; i + kLength <= header.size(); ++i)
    if (equalsIgnoringCase(header.substr(i, kLength), "QUOTED-PRINTABLE")) return true;
  return false;
}

bool Reader::nextLogical(std::string& line, int& number) {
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
      searched = line.size();
      return;
    }
    headerDone = true;
    quotedPrintable = headerIsQuotedPrintable(std::string_view(line.data(), colon));
  };
  lookAtHeader();
  while (pos_ < data_.size()) {
    if (quotedPrintable && !line.empty() && line.back() == '=') {
      // A soft line break of quoted-printable: the next line joins as it is.
      nextPhysical(physical);
      line.pop_back();
      line.append(physical);
    } else if (nextStartsFolded()) {
      nextPhysical(physical);
      line.append(physical.substr(1));
      lookAtHeader();
    } else {
      break;
    }
  }
  return true;
}

bool Reader::parse(const std::string& line, int number, Property& property) {
  property = Property();
  property.line = number;
  // name: up to the first ';' or ':'; a group before a '.'.
  size_t at = 0;
  while (at < line.size() && line[at] != ';' && line[at] != ':') ++at;
  if (at == line.size()) return false;
  std::string_view name(line.data(), at);
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos)
    name = name.substr(dot + 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  property.prop = propOf(name);
  // Parameters, each up to ';' or ':' outside double quotes.
  while (line[at] == ';') {
    const size_t start = ++at;
    bool quoted = false;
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
    while (from <= values.size()) {
      size_t to = from;
      while (to < values.size() && values[to] != ',') ++to;
      std::string_view value = values.substr(from, to - from);
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      if (paramName.empty() || equalsIgnoringCase(paramName, "TYPE")) {
        if (equalsIgnoringCase(value, "QUOTED-PRINTABLE") && paramName.empty()) {
          property.quotedPrintable = true;
        } else if (!value.empty()) {
          property.types |= typeFlag(value);
          if (!property.typeText.empty()) property.typeText += ',';
          property.typeText.append(value);
        }
      } else if (equalsIgnoringCase(paramName, "ENCODING")) {
        if (equalsIgnoringCase(value, "QUOTED-PRINTABLE")) property.quotedPrintable = true;
        if (equalsIgnoringCase(value, "BASE64") || equalsIgnoringCase(value, "B"))
          property.base64 = true;
      } else if (equalsIgnoringCase(paramName, "VALUE")) {
        if (equalsIgnoringCase(value, "URI")) property.uri = true;
      } else if (equalsIgnoringCase(paramName, "CHARSET")) {
        property.charset.assign(value);
      }
      if (to >= values.size()) break;
      from = to + 1;
    }
  }
  property.name = name;
  property.value.assign(line, at + 1);
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A line of base64 text: its letters, digits, '+', '/' and '=' only.
bool looksLikeBase64(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  if (end == 0) return false;
  for (size_t i = 0; i < end; ++i) {
    const char c = line[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '/' || c == '='))
      return false;
  }
  return true;
}

// Quoted-printable: "=XX" is one byte; a '=' before the line end was a soft
// line break and is gone already. A '=' that starts no escape stays.
std::string fromQuotedPrintable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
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

// Line breaks of a value as the record keeps them: CR LF.
QString withCrLf(QString text) {
  if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r')) {
      out += QLatin1String("\r\n");
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('\n')) {
      out += QLatin1String("\r\n");
    } else {
      out += c;
    }
  }
  return out;
}

QString Reader::decode(const Property& property, const std::string& bytes, bool& ok) {
  ok = true;
  const std::string& raw = bytes;
  if (!property.charset.empty() && !equalsIgnoringCase(property.charset, "UTF-8")) {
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
  utf8_.resetState();
  QString text = utf8_.decode(view);
  if (!utf8_.hasError()) return text;
  return QString::fromLatin1(view);  // not UTF-8, no charset: ISO-8859-1
}

QString Reader::unescape(QStringView raw) const {
  if (!raw.contains(QLatin1Char('\\'))) return raw.toString();
  QString out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    const QChar next = raw[i + 1];
    if (v21_) {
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

QList<QStringView> Reader::split(QStringView raw, QChar separator) const {
  QList<QStringView> parts;
  qsizetype start = 0;
  for (qsizetype i = 0; i < raw.size(); ++i) {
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

TVCardFile Reader::run() {
  // A UTF-8 byte order mark is skipped; a UTF-16 file is read as UTF-8.
  QByteArray converted;
  if (data_.startsWith("\xEF\xBB\xBF")) {
    data_ = data_.sliced(3);
  } else if (data_.size() >= 2 && (data_.startsWith("\xFF\xFE") || data_.startsWith("\xFE\xFF"))) {
    QStringDecoder utf16(QStringDecoder::Utf16);  // follows the mark
    converted = QString(utf16.decode(data_)).toUtf8();
    data_ = converted;
  }
  std::string line;
  int number = 0;
  int strayLine = 0;  // the first line of text outside a card not yet reported
  Property property;
  while (nextLogical(line, number)) {
    if (parse(line, number, property) && property.prop == Prop::begin &&
        equalsIgnoringCase(property.value, "VCARD")) {
      if (strayLine)
        fault(strayLine, QCoreApplication::translate("TVCard", "This text stands outside a card."));
      strayLine = 0;
      // A card cut short ends where the next one begins.
      for (int begin = number; begin != 0;) begin = readCard(begin);
    } else if (!strayLine) {
      strayLine = number;
    }
  }
  if (strayLine)
    fault(strayLine, QCoreApplication::translate("TVCard", "This text stands outside a card."));
  std::stable_sort(file_.faults.begin(), file_.faults.end(),
                   [](const TVCardFault& a, const TVCardFault& b) { return a.line < b.line; });
  return std::move(file_);
}

int Reader::readCard(int beginLine) {
  properties_.clear();
  v21_ = false;
  QString reason;
  int reasonLine = 0;
  int depth = 1;  // a 2.1 AGENT may hold a whole card: skipped
  // Whether the property before was an AGENT without a value, the 2.1 form
  // whose card follows on the next line.
  bool agentCardFollows = false;
  // Whether the lines come after a base64 value: some programs write its
  // continued lines without the indent, and those are skipped.
  bool afterBase64 = false;
  int strayBase64Lines = 0, firstStrayBase64Line = 0;
  std::string line;
  int number = 0;
  Property property;
  const auto noEnd = [this, beginLine] {
    fault(beginLine, QCoreApplication::translate("TVCard", "The card has no END:VCARD."));
  };
  while (true) {
    if (!nextLogical(line, number)) {
      noEnd();
      return 0;
    }
    if (!parse(line, number, property)) {
      if (depth == 1 && afterBase64 && looksLikeBase64(line)) {
        if (strayBase64Lines++ == 0) firstStrayBase64Line = number;
        continue;
      }
      if (depth == 1 && reason.isEmpty()) {
        reason =
            QCoreApplication::translate("TVCard", "The line has no ':' between name and value.");
        reasonLine = number;
      }
      continue;
    }
    afterBase64 = false;
    if (property.prop == Prop::begin && equalsIgnoringCase(property.value, "VCARD")) {
      if (depth == 1 && !agentCardFollows) {
        noEnd();
        return number;
      }
      agentCardFollows = false;
      ++depth;
      continue;
    }
    agentCardFollows = depth == 1 && equalsIgnoringCase(property.name, "AGENT") &&
                       property.value.find_first_not_of(" \t") == std::string::npos;
    if (property.prop == Prop::end && equalsIgnoringCase(property.value, "VCARD")) {
      if (--depth == 0) break;
      continue;
    }
    if (depth > 1) continue;
    if (property.quotedPrintable) property.value = fromQuotedPrintable(property.value);
    if (property.prop == Prop::version) {
      std::string_view version(property.value);
      while (!version.empty() && (version.back() == ' ' || version.back() == '\t'))
        version.remove_suffix(1);
      if (version == "2.1") {
        v21_ = true;
      } else if (version != "3.0" && version != "4.0" && reason.isEmpty()) {
        reason = QCoreApplication::translate(
                     "TVCard", "vCard version %1 is not supported (2.1, 3.0 and 4.0 are).")
                     .arg(QString::fromLatin1(
                         QByteArrayView(version.data(), qsizetype(version.size()))));
        reasonLine = number;
      }
      continue;
    }
    if (property.base64) afterBase64 = true;
    if (property.prop == Prop::other || property.prop == Prop::begin ||
        property.prop == Prop::end || property.base64)
      continue;
    if (!property.charset.empty() && !QStringDecoder(property.charset.c_str()).isValid() &&
        reason.isEmpty()) {
      reason = QCoreApplication::translate("TVCard", "The character set %1 is not known.")
                   .arg(QString::fromLatin1(property.charset.c_str()));
      reasonLine = number;
    }
    // The name points into `line`, which the next line replaces.
    property.name = std::string_view();
    properties_.push_back(std::move(property));
  }
  if (!reason.isEmpty()) {
    fault(reasonLine, reason);
    return 0;
  }
  TVCard card;
  card.line = beginLine;
  place(properties_, card, reason, reasonLine);
  if (!reason.isEmpty()) {
    fault(reasonLine, reason);
    return 0;
  }
  bool empty = card.Birthday == 0 && card.UserFields.empty() && card.Groups.isEmpty();
  for (const QString& text : card.texts)
    if (!IsBlank(text)) empty = false;
  if (empty) {
    fault(beginLine,
          QCoreApplication::translate("TVCard", "The card holds nothing that a contact can keep."));
    return 0;
  }
  if (strayBase64Lines > 0)
    file_.skipped.push_back(
        {firstStrayBase64Line,
         QCoreApplication::translate("TVCard",
                                     "Lines of a picture without the indent of continued lines "
                                     "were skipped: %1.")
             .arg(strayBase64Lines)});
  file_.cards.push_back(std::move(card));
  return 0;
}

// The name of a user field for a value without a place of its own.
QString overflowName(Prop prop, const Property& property) {
  const char* name = "";
  for (const PropName& known : kPropNames)
    if (known.prop == prop) name = known.name;
  QString text = QString::fromLatin1(name);
  if (!property.typeText.empty())
    text += QStringLiteral(" (%1)").arg(QString::fromUtf8(property.typeText.c_str()).toLower());
  return text;
}

bool parseNumber(QStringView text, int& value) {
  if (text.isEmpty()) return false;
  value = 0;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    value = value * 10 + (c.unicode() - '0');
  }
  return true;
}

// "1975-03-07", "19750307", "--0307", "--03-07", a date-time from its date;
// 0 when the text is none of these or no calendar date.
TDateTime parseBirthday(QString text) {
  text = text.trimmed();
  if (const qsizetype t = text.indexOf(QLatin1Char('T')); t >= 0) text.truncate(t);
  int year = 0, month = 0, day = 0;
  QStringView rest(text);
  if (rest.startsWith(QLatin1String("--"))) {
    rest = rest.mid(2);
  } else {
    if (rest.size() < 4 || !parseNumber(rest.left(4), year)) return 0;
    rest = rest.mid(4);
    if (rest.startsWith(QLatin1Char('-'))) rest = rest.mid(1);
  }
  // "MM-DD" or "MMDD"
  const qsizetype dayAt = rest.size() == 5 && rest[2] == QLatin1Char('-') ? 3 : 2;
  if (rest.size() != dayAt + 2 || !parseNumber(rest.left(2), month) ||
      !parseNumber(rest.mid(dayAt), day))
    return 0;
  if (year == 0) year = month == 2 && day == 29 ? 1896 : 1900;
  try {
    return EncodeDate(year, month, day);
  } catch (const DateError&) {
    return 0;
  }
}

void Reader::place(const std::vector<Property>& properties, TVCard& card, QString& fault,
                   int& faultLine) {
  QString formattedName;
  bool hasName = false;
  auto field = [&card](QString C::*member) -> QString& { return card.text(member); };
  auto addUserField = [&card](const QString& name, const QString& value) {
    if (IsBlank(name) || IsBlank(value)) return;
    card.UserFields.push_back({name, value});
  };
  // A value for a field of its own, or a user field when that is taken.
  auto put = [&](QString C::*member, const QString& value, Prop prop, const Property& p) {
    if (IsBlank(value)) return;
    QString& target = field(member);
    if (IsBlank(target))
      target = value;
    else
      addUserField(overflowName(prop, p), value);
  };
  for (const Property& p : properties) {
    bool ok = true;
    const QString raw = decode(p, p.value, ok);
    if (!ok) {
      fault = QCoreApplication::translate("TVCard", "The character set %1 is not known.")
                  .arg(QString::fromLatin1(p.charset.c_str()));
      faultLine = p.line;
      return;
    }
    auto text = [&] { return withCrLf(unescape(raw)); };
    auto parts = [&](int count) {
      QStringList list;
      for (const QStringView part : split(raw, QLatin1Char(';'))) list << withCrLf(unescape(part));
      while (list.size() < count) list << QString();
      return list;
    };
    switch (p.prop) {
      case Prop::fn:
        if (formattedName.isEmpty()) formattedName = text();
        break;
      case Prop::n: {
        if (hasName) break;
        const QStringList n = parts(5);
        // family; given; additional; prefixes; suffixes
        field(&C::LastName) = n[0];
        field(&C::FirstName) = n[1];
        field(&C::MiddleName) = n[2];
        field(&C::Prefix) = n[3];
        field(&C::Suffix) = n[4];
        hasName =
            !(IsBlank(n[0]) && IsBlank(n[1]) && IsBlank(n[2]) && IsBlank(n[3]) && IsBlank(n[4]));
        break;
      }
      case Prop::nickname:
        for (const QStringView part : split(raw, QLatin1Char(',')))
          addUserField(QLatin1String(kNicknameField), TrimBlanks(withCrLf(unescape(part))));
        break;
      case Prop::xFirstSound:
        put(&C::FirstNameSound, text(), p.prop, p);
        break;
      case Prop::xLastSound:
        put(&C::LastNameSound, text(), p.prop, p);
        break;
      case Prop::tel: {
        QString C::*member = &C::Phone;
        if (p.types & tFax)
          member = &C::BusFax;
        else if ((p.types & tCell) && (p.types & tWork))
          member = &C::BusMobile;
        else if (p.types & tCell)
          member = &C::Mobile;
        else if (p.types & tWork)
          member = &C::BusPhone;
        else if (p.types & tOtherKind)
          member = nullptr;
        QString number = text();
        // 4.0 may give the number as a tel: URI.
        if (p.uri && number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
          number = number.mid(4);
        if (member)
          put(member, number, p.prop, p);
        else
          addUserField(overflowName(p.prop, p), number);
        break;
      }
      case Prop::email:
        put((p.types & tWork) ? &C::BusEMail : &C::EMail, text(), p.prop, p);
        break;
      case Prop::url:
        put((p.types & tWork) ? &C::BusWebPage : &C::WebPage, text(), p.prop, p);
        break;
      case Prop::adr: {
        // post office box; extended address; street; locality; region; code; country
        const QStringList a = parts(7);
        QStringList streetParts;
        for (const QString& part : {a[2], a[1], a[0]})
          if (!IsBlank(part)) streetParts << part;
        const QString street = streetParts.join(QStringLiteral(", "));
        const bool work = p.types & tWork;
        QString C::*const members[5] = {
            work ? &C::BusAddress : &C::Address, work ? &C::BusCity : &C::City,
            work ? &C::BusState : &C::State, work ? &C::BusPostal : &C::Postal,
            work ? &C::BusCountry : &C::Country};
        const QString values[5] = {street, a[3], a[4], a[5], a[6]};
        bool free = true, any = false;
        for (int i = 0; i < 5; ++i) {
          if (!IsBlank(field(members[i]))) free = false;
          if (!IsBlank(values[i])) any = true;
        }
        if (!any) break;
        if (free) {
          for (int i = 0; i < 5; ++i) field(members[i]) = values[i];
        } else {
          QStringList lines;
          for (const QString& value : values)
            if (!IsBlank(value)) lines << value;
          addUserField(overflowName(p.prop, p), lines.join(QStringLiteral(", ")));
        }
        break;
      }
      case Prop::org: {
        QStringList units;
        for (const QString& part : parts(1))
          if (!IsBlank(part)) units << part;
        put(&C::Company, units.join(QStringLiteral(", ")), p.prop, p);
        break;
      }
      case Prop::title:
        put(&C::JobTitle, text(), p.prop, p);
        break;
      case Prop::note:
        put(&C::Notes, text(), p.prop, p);
        break;
      case Prop::bday: {
        const QString value = text();
        const TDateTime date = parseBirthday(value);
        if (date != 0 && card.Birthday == 0)
          card.Birthday = date;
        else
          addUserField(overflowName(p.prop, p), value);
        break;
      }
      case Prop::categories:
        for (const QStringView part : split(raw, QLatin1Char(','))) {
          const QString name = TrimBlanks(withCrLf(unescape(part)));
          if (!name.isEmpty() && !card.Groups.contains(name)) card.Groups << name;
        }
        break;
      case Prop::impp: {
        const QString value = text().trimmed();
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        const QString scheme = colon < 0 ? QString() : value.left(colon).toLower();
        QString id = value.mid(colon + 1);
        if (id.startsWith(QLatin1String("chat?contact="))) id = id.mid(13);
        id = QString::fromUtf8(QByteArray::fromPercentEncoding(id.toUtf8()));
        if (scheme == QLatin1String("icq"))
          put(&C::ICQ, id, p.prop, p);
        else if (scheme == QLatin1String("msnim") || scheme == QLatin1String("msn"))
          put(&C::MSN, id, p.prop, p);
        else
          addUserField(overflowName(p.prop, p), value);
        break;
      }
      case Prop::xIcq:
        put(&C::ICQ, text(), p.prop, p);
        break;
      case Prop::xMsn:
        put(&C::MSN, text(), p.prop, p);
        break;
      case Prop::xUserField: {
        const QList<QStringView> pair = split(raw, QLatin1Char(';'));
        if (pair.size() >= 2)
          addUserField(withCrLf(unescape(pair[0])),
                       withCrLf(unescape(raw.mid(pair[0].size() + 1))));
        break;
      }
      case Prop::other:
      case Prop::begin:
      case Prop::end:
      case Prop::version:
        break;
    }
  }
  // A formatted name that is not made of the name's words (a nickname, a
  // company) is kept, first among the user fields as FN comes first on a card.
  const NameParts name{&field(&C::Prefix), &field(&C::FirstName), &field(&C::MiddleName),
                       &field(&C::LastName), &field(&C::Suffix)};
  if (hasName && !IsBlank(formattedName) && !madeOfNameWords(formattedName, name)) {
    card.UserFields.insert(card.UserFields.begin(),
                           {QLatin1String(kFormattedNameField), formattedName});
  }
  // A card without a name: its formatted name as the given name, unless it
  // only repeats the company or an e-mail address.
  if (!hasName && !IsBlank(formattedName)) {
    const QString trimmed = TrimBlanks(formattedName);
    if (trimmed != TrimBlanks(field(&C::Company)) && trimmed != TrimBlanks(field(&C::EMail)) &&
        trimmed != TrimBlanks(field(&C::BusEMail)))
      field(&C::FirstName) = trimmed;
  }
}

}  // namespace

QByteArray WriteVCards(const std::vector<const TYContact*>& contacts, TVCardVersion version) {
  CardWriter writer(version);
  writer.reserve(qsizetype(contacts.size()) * 600);
  for (const TYContact* contact : contacts) writer.writeCard(*contact);
  return writer.take();
}

void SaveVCardFile(const QString& path, const std::vector<const TYContact*>& contacts,
                   TVCardVersion version) {
  const QByteArray bytes = WriteVCards(contacts, version);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  // The cards hold the user's contacts: readable by the owner only, whatever
  // the umask or the file replaced, set before anything is in the file.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString error = file.errorString();
    file.cancelWriting();
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, error)
                                 .toStdString());
  }
  // A short write is not always reported as an error: it must not be committed.
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, error)
                                 .toStdString());
  }
  if (!file.commit())
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
}

TVCardFile ReadVCards(QByteArrayView data) {
  return Reader(data).run();
}

TVCardFile LoadVCardFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be read: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  const QByteArray bytes = file.readAll();
  return ReadVCards(bytes);
}

std::vector<bool> LooksLikeExisting(const TYContacts& book, const std::vector<TVCard>& cards) {
  TLookAlikeIndex index;
  index.reserve(book.ContactCount());
  for (int i = 0; i < book.ContactCount(); ++i)
    if (book.ContactList[size_t(i)]->ChangeState != csDeleted)
      index.add(i, LookAlikeKeysOf(*book.ContactList[size_t(i)]));
  std::vector<bool> result;
  result.reserve(cards.size());
  for (const TVCard& card : cards)
    result.push_back(!index
                          .find(LookAlikeKeys([&card](QString C::*member) -> const QString& {
                            return card.text(member);
                          }))
                          .empty());
  return result;
}

std::vector<TYContact*> AddVCards(TYContacts& book, const std::vector<const TVCard*>& cards) {
  QHash<QString, TYGroup*> groups;
  for (const auto& group : book.GroupList)
    if (group->ChangeState != csDeleted && !groups.contains(group->Name))
      groups.insert(group->Name, group.get());
  std::vector<TYContact*> added;
  added.reserve(cards.size());
  book.ContactList.reserve(book.ContactList.size() + cards.size());
  for (const TVCard* card : cards) {
    TYContact* contact = book.AddContact();
    for (int i = 0; i < kContactTextCount; ++i)
      contact->*kContactTextFields[size_t(i)].member = card->texts[size_t(i)];
    contact->Birthday = card->Birthday;
    for (const TYUserField& field : card->UserFields)
      contact->AddUserField(field.Name, field.Value);
    for (const QString& name : card->Groups) {
      TYGroup*& group = groups[name];
      if (!group) {
        group = book.AddGroup();
        group->Name = name;
      }
      contact->AddToGroup(*group);
    }
    added.push_back(contact);
  }
  return added;
}
