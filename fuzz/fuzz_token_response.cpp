// Fuzz target: the form-encoded answers of the token endpoints, read the way
// the authorization stores them.
#include <cstdint>
#include <cstdlib>

#include "authorize.h"
#include "errors.h"
#include "signing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const char* key : {"oauth_token", "oauth_token_secret", "oauth_session_handle",
                          "xoauth_user_guid", "xoauth_request_auth_url"}) {
    const QByteArray value = TokenResponseValue(body, key);
    // A value is a piece of one entry: no separator, no blank, nothing invented.
    if (value.contains('&') || !body.contains(value)) std::abort();
    for (const char ch : value)
      if (static_cast<unsigned char>(ch) < 33) std::abort();
  }
  UrlDecode(TokenResponseValue(body, "xoauth_request_auth_url"));
  try {
    TextToInt64(QString::fromUtf8(TokenResponseValue(body, "oauth_expires_in")));
  } catch (const ConversionError&) {
  }
  return 0;
}
