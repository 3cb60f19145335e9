/*
 * Signs the container in with OAuth against the login host. A token still within its lifetime is
 * kept, and an older one is renewed with the session handle. Otherwise a request token is fetched,
 * the user is sent to the authorization page, and a verifier code is asked for until the service
 * accepts one. TokenRequests sends each signed GET through the container's HTTP client, and
 * storeAccessToken copies each accepted answer into the container.
 */
#include "authorize.h"

#include <QCoreApplication>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "clock.h"
#include "errors.h"
#include "http_client.h"
#include "model.h"
#include "prompts.h"
#include "signing.h"

namespace {

const QByteArray requestTokenPath = "/oauth/v2/get_request_token";
const QByteArray tokenPath = "/oauth/v2/get_token";

// The lengths must match first, so a name that is only a prefix of key does not count.
bool sameNameIgnoringCase(const char* name, qsizetype length, const QByteArray& key) {
  return length == key.size() && qstrnicmp(name, length, key.constData(), key.size()) == 0;
}

// The token counts as expired 10 seconds before its stated lifetime ends. The
// arithmetic saturates: values from the service cannot overflow it.
bool tokenStillValid(qint64 issued, qint64 expiresIn) {
  qint64 elapsed = 0;
  // On overflow, elapsed is pinned at the extreme that matches the sign: a huge positive issued
  // gives min (still valid), and a huge negative one gives max (expired).
  if (__builtin_sub_overflow(LocalClockSeconds(), issued, &elapsed))
    elapsed = issued > 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  // This keeps expiresIn - 10 from overflowing. For example, with issued 1000 and expiresIn 3600,
  // the token is valid up to a clock of 4590 and expired at 4591.
  if (expiresIn < std::numeric_limits<qint64>::min() + 10) return false;
  return elapsed <= expiresIn - 10;
}

qint64 expiresInValue(const QByteArray& body) {
  return TextToInt64(QString::fromUtf8(TokenResponseValue(body, "oauth_expires_in")));
}

// Only web addresses go to the browser: the address comes from the service,
// and the desktop would open any other kind (a local file, a program) as well.
bool isWebAddress(const QByteArray& url) {
  // Only the first eight bytes are lowered, enough for either scheme, so the case of the scheme
  // does not matter.
  const QByteArray lower = url.left(8).toLower();
  return lower.startsWith("https://") || lower.startsWith("http://");
}

}  // namespace

// Splits at '&' and at any byte below 33, then returns the raw rest of the first entry whose name
// before its first '=' matches key, ignoring case. Entries without '=' are passed over, and a
// missing key gives an empty array. For example, "a=1&oauth_token=xy\n" gives xy.
QByteArray TokenResponseValue(const QByteArray& body, const QByteArray& key) {
  const char* data = body.constData();
  const qsizetype size = body.size();
  qsizetype start = 0;
  while (start < size) {
    qsizetype end = start;
    while (end < size && data[end] != '&' && static_cast<unsigned char>(data[end]) >= 33) ++end;
    if (end > start) {
      const char* entry = data + start;
      const qsizetype length = end - start;
      const void* equals = std::memchr(entry, '=', static_cast<size_t>(length));
      if (equals) {
        const qsizetype nameLength = static_cast<const char*>(equals) - entry;
        if (sameNameIgnoringCase(entry, nameLength, key))
          return QByteArray(entry + nameLength + 1, length - nameLength - 1);
      }
    }
    start = end + 1;
  }
  return {};
}

namespace {

class TokenRequests {
 public:
  explicit TokenRequests(TYContacts& owner) : c_(owner) {}

  // Signed with the old token secret. A 401 comes back as an answer, not an exception, so
  // Authorize can fall back to a full sign-in.
  QByteArray renewal() {
    return send(tokenPath, {{"oauth_session_handle", c_.SessionHandle}, {"oauth_token", c_.Token}},
                c_.TokenSecret, {401});
  }

  QByteArray requestToken() {
    return send(requestTokenPath, {{"oauth_callback", "oob"}, {"xoauth_lang_pref", "en-us"}}, {},
                {});
  }

  // The code the user typed is percent-encoded, so that "&" or "=" in it
  // cannot add parameters to the request.
  QByteArray accessToken(const QByteArray& requestToken, const QByteArray& code) {
    return send(tokenPath, {{"oauth_token", requestToken}, {"oauth_verifier", PercentEncode(code)}},
                c_.TokenSecret, {401, 403});
  }

 private:
  QByteArray send(const QByteArray& path, std::vector<TRequestParam> params,
                  const QByteArray& tokenSecret, const std::vector<int>& allowedStatuses) {
    // With no login host configured, this throws before anything is sent.
    if (c_.Service.loginHost.isEmpty())
      throw std::runtime_error(
          QCoreApplication::translate("ClientErrors", "The login host is not configured.")
              .toStdString());
    const QByteArray url = "https://" + c_.Service.loginHost + path;
    return c_.HTTP->get(BuildOAuthRequest("GET", url, std::move(params), c_.ConsumerKey,
                                          c_.ConsumerSecret, tokenSecret),
                        allowedStatuses);
  }

  TYContacts& c_;
};

// Renewal and access token alike, in this order; a failed conversion leaves
// the fields stored before it.
void storeAccessToken(TYContacts& c, const QByteArray& body) {
  c.Token = TokenResponseValue(body, "oauth_token");
  c.TokenSecret = TokenResponseValue(body, "oauth_token_secret");
  c.TokenIssued = LocalClockSeconds();
  c.TokenExpiresIn = expiresInValue(body);
  c.SessionHandle = TokenResponseValue(body, "oauth_session_handle");
  c.UserGuid = TokenResponseValue(body, "xoauth_user_guid");
  // The service may already have replaced the old token: keep the new one now.
  if (c.Service.onSessionChanged) c.Service.onSessionChanged(c);
}

}  // namespace

bool TYContacts::Authorize() {
  // Each sign-in resets the connection and takes the current CA file before its first request.
  HTTP->disconnect();
  HTTP->setContentType("application/x-www-form-urlencoded");
  HTTP->setCaFile(Service.caFile);

  if (ConsumerKey.isEmpty() || ConsumerSecret.isEmpty()) return false;

  TokenRequests requests(*this);
  const QString step = QCoreApplication::translate("TYContacts", "Signing in");

  // A token in its lifetime with a known user GUID is reused. Otherwise a renewal is tried, and
  // any non-200 answer falls through to a full sign-in.
  if (!Token.isEmpty() && !TokenSecret.isEmpty() && !SessionHandle.isEmpty()) {
    if (tokenStillValid(TokenIssued, TokenExpiresIn) && !UserGuid.isEmpty()) return true;
    ReportStep({step});
    const QByteArray body = requests.renewal();
    if (HTTP->responseCode() == 200) {
      storeAccessToken(*this, body);
      return true;
    }
  }

  ReportStep({step});
  const QByteArray answer = requests.requestToken();
  if (HTTP->responseCode() != 200) return false;
  const QByteArray requestToken = TokenResponseValue(answer, "oauth_token");
  // The request token's secret goes into TokenSecret because accessToken signs with it;
  // storeAccessToken replaces it on success.
  TokenSecret = TokenResponseValue(answer, "oauth_token_secret");
  TokenIssued = LocalClockSeconds();
  TokenExpiresIn = expiresInValue(answer);
  const QByteArray authUrl = UrlDecode(TokenResponseValue(answer, "xoauth_request_auth_url"));

  TDesktopPrompts* prompts = DesktopPrompts();
  // An address that is not http or https is neither opened nor shown with the code prompt.
  const QByteArray webAddress = isWebAddress(authUrl) ? authUrl : QByteArray();
  if (prompts && !webAddress.isEmpty()) prompts->openBrowser(webAddress);

  // Loops until a 200 or a cancel. OnGetCode and OnWrongCode take precedence over the desktop
  // prompts, and with neither of them, ok stays false and sign-in ends.
  for (;;) {
    bool ok = false;
    QByteArray code;
    if (OnGetCode)
      OnGetCode(*this, ok, code);
    else if (prompts)
      ok = prompts->askVerifierCode(webAddress, code);
    if (!ok) return false;

    const QByteArray body = requests.accessToken(requestToken, code);
    if (HTTP->responseCode() == 200) {
      storeAccessToken(*this, body);
      return true;
    }
    if (OnWrongCode)
      OnWrongCode(*this);
    else if (prompts)
      prompts->showWrongCode();
  }
}

void TYContacts::SetProxyServer(const QByteArray& host) {
  HTTP->setProxyHost(host);
}

void TYContacts::SetProxyPort(int port) {
  HTTP->setProxyPort(port);
}
