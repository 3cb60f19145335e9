// Writes the seed corpora of the fuzz targets from real answers of the local
// contacts service: token answers, the two lists, upload answers (plain,
// without "diff", with failed entries) and a session file, plus the texts
// that the readers take out of them (date-times, the authorization address).
//
//   make_fuzz_corpus fuzz/corpus
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <exception>

#include "authorize.h"
#include "emulator.h"
#include "fixed_book.h"
#include "http_client.h"
#include "model.h"
#include "session_file.h"
#include "signing.h"
#include "xml.h"

namespace {

// Set once by main from the command-line argument before run starts; every seed goes into a
// subfolder of it named after its fuzz target.
QString corpusRoot;

// Makes the target's folder with any missing parents, then writes the seed. A file that cannot be
// opened or is written short throws runtime_error, which main turns into exit status 1.
void write(const char* target, const char* name, const QByteArray& bytes) {
  const QString folder = corpusRoot + QLatin1Char('/') + QLatin1String(target);
  QDir().mkpath(folder);
  QFile file(folder + QLatin1Char('/') + QLatin1String(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + file.fileName().toStdString());
  std::printf("%s/%s: %lld bytes\n", target, name, static_cast<long long>(bytes.size()));
}

// The OAuth parameters every API request carries, listed in name order. A fresh nonce and
// timestamp are taken on each call, so each URL is signed anew.
QByteArray standardParams(const TYContacts& c) {
  const QByteArray nonce = MakeNonce();
  return "oauth_consumer_key=" + c.ConsumerKey + "&oauth_nonce=" + nonce +
         "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=" + UnixTimestamp() +
         "&oauth_token=" + c.Token + "&oauth_version=1.0";
}

// Lists are fetched over plain http from the API host. extra must start with "&" (for example
// "&rev=0&view=sync") or be empty. Signing uses c.TokenSecret, so c must already hold the renewed
// token.
QByteArray listUrl(const TYContacts& c, const char* list, const QByteArray& extra) {
  return BuildSignedUrl("GET",
                        "http://" + c.Service.apiHost + "/v1/user/" + c.UserGuid + '/' + list,
                        "count=max&" + standardParams(c) + extra, c.ConsumerSecret, c.TokenSecret);
}

// One upload of the fixed book's changes; the answer as received.
QByteArray upload(testsupport::Emulator& emu, TYContacts& c, const QByteArray& categories,
                  const QByteArray& contacts) {
  // A separate book, set up by the emulator and filled from the downloaded answers, so that
  // records 1 to 3 exist as the service holds them before the pending changes are made. c lends
  // only its credentials and HTTP client.
  TYContacts book;
  emu.configure(book);
  book.ParseCategories(categories);
  book.ParseContacts(contacts);
  if (!fuzzbook::MakePendingChanges(book)) throw std::runtime_error("records 1 to 3 missing");
  const QByteArray body = SerializeXml(*book.WriteChangeDocument());
  const QByteArray url =
      BuildSignedUrl("PUT", "http://" + c.Service.apiHost + "/v1/user/" + c.UserGuid + "/contacts",
                     standardParams(c), c.ConsumerSecret, c.TokenSecret);
  // Set before each PUT because the list downloads in run set the form-encoded type.
  c.HTTP->setContentType("application/xml");
  return c.HTTP->put(url, body);
}

void run() {
  testsupport::EmulatorOptions options;
  // Upload needs groups and contacts with the ids 1 to 3 and throws when they are missing.
  options.seedContacts = 6;
  options.seedGroups = 3;
  testsupport::Emulator emu(options);
  TYContacts c;
  emu.configure(c);
  c.HTTP->setCaFile(c.Service.caFile);
  const QByteArray login = "https://" + c.Service.loginHost;

  // Request token, a rejected and an accepted verifier, a renewal.
  const QByteArray requestAnswer = c.HTTP->get(BuildSignedUrl(
      "GET", login + "/oauth/v2/get_request_token",
      "oauth_callback=oob&oauth_consumer_key=" + c.ConsumerKey + "&oauth_nonce=" + MakeNonce() +
          "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=" + UnixTimestamp() +
          "&oauth_version=1.0&xoauth_lang_pref=en-us",
      c.ConsumerSecret, {}));
  write("fuzz_token_response", "request_token", requestAnswer);
  const QByteArray requestToken = TokenResponseValue(requestAnswer, "oauth_token");
  const QByteArray requestSecret = TokenResponseValue(requestAnswer, "oauth_token_secret");
  const QByteArray authUrl = TokenResponseValue(requestAnswer, "xoauth_request_auth_url");
  // The address as the token answer sends it, still escaped, so the decoder's seed is realistic.
  write("fuzz_url_decode", "auth_url", authUrl);
  // Hand-written escapes of mixed kinds: hex in both cases, %u forms including a surrogate pair, a
  // bad and a cut-off escape, and a plus sign.
  write("fuzz_url_decode", "escapes", "https://example.org/a%2Fb%3d%u00e9%uD83D%uDE00%zz%4+x");
  const QByteArray verifier = emu.approve(requestToken);
  auto accessUrl = [&](const QByteArray& code) {
    return BuildSignedUrl(
        "GET", login + "/oauth/v2/get_token",
        "oauth_consumer_key=" + c.ConsumerKey + "&oauth_nonce=" + MakeNonce() +
            "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=" + UnixTimestamp() +
            "&oauth_token=" + requestToken + "&oauth_verifier=" + code + "&oauth_version=1.0",
        c.ConsumerSecret, requestSecret);
  };
  // A refused verifier; 401 and 403 are passed as the statuses expected, so the refusal's body
  // becomes a seed too.
  write("fuzz_token_response", "wrong_verifier", c.HTTP->get(accessUrl("WRONG"), {401, 403}));
  const QByteArray accessAnswer = c.HTTP->get(accessUrl(verifier));
  write("fuzz_token_response", "access_token", accessAnswer);
  c.Token = TokenResponseValue(accessAnswer, "oauth_token");
  c.TokenSecret = TokenResponseValue(accessAnswer, "oauth_token_secret");
  c.SessionHandle = TokenResponseValue(accessAnswer, "oauth_session_handle");
  // UserGuid goes into every list and upload path.
  c.UserGuid = TokenResponseValue(accessAnswer, "xoauth_user_guid");
  // Renewal is signed with the access token's secret and names the session handle; the handle
  // itself is kept afterwards.
  const QByteArray renewal = c.HTTP->get(
      BuildSignedUrl("GET", login + "/oauth/v2/get_token",
                     "oauth_consumer_key=" + c.ConsumerKey + "&oauth_nonce=" + MakeNonce() +
                         "&oauth_session_handle=" + c.SessionHandle +
                         "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=" + UnixTimestamp() +
                         "&oauth_token=" + c.Token + "&oauth_version=1.0",
                     c.ConsumerSecret, c.TokenSecret));
  write("fuzz_token_response", "renewal", renewal);
  c.Token = TokenResponseValue(renewal, "oauth_token");
  c.TokenSecret = TokenResponseValue(renewal, "oauth_token_secret");

  TSessionFile session;
  // A file that already holds a comment, another section and a stale token, so the seed shows
  // written keys next to content that was there before.
  session.parse("; kept as it was\n[Window]\nLeft=10\n\n[Session]\nToken=old\n");
  session.writeString("Session", "Token", c.Token);
  session.writeString("Session", "TokenSecret", c.TokenSecret);
  session.writeString("Session", "SessionHandle", c.SessionHandle);
  write("fuzz_session_file", "session", session.toBytes());

  c.HTTP->setContentType("application/x-www-form-urlencoded");
  const QByteArray categories = c.HTTP->get(listUrl(c, "categories", {}));
  write("fuzz_categories", "categories", categories);
  const QByteArray contacts = c.HTTP->get(listUrl(c, "contacts", "&rev=0&view=sync"));
  write("fuzz_contacts", "contacts", contacts);
  // Captures the values of svc:created and svc:updated attributes from both list answers.
  static const QRegularExpression times(QStringLiteral("svc:(?:created|updated)=\"([^\"]*)\""));
  int n = 0;
  for (const auto& m : times.globalMatch(QString::fromUtf8(categories + contacts))) {
    // At most three service date-times become seeds, named service1 to service3.
    if (n >= 3) break;
    write("fuzz_xs_datetime", QByteArray("service" + QByteArray::number(++n)).constData(),
          m.captured(1).toUtf8());
  }
  // Two hand-written forms the service answers did not show: a date without time, and a negative
  // year with a fraction and an offset.
  write("fuzz_xs_datetime", "date_only", "2008-05-01");
  write("fuzz_xs_datetime", "fraction_offset", "-0044-03-15T12:00:00.5+02:00");

  // Makes the emulator answer PUTs to the contacts path with failed entries.
  emu.fault(QJsonObject{{QStringLiteral("path"), QString::fromUtf8(emu.apiPath("contacts"))},
                        {QStringLiteral("method"), QStringLiteral("PUT")},
                        {QStringLiteral("kind"), QStringLiteral("failure")}});
  write("fuzz_change_results", "failure", upload(emu, c, categories, contacts));
  // Next, an answer without the "diff" part.
  emu.fault(QJsonObject{{QStringLiteral("path"), QString::fromUtf8(emu.apiPath("contacts"))},
                        {QStringLiteral("method"), QStringLiteral("PUT")},
                        {QStringLiteral("kind"), QStringLiteral("no_diff")}});
  write("fuzz_change_results", "no_diff", upload(emu, c, categories, contacts));
  // With the faults cleared, the last upload is stored normally.
  emu.reset();
  write("fuzz_change_results", "stored", upload(emu, c, categories, contacts));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Exit status 2 for wrong usage, 1 for any failure during run, 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_corpus CORPUS_FOLDER\n");
    return 2;
  }
  corpusRoot = QString::fromLocal8Bit(argv[1]);
  try {
    run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
