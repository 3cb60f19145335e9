// The HTTP client against real peers: the local contacts service (statuses,
// redirects, delays and cut connections on demand), a real tinyproxy, and a
// small HTTPS peer with fixed answers for cookies and the request head.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "emulator.h"
#include "http_client.h"
#include "tinyproxy.h"

using testsupport::AnswerServer;
using testsupport::Emulator;
using testsupport::Tinyproxy;

namespace {

QByteArray text(const QJsonValue& value) {
  return value.toString().toUtf8();
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first, it->second->c_str(), 1);
      else
        unsetenv(it->first);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    emulator_ = std::make_unique<Emulator>();
    answers_ = std::make_unique<AnswerServer>(emulator_->stateDir(), "", "");
  }
  static void TearDownTestSuite() {
    answers_.reset();
    emulator_.reset();
  }
  void SetUp() override {
    emulator_->clearFaults();
    emulator_->clearRequests();
  }

  Emulator& emu() { return *emulator_; }
  QByteArray apiUrl(const QByteArray& target) { return "http://" + emu().apiHost() + target; }
  QByteArray loginUrl(const QByteArray& target) { return "https://" + emu().loginHost() + target; }
  QByteArray answerUrl(const QByteArray& target) { return "https://" + answers_->host() + target; }
  void answerWith(const QByteArray& path, int status, int count = 1) {
    emu().fault(QJsonObject{{QStringLiteral("path"), QString::fromLatin1(path)},
                            {QStringLiteral("kind"), QStringLiteral("status")},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("count"), count}});
  }
  void redirect(const QByteArray& path, const QByteArray& location, int status = 302,
                const QByteArray& method = "") {
    emu().fault(QJsonObject{{QStringLiteral("path"), QString::fromLatin1(path)},
                            {QStringLiteral("method"), QString::fromLatin1(method)},
                            {QStringLiteral("kind"), QStringLiteral("redirect")},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("location"), QString::fromLatin1(location)}});
  }
  // "METHOD path status" of every request the service logged.
  QList<QByteArray> served() {
    QList<QByteArray> lines;
    for (const QJsonValue& entry : emu().requests()) {
      const QJsonObject e = entry.toObject();
      lines.append(text(e[QStringLiteral("method")]) + ' ' + text(e[QStringLiteral("path")]) + ' ' +
                   QByteArray::number(e[QStringLiteral("status")].toInt()));
    }
    return lines;
  }

  static std::unique_ptr<Emulator> emulator_;
  static std::unique_ptr<AnswerServer> answers_;
};

std::unique_ptr<Emulator> HttpClientTest::emulator_;
std::unique_ptr<AnswerServer> HttpClientTest::answers_;

TEST_F(HttpClientTest, SendsTheUrlByteForByte) {
  // Escapes in either case, "~" and its escape, dot segments: all as given.
  const QByteArray path = "/probe/a%2Fb/./c/../d";
  const QByteArray query = "x=%3D&y=%3d&z=%7E&w=~&v=a%20b&s=A%253Db";
  answerWith("/probe", 200);
  THttpClient http;
  EXPECT_EQ(http.get(apiUrl(path + '?' + query)), "injected status 200\n");
  const QJsonArray log = emu().requests();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(text(log[0].toObject()[QStringLiteral("path")]), path);
  EXPECT_EQ(text(log[0].toObject()[QStringLiteral("query")]), query);
}

// An answer longer than the limit ends the request with a transport error;
// one of exactly the limit's length is read. The body is 20 bytes long.
TEST_F(HttpClientTest, RefusesAnswersLongerThanTheLimit) {
  for (const auto& [limit, refused] : {std::pair{qint64(19), true}, std::pair{qint64(20), false}}) {
    answerWith("/limited", 200);
    THttpClient http;
    http.maxAnswerBytes = limit;
    try {
      EXPECT_EQ(http.get(apiUrl("/limited")), "injected status 200\n") << limit;
      EXPECT_FALSE(refused) << "no error with a limit of " << limit;
    } catch (const HttpTransportError& e) {
      EXPECT_TRUE(refused) << e.what();
      EXPECT_STREQ(e.what(), "The answer is larger than the limit of 19 bytes");
    }
  }
}

struct StatusCase {
  int status;
  std::vector<int> allowed;
  bool raises;
};

class HttpStatusTest : public HttpClientTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HttpStatusTest, RaisesForErrorStatusesUnlessAllowed) {
  const StatusCase& c = GetParam();
  answerWith("/status", c.status);
  THttpClient http;
  const QByteArray expectedBody = c.status == 204 || c.status == 304
                                      ? ""
                                      : "injected status " + QByteArray::number(c.status) + '\n';
  const QByteArray statusPrefix = "HTTP/1.1 " + QByteArray::number(c.status) + ' ';
  try {
    const QByteArray body = http.get(apiUrl("/status"), c.allowed);
    EXPECT_FALSE(c.raises) << "no error for " << c.status;
    EXPECT_EQ(body, expectedBody);
  } catch (const HttpProtocolError& e) {
    EXPECT_TRUE(c.raises) << "error for " << c.status;
    EXPECT_EQ(e.statusCode(), c.status);
    EXPECT_TRUE(e.statusLine().startsWith(statusPrefix)) << e.statusLine().toStdString();
    EXPECT_EQ(e.statusLine().toStdString(), e.what());
    EXPECT_EQ(e.body(), expectedBody);
  }
  EXPECT_EQ(http.responseCode(), c.status);
  EXPECT_TRUE(http.responseStatusLine().startsWith(statusPrefix));
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpStatusTest,
                         ::testing::Values(StatusCase{200, {}, false}, StatusCase{204, {}, false},
                                           // a 3xx without a place to go is an answer
                                           StatusCase{302, {}, false}, StatusCase{304, {}, true},
                                           StatusCase{304, {304}, false}, StatusCase{400, {}, true},
                                           StatusCase{401, {}, true},
                                           StatusCase{401, {401, 403}, false},
                                           StatusCase{403, {401}, true}, StatusCase{500, {}, true},
                                           StatusCase{503, {503}, false}));

TEST_F(HttpClientTest, StatusLineIsThatOfTheFinalAnswer) {
  THttpClient http;
  http.setCaFile(emu().caFile());
  EXPECT_EQ(http.get(answerUrl("/interim")), "final");
  EXPECT_EQ(http.responseCode(), 200);
  EXPECT_EQ(http.responseStatusLine(), "HTTP/1.1 200 OK");
}

TEST_F(HttpClientTest, FollowsTheFirstRedirectOnly) {
  THttpClient http;
  // One redirect: followed to its target.
  redirect("/hop", apiUrl("/target?k=%3D"));
  answerWith("/target", 200);
  EXPECT_EQ(http.get(apiUrl("/hop")), "injected status 200\n");
  EXPECT_EQ(http.responseCode(), 200);
  EXPECT_EQ(served(), (QList<QByteArray>{"GET /hop 302", "GET /target 200"}));

  // A second redirect in the same request is the result, without an error.
  emu().clearRequests();
  redirect("/hop", apiUrl("/second"));
  redirect("/second", apiUrl("/target"), 301);
  EXPECT_EQ(http.get(apiUrl("/hop")), "moved\n");
  EXPECT_EQ(http.responseCode(), 301);
  EXPECT_TRUE(http.responseStatusLine().startsWith("HTTP/1.1 301 "));
  EXPECT_EQ(served(), (QList<QByteArray>{"GET /hop 302", "GET /second 301"}));

  // The count starts anew with every request.
  emu().clearRequests();
  emu().clearFaults();
  redirect("/hop", apiUrl("/target"));
  answerWith("/target", 200);
  EXPECT_EQ(http.get(apiUrl("/hop")), "injected status 200\n");
}

TEST_F(HttpClientTest, RedirectedPutKeepsItsMethodExceptAfter303) {
  const std::pair<int, QByteArray> cases[] = {
      {307, "PUT"}, {308, "PUT"}, {302, "PUT"}, {303, "GET"}};
  THttpClient http;
  http.setContentType("application/xml");
  for (const auto& [status, method] : cases) {
    emu().clearRequests();
    redirect("/upload", apiUrl("/stored"), status, "PUT");
    answerWith("/stored", 200);
    EXPECT_EQ(http.put(apiUrl("/upload"), "<x/>"), "injected status 200\n") << status;
    EXPECT_EQ(served(), (QList<QByteArray>{"PUT /upload " + QByteArray::number(status),
                                           method + " /stored 200"}))
        << status;
  }
}

TEST_F(HttpClientTest, PutSendsBodyAndContentTypeWithoutExpect) {
  THttpClient http;
  http.setCaFile(emu().caFile());
  http.setContentType("application/xml");
  const QByteArray body(3 * 1024 * 1024, 'x');  // above libcurl's threshold for Expect
  const QByteArray head = http.put(answerUrl("/echo"), body);
  EXPECT_TRUE(head.startsWith("PUT /echo HTTP/1.1\r\n")) << head.toStdString();
  EXPECT_TRUE(head.contains("\nContent-Type: application/xml\r\n")) << head.toStdString();
  EXPECT_FALSE(head.toLower().contains("\nexpect:")) << head.toStdString();
  EXPECT_TRUE(head.contains("\nbody-length: 3145728\r\n")) << head.toStdString();

  // A GET after the PUT is a GET again, with the content type still set.
  const QByteArray getHead = http.get(answerUrl("/echo"));
  EXPECT_TRUE(getHead.startsWith("GET /echo HTTP/1.1\r\n")) << getHead.toStdString();
  EXPECT_TRUE(getHead.contains("\nContent-Type: application/xml\r\n"));
  EXPECT_TRUE(getHead.contains("\nbody-length: 0\r\n"));
}

TEST_F(HttpClientTest, KeepsCookiesForItsLifeAcrossDisconnect) {
  THttpClient http;
  http.setCaFile(emu().caFile());
  EXPECT_FALSE(http.get(answerUrl("/echo")).contains("Cookie:"));
  http.get(answerUrl("/cookie/set?first"));
  EXPECT_TRUE(http.get(answerUrl("/echo")).contains("\nCookie: visit=first\r\n"));
  http.disconnect();
  EXPECT_TRUE(http.get(answerUrl("/echo")).contains("\nCookie: visit=first\r\n"));

  THttpClient other;  // cookies belong to one client
  other.setCaFile(emu().caFile());
  EXPECT_FALSE(other.get(answerUrl("/echo")).contains("Cookie:"));
}

TEST_F(HttpClientTest, TransportFailuresRaiseCurlsMessage) {
  THttpClient http;
  const int closedPort = testsupport::FreeLoopbackPort();
  try {
    http.get("http://127.0.0.1:" + QByteArray::number(closedPort) + "/");
    ADD_FAILURE() << "no error for a closed port";
  } catch (const HttpTransportError& e) {
    EXPECT_TRUE(QByteArray(e.what()).contains("port " + QByteArray::number(closedPort)))
        << e.what();
  }
  EXPECT_EQ(http.responseCode(), 0);

  // The service cuts the answer off halfway.
  emu().fault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/cut")},
                          {QStringLiteral("kind"), QStringLiteral("close")}});
  EXPECT_THROW(http.get(apiUrl("/cut"), {404}), HttpTransportError);
  // The client is usable afterwards.
  answerWith("/after", 200);
  EXPECT_EQ(http.get(apiUrl("/after")), "injected status 200\n");
}

// A service that stays silent ends the request with the read time-out's
// error, which names the setting; no clock is read here. The default setting
// is ten seconds.
TEST_F(HttpClientTest, SilentServiceEndsInTheReadTimeOutError) {
  EXPECT_EQ(THttpClient().readTimeoutMs, 10000);
  emu().fault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/slow")},
                          {QStringLiteral("kind"), QStringLiteral("delay")},
                          {QStringLiteral("seconds"), 30}});
  THttpClient http;
  http.readTimeoutMs = 200;
  try {
    http.get(apiUrl("/slow"), {404});
    ADD_FAILURE() << "the silent service was not reported";
  } catch (const HttpTransportError& e) {
    EXPECT_STREQ(e.what(), "Read timed out: no data received for 200 milliseconds");
  }
}

// abort() from another thread ends a transfer that waits for the service, and
// every request after it, until clearAbort(). The abort comes once the
// progress callback reports the transfer under way (the PUT: its body sent
// whole, awaiting the answer).
TEST_F(HttpClientTest, AbortEndsTheTransferAndLaterRequests) {
  for (const QByteArray method : {"GET", "PUT"}) {
    emu().fault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/slow")},
                            {QStringLiteral("kind"), QStringLiteral("delay")},
                            {QStringLiteral("seconds"), 20}});
    THttpClient http;
    std::atomic<bool> reported{false};
    http.onProgress = [&](const THttpProgress& p) {
      if (method == "GET" || p.awaitingAnswer) reported = true;
    };
    std::thread canceller([&] {
      while (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      http.abort();
    });
    const QByteArray body(100, 'x');
    EXPECT_THROW(method == "GET" ? http.get(apiUrl("/slow")) : http.put(apiUrl("/slow"), body),
                 HttpAborted)
        << method.constData();
    canceller.join();
    // The whole upload had gone out: the service may act on it.
    if (method == "PUT") {
      EXPECT_TRUE(http.lastRequestSent());
    }

    emu().clearRequests();
    answerWith("/after", 200);
    EXPECT_THROW(http.get(apiUrl("/after")), HttpAborted);
    EXPECT_FALSE(http.lastRequestSent());
    EXPECT_TRUE(served().isEmpty()) << "a request went out after the abort";
    http.clearAbort();
    EXPECT_EQ(http.get(apiUrl("/after")), "injected status 200\n");
    emu().clearFaults();
  }
}

// A PUT whose body has gone out whole waits for its answer past the read
// time-out (the service may still be applying it), and the progress reports
// that wait; a GET meeting the same silence times out.
TEST_F(HttpClientTest, ReadTimeOutEndsNoWaitForTheAnswerToASentUpload) {
  THttpClient http;
  http.readTimeoutMs = 1000;
  auto silence = [&] {
    emu().fault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/busy")},
                            {QStringLiteral("kind"), QStringLiteral("delay")},
                            {QStringLiteral("seconds"), 3}});
  };
  bool awaited = false;
  qint64 sentTotal = 0;
  http.onProgress = [&](const THttpProgress& p) {
    awaited = awaited || p.awaitingAnswer;
    sentTotal = std::max(sentTotal, p.sent);
  };
  silence();
  const QByteArray body(5000, 'x');
  try {
    http.put(apiUrl("/busy"), body);
    ADD_FAILURE() << "the service has no such path";
  } catch (const HttpProtocolError& e) {
    EXPECT_EQ(e.statusCode(), 404);  // the answer came, late
  }
  EXPECT_TRUE(awaited);
  EXPECT_EQ(sentTotal, body.size());

  silence();
  try {
    http.get(apiUrl("/busy"));
    ADD_FAILURE() << "no time-out";
  } catch (const HttpTransportError& e) {
    EXPECT_TRUE(QByteArray(e.what()).contains("timed out")) << e.what();
  }
}

TEST_F(HttpClientTest, VerifiesCertificateWithTheAddedAuthority) {
  answerWith("/probe", 200, 2);
  THttpClient http;
  // Without the local authority the service's certificate is not trusted.
  try {
    http.get(loginUrl("/probe"));
    ADD_FAILURE() << "an unknown authority was trusted";
  } catch (const HttpTransportError& e) {
    EXPECT_TRUE(QByteArray(e.what()).contains("certificate")) << e.what();
  }
  http.setCaFile(emu().caFile());
  EXPECT_EQ(http.get(loginUrl("/probe")), "injected status 200\n");
  // The certificate names "localhost" as well.
  const QByteArray port = emu().loginHost().mid(emu().loginHost().indexOf(':'));
  EXPECT_EQ(http.get("https://localhost" + port + "/probe"), "injected status 200\n");
  EXPECT_EQ(served(), (QList<QByteArray>{"GET /probe 200", "GET /probe 200"}));

  http.setCaFile(QStringLiteral("/nonexistent/ca.pem"));
  try {
    http.get(loginUrl("/probe"));
    ADD_FAILURE() << "a missing authority file went unnoticed";
  } catch (const HttpTransportError& e) {
    EXPECT_TRUE(QByteArray(e.what()).contains("/nonexistent/ca.pem")) << e.what();
  }
}

TEST_F(HttpClientTest, RefusesACertificateForAnotherHost) {
  testsupport::EmulatorOptions options;
  options.certHost = "wrong.example";
  Emulator other(options);
  THttpClient http;
  http.setCaFile(other.caFile());
  try {
    http.get("https://" + other.loginHost() + "/oauth/v2/get_request_token");
    ADD_FAILURE() << "a certificate for another host was accepted";
  } catch (const HttpTransportError& e) {
    // libcurl names the host it expected: "... matches target host name '127.0.0.1'".
    EXPECT_TRUE(QByteArray(e.what()).contains("host name '127.0.0.1'")) << e.what();
  }
  EXPECT_TRUE(other.requests().isEmpty());
}

class HttpProxyTest : public HttpClientTest {
 protected:
  void SetUp() override {
    HttpClientTest::SetUp();
    proxy_ = std::make_unique<Tinyproxy>();
    http_.setCaFile(emu().caFile());
    http_.setProxyHost(proxy_->host());
    http_.setProxyPort(proxy_->port());
  }
  std::unique_ptr<Tinyproxy> proxy_;
  THttpClient http_;
};

TEST_F(HttpProxyTest, PlainHttpGoesThroughTheProxy) {
  answerWith("/probe", 200);
  EXPECT_EQ(http_.get(apiUrl("/probe?t=A%3Db&u=%7e")), "injected status 200\n");
  EXPECT_EQ(proxy_->requestLines(),
            (QList<QByteArray>{"GET " + apiUrl("/probe?t=A%3Db&u=%7e") + " HTTP/1.1"}));
  EXPECT_EQ(served(), (QList<QByteArray>{"GET /probe 200"}));
}

TEST_F(HttpProxyTest, HttpsIsTunnelledWithConnect) {
  answerWith("/probe", 200, 3);
  http_.get(loginUrl("/probe"));
  http_.get(loginUrl("/probe"));  // same connection, same tunnel
  EXPECT_EQ(proxy_->requestLines(),
            (QList<QByteArray>{"CONNECT " + emu().loginHost() + " HTTP/1.1"}));
  // Closing the connection makes the next request open a new tunnel.
  http_.disconnect();
  http_.get(loginUrl("/probe"));
  EXPECT_EQ(proxy_->requestLines().count("CONNECT " + emu().loginHost() + " HTTP/1.1"), 2);
  EXPECT_EQ(served().size(), 3);
}

TEST_F(HttpProxyTest, ClearedProxyGoesDirectWhateverTheEnvironmentSays) {
  answerWith("/probe", 200, 3);
  ScopedEnvironment environment;
  const QByteArray dead = "http://127.0.0.1:" + QByteArray::number(testsupport::FreeLoopbackPort());
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    environment.set(name, dead.constData());
  environment.set("no_proxy", "*");
  environment.set("NO_PROXY", "*");

  // A set proxy is used although the environment exempts every host.
  http_.get(apiUrl("/probe"));
  EXPECT_EQ(proxy_->requestLines().size(), 1);

  // Without one, requests go direct and the environment's proxy is ignored.
  proxy_->clearLog();
  http_.setProxyHost("");
  EXPECT_EQ(http_.get(apiUrl("/probe")), "injected status 200\n");
  EXPECT_EQ(http_.get(loginUrl("/probe")), "injected status 200\n");
  EXPECT_TRUE(proxy_->requestLines().isEmpty());
}

TEST_F(HttpProxyTest, ProxyThatIsDownGivesATransportError) {
  proxy_->stop();
  try {
    http_.get(apiUrl("/probe"));
    ADD_FAILURE() << "no error with the proxy down";
  } catch (const HttpTransportError& e) {
    const QByteArray message = e.what();
    EXPECT_TRUE(message.contains("proxy 127.0.0.1:" + QByteArray::number(proxy_->port())))
        << message.toStdString();
  }
  EXPECT_TRUE(emu().requests().isEmpty());
}

}  // namespace
