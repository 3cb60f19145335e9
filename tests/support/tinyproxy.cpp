/*
 * Runs helper servers as forked child processes and watches them through files. ChildProcess forks
 * and execs a program with its output appended to a file, and reaps or kills it. Tinyproxy picks a
 * port with FreeLoopbackPort, writes a configuration into its temporary folder, runs the proxy and
 * reads its log, both to see that it started and to answer log() and requestLines(). AnswerServer
 * runs a Python script the same way and reads its port from the output file.
 */
#include "tinyproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

const char* const tinyproxyProgram = "/usr/bin/tinyproxy";

void pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

ChildProcess::ChildProcess(const QStringList& arguments, const QString& outputFile) {
  if (arguments.isEmpty()) throw std::invalid_argument("ChildProcess: no program");
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are made.
  std::vector<QByteArray> storage;
  // storage owns the encoded bytes and argv only points into it, so storage must live until execv;
  // the list ends with nullptr as execv requires.
  for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const QByteArray output = outputFile.toLocal8Bit();
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("ChildProcess: fork failed");
  if (pid_ == 0) {
    // If the parent died before prctl took effect, no death signal would ever come; the changed
    // parent pid catches that and the child exits.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    // Standard input reads /dev/null; output and errors are appended to the one file, created with
    // mode 0600.
    const int out = open(output.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // execv does no PATH search, so the first argument must be a full path; status 127 marks any
    // failure up to exec, which the parent sees only as running() turning false.
    execv(argv[0], argv.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  stop();
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG returns at once; once the child is reaped pid_ is -1 and later calls answer false
  // without waiting.
  if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

void ChildProcess::stop() {
  if (!running()) return;
  kill(pid_, SIGTERM);
  // 200 polls of 10 ms make the two seconds before SIGKILL.
  for (int i = 0; i < 200 && running(); ++i) pause(10);
  if (running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("FreeLoopbackPort: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Binding port 0 lets the kernel choose and getsockname reads the choice; the socket is closed,
  // so the port is free but not held.
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  if (!ok) throw std::runtime_error("FreeLoopbackPort: no free port");
  return ntohs(address.sin_port);
}

Tinyproxy::Tinyproxy(const std::vector<int>& connectPorts) {
  if (!dir_.isValid()) throw std::runtime_error("Tinyproxy: no temporary folder");
  // A port found free can be taken by someone else before the proxy binds it;
  // then the proxy ends at once and the next port is tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    QByteArray config = "Port " + QByteArray::number(port_) +
                        "\n"
                        "Listen 127.0.0.1\n"
                        "Timeout 30\n"
                        "MaxClients 32\n"
                        "LogLevel Info\n"
                        "LogFile \"" +
                        logPath().toLocal8Bit() + "\"\n";
    for (int connectPort : connectPorts)
      config += "ConnectPort " + QByteArray::number(connectPort) + '\n';
    const QString configPath = dir_.filePath(QStringLiteral("tinyproxy.conf"));
    QFile configFile(configPath);
    if (!configFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        configFile.write(config) != config.size())
      throw std::runtime_error("Tinyproxy: cannot write the configuration");
    configFile.close();
    // Removing the previous attempt's log keeps its "Accepting connections" line from counting for
    // this start.
    QFile::remove(logPath());
    logOffset_ = 0;

    process_ = std::make_unique<ChildProcess>(
        QStringList{QString::fromLatin1(tinyproxyProgram), QStringLiteral("-d"),
                    QStringLiteral("-c"), configPath},
        dir_.filePath(QStringLiteral("output.txt")));
    // Up to 500 polls of 10 ms, about 5 s; a proxy that could not bind its port ends and stops the
    // loop early.
    for (int i = 0; i < 500 && process_->running(); ++i) {
      if (wholeLog().contains("Accepting connections")) return;
      pause(10);
    }
    process_.reset();
  }
  throw std::runtime_error("Tinyproxy: the proxy did not start");
}

Tinyproxy::~Tinyproxy() {
  stop();
}

void Tinyproxy::stop() {
  process_.reset();
}

QString Tinyproxy::logPath() const {
  return dir_.filePath(QStringLiteral("tinyproxy.log"));
}

QByteArray Tinyproxy::wholeLog() const {
  QFile file(logPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QByteArray Tinyproxy::log() const {
  return wholeLog().mid(logOffset_);
}

// With a 1200-byte log, the offset becomes 1200; after 300 more bytes, log() returns just those
// 300.
void Tinyproxy::clearLog() {
  logOffset_ = wholeLog().size();
}

QList<QByteArray> Tinyproxy::requestLines() const {
  // "CONNECT   Dec 16 00:37:30.681 [7753]: Request (file descriptor 5): CONNECT 127.0.0.1:1
  // HTTP/1.1"
  static const QByteArray marker = "]: Request (file descriptor ";
  QList<QByteArray> lines;
  for (const QByteArray& line : log().split('\n')) {
    const qsizetype at = line.indexOf(marker);
    if (at < 0) continue;
    // The request line is the trimmed text after the "): " that follows the marker.
    const qsizetype colon = line.indexOf("): ", at + marker.size());
    if (colon >= 0) lines.append(line.mid(colon + 3).trimmed());
  }
  return lines;
}

AnswerServer::AnswerServer(const QString& tlsFolder, const QByteArray& requestTokenBody,
                           const QByteArray& accessTokenBody) {
  if (!dir_.isValid()) throw std::runtime_error("AnswerServer: no temporary folder");
  const QString output = dir_.filePath(QStringLiteral("output.txt"));
  process_ = std::make_unique<ChildProcess>(
      QStringList{QStringLiteral("/usr/bin/python3"),
                  QString::fromUtf8(PELLUCARD_FIXTURES "/auth/answer_server.py"),
                  tlsFolder + QStringLiteral("/server.pem"),
                  tlsFolder + QStringLiteral("/server.key"), QString::fromLatin1(requestTokenBody),
                  QString::fromLatin1(accessTokenBody)},
      output);
  for (int i = 0; i < 1000 && process_->running(); ++i) {
    QFile file(output);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray text = file.readAll();
      const qsizetype at = text.indexOf("port ");
      // With "port 8443\n" at offset 0 the newline is at 9, and mid(5, 4) gives "8443"; polling
      // lasts up to about 10 s.
      if (at >= 0 && text.indexOf('\n', at) > at) {
        port_ = text.mid(at + 5, text.indexOf('\n', at) - at - 5).toInt();
        return;
      }
    }
    pause(10);
  }
  // process_ is already built, so its destructor still stops the child as this throws.
  throw std::runtime_error("AnswerServer: the server did not start");
}

// Members go in reverse order, so the server stops before its output folder is removed.
AnswerServer::~AnswerServer() = default;

}  // namespace testsupport
