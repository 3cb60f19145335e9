// Fuzz target: the category list answer, read into the group list.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TYContacts& book = *new TYContacts;  // one container for the whole run
  try {
    book.ParseCategories(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  } catch (const std::runtime_error&) {
    return 0;  // XmlError, ConversionError, DateError: the answer is refused
  }
  // Whatever was read in full is as the service holds it.
  for (const auto& record : book.GroupList)
    if (record->ChangeState != csUnchanged) std::abort();
  return 0;
}
