#pragma once
// A real HTTP proxy for tests: tinyproxy on a free loopback port, with its own
// configuration and log in a temporary folder, stopped when the object goes.
#include <sys/types.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testsupport {

// A child process whose standard output and error go to one file. It gets
// SIGTERM when the test process dies, and is stopped on destruction.
class ChildProcess {
 public:
  ChildProcess(const QStringList& arguments, const QString& outputFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // False once the process has ended (it is reaped then).
  bool running();
  // SIGTERM, then SIGKILL when it has not ended within two seconds.
  void stop();

 private:
  pid_t pid_ = -1;
};

// Reserves a free TCP port on 127.0.0.1 (free when this returns).
int FreeLoopbackPort();

class Tinyproxy {
 public:
  // connectPorts: the ports a CONNECT may reach; empty allows every port.
  explicit Tinyproxy(const std::vector<int>& connectPorts = {});
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  QByteArray host() const { return "127.0.0.1"; }
  int port() const { return port_; }
  // The log written since the start or the last clearLog().
  QByteArray log() const;
  void clearLog();
  // The request lines of the log since the start or the last clearLog(), as the
  // proxy received them: "CONNECT 127.0.0.1:4443 HTTP/1.1",
  // "GET http://127.0.0.1:8080/v1/... HTTP/1.1".
  QList<QByteArray> requestLines() const;
  void stop();

 private:
  QTemporaryDir dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
  qint64 logOffset_ = 0;
  QString logPath() const;
  QByteArray wholeLog() const;
};

// The HTTPS peer with fixed answers of tests/fixtures/auth/answer_server.py,
// serving the certificate for 127.0.0.1 from a local service's state folder.
// Token requests get the two given bodies; see the script for its other paths.
class AnswerServer {
 public:
  AnswerServer(const QString& tlsFolder, const QByteArray& requestTokenBody,
               const QByteArray& accessTokenBody);
  ~AnswerServer();
  AnswerServer(const AnswerServer&) = delete;
  AnswerServer& operator=(const AnswerServer&) = delete;

  // "127.0.0.1:PORT"
  QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port_); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

}  // namespace testsupport
