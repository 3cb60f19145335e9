#pragma once
// Date-times as the records hold them: a day count with a fractional day from
// 1899-12-30 00:00, in local time. 0 is that epoch; a Birthday of 0 means none.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>

using TDateTime = double;

// The local-time offsets of whole days, kept for the conversions of one
// reader: a long contact list converts two date-times per record. Not to be
// shared between threads: each reading thread has its own (TReadingContext);
// the conversions without one share a table of the process under a lock.
class TDayOffsets {
 public:
  // When the zone settings are looked at again.
  enum class Zone {
    // At every conversion, the kept offsets dropped when TZ has changed and
    // at least once a second: for the offsets that live as long as the
    // process.
    followed,
    // At the first conversion only, for the offsets of one read: a long read
    // asks for no environment variable or clock per date. The days it has
    // converted keep their offsets; a change of zone while it runs shows in
    // the days it converts after the C library has seen the change, and in
    // the next read.
    settledOnce,
  };
  explicit TDayOffsets(Zone zone = Zone::followed);
  ~TDayOffsets();
  TDayOffsets(const TDayOffsets&) = delete;
  TDayOffsets& operator=(const TDayOffsets&) = delete;

  // The local time's offset from UTC at the instant, in seconds.
  int offsetSeconds(qint64 utcMsecs);

 private:
  // Direct-mapped on the day number: 4,096 consecutive days (eleven years)
  // never share a slot.
  static constexpr qint64 kDaySlots = 4096;
  struct Day {
    qint64 day = -1;  // none kept
    int offset = 0;
  };
  Zone zone_;
  bool tzSet_ = false;
  QByteArray tz_;
  std::chrono::steady_clock::time_point started_;
  std::unique_ptr<Day[]> days_;
};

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
// The same for a NUL-terminated UTF-8 text, with a reader's offsets or the
// shared ones.
TDateTime ParseXsDateTimeUtf8(const char* text, TDayOffsets& offsets);
TDateTime ParseXsDateTimeUtf8(const char* text);
