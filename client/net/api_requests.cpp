/*
 * Builds signed GET URLs for the user's collections. SignedApiUrl joins the API host, the user
 * GUID and the collection name, appends the token as oauth_token, and signs the request with both
 * secrets; the list URLs only add their parameters.
 */
#include "api_requests.h"

#include "model.h"

QByteArray SignedApiUrl(const TYContacts& c, const QByteArray& method, const char* collection,
                        std::vector<TRequestParam> params) {
  const QByteArray url =
      "http://" + c.Service.apiHost + "/v1/user/" + c.UserGuid + '/' + collection;
  params.emplace_back(QByteArrayLiteral("oauth_token"), c.Token);
  return BuildOAuthRequest(method, url, std::move(params), c.ConsumerKey, c.ConsumerSecret,
                           c.TokenSecret);
}

QByteArray CategoryListUrl(const TYContacts& c) {
  return SignedApiUrl(c, "GET", "categories", {{"count", "max"}});
}

QByteArray ContactListUrl(const TYContacts& c) {
  return SignedApiUrl(c, "GET", "contacts", {{"count", "max"}, {"rev", "0"}, {"view", "sync"}});
}
