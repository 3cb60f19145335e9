/*
 * Converts between Qt date-times and TDateTime, a local-time day count from 1899-12-30 with the
 * time of day as its fraction. Instants pass through local time on the way in and come back as
 * Qt::LocalTime date-times. ParseXsDateTime matches the text with one regular expression, checks
 * each part, builds the instant in UTC, shifts it by the zone offset and then converts it like any
 * other instant.
 */
#include "datetime.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

#include "clock.h"
#include "errors.h"

namespace {
constexpr double kMsecsPerDay = 86400000.0;
const QDate kEpoch(1899, 12, 30);

TDateTime fromLocalParts(const QDate& date, const QTime& time) {
  const double days = static_cast<double>(kEpoch.daysTo(date));
  const double fraction = time.msecsSinceStartOfDay() / kMsecsPerDay;
  // Before the epoch the fraction counts away from zero, as the day count's
  // whole part does (-1.25 is 1899-12-29 06:00).
  return days < 0 ? days - fraction : days + fraction;
}

// Every refusal of ParseXsDateTime ends here, quoting the whole text.
[[noreturn]] void badDateTime(const QString& text) {
  throw ConversionError(
      QStringLiteral("'%1' is not a valid date and time").arg(text).toStdString());
}
}  // namespace

TDateTime NowDateTime() { return DateTimeFromQDateTime(TClock::instance().currentUtc()); }

TDateTime DateTimeFromQDateTime(const QDateTime& instant) {
  const QDateTime local = instant.toLocalTime();
  return fromLocalParts(local.date(), local.time());
}

QDateTime QDateTimeFromDateTime(TDateTime value) {
  const double whole = std::trunc(value);
  // The fraction's magnitude is the time of day on either side of the epoch: -1.25 gives whole -1
  // (1899-12-29) and fraction 0.25, so 06:00, mirroring fromLocalParts.
  const double fraction = std::fabs(value - whole);
  const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
  const int msecs = static_cast<int>(std::llround(fraction * kMsecsPerDay));
  // Rounding can reach a whole day, which QTime cannot hold, so that becomes midnight of the next
  // day.
  if (msecs >= 86400000) return QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime);
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs), Qt::LocalTime);
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || !QDate::isValid(year, month, day))
    throw DateError(
        QStringLiteral("Invalid argument to date encode (%1-%2-%3)").arg(year).arg(month).arg(day)
            .toStdString());
  return static_cast<double>(kEpoch.daysTo(QDate(year, month, day)));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const QDate date = kEpoch.addDays(static_cast<qint64>(std::trunc(value)));
  year = date.year();
  month = date.month();
  day = date.day();
}

TDateTime ParseXsDateTime(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      "^(-)?(\\d{4,})-(\\d{2})-(\\d{2})"
      "(?:T(\\d{2}):(\\d{2}):(\\d{2})(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})?)?$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) badDateTime(text);

  bool ok = false;
  int year = m.captured(2).toInt(&ok);
  // There is no year 0, and toInt fails on more digits than an int holds.
  if (!ok || year == 0) badDateTime(text);
  if (!m.captured(1).isEmpty()) year = -year;
  const QDate date(year, m.captured(3).toInt(), m.captured(4).toInt());
  if (!date.isValid()) badDateTime(text);

  QTime time(0, 0);
  bool endOfDay = false;
  if (m.hasCaptured(5)) {
    const int hour = m.captured(5).toInt();
    const int minute = m.captured(6).toInt();
    const int second = m.captured(7).toInt();
    int msec = 0;
    if (m.hasCaptured(8)) {
      // ".5" is half a second: keep three digits, round the rest.
      const double fraction = m.captured(8).toDouble();
      msec = static_cast<int>(std::llround(fraction * 1000.0));
    }
    if (hour == 24 && minute == 0 && second == 0 && msec == 0) {
      endOfDay = true;  // 24:00:00 is midnight at the end of the day
    } else {
      // A fraction such as .9996 rounds to 1000 ms and is held at 999 so that the second does not
      // roll over.
      if (msec >= 1000) msec = 999;
      time = QTime(hour, minute, second, msec);
      if (!time.isValid()) badDateTime(text);
    }
  }

  int offsetSeconds = 0;
  const QString zone = m.captured(9);
  if (!zone.isEmpty() && zone != QStringLiteral("Z")) {
    const int hours = zone.mid(1, 2).toInt();
    const int minutes = zone.mid(4, 2).toInt();
    // Offsets go up to 14 hours each way.
    if (hours > 14 || minutes > 59) badDateTime(text);
    offsetSeconds = (hours * 60 + minutes) * 60;
    if (zone.front() == QLatin1Char('-')) offsetSeconds = -offsetSeconds;
  }

  QDateTime instant(date, time, Qt::UTC);
  if (endOfDay) instant = instant.addDays(1);
  // The offset is how far local wall time runs ahead of UTC, so it is taken away: 12:00:00+02:00
  // becomes 10:00 UTC.
  instant = instant.addSecs(-offsetSeconds);
  return DateTimeFromQDateTime(instant);
}
