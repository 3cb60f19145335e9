/*
 * Folds contact texts and queries in the same way. SearchKeyOf builds a record's folded texts and
 * phone digits once. TSearchQuery splits the query into words and folds each one, and matches
 * looks for every word in a key as a substring.
 */
#include "contact_search.h"

#include <array>

#include "model.h"

namespace {

bool isAscii(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// Characters that stand between the digits of a phone number.
bool isPhonePunctuation(QChar c) {
  switch (c.unicode()) {
    case '+':
    case '-':
    case '(':
    case ')':
    case '.':
    case '/':
      return true;
    default:
      return false;
  }
}

void appendFolded(QString& into, const QString& text) {
  if (IsBlank(text)) return;
  if (!into.isEmpty()) into += QLatin1Char('\n');
  into += FoldForSearch(text);
}

}  // namespace

QString FoldForSearch(const QString& text) {
  // ASCII text has no accents to remove, so lowercasing alone gives the folded form.
  if (isAscii(text)) return text.toLower();
  // Compatibility decomposition splits letters from their accents (and
  // ligatures into letters); the accents are left out.
  const QString decomposed = text.normalized(QString::NormalizationForm_KD);
  QString result;
  result.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) result += c;
  return result.toCaseFolded();
}

QString DigitsOf(const QString& text) {
  QString digits;
  for (const QChar c : text)
    if (c.isDigit()) digits += QChar(u'0' + c.digitValue());
  return digits;
}

TSearchKey SearchKeyOf(const TYContact& c) {
  TSearchKey key;
  for (const QString* text :
       {&c.FirstName, &c.MiddleName, &c.LastName, &c.Prefix, &c.Suffix, &c.FirstNameSound,
        &c.LastNameSound, &c.EMail, &c.BusEMail, &c.Company, &c.City, &c.BusCity, &c.Notes})
    appendFolded(key.texts, *text);
  for (const QString* phone : {&c.Mobile, &c.Phone, &c.BusMobile, &c.BusPhone, &c.BusFax}) {
    const QString digits = DigitsOf(*phone);
    if (digits.isEmpty()) continue;
    if (!key.digits.isEmpty()) key.digits += QLatin1Char('\n');
    key.digits += digits;
  }
  return key;
}

TSearchQuery::TSearchQuery(const QString& text) : text_(text) {
  for (const QString& trimmed : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    words_ << FoldForSearch(trimmed);
    // A word made only of digits and phone punctuation also searches the phone digits: "+49-30"
    // looks for "4930". "-" alone gives no digits, so it searches the texts only.
    bool phoneLike = true;
    for (const QChar c : trimmed)
      if (!c.isDigit() && !isPhonePunctuation(c)) phoneLike = false;
    digits_ << (phoneLike ? DigitsOf(trimmed) : QString());
  }
}

bool TSearchQuery::matches(const TSearchKey& key) const {
  for (qsizetype i = 0; i < words_.size(); ++i) {
    // Words match as substrings, and a query without words matches every key.
    if (key.texts.contains(words_[i])) continue;
    if (!digits_[i].isEmpty() && key.digits.contains(digits_[i])) continue;
    return false;
  }
  return true;
}

bool TSearchQuery::narrows(const TSearchQuery& previous) const {
  // An empty previous query gives false.
  return !previous.isEmpty() && text_.startsWith(previous.text_);
}
