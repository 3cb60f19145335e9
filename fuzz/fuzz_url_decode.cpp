// Fuzz target: percent-decoding of the authorization address that the token
// endpoint sends.
#include <cstdint>
#include <cstdlib>

#include "signing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  // Every escape is at least as long as the bytes it stands for.
  if (UrlDecode(text).size() > text.size()) std::abort();
  return 0;
}
