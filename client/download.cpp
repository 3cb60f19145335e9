// TYContacts::Download and the readers of its two answers.
#include <cstring>

#include "http_client.h"
#include "model.h"
#include "signing.h"
#include "xml.h"

namespace {

// The signed URL of a GET on the user's categories or contacts; a fresh
// nonce and timestamp each time, the nonce first.
QByteArray listUrl(const TYContacts& c, const char* list, const QByteArray& extraParams) {
  const QByteArray url = "http://" + c.ApiHost + "/v1/user/" + c.UserGuid + '/' + list;
  const QByteArray nonce = MakeNonce();
  const QByteArray timestamp = UnixTimestamp();
  const QByteArray params = "count=max&oauth_consumer_key=" + c.ConsumerKey +
                            "&oauth_nonce=" + nonce +
                            "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=" + timestamp +
                            "&oauth_token=" + c.Token + "&oauth_version=1.0" + extraParams;
  return BuildSignedUrl("GET", url, params, c.ConsumerSecret, c.TokenSecret);
}

bool named(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

}  // namespace

bool TYContacts::Download() {
  if (!Authorize()) return false;
  const QByteArray categories = HTTP->get(listUrl(*this, "categories", QByteArray()));
  // Any other status that comes back without an error keeps the old groups.
  if (HTTP->responseCode() == 200) ParseCategories(categories);

  if (!Authorize()) return false;
  const QByteArray contacts = HTTP->get(listUrl(*this, "contacts", "&rev=0&view=sync"));
  if (HTTP->responseCode() != 200) return false;
  ParseContacts(contacts);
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
      group->Created = ValueToDateTime(AttributeValue(child, "svc:created"));
      group->Updated = ValueToDateTime(AttributeValue(child, "svc:updated"));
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
  const std::unique_ptr<pugi::xml_document> document = ParseXml(body);
  const pugi::xml_node root = document->document_element();
  Revision = ValueToInt(AttributeValue(root, "svc:rev"));
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (!named(child, "contacts")) continue;
    TYContact* contact = AddContact();
    try {
      contact->LoadFromXml(child);
    } catch (...) {
      // The contact being read is dropped (it would otherwise stay a new,
      // empty record); the contacts read before it stay.
      ContactList.pop_back();
      throw;
    }
  }
}
