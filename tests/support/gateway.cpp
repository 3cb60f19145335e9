/*
 * Runs the suite's gateway script as a child process and drives it over plain HTTP. The
 * constructor starts the interpreter, waits for the script's first line "port N" and keeps the
 * number, which host() turns into an address. addRule, clear and log each go through call, which
 * makes one blocking libcurl request to that address and throws unless the answer is 200. The
 * destructor ends the script.
 */
#include "gateway.h"

#include <curl/curl.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>
#include <string>

#ifndef PELLUCARD_GATEWAY_SCRIPT
#error "PELLUCARD_GATEWAY_SCRIPT must name the gateway script"
#endif

namespace testsupport {

namespace {

constexpr int startTimeoutMs = 20000;

[[noreturn]] void fail(const QByteArray& message) {
  throw std::runtime_error(std::string("Gateway: ") + message.toStdString());
}

// libcurl's write callback appends each chunk to the QByteArray set as CURLOPT_WRITEDATA;
// returning the full size*count lets the transfer go on.
size_t appendToByteArray(char* data, size_t size, size_t count, void* target) {
  static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
  return size * count;
}

}  // namespace

Gateway::Gateway(const QByteArray& upstreamHost) {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // -E: PYTHON* variables of the test environment must not change the modules.
  process_.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-E"), QString::fromUtf8(PELLUCARD_GATEWAY_SCRIPT),
                  QString::fromLatin1(upstreamHost)});
  if (!process_.waitForStarted(startTimeoutMs))
    fail("cannot start: " + process_.errorString().toUtf8());
  // Nothing is ever sent to the script, so its standard input is closed at once.
  process_.closeWriteChannel();
  QDeadlineTimer deadline(startTimeoutMs);
  // Polls in 200 ms steps until a whole first line is buffered, and fails if the script exits or
  // the 20 s deadline passes.
  while (!process_.canReadLine()) {
    if (process_.state() == QProcess::NotRunning) fail("ended before it was ready");
    if (deadline.hasExpired()) fail("printed no port within 20 s");
    process_.waitForReadyRead(200);
  }
  const QByteArray line = process_.readLine().trimmed();
  if (!line.startsWith("port ")) fail("unexpected first line: " + line.left(200));
  // "port 8123" gives 8123; text that is no number gives 0, which the next check rejects.
  port_ = line.mid(5).toInt();
  if (port_ <= 0) fail("no port in: " + line);
}

Gateway::~Gateway() {
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void Gateway::addRule(const GatewayRule& rule) {
  const QJsonObject description{{QStringLiteral("method"), QString::fromLatin1(rule.method)},
                                {QStringLiteral("path"), QString::fromLatin1(rule.pathPrefix)},
                                {QStringLiteral("status"), rule.status},
                                {QStringLiteral("forward"), rule.forward},
                                {QStringLiteral("count"), rule.count}};
  call("POST", "/gateway/rule", QJsonDocument(description).toJson(QJsonDocument::Compact));
}

void Gateway::clear() {
  call("POST", "/gateway/clear");
}

QJsonArray Gateway::log() {
  return QJsonDocument::fromJson(call("GET", "/gateway/log")).array();
}

QByteArray Gateway::call(const QByteArray& method, const QByteArray& path, const QByteArray& body) {
  const QByteArray url = "http://" + host() + path;
  CURL* handle = curl_easy_init();
  if (!handle) fail("curl_easy_init failed");
  // An empty "Expect:" header keeps libcurl from adding its own Expect: 100-continue before a
  // body.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  QByteArray answer;
  curl_easy_setopt(handle, CURLOPT_URL, url.constData());
  // Loopback calls bypass any proxy set in the environment.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.constData());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  // Every method but GET sends the body with an explicit size, so an empty body is sent as zero
  // bytes.
  if (method != "GET") {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendToByteArray);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 10000L);
  const CURLcode result = curl_easy_perform(handle);
  // Status stays 0 when no answer came; the handle and header list are freed before either failure
  // throws.
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  if (result != CURLE_OK) fail(method + " " + path + ": " + curl_easy_strerror(result));
  if (status != 200) fail(method + " " + path + ": status " + QByteArray::number(status));
  return answer;
}

}  // namespace testsupport
