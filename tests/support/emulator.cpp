/*
 * Starts the emulator script under Python as a child process, reads the one JSON ready line it
 * prints on standard output, and keeps that object as the source of every host, credential and
 * path getter. The admin methods send HTTP requests with libcurl to the loopback admin address
 * taken from that line. Each failure, whether at start, in the transport or in the answer, throws
 * std::runtime_error through fail(). Destroying the Emulator stops the service.
 */
#include "emulator.h"

#include <curl/curl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>

#include "model.h"

#ifndef PELLUCARD_EMULATOR
#error "PELLUCARD_EMULATOR must name the emulator script"
#endif

namespace testsupport {

namespace {

const char* const pythonProgram = "/usr/bin/python3";
// Used both for the wait on process start and for the deadline on the ready line, so the "20 s" in
// the ready-line message follows this value.
constexpr int startTimeoutMs = 20000;
constexpr int stopTimeoutMs = 10000;

// Every error path in this file ends here, so tests see an exception carrying an "Emulator: "
// prefix instead of a return code.
[[noreturn]] void fail(const QByteArray& message) {
  throw std::runtime_error(std::string("Emulator: ") + message.toStdString());
}

// libcurl write callback: it must return the byte count it was given, because a smaller return
// makes curl abort the transfer with a write error. For example, size 1 and count 512 appends 512
// bytes and returns 512.
size_t appendToByteArray(char* data, size_t size, size_t count, void* target) {
  static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
  return size * count;
}

// The handle is created when the struct is built and may be null, which adminCall checks; the
// header list and the handle are both released when the object leaves scope, including when fail()
// throws.
struct CurlHandle {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    curl_slist_free_all(headers);
    if (handle) curl_easy_cleanup(handle);
  }
};

QByteArray jsonBytes(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Throws on malformed JSON, quoting at most the first 200 bytes of the body, so a large error page
// cannot flood the message.
QJsonDocument parseJson(const QByteArray& body, const QByteArray& what) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError)
    fail(what + " answered no JSON: " + error.errorString().toUtf8() + ": " + body.left(200));
  return document;
}

}  // namespace

struct Emulator::Impl {
  QProcess process;
  std::unique_ptr<QTemporaryDir> tempDir;
  QString stateDir;
  QJsonObject info;
  QByteArray adminUrl;

  // A key that is missing or not a string yields an empty byte array rather than an error.
  QByteArray infoText(const char* key) const {
    return info.value(QLatin1String(key)).toString().toUtf8();
  }

  // Does nothing when the process is not running. Otherwise it sends SIGTERM and waits up to 10 s,
  // then kills and waits up to 10 s more.
  void stop() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();  // SIGTERM: the service closes its ports and exits
    if (!process.waitForFinished(stopTimeoutMs)) {
      process.kill();
      process.waitForFinished(stopTimeoutMs);
    }
  }
};

// With no stateDir given, a temporary folder is created and owned by Impl, so it lives as long as
// this Emulator; QTemporaryDir removes it on destruction by default.
Emulator::Emulator(const EmulatorOptions& options) : d(std::make_unique<Impl>()) {
  if (options.stateDir.isEmpty()) {
    d->tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                 QStringLiteral("/pellucard-emulator-XXXXXX"));
    if (!d->tempDir->isValid()) fail("cannot create a temporary state folder");
    d->stateDir = d->tempDir->path();
  } else {
    d->stateDir = options.stateDir;
  }

  // -E: PYTHON* variables of the test environment must not change which
  // modules the service sees.
  QStringList arguments{QStringLiteral("-E"),
                        QString::fromUtf8(PELLUCARD_EMULATOR),
                        QStringLiteral("--state"),
                        d->stateDir,
                        QStringLiteral("--seed-contacts"),
                        QString::number(options.seedContacts),
                        QStringLiteral("--seed-groups"),
                        QString::number(options.seedGroups),
                        QStringLiteral("--seed"),
                        QString::number(options.seed),
                        QStringLiteral("--token-lifetime"),
                        QString::number(options.tokenLifetime),
                        QStringLiteral("--exit-with-parent")};
  if (!options.certHost.isEmpty())
    arguments << QStringLiteral("--cert-host") << QString::fromLatin1(options.certHost);
  if (options.quiet) arguments << QStringLiteral("--quiet");
  arguments << options.extraArguments;

  // The service's stderr goes straight to the test's stderr, which is why the failure message says
  // "see its messages above", while stdout stays readable for the ready line.
  d->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  d->process.setInputChannelMode(QProcess::ManagedInputChannel);
  d->process.start(QLatin1String(pythonProgram), arguments, QIODevice::ReadWrite);
  if (!d->process.waitForStarted(startTimeoutMs))
    fail("cannot start " + QByteArray(pythonProgram) + ": " + d->process.errorString().toUtf8());
  // The service's standard input reaches end of file at once, since it needs no input.
  d->process.closeWriteChannel();

  // Polls in slices of at most 200 ms so that an early exit of the service is noticed between
  // waits; for example, with 150 ms left the wait is 150 ms.
  QDeadlineTimer deadline(startTimeoutMs);
  while (!d->process.canReadLine()) {
    if (d->process.state() == QProcess::NotRunning)
      fail("the service ended before it was ready (exit code " +
           QByteArray::number(d->process.exitCode()) + "); see its messages above");
    if (deadline.hasExpired()) {
      d->stop();
      fail("the service printed no ready line within 20 s");
    }
    d->process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200)));
  }
  // Only the first line is read; trimmed() drops its line break before parsing.
  const QByteArray line = d->process.readLine().trimmed();
  const QJsonDocument document = parseJson(line, "the ready line");
  if (!document.isObject()) fail("the ready line is no JSON object: " + line.left(200));
  d->info = document.object();
  d->adminUrl = d->infoText("admin_url");
  if (!d->adminUrl.startsWith("http://127.0.0.1:")) fail("unexpected admin_url: " + d->adminUrl);
}

Emulator::~Emulator() {
  d->stop();
}

QJsonObject Emulator::info() const {
  return d->info;
}
QByteArray Emulator::loginHost() const {
  return d->infoText("login_host");
}
QByteArray Emulator::apiHost() const {
  return d->infoText("api_host");
}
QString Emulator::caFile() const {
  return d->info.value(QLatin1String("ca_file")).toString();
}
QByteArray Emulator::consumerKey() const {
  return d->infoText("consumer_key");
}
QByteArray Emulator::consumerSecret() const {
  return d->infoText("consumer_secret");
}
QByteArray Emulator::userGuid() const {
  return d->infoText("user_guid");
}
QString Emulator::stateDir() const {
  return d->stateDir;
}
// toInteger() yields 0 when "pid" is missing or not a number.
qint64 Emulator::pid() const {
  return d->info.value(QLatin1String("pid")).toInteger();
}

// For example, user_guid "abc" and collection "contacts" give "/v1/user/abc/contacts".
QByteArray Emulator::apiPath(const QByteArray& collection) const {
  return "/v1/user/" + userGuid() + "/" + collection;
}

void Emulator::configure(TYContacts& contacts) const {
  contacts.ConsumerKey = consumerKey();
  contacts.ConsumerSecret = consumerSecret();
  contacts.Service.loginHost = loginHost();
  contacts.Service.apiHost = apiHost();
  contacts.Service.caFile = caFile();
}

// NOPROXY "*" keeps proxy variables in the environment from rerouting loopback calls, and the
// empty "Expect:" header stops curl from waiting for a 100-continue reply. A body is sent only for
// non-GET methods. Any transport error or any status other than 200 throws, quoting the answer.
QByteArray Emulator::adminCall(const QByteArray& method, const QByteArray& path,
                               const QByteArray& body) {
  const QByteArray url = d->adminUrl + path;
  const QByteArray what = "admin " + method + " " + path;
  CurlHandle curl;
  if (!curl.handle) fail("curl_easy_init failed");
  QByteArray answer;
  curl.headers = curl_slist_append(curl.headers, "Content-Type: application/json");
  curl.headers = curl_slist_append(curl.headers, "Expect:");
  curl_easy_setopt(curl.handle, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl.handle, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.handle, CURLOPT_CUSTOMREQUEST, method.constData());
  curl_easy_setopt(curl.handle, CURLOPT_HTTPHEADER, curl.headers);
  if (method != "GET") {
    curl_easy_setopt(curl.handle, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl.handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, appendToByteArray);
  curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl.handle, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl.handle, CURLOPT_TIMEOUT_MS, 120000L);
  // libcurl then uses no signals for its timeouts, since it runs inside the test process.
  curl_easy_setopt(curl.handle, CURLOPT_NOSIGNAL, 1L);
  const CURLcode code = curl_easy_perform(curl.handle);
  if (code != CURLE_OK) fail(what + ": " + curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) fail(what + ": status " + QByteArray::number(status) + ": " + answer);
  return answer;
}

// With an empty requestToken the body is "{}". The verifier comes from the answer's "verifier"
// field and is empty when that field is absent.
QByteArray Emulator::approve(const QByteArray& requestToken) {
  QJsonObject body;
  if (!requestToken.isEmpty())
    body.insert(QStringLiteral("oauth_token"), QString::fromLatin1(requestToken));
  const QJsonDocument answer =
      parseJson(adminCall("POST", "/admin/approve", jsonBytes(body)), "admin approve");
  return answer.object().value(QLatin1String("verifier")).toString().toLatin1();
}

void Emulator::expireTokens() {
  adminCall("POST", "/admin/expire-tokens", "{}");
}

void Emulator::revokeTokens() {
  adminCall("POST", "/admin/revoke-tokens", "{}");
}

void Emulator::reset() {
  adminCall("POST", "/admin/reset", "{}");
}

QJsonObject Emulator::state() {
  return parseJson(adminCall("GET", "/admin/state"), "admin state").object();
}

void Emulator::load(const QJsonObject& state) {
  adminCall("POST", "/admin/load", jsonBytes(state));
}

void Emulator::fault(const QJsonObject& description) {
  adminCall("POST", "/admin/fault", jsonBytes(description));
}

void Emulator::clearFaults() {
  adminCall("POST", "/admin/clear-faults", "{}");
}

QJsonArray Emulator::requests() {
  return parseJson(adminCall("GET", "/admin/requests"), "admin requests").array();
}

void Emulator::clearRequests() {
  adminCall("POST", "/admin/clear-requests", "{}");
}

// For example, 3600 sends {"offset":3600}.
void Emulator::setClockOffset(qint64 seconds) {
  QJsonObject body;
  body.insert(QStringLiteral("offset"), seconds);
  adminCall("POST", "/admin/clock", jsonBytes(body));
}

}  // namespace testsupport
