#include "datetime.h"

#include <QCoreApplication>
#include <QTimeZone>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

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

constexpr qint64 kMsecsPerDayInt = 86400000;
constexpr qint64 kUnixEpochDayCount = 25569;  // 1970-01-01 in days from 1899-12-30

qint64 floorDiv(qint64 a, qint64 b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The local time's offset from UTC at an instant, as Qt gives it.
int qtOffsetSeconds(qint64 utcMsecs) {
  return QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::UTC).toLocalTime().offsetFromUtc();
}

[[noreturn]] void badDateTime(const QString& text) {
  throw ConversionError(
      QCoreApplication::translate("ClientErrors", "'%1' is not a valid date and time")
          .arg(text)
          .toStdString());
}

// An instant in milliseconds from 1970 UTC as a day count in local time: the
// same as fromLocalParts() of the instant in local time.
TDateTime localDayCount(qint64 utc, TDayOffsets& offsets) {
  const qint64 local = utc + qint64(offsets.offsetSeconds(utc)) * 1000;
  const qint64 days = floorDiv(local, kMsecsPerDayInt);
  const double dayCount = static_cast<double>(days + kUnixEpochDayCount);
  const double fraction = (local - days * kMsecsPerDayInt) / kMsecsPerDay;
  return dayCount < 0 ? dayCount - fraction : dayCount + fraction;
}

// An instant as a day count in local time; one that Qt holds as invalid
// through its local parts.
TDateTime fromInstant(const QDateTime& instant, TDayOffsets& offsets) {
  if (!instant.isValid()) {
    const QDateTime local = instant.toLocalTime();
    return fromLocalParts(local.date(), local.time());
  }
  return localDayCount(instant.toMSecsSinceEpoch(), offsets);
}

// The same as localDayCount; instants outside the years 1 to 9999 go through
// Qt's conversion.
TDateTime dateTimeFromUtcMsecs(qint64 utc, TDayOffsets& offsets) {
  constexpr qint64 kYear1 = -62135596800000;
  constexpr qint64 kYear10000 = 253402300800000;
  if (utc >= kYear1 && utc < kYear10000) return localDayCount(utc, offsets);
  return fromInstant(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC), offsets);
}

// The offsets of the conversions outside a reader (the clock, single
// values): one table for the process, taken under a lock.
std::mutex sharedOffsetsMutex;
TDayOffsets sharedOffsets;

template <typename Convert>
TDateTime withSharedOffsets(Convert convert) {
  const std::lock_guard<std::mutex> lock(sharedOffsetsMutex);
  return convert(sharedOffsets);
}
}  // namespace

TDayOffsets::TDayOffsets(Zone zone) : zone_(zone) {}
TDayOffsets::~TDayOffsets() = default;

// Qt reads the zone settings again for every conversion (on Linux a
// file-system check each time), which made the date-times the larger part of
// reading a long contact list. Between 1970 and 2038 Qt takes the offset from
// localtime_r(), so that is asked directly, and the offset of a whole UTC day
// is kept when it is the same at the day's first and last millisecond. The
// zone settings are read again, and the kept offsets dropped, when TZ changes
// and at least once a second, so a change of the system's zone is seen as
// soon as matters (offsets settled once read them at their first conversion
// only); other instants go through Qt.
int TDayOffsets::offsetSeconds(qint64 utcMsecs) {
  constexpr qint64 kLastDirectMsecs = qint64(std::numeric_limits<qint32>::max()) * 1000;
  if (utcMsecs < 0 || utcMsecs > kLastDirectMsecs - kMsecsPerDayInt)
    return qtOffsetSeconds(utcMsecs);

  if (!days_ || zone_ == Zone::followed) {
    const char* tz = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    if (!days_ || (tz != nullptr) != tzSet_ || (tz && tz_ != tz) ||
        now - started_ > std::chrono::seconds(1)) {
      tzset();
      tzSet_ = tz != nullptr;
      tz_ = tz ? QByteArray(tz) : QByteArray();
      started_ = now;
      days_ = std::make_unique<Day[]>(kDaySlots);
    }
  }
  const qint64 day = utcMsecs / kMsecsPerDayInt;
  Day& slot = days_[size_t(day % kDaySlots)];
  if (slot.day == day) return slot.offset;

  auto offsetAt = [](qint64 msecs) {
    const time_t seconds = time_t(msecs / 1000);
    struct tm local;
    if (!localtime_r(&seconds, &local)) return qtOffsetSeconds(msecs);
    return int(local.tm_gmtoff);
  };
  const int first = offsetAt(day * kMsecsPerDayInt);
  if (offsetAt(day * kMsecsPerDayInt + kMsecsPerDayInt - 1) != first) return offsetAt(utcMsecs);
  slot = Day{day, first};
  return first;
}

TDateTime NowDateTime() {
  return DateTimeFromQDateTime(TClock::instance().currentUtc());
}

TDateTime DateTimeFromQDateTime(const QDateTime& instant) {
  return withSharedOffsets([&](TDayOffsets& offsets) { return fromInstant(instant, offsets); });
}

QDateTime QDateTimeFromDateTime(TDateTime value) {
  const double whole = std::trunc(value);
  const double fraction = std::fabs(value - whole);
  const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
  const int msecs = static_cast<int>(std::llround(fraction * kMsecsPerDay));
  if (msecs >= 86400000) return QDateTime(date.addDays(1), QTime(0, 0), Qt::LocalTime);
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecs), Qt::LocalTime);
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || !QDate::isValid(year, month, day))
    throw DateError(
        QCoreApplication::translate("ClientErrors", "Invalid argument to date encode (%1-%2-%3)")
            .arg(year)
            .arg(month)
            .arg(day)
            .toStdString());
  return static_cast<double>(kEpoch.daysTo(QDate(year, month, day)));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const QDate date = kEpoch.addDays(static_cast<qint64>(std::trunc(value)));
  year = date.year();
  month = date.month();
  day = date.day();
}

namespace {

// [-]YYYY[Y...]-MM-DD[Thh:mm:ss[.s...][Z|(+|-)hh:mm]], ASCII digits only, in
// code units of UTF-16 or UTF-8; fail() raises the error. Read by hand: the
// download converts two of these per record, and a regular expression made
// that the larger part of reading a contact list.
template <typename Char, typename Fail>
TDateTime parseXsDateTime(const Char* p, qsizetype n, TDayOffsets& offsets, Fail fail) {
  qsizetype i = 0;
  auto digit = [&](qsizetype at) { return at < n && p[at] >= Char('0') && p[at] <= Char('9'); };
  // Two digits at i, read and passed.
  auto twoDigits = [&] {
    if (!digit(i) || !digit(i + 1)) fail();
    const int value = int(p[i] - Char('0')) * 10 + int(p[i + 1] - Char('0'));
    i += 2;
    return value;
  };
  auto expect = [&](char c) {
    if (i >= n || p[i] != Char(c)) fail();
    ++i;
  };

  const bool negativeYear = n > 0 && p[0] == Char('-');
  if (negativeYear) ++i;
  const qsizetype yearStart = i;
  qint64 yearValue = 0;
  while (digit(i)) {
    yearValue = yearValue * 10 + int(p[i] - Char('0'));
    if (yearValue > std::numeric_limits<int>::max()) fail();
    ++i;
  }
  if (i - yearStart < 4 || yearValue == 0) fail();
  const int year = negativeYear ? -int(yearValue) : int(yearValue);
  expect('-');
  const int month = twoDigits();
  expect('-');
  const int dayOfMonth = twoDigits();
  const QDate date(year, month, dayOfMonth);
  if (!date.isValid()) fail();

  QTime time(0, 0);
  bool endOfDay = false;
  int offsetSeconds = 0;
  if (i < n) {
    expect('T');
    const int hour = twoDigits();
    expect(':');
    const int minute = twoDigits();
    expect(':');
    const int second = twoDigits();
    int msec = 0;
    if (i < n && p[i] == Char('.')) {
      const qsizetype fractionStart = i++;
      if (!digit(i)) fail();
      while (digit(i)) ++i;
      // ".5" is half a second: keep three digits, round the rest.
      std::string digits(size_t(i - fractionStart), '.');
      for (qsizetype k = fractionStart + 1; k < i; ++k)
        digits[size_t(k - fractionStart)] = char(p[k]);
      const double fraction = QByteArrayView(digits).toDouble();
      msec = static_cast<int>(std::llround(fraction * 1000.0));
    }
    if (i < n && p[i] == Char('Z')) {
      ++i;
    } else if (i < n && (p[i] == Char('+') || p[i] == Char('-'))) {
      const bool west = p[i] == Char('-');
      ++i;
      const int hours = twoDigits();
      expect(':');
      const int minutes = twoDigits();
      if (hours > 14 || minutes > 59) fail();
      offsetSeconds = (hours * 60 + minutes) * 60;
      if (west) offsetSeconds = -offsetSeconds;
    }
    if (i != n) fail();
    if (hour == 24 && minute == 0 && second == 0 && msec == 0) {
      endOfDay = true;  // 24:00:00 is midnight at the end of the day
    } else {
      if (msec >= 1000) msec = 999;
      time = QTime(hour, minute, second, msec);
      if (!time.isValid()) fail();
    }
  }

  constexpr qint64 kUnixEpochJulianDay = 2440588;
  const qint64 days = date.toJulianDay() - kUnixEpochJulianDay + (endOfDay ? 1 : 0);
  // Years of many digits are valid text but no instant we can hold.
  qint64 msecs = 0;
  if (__builtin_mul_overflow(days, kMsecsPerDayInt, &msecs) ||
      __builtin_add_overflow(
          msecs, qint64(time.msecsSinceStartOfDay()) - qint64(offsetSeconds) * 1000, &msecs))
    fail();
  return dateTimeFromUtcMsecs(msecs, offsets);
}

}  // namespace

TDateTime ParseXsDateTime(const QString& text) {
  return withSharedOffsets([&](TDayOffsets& offsets) {
    return parseXsDateTime(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), offsets,
                           [&] { badDateTime(text); });
  });
}

TDateTime ParseXsDateTimeUtf8(const char* text, TDayOffsets& offsets) {
  return parseXsDateTime(text, qsizetype(std::strlen(text)), offsets,
                         [&] { badDateTime(QString::fromUtf8(text)); });
}

TDateTime ParseXsDateTimeUtf8(const char* text) {
  return withSharedOffsets(
      [&](TDayOffsets& offsets) { return ParseXsDateTimeUtf8(text, offsets); });
}
