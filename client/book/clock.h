#pragma once
// The one clock of the client. Token validity, record times, timestamps and
// nonces all read it, so tests can move time without waiting.
#include <QDateTime>
#include <QtGlobal>

class TClock {
 public:
  virtual ~TClock() = default;
  // The current instant (UTC).
  virtual QDateTime currentUtc() const;

  // The clock in use; the system clock unless a test installed another one.
  static const TClock& instance();
  // Installs a clock (not owned); nullptr restores the system clock.
  static void install(const TClock* clock);
};

// A clock that runs with the system clock shifted by an offset (tests).
class TOffsetClock : public TClock {
 public:
  explicit TOffsetClock(qint64 offsetSeconds = 0) : offset_(offsetSeconds) {}
  void setOffset(qint64 seconds) { offset_ = seconds; }
  qint64 offset() const { return offset_; }
  QDateTime currentUtc() const override;

 private:
  qint64 offset_;
};

// Seconds since 1970-01-01 00:00 UTC.
qint64 UtcClockSeconds();
// The local clock read as seconds since 1970-01-01 00:00 local time.
qint64 LocalClockSeconds();
