// The card <-> record mapping: the writer and the reader of kCardProperties.
#include "vcard_mapping.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdio>

#include "datetime.h"
#include "errors.h"
#include "record_text.h"

namespace {

using C = TYContact;

// Values the record has no field for but a card does: read into user fields
// of these names and written back as the card's own properties. FN is kept
// so only when it is not a name made of N's words.
constexpr char kFormattedNameField[] = "FN";
constexpr char kNicknameField[] = "NICKNAME";

// N's parts in the order a name is said: prefix, given, middle, family, suffix.
constexpr std::array<int, 5> kNameSaid = {TextFieldIndex(&C::Prefix), TextFieldIndex(&C::FirstName),
                                          TextFieldIndex(&C::MiddleName),
                                          TextFieldIndex(&C::LastName), TextFieldIndex(&C::Suffix)};
using NameParts = std::array<const QString*, 5>;

template <typename TextOf>
NameParts nameParts(const TextOf& textOf) {
  NameParts parts{};
  for (size_t i = 0; i < parts.size(); ++i) parts[i] = &textOf(kNameSaid[i]);
  return parts;
}

bool anyNamePart(const NameParts& parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [](const QString* part) { return !IsBlank(*part); });
}

// The parts that are not blank, trimmed, joined by a space: the whole name.
QString joinedName(const NameParts& parts) {
  QString name;
  for (const QString* part : parts) {
    const QString trimmed = TrimBlanks(*part);
    if (trimmed.isEmpty()) continue;
    if (!name.isEmpty()) name += QLatin1Char(' ');
    name += trimmed;
  }
  return name;
}

// Whether every word of a formatted name is a word of the name's parts, in
// any order, letter case and commas aside ("Dr. Ann Alpha", "Alpha, Ann").
// Words end at blanks as TrimBlanks knows them, so that the name the writer
// makes of the parts is always made of their words.
bool madeOfNameWords(const QString& formattedName, const NameParts& parts) {
  // The name the writer makes of the parts, as most cards bring it.
  if (formattedName == joinedName(parts)) return true;
  const auto words = [](const QString& text) {
    QStringList out;
    QString word;
    for (const QChar c : text) {
      if (c == QLatin1Char(',') || IsBlank(QString::fromRawData(&c, 1))) {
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

// Whether a value of these types is the row's.
bool takes(const TCardProperty& row, unsigned types) {
  return (types & row.need) == row.need && (types & row.refuse) == 0;
}

// ================================================================ writing

class CardWriter {
 public:
  CardWriter(TVCardLineWriter& out, TCardGroupNames& groups, const TYContact& contact,
             TVCardVersion version)
      : out_(out), groups_(groups), c_(contact), v4_(version == TVCardVersion::v4_0) {}
  void write();

 private:
  const QString& textOf(int field) const { return c_.*kContactTextFields[size_t(field)].member; }
  const char* types(const TCardProperty& row) const { return v4_ ? row.types4 : row.types3; }
  void formattedName(const TCardProperty& row);
  void address(const TCardProperty& row);
  void impp(const TCardProperty& row);
  void birthday(const TCardProperty& row);
  void categories(const TCardProperty& row);

  TVCardLineWriter& out_;
  TCardGroupNames& groups_;
  const TYContact& c_;
  bool v4_;
  // The user field that went out as FN.
  const TYUserField* formattedName_ = nullptr;
};

void CardWriter::formattedName(const TCardProperty& row) {
  // FN is required: the one a card brought (kept as a user field), else the
  // whole name, else the company or an e-mail address.
  const NameParts name = nameParts([this](int field) -> const QString& { return textOf(field); });
  for (const auto& field : c_.UserFields)
    if (isFormattedName(*field, name)) {
      formattedName_ = field.get();
      break;
    }
  QString full;
  if (formattedName_) full = formattedName_->Value;
  if (full.isEmpty()) full = joinedName(name);
  if (full.isEmpty()) full = NameStandIn(c_);
  out_.begin(row.name);
  out_.escaped(full);
  out_.end();
}

void CardWriter::address(const TCardProperty& row) {
  if (std::all_of(row.fields.begin(), row.fields.begin() + row.count,
                  [this](int field) { return IsBlank(textOf(field)); }))
    return;
  // post office box; extended address; street; locality; region; code; country
  out_.begin(row.name, types(row));
  out_.append(";;");
  for (int k = 0; k < row.count; ++k) {
    if (k > 0) out_.separator();
    out_.escaped(textOf(row.fields[size_t(k)]));
  }
  out_.end();
}

void CardWriter::impp(const TCardProperty& row) {
  const QString& id = textOf(row.fields[0]);
  if (IsBlank(id)) return;
  // A URI: the id percent-encoded, so no character of it needs escaping.
  out_.begin(row.name);
  out_.append(row.scheme);
  out_.append(":");
  out_.append(id.toUtf8().toPercentEncoding("@+"));
  out_.end();
}

void CardWriter::birthday(const TCardProperty& row) {
  if (c_.Birthday == 0) return;
  int year = 0, month = 0, day = 0;
  DecodeDate(c_.Birthday, year, month, day);
  char text[32];
  // The record keeps a birthday without a year in 1900, or in 1896 for 29
  // February; every other year is written.
  const bool noYear = year == 1900 || (year == 1896 && month == 2 && day == 29);
  if (!noYear)
    std::snprintf(text, sizeof text, v4_ ? "%04d%02d%02d" : "%04d-%02d-%02d", year, month, day);
  else  // no year: the truncated ISO 8601 form
    std::snprintf(text, sizeof text, v4_ ? "--%02d%02d" : "--%02d-%02d", month, day);
  out_.begin(row.name);
  out_.append(text);
  out_.end();
}

void CardWriter::categories(const TCardProperty& row) {
  if (c_.Categories.IsEmpty()) return;
  const QHash<QByteArray, QString>& names = groups_.of(c_.Owner);
  bool any = false;
  QSet<QString> written;
  for (const QByteArrayView id : c_.Categories) {
    const auto found = names.constFind(id.toByteArray().toLower());
    if (found == names.constEnd() || IsBlank(*found) || written.contains(*found)) continue;
    written.insert(*found);
    if (!any) out_.begin(row.name);
    if (any) out_.append(",");
    out_.escaped(*found);
    any = true;
  }
  if (any) out_.end();
}

void CardWriter::write() {
  out_.line("BEGIN:VCARD");
  out_.line(v4_ ? "VERSION:4.0" : "VERSION:3.0");
  for (const TCardProperty& row : kCardProperties) {
    if (!row.written) continue;
    switch (row.value) {
      case TCardValue::formattedName:
        formattedName(row);
        break;
      case TCardValue::name:
        // family; given; additional; prefixes; suffixes
        out_.begin(row.name);
        for (int k = 0; k < row.count; ++k) {
          if (k > 0) out_.separator();
          out_.escaped(textOf(row.fields[size_t(k)]));
        }
        out_.end();
        break;
      case TCardValue::nickname:
        for (const auto& field : c_.UserFields)
          if (isNickname(*field)) out_.textProperty(row.name, field->Value);
        break;
      case TCardValue::text:
      case TCardValue::organization:
        out_.textProperty(row.name, textOf(row.fields[0]), types(row));
        break;
      case TCardValue::address:
        address(row);
        break;
      case TCardValue::impp:
        impp(row);
        break;
      case TCardValue::birthday:
        birthday(row);
        break;
      case TCardValue::categories:
        categories(row);
        break;
      case TCardValue::userField:
        for (const auto& field : c_.UserFields) {
          if (field.get() == formattedName_ || isNickname(*field)) continue;
          out_.begin(row.name);
          out_.escaped(field->Name);
          out_.separator();
          out_.escaped(field->Value);
          out_.end();
        }
        break;
    }
  }
  out_.line("END:VCARD");
}

// ================================================================ reading

// The name of a user field for a value without a place of its own.
QString overflowName(const TCardProperty& row, const TVCardLine& property) {
  QString text = QString::fromLatin1(row.name);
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

// The row of the first row's name and value that takes a value of these
// types (and, for impp, this scheme); nullptr for none.
const TCardProperty* rowFor(int first, unsigned types, const QString* scheme = nullptr) {
  const TCardProperty& named = kCardProperties[size_t(first)];
  for (size_t r = size_t(first); r < kCardProperties.size(); ++r) {
    const TCardProperty& row = kCardProperties[r];
    if (row.value != named.value || std::string_view(row.name) != named.name) continue;
    if (scheme) {
      if (*scheme == QLatin1String(row.scheme) ||
          (row.otherScheme && *scheme == QLatin1String(row.otherScheme)))
        return &row;
    } else if (takes(row, types)) {
      return &row;
    }
  }
  return nullptr;
}

class CardPlacer {
 public:
  CardPlacer(TVCardTextDecoder& decoder, TVCard& card) : decoder_(decoder), card_(card) {}
  void place(const TCardLine& p, const QString& raw);
  void finish();

 private:
  QString& field(int index) { return card_.texts[size_t(index)]; }
  QString text(QStringView raw) const { return WithCrLf(decoder_.unescape(raw)); }
  QStringList parts(const QString& raw, int count) const {
    QStringList list;
    for (const QStringView part : decoder_.split(raw, QLatin1Char(';'))) list << text(part);
    while (list.size() < count) list << QString();
    return list;
  }
  void addUserField(const QString& name, const QString& value) {
    if (IsBlank(name) || IsBlank(value)) return;
    card_.UserFields.push_back({name, value});
  }
  // A value for a field of its own, or a user field when that is taken.
  void put(int index, const QString& value, const TCardProperty& row, const TVCardLine& p) {
    if (IsBlank(value)) return;
    QString& target = field(index);
    if (IsBlank(target))
      target = value;
    else
      addUserField(overflowName(row, p), value);
  }
  void address(const TCardProperty& first, const TCardLine& p, const QString& raw);

  TVCardTextDecoder& decoder_;
  TVCard& card_;
  QString formattedName_;
  bool hasName_ = false;
};

void CardPlacer::address(const TCardProperty& first, const TCardLine& p, const QString& raw) {
  // post office box; extended address; street; locality; region; code; country
  const QStringList a = parts(raw, 7);
  QStringList streetParts;
  for (const QString& part : {a[2], a[1], a[0]})
    if (!IsBlank(part)) streetParts << part;
  const QString values[5] = {streetParts.join(QStringLiteral(", ")), a[3], a[4], a[5], a[6]};
  const TCardProperty* row = rowFor(p.row, p.types);
  bool free = row != nullptr, any = false;
  for (int i = 0; i < 5; ++i) {
    if (row && !IsBlank(field(row->fields[size_t(i)]))) free = false;
    if (!IsBlank(values[i])) any = true;
  }
  if (!any) return;
  if (free) {
    for (int i = 0; i < 5; ++i) field(row->fields[size_t(i)]) = values[i];
  } else {
    QStringList lines;
    for (const QString& value : values)
      if (!IsBlank(value)) lines << value;
    addUserField(overflowName(first, p), lines.join(QStringLiteral(", ")));
  }
}

void CardPlacer::place(const TCardLine& p, const QString& raw) {
  const TCardProperty& first = kCardProperties[size_t(p.row)];
  switch (first.value) {
    case TCardValue::formattedName:
      if (formattedName_.isEmpty()) formattedName_ = text(raw);
      break;
    case TCardValue::name: {
      if (hasName_) break;
      const QStringList n = parts(raw, first.count);
      for (int k = 0; k < first.count; ++k) {
        field(first.fields[size_t(k)]) = n[k];
        if (!IsBlank(n[k])) hasName_ = true;
      }
      break;
    }
    case TCardValue::nickname:
      for (const QStringView part : decoder_.split(raw, QLatin1Char(',')))
        addUserField(QLatin1String(kNicknameField), TrimBlanks(text(part)));
      break;
    case TCardValue::text: {
      QString value = text(raw);
      // A value given as a URI (4.0's tel:) loses its scheme.
      if (p.uri && first.scheme) {
        const QString prefix = QLatin1String(first.scheme) + QLatin1Char(':');
        if (value.startsWith(prefix, Qt::CaseInsensitive)) value = value.mid(prefix.size());
      }
      if (const TCardProperty* row = rowFor(p.row, p.types))
        put(row->fields[0], value, *row, p);
      else
        addUserField(overflowName(first, p), value);
      break;
    }
    case TCardValue::address:
      address(first, p, raw);
      break;
    case TCardValue::organization: {
      QStringList units;
      for (const QString& part : parts(raw, 1))
        if (!IsBlank(part)) units << part;
      put(first.fields[0], units.join(QStringLiteral(", ")), first, p);
      break;
    }
    case TCardValue::impp: {
      const QString value = text(raw).trimmed();
      const qsizetype colon = value.indexOf(QLatin1Char(':'));
      const QString scheme = colon < 0 ? QString() : value.left(colon).toLower();
      QString id = value.mid(colon + 1);
      if (id.startsWith(QLatin1String("chat?contact="))) id = id.mid(13);
      id = QString::fromUtf8(QByteArray::fromPercentEncoding(id.toUtf8()));
      if (const TCardProperty* row = rowFor(p.row, p.types, &scheme))
        put(row->fields[0], id, *row, p);
      else
        addUserField(overflowName(first, p), value);
      break;
    }
    case TCardValue::birthday: {
      const QString value = text(raw);
      const TDateTime date = parseBirthday(value);
      if (date != 0 && card_.Birthday == 0)
        card_.Birthday = date;
      else
        addUserField(overflowName(first, p), value);
      break;
    }
    case TCardValue::categories:
      for (const QStringView part : decoder_.split(raw, QLatin1Char(','))) {
        const QString name = TrimBlanks(text(part));
        if (!name.isEmpty() && !card_.Groups.contains(name)) card_.Groups << name;
      }
      break;
    case TCardValue::userField: {
      const QList<QStringView> pair = decoder_.split(raw, QLatin1Char(';'));
      if (pair.size() >= 2)
        addUserField(text(pair[0]), text(QStringView(raw).mid(pair[0].size() + 1)));
      break;
    }
  }
}

void CardPlacer::finish() {
  // A formatted name that is not made of the name's words (a nickname, a
  // company) is kept, first among the user fields as FN comes first on a card.
  const NameParts name = nameParts([this](int index) -> const QString& { return field(index); });
  if (hasName_ && !IsBlank(formattedName_) && !madeOfNameWords(formattedName_, name)) {
    card_.UserFields.insert(card_.UserFields.begin(),
                            {QLatin1String(kFormattedNameField), formattedName_});
  }
  // A card without a name: its formatted name as the given name, unless it
  // only repeats the company or an e-mail address.
  if (!hasName_ && !IsBlank(formattedName_)) {
    const QString trimmed = TrimBlanks(formattedName_);
    if (trimmed != TrimBlanks(card_.text(&C::Company)) &&
        trimmed != TrimBlanks(card_.text(&C::EMail)) &&
        trimmed != TrimBlanks(card_.text(&C::BusEMail)))
      card_.text(&C::FirstName) = trimmed;
  }
}

}  // namespace

int CardPropertyRow(std::string_view name) {
  static constexpr auto kNames = [] {
    std::array<std::string_view, kCardProperties.size()> names{};
    for (size_t r = 0; r < names.size(); ++r) names[r] = kCardProperties[r].name;
    return names;
  }();
  for (size_t r = 0; r < kNames.size(); ++r)
    if (VCardNameIs(name, kNames[r])) return int(r);
  return -1;
}

const QHash<QByteArray, QString>& TCardGroupNames::of(const TYContacts* book) {
  if (book != book_) {
    book_ = book;
    names_.clear();
    if (book)
      for (const auto& group : book->GroupList)
        if (group->ChangeState != csDeleted && !names_.contains(group->Id.toLower()))
          names_.insert(group->Id.toLower(), group->Name);
  }
  return names_;
}

void WriteCard(TVCardLineWriter& out, TCardGroupNames& groups, const TYContact& contact,
               TVCardVersion version) {
  CardWriter(out, groups, contact, version).write();
}

bool PlaceCard(const std::vector<TCardLine>& properties, TVCardTextDecoder& decoder, TVCard& card,
               QString& fault, int& faultLine) {
  CardPlacer placer(decoder, card);
  for (const TCardLine& p : properties) {
    bool ok = true;
    const QString raw = decoder.decode(p, ok);
    if (!ok) {
      fault = QCoreApplication::translate("TVCard", "The character set %1 is not known.")
                  .arg(QString::fromLatin1(p.charset.c_str()));
      faultLine = p.line;
      return false;
    }
    placer.place(p, raw);
  }
  placer.finish();
  return true;
}
