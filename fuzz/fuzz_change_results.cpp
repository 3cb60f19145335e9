// Fuzz target: the answer to an upload, reconciled with a fixed address book
// that holds a pending change of every kind.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "fixed_book.h"
#include "xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TYContacts& book = *new TYContacts;  // one container for the whole run
  book.ContactList.clear();
  book.GroupList.clear();
  fuzzbook::AddDownloadedRecords(book);
  fuzzbook::MakePendingChanges(book);
  const int groups = book.GroupCount(), contacts = book.ContactCount();
  try {
    const auto answer = ParseXml(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    book.ApplyChangeResults(answer->document_element());
  } catch (const std::runtime_error&) {
    // XmlError, ConversionError, DateError: the reconciliation ends there.
  }
  // The reconciliation settles and removes records; it never makes any.
  if (book.GroupCount() > groups || book.ContactCount() > contacts) std::abort();
  return 0;
}
