#include "http_client.h"

#include <curl/curl.h>
#include <QCoreApplication>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// The largest buffer reserved up front from a Content-Length header; beyond it
// the body grows as it arrives, so a lying header cannot reserve gigabytes.
constexpr curl_off_t maxReserve = 256 * 1024 * 1024;

// libcurl's receive buffer. Its default (16 KB) makes a contact list of 30 MB
// some two thousand reads and write callbacks; at 512 KB a tenth as many, and
// on loopback the GET takes about a sixth less time.
constexpr long receiveBufferBytes = 512 * 1024;

// The longest wait for the sockets before the abort flag is looked at again.
constexpr int abortPollMs = 50;

const char* const fallbackCaBundle = "/etc/ssl/certs/ca-certificates.crt";

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw HttpTransportError(QCoreApplication::translate(
                                   "THttpClient", "The network library could not be initialised.")
                                   .toStdString());
  });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void appendHeader(HeaderList& list, const QByteArray& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.constData());
  if (!grown) throw std::bad_alloc();
  list.release();
  list.reset(grown);
}

bool isRedirectStatus(int code) {
  return code >= 300 && code < 400 && code != 304;
}

// Whether the last transfer of the handle sent its whole request.
bool wholeRequestSent(CURL* handle, bool isPut, qsizetype bodySize) {
  if (isPut) {
    curl_off_t sent = 0;
    return curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK &&
           sent >= static_cast<curl_off_t>(bodySize);
  }
  long headerBytes = 0;
  return curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &headerBytes) == CURLE_OK &&
         headerBytes > 0;
}

bool isErrorStatus(int code) {
  return code < 200 || code == 304 || code >= 400;
}

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace

HttpProtocolError::HttpProtocolError(const QByteArray& statusLine, int statusCode,
                                     const QByteArray& body)
    : std::runtime_error(statusLine.toStdString()),
      statusLine_(statusLine),
      statusCode_(statusCode),
      body_(body) {}

struct THttpClient::Impl {
  // Cookies live in the share, so that closing the connection (which replaces
  // the easy handle) keeps them for the life of the client.
  ShareHandle share;
  // The transfer runs in a multi handle of its own, polled in short steps so
  // that abort() takes effect at once; the connections live in it, so
  // replacing it closes them.
  MultiHandle multi;
  EasyHandle easy;
  bool handleUsed = false;

  QByteArray contentType;
  QByteArray proxyHost;
  int proxyPort = 0;
  QString caFile;
  QString bundlePath;
  QByteArray bundle;

  // State of the transfer in progress.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  QByteArray body;
  QByteArray statusLine;
  bool expectStatusLine = true;
  const QByteArray* upload = nullptr;
  qsizetype uploadOffset = 0;
  bool connected = false;
  Clock::time_point lastActivity;
  curl_off_t lastUploaded = 0;
  bool readTimedOut = false;
  int readTimeoutMs = 0;
  bool tooLarge = false;
  qint64 maxAnswerBytes = 0;
  bool answerStarted = false;
  bool abortedByUser = false;
  bool requestSent = false;
  std::atomic<bool> abortFlag{false};
  const std::function<void(const THttpProgress&)>* progressHandler = nullptr;
  const std::function<void(const QByteArray&)>* bodyHandler = nullptr;
  bool feedBody = false;  // the answer arriving is a 200 and bodyHandler wants it

  int responseCode = 0;
  QByteArray responseStatusLine;

  void createHandle();
  void prepare(const THttpClient& owner, const QByteArray& url, bool isPut,
               const QByteArray& putBody, HeaderList& headers);
  // The system's authorities followed by those of caFile, read once per path.
  const QByteArray& trustBundle();
  [[noreturn]] void throwTransportError(CURLcode code);
  // Runs the prepared transfer to its end, or until the abort flag is set.
  CURLcode runTransfer();
  QByteArray perform(const THttpClient& owner, QByteArray url, bool isPut, const QByteArray& body,
                     const std::vector<int>& allowedStatuses,
                     const std::function<void(const QByteArray&)>* onBody = nullptr);

  static size_t onWrite(char* data, size_t size, size_t count, void* self);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onRead(char* buffer, size_t size, size_t count, void* self);
  static int onSeek(void* self, curl_off_t offset, int origin);
  static int onPrereq(void* self, char*, char*, int, int);
  static int onProgress(void* self, curl_off_t receiveTotal, curl_off_t received,
                        curl_off_t sendTotal, curl_off_t uploaded);
};

void THttpClient::Impl::createHandle() {
  EasyHandle fresh(curl_easy_init());
  MultiHandle freshMulti(curl_multi_init());
  if (!fresh || !freshMulti)
    throw HttpTransportError(
        QCoreApplication::translate("THttpClient",
                                    "The network library could not create a connection.")
            .toStdString());
  CURL* h = fresh.get();
  curl_easy_setopt(h, CURLOPT_SHARE, share.get());
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing loaded
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Byte for byte: no dot-segment clean-up, and the URL text is not re-encoded.
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, receiveBufferBytes);
  // Offer every content coding this libcurl decodes (gzip and deflate, and br
  // and zstd where it was built with them); a compressed answer reaches the
  // write callback decoded, so the answer limit counts decoded bytes, and a
  // damaged one ends the transfer with a transport error. An answer without
  // a coding is read as it is.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Impl::onPrereq);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &Impl::onRead);
  curl_easy_setopt(h, CURLOPT_READDATA, this);
  curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Impl::onSeek);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
  // TLS: the certificate and the host name are always checked.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // A peer that vanished while the answer to an upload is awaited (no read
  // time-out then) is found this way.
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 10L);
  // The old connections close with the old multi handle.
  multi.reset();
  easy = std::move(fresh);
  multi = std::move(freshMulti);
  handleUsed = false;
}

const QByteArray& THttpClient::Impl::trustBundle() {
  if (caFile == bundlePath && !bundle.isEmpty()) return bundle;
  const QByteArray extra = readWholeFile(caFile);
  if (extra.isEmpty())
    throw HttpTransportError(
        QCoreApplication::translate("THttpClient",
                                    "The certificate authority file \"%1\" cannot be read.")
            .arg(caFile)
            .toStdString());
  char* defaultBundle = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_CAINFO, &defaultBundle);
  QByteArray combined =
      readWholeFile(QString::fromLocal8Bit(defaultBundle ? defaultBundle : fallbackCaBundle));
  if (!combined.isEmpty() && !combined.endsWith('\n')) combined += '\n';
  combined += extra;
  bundle = std::move(combined);
  bundlePath = caFile;
  return bundle;
}

size_t THttpClient::Impl::onWrite(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<Impl*>(self);
  const size_t bytes = size * count;
  // Past the limit the transfer stops: an answer without end must not take
  // all memory. A short count makes curl end the transfer with an error.
  if (static_cast<qint64>(bytes) > d->maxAnswerBytes - d->body.size()) {
    d->tooLarge = true;
    return 0;
  }
  if (d->body.isEmpty()) {
    long code = 0;
    d->feedBody = d->bodyHandler && *d->bodyHandler &&
                  curl_easy_getinfo(d->easy.get(), CURLINFO_RESPONSE_CODE, &code) == CURLE_OK &&
                  code == 200;
    // For a compressed answer this is the coded length: a start, the body
    // grows past it.
    curl_off_t length = -1;
    if (curl_easy_getinfo(d->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0)
      d->body.reserve(static_cast<qsizetype>(std::min(length, maxReserve)));
  }
  d->body.append(data, static_cast<qsizetype>(bytes));
  d->lastActivity = Clock::now();
  if (d->feedBody) (*d->bodyHandler)(d->body);
  return bytes;
}

size_t THttpClient::Impl::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* d = static_cast<Impl*>(self);
  const size_t bytes = size * count;
  QByteArray line(data, static_cast<qsizetype>(bytes));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  // Each response (interim 1xx, redirects, the final one) starts with its
  // status line and ends with an empty line; the last one seen is the final.
  if (line.isEmpty()) {
    d->expectStatusLine = true;
  } else if (d->expectStatusLine) {
    d->expectStatusLine = false;
    if (line.startsWith("HTTP/")) d->statusLine = line;
  }
  d->answerStarted = true;
  d->lastActivity = Clock::now();
  return bytes;
}

size_t THttpClient::Impl::onRead(char* buffer, size_t size, size_t count, void* self) {
  auto* d = static_cast<Impl*>(self);
  if (!d->upload) return 0;
  const qsizetype left = d->upload->size() - d->uploadOffset;
  const qsizetype chunk = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
  if (chunk > 0) std::memcpy(buffer, d->upload->constData() + d->uploadOffset, chunk);
  d->uploadOffset += chunk;
  return static_cast<size_t>(chunk);
}

int THttpClient::Impl::onSeek(void* self, curl_off_t offset, int origin) {
  auto* d = static_cast<Impl*>(self);
  if (origin != SEEK_SET || !d->upload || offset < 0 || offset > d->upload->size())
    return CURL_SEEKFUNC_CANTSEEK;
  d->uploadOffset = static_cast<qsizetype>(offset);
  return CURL_SEEKFUNC_OK;
}

int THttpClient::Impl::onPrereq(void* self, char*, char*, int, int) {
  // The connection (TLS and proxy tunnel included) stands: from here on the
  // read time-out applies instead of the connect time-out.
  auto* d = static_cast<Impl*>(self);
  d->connected = true;
  d->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

int THttpClient::Impl::onProgress(void* self, curl_off_t receiveTotal, curl_off_t received,
                                  curl_off_t sendTotal, curl_off_t uploaded) {
  auto* d = static_cast<Impl*>(self);
  if (d->abortFlag.load(std::memory_order_relaxed)) {
    d->abortedByUser = true;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  if (uploaded != d->lastUploaded) {
    d->lastUploaded = uploaded;
    d->lastActivity = now;
  }
  const bool awaitingAnswer = d->upload && d->connected && !d->answerStarted &&
                              uploaded >= static_cast<curl_off_t>(d->upload->size());
  if (d->progressHandler && *d->progressHandler)
    (*d->progressHandler)(
        THttpProgress{uploaded, sendTotal, received, receiveTotal, awaitingAnswer});
  if (!d->connected || d->readTimeoutMs <= 0) return 0;
  // The upload has arrived whole: whatever the service does with it, only an
  // answer tells; waiting for it is ended by abort() alone.
  if (awaitingAnswer) return 0;
  if (now - d->lastActivity >= std::chrono::milliseconds(d->readTimeoutMs)) {
    d->readTimedOut = true;
    return 1;
  }
  return 0;
}

void THttpClient::Impl::prepare(const THttpClient& owner, const QByteArray& url, bool isPut,
                                const QByteArray& putBody, HeaderList& headers) {
  CURL* h = easy.get();
  handleUsed = true;

  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(0, owner.connectTimeoutMs)));
  readTimeoutMs = owner.readTimeoutMs;
  maxAnswerBytes = owner.maxAnswerBytes;

  // Proxy: the empty text switches proxies off, environment variables included;
  // an empty no-proxy list keeps environment exceptions from bypassing it.
  if (proxyHost.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  } else {
    QByteArray host = proxyHost;
    if (host.contains(':') && !host.contains('[') && !host.contains("://"))
      host = '[' + host + ']';  // an IPv6 literal
    curl_easy_setopt(h, CURLOPT_PROXY, host.constData());
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(proxyPort > 0 ? proxyPort : 0));
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    // HTTPS goes through a CONNECT tunnel; plain HTTP is sent to the proxy.
    curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 0L);
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  }

  // A CA file adds its authorities to the system's, so both go in one bundle
  // (the option would otherwise replace the system's).
  if (caFile.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, nullptr);
  } else {
    const QByteArray& trusted = trustBundle();
    curl_blob blob{const_cast<char*>(trusted.constData()), static_cast<size_t>(trusted.size()),
                   CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }

  if (!contentType.isEmpty()) appendHeader(headers, "Content-Type: " + contentType);
  if (isPut) {
    // Without this, a server that never answers "100 Continue" costs a second.
    appendHeader(headers, "Expect:");
    upload = &putBody;
    uploadOffset = 0;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(putBody.size()));
  } else {
    upload = nullptr;
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
}

CURLcode THttpClient::Impl::runTransfer() {
  CURLM* m = multi.get();
  CURLMcode status = curl_multi_add_handle(m, easy.get());
  if (status != CURLM_OK) throw HttpTransportError(curl_multi_strerror(status));
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    status = curl_multi_perform(m, &running);
    if (status != CURLM_OK) break;
    int queued = 0;
    bool done = false;
    while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (abortFlag.load(std::memory_order_relaxed)) {
      abortedByUser = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    status = curl_multi_poll(m, nullptr, 0, abortPollMs, nullptr);
    if (status != CURLM_OK) break;
  }
  curl_multi_remove_handle(m, easy.get());
  if (status != CURLM_OK) throw HttpTransportError(curl_multi_strerror(status));
  return result;
}

void THttpClient::Impl::throwTransportError(CURLcode code) {
  body = QByteArray();  // a partial answer is of no use
  if (abortedByUser) throw HttpAborted();
  QString message;
  if (tooLarge) {
    message = QCoreApplication::translate("THttpClient",
                                          "The answer is larger than the limit of %1 bytes")
                  .arg(maxAnswerBytes);
  } else if (readTimedOut) {
    message = QCoreApplication::translate("THttpClient",
                                          "Read timed out: no data received for %1 milliseconds")
                  .arg(readTimeoutMs);
  } else {
    QByteArray library =
        errorBuffer[0] ? QByteArray(errorBuffer) : QByteArray(curl_easy_strerror(code));
    while (library.endsWith('\n')) library.chop(1);
    message = QString::fromUtf8(library);
    const bool viaProxy = !proxyHost.isEmpty();
    if (viaProxy && (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY ||
                     code == CURLE_PROXY))
      message += QCoreApplication::translate("THttpClient", " (proxy %1)")
                     .arg(QString::fromUtf8(proxyHost + ':' + QByteArray::number(proxyPort)));
  }
  throw HttpTransportError(message.toStdString());
}

QByteArray THttpClient::Impl::perform(const THttpClient& owner, QByteArray url, bool isPut,
                                      const QByteArray& putBody,
                                      const std::vector<int>& allowedStatuses,
                                      const std::function<void(const QByteArray&)>* onBody) {
  responseCode = 0;
  responseStatusLine.clear();
  requestSent = false;
  if (abortFlag.load()) throw HttpAborted();
  progressHandler = &owner.onProgress;
  bodyHandler = onBody;
  int redirects = 0;
  for (;;) {
    HeaderList headers;
    prepare(owner, url, isPut, putBody, headers);
    errorBuffer[0] = '\0';
    body.clear();
    statusLine.clear();
    expectStatusLine = true;
    connected = false;
    readTimedOut = false;
    tooLarge = false;
    lastUploaded = 0;
    answerStarted = false;
    abortedByUser = false;
    feedBody = false;
    lastActivity = Clock::now();

    const CURLcode result = runTransfer();
    feedBody = false;
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, nullptr);
    upload = nullptr;
    requestSent = wholeRequestSent(easy.get(), isPut, putBody.size());
    if (result != CURLE_OK) throwTransportError(result);

    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    responseCode = static_cast<int>(code);
    responseStatusLine = statusLine;

    if (isRedirectStatus(responseCode)) {
      char* next = nullptr;
      curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &next);
      // The first redirect of a request is followed; the next one is the result.
      if (next && ++redirects < owner.maxRedirects) {
        url = QByteArray(next);
        if (responseCode == 303) isPut = false;
        continue;
      }
    }
    break;
  }

  const bool allowed = std::find(allowedStatuses.begin(), allowedStatuses.end(), responseCode) !=
                       allowedStatuses.end();
  if (isErrorStatus(responseCode) && !allowed) {
    const QByteArray line = responseStatusLine.isEmpty()
                                ? "HTTP " + QByteArray::number(responseCode)
                                : responseStatusLine;
    throw HttpProtocolError(line, responseCode, body);
  }
  return std::move(body);
}

THttpClient::THttpClient() : d(std::make_unique<Impl>()) {
  initCurlOnce();
  d->share.reset(curl_share_init());
  if (!d->share)
    throw HttpTransportError(
        QCoreApplication::translate("THttpClient", "The network library could not keep cookies.")
            .toStdString());
  curl_share_setopt(d->share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  d->createHandle();
}

THttpClient::~THttpClient() {
  // The easy handle must leave the share before the share goes.
  if (d) {
    d->multi.reset();
    d->easy.reset();
  }
}

QByteArray THttpClient::get(const QByteArray& url, const std::vector<int>& allowedStatuses,
                            const std::function<void(const QByteArray&)>& onBody) {
  return d->perform(*this, url, false, {}, allowedStatuses, &onBody);
}

QByteArray THttpClient::put(const QByteArray& url, const QByteArray& body) {
  return d->perform(*this, url, true, body, {});
}

int THttpClient::responseCode() const {
  return d->responseCode;
}
QByteArray THttpClient::responseStatusLine() const {
  return d->responseStatusLine;
}
void THttpClient::setContentType(const QByteArray& contentType) {
  d->contentType = contentType;
}
QByteArray THttpClient::contentType() const {
  return d->contentType;
}
void THttpClient::setProxyHost(const QByteArray& host) {
  d->proxyHost = host;
}
void THttpClient::setProxyPort(int port) {
  d->proxyPort = port;
}
QByteArray THttpClient::proxyHost() const {
  return d->proxyHost;
}
int THttpClient::proxyPort() const {
  return d->proxyPort;
}
void THttpClient::setCaFile(const QString& path) {
  d->caFile = path;
}
QString THttpClient::caFile() const {
  return d->caFile;
}

void THttpClient::abort() {
  d->abortFlag.store(true);
}
void THttpClient::clearAbort() {
  d->abortFlag.store(false);
}
bool THttpClient::abortRequested() const {
  return d->abortFlag.load();
}
bool THttpClient::lastRequestSent() const {
  return d->requestSent;
}

void THttpClient::disconnect() {
  // Replacing the easy handle closes its connections; the cookies stay in the
  // share.
  if (d->handleUsed) d->createHandle();
}
