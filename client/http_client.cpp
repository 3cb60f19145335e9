// Placeholder until the libcurl client lands.
#include "http_client.h"

// Holds the settings that the setters store and the getters hand back, behind d.
struct THttpClient::Impl {
  QByteArray contentType;
  QByteArray proxyHost;
  int proxyPort = 0;
  QString caFile;
};

// what() carries the status line as a standard string; the line, code and body are also kept for
// the accessors.
HttpProtocolError::HttpProtocolError(const QByteArray& statusLine, int statusCode,
                                     const QByteArray& body)
    : std::runtime_error(statusLine.toStdString()),
      statusLine_(statusLine),
      statusCode_(statusCode),
      body_(body) {}

THttpClient::THttpClient() : d(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because destroying the unique_ptr needs its full type.
THttpClient::~THttpClient() = default;
QByteArray THttpClient::get(const QByteArray&, const std::vector<int>&) {
  throw HttpTransportError("not implemented");
}
QByteArray THttpClient::put(const QByteArray&, const QByteArray&) {
  throw HttpTransportError("not implemented");
}
int THttpClient::responseCode() const { return 0; }
QByteArray THttpClient::responseStatusLine() const { return {}; }
void THttpClient::setContentType(const QByteArray& contentType) { d->contentType = contentType; }
QByteArray THttpClient::contentType() const { return d->contentType; }
void THttpClient::setProxyHost(const QByteArray& host) { d->proxyHost = host; }
// Stored as given, without a range check.
void THttpClient::setProxyPort(int port) { d->proxyPort = port; }
QByteArray THttpClient::proxyHost() const { return d->proxyHost; }
int THttpClient::proxyPort() const { return d->proxyPort; }
void THttpClient::setCaFile(const QString& path) { d->caFile = path; }
QString THttpClient::caFile() const { return d->caFile; }
void THttpClient::disconnect() {}
