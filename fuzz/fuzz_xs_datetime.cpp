// Fuzz target: XML Schema date-times, as the readers take them from the
// "svc:created" and "svc:updated" attributes. The UTF-8 reader must agree with
// the UTF-16 one on every text: the same value, or both refusing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "datetime.h"
#include "errors.h"

namespace {

template <typename Parse>
std::optional<TDateTime> tryParse(Parse parse) {
  try {
    return parse();
  } catch (const ConversionError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Attribute values hold no NUL and are valid UTF-8.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  const std::optional<TDateTime> wide = tryParse([&] { return ParseXsDateTime(text); });
  // A date-time that is not a number would spread into every comparison
  // and into the change document.
  if (wide && !std::isfinite(*wide)) std::abort();
  if (bytes.find('\0') != std::string::npos || text.toUtf8() != bytes.c_str()) return 0;
  const std::optional<TDateTime> narrow =
      tryParse([&] { return ParseXsDateTimeUtf8(bytes.c_str()); });
  if (wide.has_value() != narrow.has_value() || (wide && *wide != *narrow)) std::abort();
  return 0;
}
