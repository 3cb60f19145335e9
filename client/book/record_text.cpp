/*
 * Builds the texts shown for a record: the name a contact goes by, a birthday as a zero-padded
 * year-month-day date, and text with every line break made CR LF.
 */
#include "record_text.h"

#include "model.h"

QString NameStandIn(const TYContact& contact) {
  for (const QString* other : {&contact.Company, &contact.EMail, &contact.BusEMail})
    if (!IsBlank(*other)) return TrimBlanks(*other);
  return {};
}

QString ContactNameText(const TYContact& contact) {
  const QString name = contact.DisplayName();
  return name.isEmpty() ? NameStandIn(contact) : name;
}

QString BirthdayText(TDateTime birthday) {
  if (birthday == 0) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(birthday, year, month, day);
  return QStringLiteral("%1-%2-%3")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'));
}

QString WithCrLf(const QString& text) {
  const qsizetype size = text.size();
  const char16_t* in = reinterpret_cast<const char16_t*>(text.utf16());
  qsizetype breaks = 0;
  for (qsizetype i = 0; i < size; ++i)
    if (in[i] == u'\n' || in[i] == u'\r') ++breaks;
  // Counting the breaks first sizes the output, since each break grows by at most one character;
  // text without breaks comes back unchanged.
  if (breaks == 0) return text;
  QString out(size + breaks, Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  char16_t* const start = o;
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = in[i];
    if (c == u'\r' || c == u'\n') {
      *o++ = u'\r';
      *o++ = u'\n';
      // A CR directly followed by LF is one break, so skipping the LF keeps "a\r\nb" as one CR LF
      // instead of two.
      if (c == u'\r' && i + 1 < size && in[i + 1] == u'\n') ++i;
    } else {
      *o++ = c;
    }
  }
  // A CR LF pair was counted as two breaks but written as two characters: for "\r\n" the buffer
  // holds 4, and truncation cuts it back to 2.
  out.truncate(o - start);
  return out;
}
