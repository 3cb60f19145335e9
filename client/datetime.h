#pragma once
// Date-times as the records hold them: a day count with a fractional day from
// 1899-12-30 00:00, in local time. 0 is that epoch; a Birthday of 0 means none.
#include <QDateTime>
#include <QString>

using TDateTime = double;

// The current local time, from the client's clock.
TDateTime NowDateTime();
// The instant given, expressed in local time.
TDateTime DateTimeFromQDateTime(const QDateTime& instant);
// The local date-time that a day count stands for.
QDateTime QDateTimeFromDateTime(TDateTime value);

// The day count of a calendar date at 00:00. Raises DateError when year, month
// and day are no date (29 February 1900 is none: 1900 is not a leap year).
TDateTime EncodeDate(int year, int month, int day);
// The calendar date of a day count (its time of day ignored).
void DecodeDate(TDateTime value, int& year, int& month, int& day);

// An XML Schema dateTime ("2008-05-01", "2008-05-01T10:00:00.5Z",
// "-0044-03-15T12:00:00+02:00") as the same instant in local time. A date alone
// is midnight UTC. Anything else raises ConversionError.
TDateTime ParseXsDateTime(const QString& text);
// The same for a NUL-terminated UTF-8 text.
TDateTime ParseXsDateTimeUtf8(const char* text);
