#pragma once
// The search of the contact list. A record's searchable texts are folded
// once (letter case and accents removed) and its phone numbers reduced to
// their digits; a query is folded the same way, word by word. A record
// matches when every word of the query is found in its texts, or, for a word
// made of digits and the punctuation of phone numbers, in its digits.
#include <QString>
#include <QStringList>

class TYContact;

// The text without letter case and accents: "Émile Ærø" gives "emile ærø".
QString FoldForSearch(const QString& text);
// The digits of a text, in order: "+49 (30) 123-45" gives "493012345".
QString DigitsOf(const QString& text);

// What the search looks at in one record.
struct TSearchKey {
  QString texts;   // names, e-mail addresses, company, cities and notes, folded
  QString digits;  // the digits of each phone number, one number per line
};
TSearchKey SearchKeyOf(const TYContact& contact);

class TSearchQuery {
 public:
  TSearchQuery() = default;
  explicit TSearchQuery(const QString& text);

  bool isEmpty() const { return words_.isEmpty(); }
  bool matches(const TSearchKey& key) const;
  // Every record this query matches was matched by previous too (the text
  // only grew at its end), so only previous's matches need a look.
  bool narrows(const TSearchQuery& previous) const;

 private:
  QString text_;
  QStringList words_;   // folded
  QStringList digits_;  // per word: its digits when it looks like a phone number, else empty
};
