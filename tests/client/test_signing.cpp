// Request signing, checked against published vectors (RFC 1321, 2202, 4648,
// the OAuth 1.0 HMAC-SHA1 example) and values computed with oauthlib.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "clock.h"
#include "signing.h"

namespace {

// Builds a key or message of n copies of one byte, the form most RFC 2202 vectors use.
QByteArray repeat(char c, int n) {
  return QByteArray(n, c);
}

// One HMAC-SHA1 vector: raw key and message bytes, with the expected digest as lowercase hex so it
// compares directly with toHex().
struct HmacCase {
  QByteArray key;
  QByteArray message;
  const char* hexDigest;
};

// The two 80-byte keys exceed SHA-1's 64-byte block, so they check that a long key is hashed first
// rather than used as it stands.
TEST(SigningTest, HmacSha1MatchesRfc2202) {
  const HmacCase cases[] = {
      {repeat('\x0b', 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {repeat('\xaa', 20), repeat('\xdd', 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {repeat('\xaa', 80), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {repeat('\xaa', 80),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const auto& c : cases) {
    const QByteArray digest = HmacSha1(c.key, c.message);
    // Checking the size first tells a hex-encoded or truncated result apart from a wrong digest:
    // HmacSha1 must return the 20 raw bytes.
    EXPECT_EQ(digest.size(), 20);
    EXPECT_EQ(digest.toHex().toStdString(), c.hexDigest) << c.message.toStdString();
  }
}

TEST(SigningTest, Md5MatchesRfc1321) {
  const std::pair<QByteArray, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // Md5 also returns raw bytes; the empty input checks that zero-length data still yields a
  // digest.
  for (const auto& [input, hex] : cases) EXPECT_EQ(Md5(input).toHex().toStdString(), hex);
}

TEST(SigningTest, Base64MatchesRfc4648) {
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // The inputs cover every padding case: a length with remainder 1 mod 3 ends in "==", remainder 2
  // in "=", remainder 0 in none.
  for (const auto& [input, expected] : cases) EXPECT_EQ(Base64Encode(input), expected);
  // A 20-byte digest: 28 characters, one "=", no line break even when long.
  EXPECT_EQ(Base64Encode(repeat('\xff', 20)).size(), 28);
  // 300 bytes encode to 400 characters, past the length at which line-wrapping encoders break, and
  // the result must stay one line to sit in a URL.
  EXPECT_FALSE(Base64Encode(repeat('x', 300)).contains('\n'));
}

// Only A-Z, a-z, 0-9 and "-._~" pass through; every other byte, '%' included, becomes %XX in
// uppercase hex, so an escaped "%3D" becomes "%253D".
TEST(SigningTest, PercentEncode) {
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"", ""},
      {"a b&c~", "a%20b%26c~"},
      {"%", "%25"},
      {"AbZ09-._~", "AbZ09-._~"},
      {"+/=", "%2B%2F%3D"},
      {"\xe9", "%E9"},
      {QByteArray("\x00\x7f", 2), "%00%7F"},
      {"A%3Db", "A%253Db"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(PercentEncode(input), expected);
}

// '+' stays '+', not a space; hex digits may be lowercase; %uXXXX and %UXXXX become UTF-8; a
// malformed or truncated escape is dropped along with its '%'.
TEST(SigningTest, UrlDecode) {
  const std::pair<QByteArray, QByteArray> cases[] = {
      {"%3A%2F%2F", "://"},
      {"a+b", "a+b"},
      {"%3a%2f", ":/"},
      {"%u00e9", "\xc3\xa9"},      // U+00E9 as UTF-8
      {"%U20AC", "\xe2\x82\xac"},  // euro sign
      {"x%zzy", "xy"},             // bad digits: the escape is dropped
      {"x%uzzzzy", "xy"},
      {"https%3A%2F%2Fh%2Fp%3Foauth_token%3DA%253Db", "https://h/p?oauth_token=A%3Db"},
      {"end%4", "end"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(UrlDecode(input), expected) << input.toStdString();
}

// The parameters arrive sorted and encoded; BuildSignedUrl appends them unchanged and adds
// oauth_signature last, with the Base64 '+', '/' and '=' percent-encoded.
TEST(SigningTest, BuildSignedUrlMatchesPublishedOAuthExample) {
  const QByteArray params =
      "file=vacation.jpg&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce=kllo9940pd9333jh"
      "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1191242096"
      "&oauth_token=nnpp935s01sl7vtp&oauth_version=1.0&size=original";
  const QByteArray url = "http://photos.example.net/photos";
  EXPECT_EQ(BuildSignedUrl("GET", url, params, "kd94hf93k423kf44", "pfkkdhi9sl3r4s00"),
            url + "?" + params + "&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D");
}

// The token secret is passed escaped while the expected signature was made from the decoded
// secret, so the signing key must be built from the decoded secret.
TEST(SigningTest, EscapedTokenStaysEscapedInUrlAndIsEncodedAgainForTheSignature) {
  // Expected signature computed with oauthlib for the decoded token "A=b" and
  // the decoded token secret "t/s=".
  const QByteArray params =
      "count=max&oauth_consumer_key=key-1&oauth_nonce=N1&oauth_signature_method=HMAC-SHA1"
      "&oauth_timestamp=1700000000&oauth_token=A%3Db&oauth_version=1.0";
  const QByteArray url = "http://api.test/v1/user/G1/categories";
  const QByteArray signedUrl =
      BuildSignedUrl("GET", url, params, "0123456789abcdef0123456789abcdef01234567", "t%2Fs%3D");
  EXPECT_EQ(signedUrl, url + "?" + params +
                           "&oauth_signature=" + PercentEncode("hreKoHiHKSoN9lVJLJyLzkiP9Eg="));
  // The '&' after the token shows that the URL carries the token exactly as received, neither
  // decoded nor encoded again.
  EXPECT_TRUE(signedUrl.contains("oauth_token=A%3Db&"));
}

// The key is consumer secret, '&', token secret; an empty token secret still leaves the '&'. The
// base string is method, encoded URL and encoded parameters joined by '&', e.g. "x=1" becomes
// "x%3D1".
TEST(SigningTest, EmptyTokenSecretKeyEndsWithAmpersand) {
  const QByteArray a = BuildSignedUrl("GET", "https://h/p", "x=1", "secret", "");
  const QByteArray base = "GET&https%3A%2F%2Fh%2Fp&x%3D1";
  EXPECT_EQ(a, "https://h/p?x=1&oauth_signature=" +
                   PercentEncode(Base64Encode(HmacSha1("secret&", base))));
  EXPECT_NE(a, "https://h/p?x=1&oauth_signature=" +
                   PercentEncode(Base64Encode(HmacSha1("secret", base))));
}

// UnixTimestamp reads the installed clock; the offset 1700000000 - now makes it read about
// 1700000000 under each of the three zones.
TEST(SigningTest, UnixTimestampIgnoresTimeZone) {
  const QByteArray before = qgetenv("TZ");
  QByteArray stamps[3];
  const char* zones[] = {"UTC", "America/New_York", "Asia/Kathmandu"};
  TOffsetClock fixed(0);
  // Pin the instant by reading it once and offsetting to a whole second.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  fixed.setOffset(1700000000 - now);
  TClock::install(&fixed);
  for (int i = 0; i < 3; ++i) {
    qputenv("TZ", zones[i]);
    // tzset makes the C library re-read TZ; without it the new zone might not take effect.
    tzset();
    stamps[i] = UnixTimestamp();
  }
  // The real clock and TZ are restored before any check, so later tests see neither.
  TClock::install(nullptr);
  qputenv("TZ", before);
  tzset();
  EXPECT_EQ(stamps[0], stamps[1]);
  EXPECT_EQ(stamps[0], stamps[2]);
  const qint64 value = stamps[0].toLongLong();
  // The tolerance of 2 covers seconds that pass between reading now and the three calls.
  EXPECT_NEAR(value, 1700000000, 2);
  EXPECT_FALSE(stamps[0].startsWith('0'));
}

// The 5000 nonces come in a tight loop, so many share a second; each must match 32 uppercase hex
// digits, and a set size of 5000 shows that none repeats.
TEST(SigningTest, NoncesAreDistinctWithinOneSecondAndKeepTheirForm) {
  TOffsetClock frozen(0);
  TClock::install(&frozen);
  static const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
  QSet<QByteArray> seen;
  for (int i = 0; i < 5000; ++i) {
    const QByteArray nonce = MakeNonce();
    ASSERT_TRUE(form.match(QString::fromLatin1(nonce)).hasMatch()) << nonce.toStdString();
    seen.insert(nonce);
  }
  TClock::install(nullptr);
  EXPECT_EQ(seen.size(), 5000);
}

}  // namespace
