// Authorization: the token answers, and Authorize against the local contacts
// service, which checks every signature, nonce and timestamp with oauthlib.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <deque>
#include <functional>

#include "authorize.h"
#include "clock.h"
#include "emulator.h"
#include "errors.h"
#include "http_client.h"
#include "model.h"
#include "prompts.h"
#include "signing.h"
#include "tinyproxy.h"

using testsupport::Emulator;

namespace {

// ---- token answers ---------------------------------------------------------------

struct TokenValueCase {
  // Label streamed after a failed expectation, so the failing row can be found in the table.
  const char* what;
  // Raw answer body handed to TokenResponseValue; rows put line breaks, spaces, control bytes and
  // bytes above 127 in it to pin where an entry ends.
  QByteArray body;
  QByteArray key;
  // Expected result. An empty array stands both for an absent key and for a key with an empty
  // value; the table does not tell these apart.
  QByteArray value;
};

// Each row fixes one reading rule. Names compare without regard to case but must match whole, the
// first matching entry wins, and values come back still percent-encoded and keep any later '='.
// For example, 'oauth_token=1&OAUTH_TOKEN=2&oauth_token=3' gives '1', and 'oauth_token=R=abc='
// gives 'R=abc='.
TEST(TokenResponseValueTest, ReadsEntriesAsTheServiceWritesThem) {
  const TokenValueCase cases[] = {
      {"escapes kept", "oauth_token=A%3Db%2Fc&oauth_token_secret=s", "oauth_token", "A%3Db%2Fc"},
      {"any order", "oauth_token_secret=s&oauth_token=t", "oauth_token", "t"},
      {"name without regard to case", "OAuth_Token=t", "oauth_token", "t"},
      {"first entry wins", "oauth_token=1&OAUTH_TOKEN=2&oauth_token=3", "oauth_token", "1"},
      {"a longer name is another name", "oauth_token_secret=s", "oauth_token", ""},
      {"a shorter name is another name", "oauth_token=t", "oauth_token_secret", ""},
      {"value keeps further =", "oauth_token=R=abc=", "oauth_token", "R=abc="},
      {"empty value", "oauth_token=&x=1", "oauth_token", ""},
      {"absent", "x=1&y=2", "oauth_token", ""},
      {"empty body", "", "oauth_token", ""},
      {"entry without = never matches", "oauth_token&oauth_token=t", "oauth_token", "t"},
      {"line break ends an entry", "oauth_token=t\r\noauth_token_secret=s\n", "oauth_token_secret",
       "s"},
      {"trailing line break dropped", "oauth_expires_in=3600\r\n", "oauth_expires_in", "3600"},
      {"space ends an entry", "oauth_token=a b&oauth_token_secret=s", "oauth_token", "a"},
      {"text after a space is an entry", "oauth_token=a oauth_token_secret=s", "oauth_token_secret",
       "s"},
      {"leading blanks dropped", " \t oauth_token=t", "oauth_token", "t"},
      {"control characters end entries",
       QByteArray("oauth_token=a\x01"
                  "b",
                  15),
       "oauth_token", "a"},
      {"bytes above 127 kept", "oauth_token=\xC3\xA9t", "oauth_token", "\xC3\xA9t"},
      {"empty entries skipped", "&&oauth_token=t&&", "oauth_token", "t"},
  };
  for (const TokenValueCase& c : cases)
    EXPECT_EQ(TokenResponseValue(c.body, c.key), c.value) << c.what;
}

// ---- test doubles for the desktop ------------------------------------------------

class RecordingPrompts : public TDesktopPrompts {
 public:
  // Counts the call, records the address shown with the prompt and answers with the next queued
  // function. An empty queue answers false, which the tests treat as a dialog the user cancelled.
  // The code buffer must arrive empty on every call.
  bool askVerifierCode(const QByteArray& address, QByteArray& code) override {
    ++asked;
    addresses.append(address);
    EXPECT_TRUE(code.isEmpty());
    if (answers.empty()) return false;
    auto answer = answers.front();
    answers.pop_front();
    // The queued function fills code, and its return value becomes the dialog's result.
    return answer(code);
  }
  // Counted so a test can check that wrong codes reach the desktop only when no OnWrongCode
  // callback is set.
  void showWrongCode() override { ++wrongShown; }
  // Records every address the flow asks the desktop to open, so tests can check the exact
  // authorization URL and how many were opened.
  void openBrowser(const QByteArray& url) override { opened.append(url); }

  // Consumed front first, one per prompt.
  std::deque<std::function<bool(QByteArray&)>> answers;
  int asked = 0;
  int wrongShown = 0;
  QList<QByteArray> opened;
  QList<QByteArray> addresses;  // shown with each prompt
};

// A clock that stands still where the test puts it.
class FixedClock : public TClock {
 public:
  // Returns whatever at holds, so a test moves time by assigning at. It takes effect through
  // TClock::install, and TearDown uninstalls it.
  QDateTime currentUtc() const override { return at; }
  // Starts at the real current time, so tokens issued under it do not look stale to the emulator.
  QDateTime at = QDateTime::currentDateTimeUtc();
};

// Snapshot of the six stored session fields. Tests compare snapshots whole with the defaulted ==
// to show that a call changed none of them.
struct Session {
  QByteArray Token, TokenSecret, SessionHandle, UserGuid;
  qint64 TokenIssued, TokenExpiresIn;
  explicit Session(const TYContacts& c)
      : Token(c.Token),
        TokenSecret(c.TokenSecret),
        SessionHandle(c.SessionHandle),
        UserGuid(c.UserGuid),
        TokenIssued(c.TokenIssued),
        TokenExpiresIn(c.TokenExpiresIn) {}
  bool operator==(const Session&) const = default;
};

// Converts a string from the emulator's JSON request log to UTF-8 bytes. A non-string value gives
// empty bytes.
QByteArray text(const QJsonValue& value) {
  return value.toString().toUtf8();
}

// The value of a parameter in a raw query (first occurrence), as sent.
QByteArray queryValue(const QByteArray& query, const QByteArray& name) {
  // The name must be followed by '=', so 'oauth_token' does not match an 'oauth_token_secret'
  // pair. The value is returned without decoding.
  for (const QByteArray& pair : query.split('&'))
    if (pair.startsWith(name + '=')) return pair.mid(name.size() + 1);
  // An absent name, or a name that only appears without '=', gives empty bytes.
  return {};
}

// Lists the names in the order sent. Tests compare the whole list, so it pins both which
// parameters were sent and their order.
QList<QByteArray> queryNames(const QByteArray& query) {
  QList<QByteArray> names;
  for (const QByteArray& pair : query.split('&')) names.append(pair.left(pair.indexOf('=')));
  return names;
}

// One emulator serves the whole suite. Each test gets a fresh TYContacts pointed at it, and
// whatever earlier tests left in the emulator is cleared in SetUp.
class AuthorizeTest : public ::testing::Test {
 protected:
  // The emulator lives for the whole suite, so any state a test leaves in it must be reset per
  // test rather than by rebuilding it.
  static void SetUpTestSuite() { emulator_ = std::make_unique<Emulator>(); }
  static void TearDownTestSuite() { emulator_.reset(); }

  // Clears the faults, clock offset and request log left by earlier tests, installs the recording
  // prompts as the desktop prompts, then points c at the emulator.
  void SetUp() override {
    emu().clearFaults();
    emu().setClockOffset(0);
    emu().clearRequests();
    InstallDesktopPrompts(&prompts);
    emu().configure(c);
  }
  // The prompts and any fixed clock are global installations of this fixture's members. They are
  // removed here so no later code reaches destroyed objects.
  void TearDown() override {
    InstallDesktopPrompts(nullptr);
    TClock::install(nullptr);
    emu().setClockOffset(0);
  }

  Emulator& emu() { return *emulator_; }

  // The verifier prompt answers with the service's code for the latest request.
  void approveOnPrompt(TYContacts& contacts) {
    // Whenever the flow needs a verifier, asks the emulator to approve the latest request token
    // and returns that code with ok set. codeRequests counts how often the flow asked.
    contacts.OnGetCode = [this](TYContacts&, bool& ok, QByteArray& code) {
      ++codeRequests;
      code = emu().approve();
      ok = true;
    };
  }
  // Completes a full sign-in, then clears the request log, the opened addresses and the code
  // counter, so a test sees only what its own later calls do.
  void signIn(TYContacts& contacts) {
    approveOnPrompt(contacts);
    ASSERT_TRUE(contacts.Authorize());
    ASSERT_FALSE(contacts.UserGuid.isEmpty());
    emu().clearRequests();
    prompts.opened.clear();
    codeRequests = 0;
  }
  // Makes the emulator answer the given path with this status instead of its normal reply. SetUp's
  // clearFaults removes the fault before the next test.
  void answerWith(const QByteArray& path, int status) {
    emu().fault(QJsonObject{{QStringLiteral("path"), QString::fromLatin1(path)},
                            {QStringLiteral("kind"), QStringLiteral("status")},
                            {QStringLiteral("status"), status}});
  }
  // "path status" of every request the login endpoint received.
  QList<QByteArray> served() {
    // Each line reads like "/oauth/v2/get_token 401", in the order the requests arrived.
    QList<QByteArray> lines;
    for (const QJsonValue& entry : emu().requests()) {
      const QJsonObject e = entry.toObject();
      lines.append(text(e[QStringLiteral("path")]) + ' ' +
                   QByteArray::number(e[QStringLiteral("status")].toInt()));
    }
    return lines;
  }
  // Raw query strings in request order, as the emulator logged them, still percent-encoded.
  QList<QByteArray> queries() {
    QList<QByteArray> list;
    for (const QJsonValue& entry : emu().requests())
      list.append(text(entry.toObject()[QStringLiteral("query")]));
    return list;
  }

  static std::unique_ptr<Emulator> emulator_;
  RecordingPrompts prompts;
  TYContacts c;
  // Incremented only by the approveOnPrompt callback.
  int codeRequests = 0;
};

std::unique_ptr<Emulator> AuthorizeTest::emulator_;

const QByteArray requestTokenPath = "/oauth/v2/get_request_token";
const QByteArray tokenPath = "/oauth/v2/get_token";

// ---- the sign-in flow --------------------------------------------------------------

TEST_F(AuthorizeTest, FullFlowStoresTheAccessTokenAsReceived) {
  approveOnPrompt(c);
  // Read before the call, so TokenIssued can be bracketed between this reading and one taken
  // after.
  const qint64 before = LocalClockSeconds();
  ASSERT_TRUE(c.Authorize());

  // Exactly two requests: the request token, then the access token.
  EXPECT_EQ(served(), (QList<QByteArray>{requestTokenPath + " 200", tokenPath + " 200"}));
  const QList<QByteArray> sent = queries();
  // Both requests list their oauth parameters in alphabetical order with oauth_signature last. The
  // first also carries xoauth_lang_pref after oauth_version.
  EXPECT_EQ(queryNames(sent[0]),
            (QList<QByteArray>{"oauth_callback", "oauth_consumer_key", "oauth_nonce",
                               "oauth_signature_method", "oauth_timestamp", "oauth_version",
                               "xoauth_lang_pref", "oauth_signature"}));
  EXPECT_EQ(queryNames(sent[1]),
            (QList<QByteArray>{"oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
                               "oauth_timestamp", "oauth_token", "oauth_verifier", "oauth_version",
                               "oauth_signature"}));
  // The callback is the out-of-band value "oob", placed first.
  EXPECT_TRUE(sent[0].startsWith("oauth_callback=oob&"));
  EXPECT_TRUE(sent[0].contains("&xoauth_lang_pref=en-us&oauth_signature="));

  // The browser got the authorization address decoded; the request token in
  // it is the one sent with the verifier (which stays encoded there).
  ASSERT_EQ(prompts.opened.size(), 1);
  // The request token as sent with the verifier, still percent-encoded.
  const QByteArray requestToken = queryValue(sent[1], "oauth_token");
  EXPECT_TRUE(requestToken.startsWith("R%3D")) << requestToken.toStdString();
  // The opened address is built from the login host and that same encoded token.
  EXPECT_EQ(prompts.opened[0],
            "https://" + emu().loginHost() + "/oauth/v2/request_auth?oauth_token=" + requestToken);
  EXPECT_EQ(codeRequests, 1);
  EXPECT_EQ(prompts.asked, 0);  // the callback took the place of the dialog

  // The service's values are stored still percent-encoded.
  EXPECT_TRUE(c.Token.startsWith("A%3D")) << c.Token.toStdString();
  // No raw '=', '/' or '+' in the token shows it is kept in its encoded form.
  EXPECT_FALSE(c.Token.contains('=') || c.Token.contains('/') || c.Token.contains('+'));
  EXPECT_TRUE(c.SessionHandle.startsWith("AH")) << c.SessionHandle.toStdString();
  EXPECT_FALSE(c.TokenSecret.isEmpty());
  EXPECT_FALSE(c.TokenSecret.contains('=') || c.TokenSecret.contains('/'));
  EXPECT_EQ(c.UserGuid, emu().userGuid());
  // Taken from oauth_expires_in in the access-token answer.
  EXPECT_EQ(c.TokenExpiresIn, 3600);
  EXPECT_GE(c.TokenIssued, before);
  EXPECT_LE(c.TokenIssued, LocalClockSeconds());
  // Authorize leaves the HTTP client set to form encoding.
  EXPECT_EQ(c.HTTP->contentType(), "application/x-www-form-urlencoded");

  // The stored values work as they are: a renewal with them is accepted.
  c.UserGuid.clear();
  // With UserGuid cleared, the call renews the session rather than reusing the fresh token, and
  // only the token path is hit.
  ASSERT_TRUE(c.Authorize());
  EXPECT_EQ(served().last(), tokenPath + " 200");
}

// With a UserGuid and an unexpired token, Authorize returns true without any request and leaves
// all six session fields untouched.
TEST_F(AuthorizeTest, FreshTokenIsUsedWithoutARequest) {
  signIn(c);
  const Session before(c);
  EXPECT_TRUE(c.Authorize());
  EXPECT_TRUE(emu().requests().isEmpty());
  EXPECT_TRUE(Session(c) == before);
}

// A TYContacts holding only token, secret and session handle (no UserGuid, no issue time) renews
// on its first call instead of opening the browser.
TEST_F(AuthorizeTest, SessionLoadedFromFileRenewsOnTheFirstCall) {
  signIn(c);
  TYContacts next;  // a new run: only the three saved values are there
  emu().configure(next);
  next.Token = c.Token;
  next.TokenSecret = c.TokenSecret;
  next.SessionHandle = c.SessionHandle;
  ASSERT_TRUE(next.Authorize());
  EXPECT_EQ(served(), (QList<QByteArray>{tokenPath + " 200"}));
  const QByteArray query = queries().first();
  // A renewal sends oauth_session_handle with the old token, and no verifier or callback.
  EXPECT_EQ(queryNames(query),
            (QList<QByteArray>{"oauth_consumer_key", "oauth_nonce", "oauth_session_handle",
                               "oauth_signature_method", "oauth_timestamp", "oauth_token",
                               "oauth_version", "oauth_signature"}));
  EXPECT_EQ(queryValue(query, "oauth_session_handle"), c.SessionHandle);
  EXPECT_EQ(queryValue(query, "oauth_token"), c.Token);
  EXPECT_TRUE(prompts.opened.isEmpty());
  // The renewal replaces the token.
  EXPECT_NE(next.Token, c.Token);
  EXPECT_EQ(next.UserGuid, emu().userGuid());
  EXPECT_EQ(next.TokenExpiresIn, 3600);
}

// With a 3600-second lifetime, 3590 seconds after issue still counts as valid and 3591 renews, so
// a token expires once fewer than ten seconds remain. An issue time in the future, as after the
// clock was set back a day, does not count as expired.
TEST_F(AuthorizeTest, TokenCountsAsExpiredTenSecondsEarly) {
  FixedClock clock;
  TClock::install(&clock);
  signIn(c);
  const QDateTime issued = clock.at;
  const std::pair<qint64, bool> cases[] = {
      {3590, false}, {3591, true}, {-86400, false} /* clock set back */};
  for (const auto& [elapsed, renews] : cases) {
    // The local clock and the emulator's clock move together, so the renewal's timestamp is still
    // accepted.
    clock.at = issued.addSecs(elapsed);
    emu().setClockOffset(elapsed);  // the service's time moves along
    emu().clearRequests();
    const QByteArray token = c.Token;
    EXPECT_TRUE(c.Authorize()) << elapsed;
    EXPECT_EQ(served(), renews ? QList<QByteArray>{tokenPath + " 200"} : QList<QByteArray>{})
        << elapsed;
    EXPECT_EQ(c.Token != token, renews) << elapsed;
    // Put the session back as it was at sign-in for the next case.
    c.TokenIssued = LocalClockSeconds() - elapsed;
  }
}

// The status the emulator gives the renewal, and whether Authorize is expected to throw
// HttpProtocolError.
struct RenewalCase {
  int status;
  bool raises;
};

class RenewalAnswerTest : public AuthorizeTest,
                          public ::testing::WithParamInterface<RenewalCase> {};

// 401, another 2xx and an unfollowed redirect lead to the full flow in the same
// call; any other error status leaves with the protocol error, changing nothing.
TEST_P(RenewalAnswerTest, DecidesBetweenFullFlowAndError) {
  const RenewalCase& rc = GetParam();
  signIn(c);
  c.UserGuid.clear();  // as after a restart
  answerWith(tokenPath, rc.status);
  const Session before(c);
  // On an error status the exception carries that status, no further request is made, no browser
  // opens and the session is unchanged.
  if (rc.raises) {
    try {
      c.Authorize();
      ADD_FAILURE() << "no error for " << rc.status;
    } catch (const HttpProtocolError& e) {
      EXPECT_EQ(e.statusCode(), rc.status);
    }
    EXPECT_TRUE(Session(c) == before);
    EXPECT_EQ(served(), (QList<QByteArray>{tokenPath + ' ' + QByteArray::number(rc.status)}));
    EXPECT_TRUE(prompts.opened.isEmpty());
    return;
  }
  // Otherwise the failed renewal is followed, in the same call, by the request-token and
  // access-token steps, with one browser opening and one code request.
  EXPECT_TRUE(c.Authorize());
  EXPECT_EQ(served(), (QList<QByteArray>{tokenPath + ' ' + QByteArray::number(rc.status),
                                         requestTokenPath + " 200", tokenPath + " 200"}));
  EXPECT_EQ(prompts.opened.size(), 1);
  EXPECT_EQ(codeRequests, 1);
  EXPECT_NE(c.Token, before.Token);
  EXPECT_EQ(c.UserGuid, emu().userGuid());
}

// 401, another success code (202) and a redirect (302) fall back to the full flow; 403 and 500
// raise.
INSTANTIATE_TEST_SUITE_P(Statuses, RenewalAnswerTest,
                         ::testing::Values(RenewalCase{401, false}, RenewalCase{202, false},
                                           RenewalCase{302, false}, RenewalCase{403, true},
                                           RenewalCase{500, true}));

// Unlike answerWith, here the emulator's own checks refuse the old session, so the 401 is a real
// one.
TEST_F(AuthorizeTest, RevokedSessionRunsTheFullFlow) {
  signIn(c);
  c.UserGuid.clear();
  emu().revokeTokens();  // the service itself answers the renewal with 401
  approveOnPrompt(c);
  EXPECT_TRUE(c.Authorize());
  EXPECT_EQ(served(),
            (QList<QByteArray>{tokenPath + " 401", requestTokenPath + " 200", tokenPath + " 200"}));
}

// Without a token the renewal is skipped, even though a session handle and a secret are present,
// and the flow starts with the request token.
TEST_F(AuthorizeTest, MissingTokenSkipsTheRenewal) {
  c.SessionHandle = "AHkept";
  c.TokenSecret = "old";
  approveOnPrompt(c);
  EXPECT_TRUE(c.Authorize());
  EXPECT_EQ(served(), (QList<QByteArray>{requestTokenPath + " 200", tokenPath + " 200"}));
}

// ---- the verifier code -------------------------------------------------------------

TEST_F(AuthorizeTest, WrongCodesAreReportedAndAskedAgain) {
  // Through the callbacks, then through the desktop's prompts.
  for (const bool useCallbacks : {true, false}) {
    // Each pass builds its own TYContacts and resets the prompts, so counts from the callback pass
    // do not carry into the dialog pass.
    TYContacts contacts;
    emu().configure(contacts);
    emu().clearRequests();
    prompts = RecordingPrompts();
    int wrongCalls = 0;
    // Two wrong codes, an empty one and one holding '&' and '='. On the third answer the queue
    // runs empty and the emulator's approved code replaces the empty entry.
    std::deque<QByteArray> codes = {"", "bad&oauth_token=x=y", {}};  // {}: the right one
    auto answer = [&](QByteArray& code) {
      code = codes.front();
      codes.pop_front();
      if (codes.empty()) code = emu().approve();
      return true;
    };
    if (useCallbacks) {
      // The callback must receive the contacts it belongs to, with ok false and an empty code, on
      // every call.
      contacts.OnGetCode = [&](TYContacts& sender, bool& ok, QByteArray& code) {
        EXPECT_EQ(&sender, &contacts);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(code.isEmpty());
        ok = answer(code);
      };
      contacts.OnWrongCode = [&](TYContacts& sender) {
        EXPECT_EQ(&sender, &contacts);
        ++wrongCalls;
      };
    } else {
      // One queued answer per prompt; three prompts are expected.
      for (int i = 0; i < 3; ++i) prompts.answers.push_back(answer);
    }
    EXPECT_TRUE(contacts.Authorize()) << useCallbacks;
    // Wrong codes are reported twice: through OnWrongCode when it is set, otherwise through the
    // desktop's showWrongCode.
    EXPECT_EQ(useCallbacks ? wrongCalls : prompts.wrongShown, 2) << useCallbacks;
    if (useCallbacks) {
      EXPECT_EQ(prompts.wrongShown, 0);
    }
    EXPECT_EQ(prompts.asked, useCallbacks ? 0 : 3);

    // Each 401 on the token path counts as a wrong code. It leads to another prompt, not to a new
    // request token.
    EXPECT_EQ(served(), (QList<QByteArray>{requestTokenPath + " 200", tokenPath + " 401",
                                           tokenPath + " 401", tokenPath + " 200"}));
    const QList<QByteArray> sent = queries();
    // An empty code is sent as an empty value; a code with "&" and "=" stays
    // one value; the request token is the same for every try.
    EXPECT_TRUE(sent[1].contains("&oauth_verifier=&oauth_version=1.0&"));
    EXPECT_TRUE(sent[2].contains("&oauth_verifier=bad%26oauth_token%3Dx%3Dy&oauth_version=1.0&"))
        << sent[2].toStdString();
    EXPECT_EQ(queryValue(sent[1], "oauth_token"), queryValue(sent[3], "oauth_token"));
    EXPECT_EQ(queryValue(sent[2], "oauth_token"), queryValue(sent[3], "oauth_token"));
  }
}

// A code of only letters and digits is unchanged by PercentEncode, so the value in the query
// equals the code as approved.
TEST_F(AuthorizeTest, AlphanumericCodeIsSentUnchanged) {
  approveOnPrompt(c);
  ASSERT_TRUE(c.Authorize());
  const QByteArray verifier = queryValue(queries()[1], "oauth_verifier");
  EXPECT_FALSE(verifier.isEmpty());
  EXPECT_EQ(PercentEncode(verifier), verifier);
}

// Three ways the code prompt can end without a code: the callback sets ok false, the dialog has no
// queued answer, or no desktop prompts are installed.
enum class Cancel { byCallback, byDialog, noPrompts };

class CancelTest : public AuthorizeTest, public ::testing::WithParamInterface<Cancel> {};

// Cancelling happens after the request token, so the call returns false after one request. The
// browser opening depends on whether prompts exist.
TEST_P(CancelTest, CancellingReturnsFalseAndKeepsTheOldSession) {
  c.Token.clear();
  c.SessionHandle = "AHold";
  c.UserGuid = "old-guid";
  if (GetParam() == Cancel::byCallback)
    c.OnGetCode = [](TYContacts&, bool& ok, QByteArray& code) {
      code = "typed but not confirmed";
      ok = false;
    };
  // Without installed prompts nothing opens the browser or asks, so no address is recorded.
  if (GetParam() == Cancel::noPrompts) InstallDesktopPrompts(nullptr);
  EXPECT_FALSE(c.Authorize());

  // Only the request-token step runs before the cancel.
  EXPECT_EQ(served(), (QList<QByteArray>{requestTokenPath + " 200"}));
  EXPECT_EQ(prompts.opened.size(), GetParam() == Cancel::noPrompts ? 0 : 1);
  EXPECT_EQ(prompts.asked, GetParam() == Cancel::byDialog ? 1 : 0);
  // The prompt names the page the browser was sent to, for a user whose
  // browser did not open.
  if (GetParam() == Cancel::byDialog) {
    EXPECT_EQ(prompts.addresses, prompts.opened);
  }
  // The request token's secret and lifetime are kept; the rest is as it was.
  EXPECT_TRUE(c.Token.isEmpty());
  EXPECT_EQ(c.SessionHandle, "AHold");
  EXPECT_EQ(c.UserGuid, "old-guid");
  EXPECT_FALSE(c.TokenSecret.isEmpty());
  EXPECT_EQ(c.TokenExpiresIn, 3600);  // the service's request tokens last an hour

  // The next call starts over with a new request token.
  emu().clearRequests();
  // With the prompts and callback back, the retry asks for a fresh request token instead of
  // reusing the kept secret.
  InstallDesktopPrompts(&prompts);
  approveOnPrompt(c);
  EXPECT_TRUE(c.Authorize());
  EXPECT_EQ(served(), (QList<QByteArray>{requestTokenPath + " 200", tokenPath + " 200"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelTest,
                         ::testing::Values(Cancel::byCallback, Cancel::byDialog,
                                           Cancel::noPrompts));

// ---- refusals and errors -----------------------------------------------------------

TEST_F(AuthorizeTest, EmptyConsumerKeyOrSecretSendsNothing) {
  // Blanks each consumer credential in turn through a member pointer, on a fresh TYContacts each
  // time.
  for (QByteArray TYContacts::*field : {&TYContacts::ConsumerKey, &TYContacts::ConsumerSecret}) {
    TYContacts contacts;
    emu().configure(contacts);
    approveOnPrompt(contacts);
    contacts.*field = "";
    // A different content type is set first, so the later check shows Authorize resets it.
    contacts.HTTP->setContentType("text/plain");
    EXPECT_FALSE(contacts.Authorize());
    // The content type is set even when nothing is sent.
    EXPECT_EQ(contacts.HTTP->contentType(), "application/x-www-form-urlencoded");
  }
  // Neither blank credential led to any request, browser opening or code request.
  EXPECT_TRUE(emu().requests().isEmpty());
  EXPECT_TRUE(prompts.opened.isEmpty());
  EXPECT_EQ(codeRequests, 0);
}

TEST_F(AuthorizeTest, RequestTokenRefusals) {
  // An error status reaches the caller; another 2xx or an unfollowed redirect is false.
  answerWith(requestTokenPath, 503);
  EXPECT_THROW(c.Authorize(), HttpProtocolError);
  for (const int status : {201, 307}) {
    answerWith(requestTokenPath, status);
    EXPECT_FALSE(c.Authorize()) << status;
  }
  EXPECT_TRUE(prompts.opened.isEmpty());
  // None of the three refusals stored a request-token secret.
  EXPECT_TRUE(c.TokenSecret.isEmpty());
}

// A 500 on the access-token step throws, unlike a 401, which counts as a wrong code; the code was
// asked for exactly once.
TEST_F(AuthorizeTest, VerifierAnsweredWithAnotherErrorRaises) {
  answerWith(tokenPath, 500);
  approveOnPrompt(c);
  EXPECT_THROW(c.Authorize(), HttpProtocolError);
  EXPECT_EQ(codeRequests, 1);
}

// A missing login host throws runtime_error with this exact message before any request is made.
TEST_F(AuthorizeTest, EmptyLoginHostIsReportedBeforeAnyRequest) {
  c.Service.loginHost.clear();
  approveOnPrompt(c);
  try {
    c.Authorize();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The login host is not configured.");
  }
  EXPECT_TRUE(emu().requests().isEmpty());
}

// message is the expected what() text. reachedAccessToken tells whether the request-token answer
// was complete, so the access-token step ran.
struct LifetimeCase {
  const char* what;
  QByteArray requestTokenBody;
  QByteArray accessTokenBody;
  const char* message;
  bool reachedAccessToken;
};

class TokenLifetimeTest : public AuthorizeTest,
                          public ::testing::WithParamInterface<LifetimeCase> {};

// A 200 answer without a usable "oauth_expires_in" raises the conversion error;
// the fields stored before it keep their new values.
TEST_P(TokenLifetimeTest, RaisesTheConversionError) {
  const LifetimeCase& lc = GetParam();
  // AnswerServer replies with these fixed bodies instead of the emulator, so the test can send
  // lifetimes the emulator never would.
  testsupport::AnswerServer server(emu().stateDir(), lc.requestTokenBody, lc.accessTokenBody);
  c.Service.loginHost = server.host();
  c.SessionHandle = "AHold";
  c.UserGuid = "old-guid";
  c.OnGetCode = [](TYContacts&, bool& ok, QByteArray& code) {
    code = "1234";
    ok = true;
  };
  try {
    c.Authorize();
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), lc.message);
  }
  // When the access-token step was reached, its token and secret are already stored when the
  // lifetime fails; otherwise Token stays empty and only the request token's secret is kept. The
  // session handle and UserGuid from the answer are not stored in either case.
  if (lc.reachedAccessToken) {
    EXPECT_EQ(c.Token, "A%3Dnew");
    EXPECT_EQ(c.TokenSecret, "S%2Fnew");
  } else {
    EXPECT_TRUE(c.Token.isEmpty());
    EXPECT_EQ(c.TokenSecret, "RS%3D");
  }
  EXPECT_GT(c.TokenIssued, 0);
  EXPECT_EQ(c.SessionHandle, "AHold");
  EXPECT_EQ(c.UserGuid, "old-guid");
}

// A complete request-token answer, so the access-token cases reach their second step.
const QByteArray goodRequestToken =
    "oauth_token=R%3Dx&oauth_token_secret=RS%3D&oauth_expires_in=3600&"
    "xoauth_request_auth_url=https%3A%2F%2F127.0.0.1%2Fauth";

// Missing, empty, worded and suffixed lifetimes all fail with the text quoted; the second row has
// no oauth_token at all.
INSTANTIATE_TEST_SUITE_P(
    Answers, TokenLifetimeTest,
    ::testing::Values(
        LifetimeCase{"request token without lifetime", "oauth_token=R%3Dx&oauth_token_secret=RS%3D",
                     "", "'' is not a valid integer value", false},
        LifetimeCase{"request token with a word", "oauth_token_secret=RS%3D&oauth_expires_in=soon",
                     "", "'soon' is not a valid integer value", false},
        LifetimeCase{"access token with trailing text", goodRequestToken,
                     "oauth_token=A%3Dnew&oauth_token_secret=S%2Fnew&oauth_expires_in=3600s&"
                     "oauth_session_handle=AHnew&xoauth_user_guid=G",
                     "'3600s' is not a valid integer value", true},
        LifetimeCase{"access token without lifetime", goodRequestToken,
                     "oauth_token=A%3Dnew&oauth_token_secret=S%2Fnew&oauth_session_handle=AHnew",
                     "'' is not a valid integer value", true}));

// ---- signatures, proxy and TLS ---------------------------------------------------------

TEST_F(AuthorizeTest, RequestsWithinOneSecondAllPassTheNonceCheck) {
  // Sign-in and two renewals back to back: four signed requests well within a
  // second or two, each with its own nonce.
  signIn(c);
  // Sign-in plus two back-to-back renewals. The emulator checks every nonce and timestamp, so each
  // of these requests must be distinct enough to pass.
  for (int i = 0; i < 2; ++i) {
    c.UserGuid.clear();
    ASSERT_TRUE(c.Authorize());
  }
  EXPECT_EQ(served(), (QList<QByteArray>{tokenPath + " 200", tokenPath + " 200"}));
  const QList<QByteArray> sent = queries();
  // Nonces differ between renewals sent within the same second or two.
  EXPECT_NE(queryValue(sent[0], "oauth_nonce"), queryValue(sent[1], "oauth_nonce"));
}

// The proxy sees only a CONNECT line for the login host; the signed requests travel inside that
// tunnel.
TEST_F(AuthorizeTest, ThroughAProxyTheLoginIsTunnelled) {
  testsupport::Tinyproxy proxy;
  c.SetProxyServer(proxy.host());
  c.SetProxyPort(proxy.port());
  EXPECT_EQ(c.HTTP->proxyHost(), proxy.host());
  EXPECT_EQ(c.HTTP->proxyPort(), proxy.port());
  approveOnPrompt(c);
  ASSERT_TRUE(c.Authorize());
  const QByteArray connect = "CONNECT " + emu().loginHost() + " HTTP/1.1";
  EXPECT_EQ(proxy.requestLines(), (QList<QByteArray>{connect}));  // one connection, one tunnel

  // The open connection is used again, until a call of Authorize closes it,
  // even one that finds the token valid: the next request needs a new tunnel.
  emu().clearRequests();
  EXPECT_THROW(c.HTTP->get("https://" + emu().loginHost() + "/nothing-here"), HttpProtocolError);
  EXPECT_TRUE(c.Authorize());
  EXPECT_THROW(c.HTTP->get("https://" + emu().loginHost() + "/nothing-here"), HttpProtocolError);
  // Two tunnels in total: the first carried the sign-in and the first get, the second the get
  // after Authorize.
  EXPECT_EQ(proxy.requestLines().count(connect), 2);
  // Both gets reached the emulator and were logged, although they failed with a protocol error.
  EXPECT_EQ(served().size(), 2);

  // Cleared again, requests go direct.
  proxy.clearLog();
  // An empty proxy server turns the proxy off.
  c.SetProxyServer("");
  c.UserGuid.clear();
  EXPECT_TRUE(c.Authorize());
  EXPECT_TRUE(proxy.requestLines().isEmpty());
}

// A certificate issued for another name fails with a transport error that mentions the
// certificate. No request is logged and no request-token secret is stored.
TEST_F(AuthorizeTest, CertificateForAnotherHostIsRefusedBeforeAnythingIsSent) {
  testsupport::EmulatorOptions options;
  options.certHost = "wrong.example";
  // A second emulator of its own, separate from the suite's shared one, presenting the mismatched
  // certificate.
  Emulator other(options);
  TYContacts contacts;
  other.configure(contacts);
  approveOnPrompt(contacts);
  try {
    contacts.Authorize();
    ADD_FAILURE() << "no error";
  } catch (const HttpTransportError& e) {
    EXPECT_TRUE(QByteArray(e.what()).contains("certificate")) << e.what();
  }
  EXPECT_TRUE(other.requests().isEmpty());
  EXPECT_TRUE(contacts.TokenSecret.isEmpty());
}

}  // namespace
