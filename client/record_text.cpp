/*
 * Builds the texts the review and the merge show for a contact's name and a birthday.
 */
#include "record_text.h"

#include "model.h"

QString ContactNameText(const TYContact& contact) {
  QString name = contact.DisplayName();
  // Only the fallbacks are trimmed; the display name is returned as DisplayName gives it.
  if (name.isEmpty()) name = TrimBlanks(contact.Company);
  if (name.isEmpty()) name = TrimBlanks(contact.EMail);
  if (name.isEmpty()) name = TrimBlanks(contact.BusEMail);
  return name;
}

QString BirthdayText(TDateTime birthday) {
  // A zero date means no birthday.
  if (birthday == 0) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(birthday, year, month, day);
  // Padded to four and two digits: year 975, month 3, day 7 gives "0975-03-07".
  return QStringLiteral("%1-%2-%3")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'));
}
