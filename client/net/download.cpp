// TYContacts::Download and the readers of its two answers.
#include <QCoreApplication>
#include <memory>

#include "api_requests.h"
#include "contact_list_reader.h"
#include "http_client.h"
#include "model.h"
#include "xml.h"

bool TYContacts::Download() {
  if (!Authorize()) return false;
  ReportStep({QCoreApplication::translate("TYContacts", "Downloading groups")});
  const QByteArray categories = HTTP->get(CategoryListUrl(*this));
  // Any other status that comes back without an error keeps the old groups.
  const bool groupsRead = HTTP->responseCode() == 200;
  if (groupsRead) ParseCategories(categories);

  if (!Authorize()) return false;
  ReportStep({QCoreApplication::translate("TYContacts", "Downloading contacts")});
  // The pieces of the list are read while the rest of it arrives.
  TContactListStream stream(*this);
  const QByteArray contacts = HTTP->get(
      ContactListUrl(*this), {}, [&stream](const QByteArray& soFar) { stream.arrived(soFar); });
  if (HTTP->responseCode() != 200) return false;
  stream.finish(contacts);
  Service.lastDownload.Contacts = contacts;
  if (groupsRead) Service.lastDownload.Groups = categories;
  Service.lastDownload.At = QDateTime::currentDateTimeUtc();
  Service.lastDownload.GroupCount = GroupCount();
  Service.lastDownload.ContactCount = ContactCount();
  // The book now holds what the service holds.
  Service.storeOutcomeUnknown = false;
  return true;
}

void TYContacts::ParseCategories(const QByteArray& body) {
  GroupList.clear();
  const std::unique_ptr<pugi::xml_document> document = ParseXml(body);
  const pugi::xml_node root = document->document_element();
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (!IsElementNamed(child, "category")) continue;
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
  ReadContactList(*this, body);
}
