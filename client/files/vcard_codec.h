#pragma once
// The text of vCard files below the meaning of any property: property lines
// written escaped and folded, and read back unfolded, taken apart into name,
// parameters and value, decoded (quoted-printable, CHARSET, UTF-8 or
// ISO-8859-1), unescaped and split. vcard_mapping.* gives the properties
// their meaning; vcard.cpp reads and writes whole files.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <string>
#include <string_view>

// Whether a name or parameter equals `upper` (written in capitals), letter
// case ignored.
bool VCardNameIs(std::string_view name, std::string_view upper);

// ---------------------------------------------------------------- writing

// Property lines: UTF-8, CR LF line ends, at most 75 octets a line, a cut
// never inside a UTF-8 sequence, text values escaped (\\ \, \; \n).
class TVCardLineWriter {
 public:
  void reserve(qsizetype bytes) { out_.reserve(bytes); }
  QByteArray take() { return std::move(out_); }

  // A whole line as it is ("BEGIN:VCARD").
  void line(const char* text) {
    out_ += text;
    out_ += "\r\n";
  }
  // Starts a property: its name and, unless null or empty, its TYPE.
  void begin(const char* name, const char* types = nullptr) {
    line_.clear();
    line_ += name;
    if (types && *types) {
      line_ += ";TYPE=";
      line_ += types;
    }
    line_ += ':';
  }
  // Appends to the value as it is (nothing in it needs escaping).
  void append(QByteArrayView text) { line_.append(text.data(), size_t(text.size())); }
  // Appends text escaped: backslash, comma, semicolon, line breaks.
  void escaped(const QString& text);
  void separator() { line_ += ';'; }
  // Ends the property: its line, folded, goes out.
  void end();
  // A property of one text, left out when the text is blank.
  void textProperty(const char* name, const QString& text, const char* types = nullptr);

 private:
  std::string line_;
  QByteArray out_;
  QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
  std::string utf8_;
};

// ---------------------------------------------------------------- reading

// The types a reader places values by (TYPE parameters and 2.1's bare ones).
enum TVCardType : unsigned {
  vtHome = 1,
  vtWork = 2,
  vtCell = 4,
  vtFax = 8,
  vtOtherKind = 16,  // pager, car, video, ...: no place in the record
};

// The logical lines of a file: physical lines unfolded (a line break followed
// by a space or a tab) and, on a quoted-printable property, joined at their
// soft line breaks. Blank lines are passed over.
class TVCardLines {
 public:
  explicit TVCardLines(QByteArrayView data) : data_(data) {}
  // The next logical line and its first physical line's number, from 1.
  bool next(std::string& line, int& number);
  // The physical lines read so far.
  int lines() const { return lineNumber_; }

 private:
  bool nextPhysical(std::string_view& line);
  bool nextStartsFolded() const {
    return pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t');
  }

  QByteArrayView data_;
  qsizetype pos_ = 0;
  int lineNumber_ = 0;
};

// One property line taken apart.
struct TVCardLine {
  int line = 0;
  std::string_view name;  // as written, group removed; points into the line read
  unsigned types = 0;     // TVCardType flags
  bool quotedPrintable = false;
  bool base64 = false;
  bool uri = false;  // VALUE=uri
  std::string charset;
  std::string typeText;  // the types as written, for a user field's name
  std::string value;     // raw: still escaped or encoded
};

// Takes name and parameters apart; false when the line has no ':'.
bool ParseVCardLine(const std::string& text, int number, TVCardLine& property);

// Quoted-printable: "=XX" is one byte; a '=' before the line end was a soft
// line break and is gone already. A '=' that starts no escape stays.
std::string FromQuotedPrintable(const std::string& text);

// A line of base64 text: its letters, digits, '+', '/' and '=' only.
bool LooksLikeBase64(const std::string& line);

// Values: decoded to text, unescaped, split.
class TVCardTextDecoder {
 public:
  // 2.1 knows one escape, "\;"; 3.0 and 4.0 unescape \\ \, \; \: \n \N.
  bool v21 = false;

  // The value's bytes as text: in its CHARSET, else UTF-8, else (not UTF-8)
  // ISO-8859-1. ok is false when the CHARSET is not known.
  QString decode(const TVCardLine& property, bool& ok);
  QString unescape(QStringView raw) const;
  // The parts between separators that no backslash escapes.
  static QList<QStringView> split(QStringView raw, QChar separator);

 private:
  QStringDecoder utf8_{QStringDecoder::Utf8, QStringConverter::Flag::Stateless};
};
