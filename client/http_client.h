#pragma once
// The container's HTTP client over libcurl (OpenSSL backend): blocking GET and
// PUT, URLs sent byte for byte, TLS with certificate and host-name checks,
// in-memory cookies, an optional HTTP proxy (HTTPS tunnelled with CONNECT),
// compressed answers asked for and decoded by libcurl.
#include <QByteArray>
#include <QString>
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

class THttpClient {
 public:
  THttpClient();
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // GET url; statuses listed in allowedStatuses come back normally instead of
  // raising. Returns the response body of the final response.
  QByteArray get(const QByteArray& url, const std::vector<int>& allowedStatuses = {});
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

  int connectTimeoutMs = 15000;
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
