#pragma once
// The container's HTTP client over libcurl (OpenSSL backend): blocking GET and
// PUT, URLs sent byte for byte, TLS with certificate and host-name checks,
// in-memory cookies, an optional HTTP proxy (HTTPS tunnelled with CONNECT),
// compressed answers asked for and decoded by libcurl.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A final status that the client treats as an error: 400 and above, 304 and
// 1xx (unless the caller listed it). what() is the status line.
class HttpProtocolError : public std::runtime_error {
 public:
  HttpProtocolError(const QByteArray& statusLine, int statusCode, const QByteArray& body);
  QByteArray statusLine() const { return statusLine_; }
  int statusCode() const { return statusCode_; }
  QByteArray body() const { return body_; }

 private:
  QByteArray statusLine_;
  int statusCode_;
  QByteArray body_;
};

// A failure below HTTP: refused connection, time-out, TLS or proxy failure.
// what() carries curl's own message.
class HttpTransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The transfer was aborted with THttpClient::abort() (the user's Cancel).
class HttpAborted : public std::runtime_error {
 public:
  HttpAborted() : std::runtime_error("Cancelled") {}
};

// Bytes of the transfer in progress; a total of 0 is not known (yet).
struct THttpProgress {
  qint64 sent = 0;
  qint64 sendTotal = 0;
  qint64 received = 0;
  qint64 receiveTotal = 0;
  // A PUT whose body went out whole and whose answer has not begun: the
  // service is working on it.
  bool awaitingAnswer = false;
};

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // GET url; statuses listed in allowedStatuses come back normally instead of
  // raising. Returns the response body of the final response. onBody, when
  // given, gets the body of a 200 answer received so far each time it grows
  // (decoded, within the answer limit), on the calling thread; it must not
  // raise.
  QByteArray get(const QByteArray& url, const std::vector<int>& allowedStatuses = {},
                 const std::function<void(const QByteArray&)>& onBody = {});
  // PUT body to url with the current request content type.
  QByteArray put(const QByteArray& url, const QByteArray& body);
  // Status code and status line of the last response (0 / empty before any).
  int responseCode() const;
  QByteArray responseStatusLine() const;

  void setContentType(const QByteArray& contentType);
  QByteArray contentType() const;
  // Empty host: no proxy.
  void setProxyHost(const QByteArray& host);
  void setProxyPort(int port);
  QByteArray proxyHost() const;
  int proxyPort() const;
  // A PEM file of further trusted certificate authorities (adds trust; the
  // checks stay on).
  void setCaFile(const QString& path);
  QString caFile() const;
  // Closes the current connection, if any; cookies are kept.
  void disconnect();

  // Callable from any thread: the transfer in progress ends within about 50
  // ms with HttpAborted, and so does every later request until clearAbort().
  void abort();
  void clearAbort();
  bool abortRequested() const;
  // Whether the last request went out whole (a PUT: its whole body) before it
  // ended, whatever the outcome: the service may then have acted on it.
  bool lastRequestSent() const;

  // Called on the calling thread of get() and put() while a transfer runs
  // (often: keep it cheap).
  std::function<void(const THttpProgress&)> onProgress;

  int connectTimeoutMs = 15000;
  // Longest wait for data once connected. It does not end the wait for the
  // answer to a PUT whose body went out whole: the service may take long to
  // apply a large upload, and giving up then would leave its outcome unknown
  // (a repeated upload would add the new records twice). abort() ends that
  // wait; a dead peer is found by TCP keep-alive.
  int readTimeoutMs = 10000;
  // The redirect limit: the redirect responses of one request are counted
  // from zero, and one is followed while the count after it stays below the
  // limit. 2 (the default) follows the first redirect; a second one ends the
  // request with its 3xx status as the answer.
  int maxRedirects = 2;
  // Answers with a longer body (as received, after decoding) raise
  // HttpTransportError; nothing of them is kept.
  qint64 maxAnswerBytes = qint64(1) << 30;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
