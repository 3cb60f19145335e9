// TYContacts::Download and the readers of its two answers.
#include <QThread>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "api_requests.h"
#include "http_client.h"
#include "model.h"
#include "xml.h"

namespace {

bool named(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

}  // namespace

bool TYContacts::Download() {
  if (!Authorize()) return false;
  ReportStep(QStringLiteral("Downloading groups"));
  const QByteArray categories = HTTP->get(CategoryListUrl(*this));
  // Any other status that comes back without an error keeps the old groups.
  if (HTTP->responseCode() == 200) ParseCategories(categories);

  if (!Authorize()) return false;
  ReportStep(QStringLiteral("Downloading contacts"));
  const QByteArray contacts = HTTP->get(ContactListUrl(*this));
  if (HTTP->responseCode() != 200) return false;
  ParseContacts(contacts);
  // The book now holds what the service holds.
  StoreOutcomeUnknown = false;
  return true;
}

void TYContacts::ParseCategories(const QByteArray& body) {
  GroupList.clear();
  const std::unique_ptr<pugi::xml_document> document = ParseXml(body);
  const pugi::xml_node root = document->document_element();
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (!named(child, "category")) continue;
    TYGroup* group = AddGroup();
    try {
      group->Created = AttributeDateTime(child, "svc:created");
      group->Updated = AttributeDateTime(child, "svc:updated");
      group->Id = VariantToText(ChildValue(child, "id")).toUtf8();
      group->ChangeState = csUnchanged;
      group->Name = VariantToText(ChildValue(child, "name"));
    } catch (...) {
      // A group half read would stand in the list as a new one and be
      // uploaded as such; the groups read before it stay.
      GroupList.pop_back();
      throw;
    }
  }
}

void TYContacts::ParseContacts(const QByteArray& body) {
  ContactList.clear();
  // The list is read a piece of contact elements at a time (the whole
  // document of a long list takes six times the body's size), the pieces on
  // as many threads as the machine runs at once (at most four), each into a
  // list of its own, joined in document order at the end. Any fault, in the
  // XML or in a contact, drops that read; the body is then read whole below,
  // which reports the fault and keeps the contacts before it.
  const int revision = Revision;
  try {
    // Each piece's list on a cache line of its own: threads append to
    // neighbouring pieces at the same time.
    struct alignas(64) Piece {
      std::vector<std::unique_ptr<TYContact>> contacts;
    };
    std::vector<Piece> pieces;
    const bool read = ReadRootChildren(
        body,
        [&](const pugi::xml_node& root, size_t count) {
          Revision = ValueToInt(AttributeValue(root, "svc:rev"));
          pieces.resize(count);
        },
        [&](size_t piece, const pugi::xml_node& child) {
          if (!named(child, "contacts")) return;
          auto contact = std::make_unique<TYContact>(this, TYContact::Unread{});
          contact->LoadFromXml(child);
          pieces[piece].contacts.push_back(std::move(contact));
        },
        std::clamp(QThread::idealThreadCount(), 1, 4));
    if (read) {
      size_t total = 0;
      for (const Piece& piece : pieces) total += piece.contacts.size();
      ContactList.reserve(total);
      for (Piece& piece : pieces)
        for (auto& contact : piece.contacts) ContactList.push_back(std::move(contact));
      return;
    }
  } catch (const std::runtime_error&) {
    // The readers' refusals (XmlError, ConversionError, DateError, ...): the
    // whole read below reports them exactly. Anything else (no memory, a
    // fault of the program) passes on.
  }
  ContactList.clear();
  Revision = revision;

  const std::unique_ptr<pugi::xml_document> document = ParseXml(body);
  const pugi::xml_node root = document->document_element();
  Revision = ValueToInt(AttributeValue(root, "svc:rev"));
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (!named(child, "contacts")) continue;
    ContactList.push_back(std::make_unique<TYContact>(this, TYContact::Unread{}));
    try {
      ContactList.back()->LoadFromXml(child);
    } catch (...) {
      // The contact being read is dropped (it would otherwise stay a record
      // without an id); the contacts read before it stay.
      ContactList.pop_back();
      throw;
    }
  }
}
