/*
 * Builds OAuth 1.0 signed request URLs and decodes percent-escaped text, using OpenSSL for
 * hashing, HMAC, random bytes and Base64. BuildOAuthRequest adds the five oauth_ parameters to the
 * caller's list, sorts it and joins it into a query. BuildSignedUrl then signs
 * method&enc(url)&enc(query) with HMAC-SHA1 under consumerSecret&tokenSecret and appends the
 * Base64 signature. Nonces share process-wide state: one random salt, an atomic counter and an MD5
 * digest object fetched once. Any OpenSSL failure throws std::runtime_error with a translated
 * message.
 */
#include "signing.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <QCoreApplication>

#include <QString>
#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "clock.h"

namespace {
// Lets the unique_ptr in digest free the context on every exit, including the throw path.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Fetched once: OpenSSL 3 looks an implicitly named digest up again on every
// use, which made a nonce (and so every new record) several times dearer.
const EVP_MD* fetchedDigest(const char* name) {
  // Null when no loaded provider offers the algorithm, so a missing digest fails here rather than
  // on each hash.
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (!md)
    throw std::runtime_error(
        QCoreApplication::translate("ClientErrors", "The message digest is not available")
            .toStdString());
  return md;
}

QByteArray digest(const EVP_MD* md, const QByteArray& data) {
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A context that fails to allocate gives the same error as a failed init, update or final step.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.constData(), static_cast<size_t>(data.size())) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out, &length) != 1)
    throw std::runtime_error(
        QCoreApplication::translate("ClientErrors", "The message digest could not be computed")
            .toStdString());
  // length is the digest's real size, for example 16 of the EVP_MAX_MD_SIZE bytes for MD5.
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

// Random bytes drawn once per process: with the counter they keep nonces of
// two processes apart, without a call into the random generator per nonce.
QByteArray processSalt() {
  unsigned char random[16];
  if (RAND_bytes(random, sizeof random) != 1)
    throw std::runtime_error(
        QCoreApplication::translate("ClientErrors", "No random bytes are available for a nonce")
            .toStdString());
  return QByteArray(reinterpret_cast<const char*>(random), sizeof random);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// fetch_add is atomic, so concurrent MakeNonce calls each get a distinct value even within one
// second.
std::atomic<quint64> nonceCounter{0};
}  // namespace

QByteArray UnixTimestamp() {
  const qint64 msecs = TClock::instance().currentUtc().toMSecsSinceEpoch();
  // Rounds half up: 1499 ms gives "1", 1500 ms gives "2".
  return QByteArray::number((msecs + 500) / 1000);
}

QByteArray MakeNonce() {
  // A function-local static is initialized once, even across threads; if processSalt throws, the
  // next call tries again.
  static const QByteArray salt = processSalt();
  QByteArray seed = UnixTimestamp();
  seed += ':';
  seed += QByteArray::number(nonceCounter.fetch_add(1));
  seed += salt;
  // The 16 MD5 bytes become 32 hex digits, upper case to match the header's promise.
  return Md5(seed).toHex().toUpper();
}

QByteArray PercentEncode(const QByteArray& text) {
  static const char digits[] = "0123456789ABCDEF";
  QByteArray out;
  // The worst case, every byte escaped, triples the length.
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // The unsigned cast keeps c >> 4 within 0..15 for bytes above 0x7F; 0xE9 gives "%E9", not a
    // negative index.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0x0F];
    }
  }
  return out;
}

QByteArray HmacSha1(const QByteArray& key, const QByteArray& message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), key.constData(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.constData()),
            static_cast<size_t>(message.size()), out, &length))
    throw std::runtime_error(
        QCoreApplication::translate("ClientErrors", "The request signature could not be computed")
            .toStdString());
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray Md5(const QByteArray& data) {
  // A throw from fetchedDigest leaves the static uninitialized, so a later call fetches again.
  static const EVP_MD* md5 = fetchedDigest("MD5");
  return digest(md5, data);
}

QByteArray Base64Encode(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  // Four characters per started 3-byte group, plus one for the NUL that EVP_EncodeBlock writes. A
  // 20-byte HMAC reserves 29 bytes, gets 28 written, and the truncate drops the NUL.
  QByteArray out(4 * ((bytes.size() + 2) / 3) + 1, Qt::Uninitialized);
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.constData()),
                                      static_cast<int>(bytes.size()));
  out.truncate(written);
  return out;
}

QByteArray UrlDecode(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const char c = text[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
      // %uXXXX: one UTF-16 code unit.
      int value = 0;
      // Needs all four digits inside the text. For "%u00E9", value is 0xE9, which is appended as
      // UTF-8 C3 A9. A short escape at the end is skipped past the end, which ends the loop.
      bool ok = i + 5 < n;
      for (int k = 2; ok && k < 6; ++k) {
        const int h = hexValue(text[i + k]);
        ok = h >= 0;
        // A bad digit adds -1 here, but ok is then false, so value is discarded.
        value = value * 16 + h;
      }
      if (ok) out += QString(QChar(static_cast<char16_t>(value))).toUtf8();
      i += 6;  // an escape with bad digits is dropped
      continue;
    }
    // A "%" within two bytes of the end reads -1 for the missing digits, so it is dropped. "%41"
    // gives 'A'.
    const int high = i + 1 < n ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < n ? hexValue(text[i + 2]) : -1;
    if (high >= 0 && low >= 0) out += static_cast<char>(high * 16 + low);
    i += 3;  // an escape with bad digits is dropped
  }
  return out;
}

QByteArray BuildSignedUrl(const QByteArray& method, const QByteArray& url, const QByteArray& params,
                          const QByteArray& consumerSecret, const QByteArray& tokenSecret) {
  // params is encoded again as a whole, so its '&' and '=' appear as %26 and %3D in the base
  // string.
  const QByteArray base = method + '&' + PercentEncode(url) + '&' + PercentEncode(params);
  // The '&' stays even when tokenSecret is empty, for example before a token has been issued.
  const QByteArray key = consumerSecret + '&' + tokenSecret;
  const QByteArray signature = Base64Encode(HmacSha1(key, base));
  // Base64 may contain '+', '/' and '=', which must be escaped in a query.
  return url + '?' + params + "&oauth_signature=" + PercentEncode(signature);
}

QByteArray BuildOAuthRequest(const QByteArray& method, const QByteArray& url,
                             std::vector<TRequestParam> params, const QByteArray& consumerKey,
                             const QByteArray& consumerSecret, const QByteArray& tokenSecret) {
  params.emplace_back(QByteArrayLiteral("oauth_consumer_key"), consumerKey);
  params.emplace_back(QByteArrayLiteral("oauth_nonce"), MakeNonce());
  params.emplace_back(QByteArrayLiteral("oauth_signature_method"), QByteArrayLiteral("HMAC-SHA1"));
  params.emplace_back(QByteArrayLiteral("oauth_timestamp"), UnixTimestamp());
  params.emplace_back(QByteArrayLiteral("oauth_version"), QByteArrayLiteral("1.0"));
  // Pairs sort by name, then by value, so repeated names also end up in a fixed order.
  std::sort(params.begin(), params.end());
  QByteArray query;
  for (const auto& [name, value] : params) {
    if (!query.isEmpty()) query += '&';
    query += name + '=' + value;
  }
  return BuildSignedUrl(method, url, query, consumerSecret, tokenSecret);
}
