// Fuzz target: the contact list answer, read into the contact list; every
// contact element goes through the contact reader. The same bytes read in
// pieces (a split after every child) must give the whole document's children
// or be declined, and a body ParseXml refuses is never read in pieces.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "contact_list_reader.h"
#include "model.h"
#include "xml.h"

namespace {

std::string written(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

void comparePieces(const QByteArray& body) {
  std::vector<std::string> pieces;
  const bool read = ReadRootChildren(
      body, [](const pugi::xml_node&, size_t) {},
      [&](size_t, const pugi::xml_node& child) { pieces.push_back(written(child)); }, 1, 1);
  std::vector<std::string> whole;
  try {
    const auto document = ParseXml(body);
    for (pugi::xml_node child = document->document_element().first_child(); child;
         child = child.next_sibling())
      if (child.type() == pugi::node_element) whole.push_back(written(child));
  } catch (const XmlError&) {
    if (read) std::abort();
    return;
  }
  if (read && pieces != whole) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TYContacts& book = *new TYContacts;  // one container for the whole run
  comparePieces(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  try {
    book.ParseContacts(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  } catch (const std::runtime_error&) {
    return 0;  // XmlError, ConversionError, DateError: the answer is refused
  }
  // Whatever was read in full is as the service holds it.
  for (const auto& record : book.ContactList)
    if (record->ChangeState != csUnchanged) std::abort();
  return 0;
}
