#pragma once
// OAuth 1.0 request signing (HMAC-SHA1, every parameter in the query string).
// All texts are 8-bit and handled byte for byte.
#include <QByteArray>
#include <utility>
#include <vector>

// Decimal seconds since 1970-01-01 00:00:00 UTC, rounded to the nearest second.
QByteArray UnixTimestamp();
// 32 uppercase hexadecimal digits: the MD5 digest of the timestamp together with
// a per-process counter and random bytes, so that no two calls share a nonce,
// not even within one second or across processes.
QByteArray MakeNonce();
// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper case).
QByteArray PercentEncode(const QByteArray& text);
// HMAC-SHA1 (RFC 2104) of message under key: the 20 raw digest bytes.
QByteArray HmacSha1(const QByteArray& key, const QByteArray& message);
// MD5 (RFC 1321): the 16 raw digest bytes.
QByteArray Md5(const QByteArray& data);
// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks).
QByteArray Base64Encode(const QByteArray& bytes);
// Percent-decoding of the authorization URL: %XX (either case) becomes the byte,
// %uXXXX the UTF-16 character in UTF-8, an escape with non-hex digits is dropped,
// everything else (also "+") is copied.
QByteArray UrlDecode(const QByteArray& text);
// The URL to send: url?params&oauth_signature=..., signed over
// method&enc(url)&enc(params) with the key consumerSecret&tokenSecret.
QByteArray BuildSignedUrl(const QByteArray& method, const QByteArray& url, const QByteArray& params,
                          const QByteArray& consumerSecret, const QByteArray& tokenSecret);

// One request parameter, name and value as they stand in the query (a value
// from outside is percent-encoded by the caller; values the service issued
// are inserted as received).
using TRequestParam = std::pair<QByteArray, QByteArray>;

// The signed URL of an OAuth request: params (oauth_token among them when the
// request carries one) together with oauth_consumer_key, a fresh oauth_nonce,
// oauth_signature_method, oauth_timestamp and oauth_version, sorted by name
// and signed with BuildSignedUrl.
QByteArray BuildOAuthRequest(const QByteArray& method, const QByteArray& url,
                             std::vector<TRequestParam> params, const QByteArray& consumerKey,
                             const QByteArray& consumerSecret, const QByteArray& tokenSecret);
