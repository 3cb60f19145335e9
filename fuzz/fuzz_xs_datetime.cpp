// Fuzz target: XML Schema date-times, as the readers take them from the
// "svc:created" and "svc:updated" attributes.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "datetime.h"
#include "errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    // A date-time that is not a number would spread into every comparison
    // and into the change document.
    if (!std::isfinite(ParseXsDateTime(text))) std::abort();
  } catch (const ConversionError&) {
  }
  return 0;
}
