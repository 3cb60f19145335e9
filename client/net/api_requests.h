#pragma once
// The signed requests of the social API endpoint: its URLs and the parameters
// of each request, in one place.
#include <QByteArray>
#include <vector>

#include "signing.h"

class TYContacts;

// The signed URL of a request on one of the user's collections
// ("categories", "contacts") with the container's token.
QByteArray SignedApiUrl(const TYContacts& c, const QByteArray& method, const char* collection,
                        std::vector<TRequestParam> params = {});

// The signed GET of the whole category list, or of the whole contact list in
// its sync view (the download and the re-read before an upload alike).
QByteArray CategoryListUrl(const TYContacts& c);
QByteArray ContactListUrl(const TYContacts& c);
