// The day-count date-time: XML Schema dateTime texts as local time under
// several time zones, calendar encoding for birthdays, and the conversions
// to and from QDateTime.
#include <gtest/gtest.h>

#include <time.h>

#include <cmath>

#include "datetime.h"
#include "errors.h"

namespace {

constexpr double kDay2008_05_01 = 39569;  // days from 1899-12-30
constexpr double kDay2008_01_15 = 39462;
constexpr double kDay2008_07_15 = 39644;
constexpr double kMinute = 1.0 / 1440;

// Sets the process time zone for one test and restores it afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone)
      : old_(qgetenv("TZ")), hadOld_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (hadOld_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }

 private:
  QByteArray old_;
  bool hadOld_;
};

bool near(double a, double b) {
  return std::fabs(a - b) < 1e-7;
}

// ---------------------------------------------------------------- ParseXsDateTime

struct ZoneCase {
  const char* zone;
  int mayOffsetMinutes;      // local offset on 2008-05-01
  int januaryOffsetMinutes;  // local offset on 2008-01-15
};

class ParseInZone : public testing::TestWithParam<ZoneCase> {};

TEST_P(ParseInZone, SameInstantWhateverTheWrittenOffset) {
  const ZoneCase& c = GetParam();
  const ZoneScope zone(c.zone);
  const double expected = kDay2008_05_01 + (10 * 60 + c.mayOffsetMinutes) * kMinute;
  for (const char* text : {"2008-05-01T10:00:00Z", "2008-05-01T12:00:00+02:00",
                           "2008-05-01T05:30:00-04:30", "2008-05-01T10:00:00"}) {
    EXPECT_TRUE(near(ParseXsDateTime(QString::fromLatin1(text)), expected))
        << text << " in " << c.zone << ": " << ParseXsDateTime(QString::fromLatin1(text));
    EXPECT_TRUE(near(ParseXsDateTimeUtf8(text), expected)) << text << " in " << c.zone;
  }
}

TEST_P(ParseInZone, DateAloneIsMidnightUtc) {
  const ZoneCase& c = GetParam();
  const ZoneScope zone(c.zone);
  EXPECT_TRUE(near(ParseXsDateTime(QStringLiteral("2008-05-01")),
                   kDay2008_05_01 + c.mayOffsetMinutes * kMinute));
}

// Each instant takes the offset in force at that instant, so a winter time
// read in summer (or the other way round) is not shifted by an hour.
TEST_P(ParseInZone, OffsetOfTheInstantItself) {
  const ZoneCase& c = GetParam();
  const ZoneScope zone(c.zone);
  EXPECT_TRUE(near(ParseXsDateTime(QStringLiteral("2008-01-15T10:00:00Z")),
                   kDay2008_01_15 + (600 + c.januaryOffsetMinutes) * kMinute));
  EXPECT_TRUE(near(ParseXsDateTime(QStringLiteral("2008-07-15T10:00:00Z")),
                   kDay2008_07_15 + (600 + c.mayOffsetMinutes) * kMinute));
}

INSTANTIATE_TEST_SUITE_P(Zones, ParseInZone,
                         testing::Values(ZoneCase{"Europe/Berlin", 120, 60},
                                         ZoneCase{"America/New_York", -240, -300},
                                         ZoneCase{"UTC", 0, 0}, ZoneCase{"Asia/Kolkata", 330, 330}),
                         [](const auto& paramInfo) {
                           std::string name = paramInfo.param.zone;
                           for (char& ch : name)
                             if (ch == '/') ch = '_';
                           return name;
                         });

struct FormCase {
  const char* text;
  const char* sameAs;  // a text naming the same instant
};

class ParseForms : public testing::TestWithParam<FormCase> {};

TEST_P(ParseForms, NamesTheSameInstant) {
  const ZoneScope zone("Europe/Berlin");
  const FormCase& c = GetParam();
  EXPECT_TRUE(near(ParseXsDateTime(QString::fromLatin1(c.text)),
                   ParseXsDateTime(QString::fromLatin1(c.sameAs))))
      << c.text;
  // Read from UTF-8, the same value to the last bit.
  for (const char* text : {c.text, c.sameAs})
    EXPECT_EQ(ParseXsDateTimeUtf8(text), ParseXsDateTime(QString::fromLatin1(text))) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseForms,
    testing::Values(FormCase{"2008-05-01T10:00:00.5Z", "2008-05-01T10:00:00.500Z"},
                    FormCase{"2008-05-01T23:30:00-01:00", "2008-05-02T00:30:00Z"},
                    FormCase{"2008-05-01T00:30:00+01:00", "2008-04-30T23:30:00Z"},
                    FormCase{"2008-05-01T24:00:00Z", "2008-05-02T00:00:00Z"},
                    FormCase{"2008-12-31T23:59:59.9999Z", "2008-12-31T23:59:59.999Z"},
                    FormCase{"2008-05-01T00:00:00Z", "2008-05-01"}));

TEST(ParseXsDateTime, FractionsAndYearsBeforeTheEpochAndCommonEra) {
  const ZoneScope zone("UTC");
  EXPECT_TRUE(near(ParseXsDateTime(QStringLiteral("2008-05-01T10:00:00.25Z")),
                   kDay2008_05_01 + (600 + 0.25 / 60) * kMinute));
  // Before the epoch the fraction counts away from zero.
  EXPECT_TRUE(near(ParseXsDateTime(QStringLiteral("1899-12-29T06:00:00Z")), -1.25));
  EXPECT_TRUE(near(ParseXsDateTime(QStringLiteral("0001-01-01")), -693593));
  // -0001 is the year before 0001 (there is no year zero).
  EXPECT_TRUE(near(ParseXsDateTime(QStringLiteral("0001-01-01")) -
                       ParseXsDateTime(QStringLiteral("-0001-12-31")),
                   1));
}

class ParseRejects : public testing::TestWithParam<const char*> {};

TEST_P(ParseRejects, RaisesConversionErrorQuotingTheText) {
  const QString text = QString::fromUtf8(GetParam());
  for (const bool utf8 : {false, true}) {
    try {
      if (utf8)
        ParseXsDateTimeUtf8(GetParam());
      else
        ParseXsDateTime(text);
      ADD_FAILURE() << "accepted " << GetParam() << (utf8 ? " as UTF-8" : "");
    } catch (const ConversionError& e) {
      EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QLatin1Char('\'') + text + QLatin1Char('\'')),
                -1)
          << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseRejects,
    testing::Values("", " 2008-05-01", "2008-05-01 ", "2008-5-01", "08-05-01", "2008-05-01T10:00Z",
                    "2008-05-01T10:00:00+2:00", "2008-05-01t10:00:00Z", "2008-05-01T10:00:00z",
                    "2008-05-01Z", "2008-02-30", "2008-13-01", "2008-05-01T25:00:00Z",
                    "2008-05-01T10:60:00Z", "2008-05-01T24:00:01Z", "2008-05-01T10:00:00+15:00",
                    "0000-01-01", "+2008-05-01", "2008-05-01T10:00:00.Z", "yesterday",
                    "400086169-09-01", "-400086169-09-01T00:00:00Z",
                    "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x98-05-01"));

// ---------------------------------------------------------------- calendar dates

struct DateCase {
  int year, month, day;
  double expected;  // -1: DateError
};

class EncodeDateCase : public testing::TestWithParam<DateCase> {};

TEST_P(EncodeDateCase, DayCountOrDateError) {
  const DateCase& c = GetParam();
  if (c.expected < 0) {
    EXPECT_THROW(EncodeDate(c.year, c.month, c.day), DateError);
    return;
  }
  EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.expected);
  int y = 0, m = 0, d = 0;
  DecodeDate(c.expected + 0.75, y, m, d);
  EXPECT_EQ(y, c.year);
  EXPECT_EQ(m, c.month);
  EXPECT_EQ(d, c.day);
}

INSTANTIATE_TEST_SUITE_P(Dates, EncodeDateCase,
                         testing::Values(DateCase{1899, 12, 30, 0}, DateCase{1900, 3, 7, 67},
                                         DateCase{1975, 3, 7, 27460}, DateCase{2000, 2, 29, 36585},
                                         DateCase{2008, 5, 1, kDay2008_05_01},
                                         DateCase{1900, 2, 29, -1}, DateCase{2001, 2, 29, -1},
                                         DateCase{2001, 4, 31, -1}, DateCase{2001, 13, 1, -1},
                                         DateCase{2001, 0, 1, -1}, DateCase{2001, 1, 0, -1},
                                         DateCase{0, 1, 1, -1}));

// The day count of an instant worked out with Qt's own local-time
// conversion, for comparison.
double referenceDayCount(const QDateTime& utc) {
  const QDateTime local = utc.toLocalTime();
  const double days = QDate(1899, 12, 30).daysTo(local.date());
  const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
  return days < 0 ? days - fraction : days + fraction;
}

// Instants around daylight-saving changes, before 1970 and after 2038, each
// converted twice (the second time from what the first one kept), under
// zones switched one right after the other. The winter and summer days
// 4,096 days apart share the slot in which a day's offset is kept.
TEST(DateTimeConversions, LocalTimeAgreesWithQtAroundZoneChanges) {
  const char* instants[] = {
      "2008-03-30T00:59:59.999Z", "2008-03-30T01:00:00Z", "2008-03-30T23:00:00Z",
      "2008-10-26T00:59:59Z",     "2008-10-26T01:00:00Z", "2008-03-09T06:59:59Z",
      "2008-03-09T07:00:00Z",     "2008-11-02T05:59:59Z", "2008-11-02T06:00:00Z",
      "1960-06-01T12:00:00Z",     "1969-12-31T23:59:59Z", "1970-01-01T00:00:00Z",
      "2038-01-19T03:14:07Z",     "2050-06-01T12:00:00Z", "1899-12-29T06:00:00Z",
      "2008-01-15T12:00:00Z",     "2019-04-03T12:00:00Z", "2008-01-15T12:00:00Z"};
  for (const char* zone :
       {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC", "Europe/Berlin"}) {
    const ZoneScope scope(zone);
    for (const char* text : instants) {
      const QDateTime utc = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
      ASSERT_TRUE(utc.isValid()) << text;
      const double expected = referenceDayCount(utc);
      EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(utc), expected) << text << " in " << zone;
      EXPECT_DOUBLE_EQ(ParseXsDateTime(QString::fromLatin1(text)), expected)
          << text << " in " << zone;
      EXPECT_DOUBLE_EQ(DateTimeFromQDateTime(utc), expected) << text << " again in " << zone;
    }
  }
}

// A reader's offsets ask for the zone at their first conversion only and
// keep the days they have converted; the offsets of the process follow a
// change of zone at once.
TEST(DateTimeConversions, ReadersSettleTheZoneOnceTheProcessFollowsIt) {
  const char* text = "2008-05-01T10:00:00Z";
  TDayOffsets settled(TDayOffsets::Zone::settledOnce);
  TDayOffsets followed;
  const double inBerlin = kDay2008_05_01 + (10 * 60 + 120) * kMinute;
  {
    const ZoneScope zone("Europe/Berlin");
    EXPECT_TRUE(near(ParseXsDateTimeUtf8(text, settled), inBerlin));
    EXPECT_TRUE(near(ParseXsDateTimeUtf8(text, followed), inBerlin));
  }
  const ZoneScope zone("America/New_York");
  EXPECT_TRUE(near(ParseXsDateTimeUtf8(text, settled), inBerlin));
  EXPECT_TRUE(near(ParseXsDateTimeUtf8(text, followed), kDay2008_05_01 + (10 - 4) * 60 * kMinute));
  EXPECT_TRUE(near(ParseXsDateTimeUtf8(text), kDay2008_05_01 + (10 - 4) * 60 * kMinute));
}

TEST(DateTimeConversions, RoundTripThroughQDateTimeInLocalTime) {
  const ZoneScope zone("Europe/Berlin");
  const QDateTime local(QDate(2008, 5, 1), QTime(12, 0), Qt::LocalTime);
  EXPECT_TRUE(near(DateTimeFromQDateTime(local), kDay2008_05_01 + 0.5));
  EXPECT_TRUE(near(DateTimeFromQDateTime(local.toUTC()), kDay2008_05_01 + 0.5));
  EXPECT_EQ(QDateTimeFromDateTime(kDay2008_05_01 + 0.5), local);
  EXPECT_EQ(QDateTimeFromDateTime(-1.25),
            QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime));
  EXPECT_TRUE(near(DateTimeFromQDateTime(QDateTimeFromDateTime(-1.25)), -1.25));
}

}  // namespace
