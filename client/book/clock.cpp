/*
 * Serves the current UTC time through one replaceable clock; instance() picks the installed clock
 * or the system one, and the helpers read it as seconds.
 */
#include "clock.h"

namespace {
const TClock systemClock;
const TClock* installed = nullptr;
}  // namespace

QDateTime TClock::currentUtc() const {
  return QDateTime::currentDateTimeUtc();
}

const TClock& TClock::instance() {
  return installed ? *installed : systemClock;
}

void TClock::install(const TClock* clock) {
  installed = clock;
}

QDateTime TOffsetClock::currentUtc() const {
  return QDateTime::currentDateTimeUtc().addSecs(offset_);
}

qint64 UtcClockSeconds() {
  return TClock::instance().currentUtc().toSecsSinceEpoch();
}

qint64 LocalClockSeconds() {
  const QDateTime utc = TClock::instance().currentUtc();
  // The local offset at that instant is added, so a UTC+2 zone adds 7200.
  return utc.toSecsSinceEpoch() + utc.toLocalTime().offsetFromUtc();
}
