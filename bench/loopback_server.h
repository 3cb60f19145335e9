#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the benchmarks. It answers every
// GET with the body prepared for the request's path (the query is ignored)
// and every PUT, once it has read the whole request body, with the answer
// prepared for the path. Bodies are served from memory. Connections are kept
// alive; each one is served by its own thread.
//
// It never sends "100 Continue": a client that sends "Expect: 100-continue"
// waits for it before sending the body, and the server counts such requests,
// so that the stall shows in the figures and in the counter.
//
// Optionally it plays a user's link (Link): each answer leaves one round trip
// after its request (a new connection first waits one more, its handshake),
// and its bytes go out no faster than the bandwidth, so that the last byte
// reaches the client when it would on that link. Only the server side is
// paced; the client's requests go at loopback speed (they are short). With
// gzip on, GET bodies are sent gzip-coded (level 6, made once) to requests
// that accept it.
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct Link {
  long long bitsPerSecond = 0;  // 0: loopback speed, no pacing
  int roundTripMs = 0;
  bool gzip = false;
};

class LoopbackServer {
 public:
  // Throws std::invalid_argument for a paced link below 1 Mbit/s or with a
  // round trip above a second: pacing must end in a bounded time.
  explicit LoopbackServer(const Link& link = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>"
  QByteArray hostAndPort() const;

  void setGetBody(const std::string& path, const QByteArray& body);
  // The length of the body a GET of path gets when it accepts gzip (the
  // coded length with gzip on); -1 for an unknown path.
  qsizetype servedBytes(const std::string& path);
  void setPutAnswer(const std::string& path, const QByteArray& answer);
  void clear();

  // Counters since the start.
  long gets() const { return gets_; }
  long puts() const { return puts_; }
  long expectContinueRequests() const { return expectContinue_; }
  long long lastPutBodyBytes() const { return lastPutBodyBytes_; }
  long connections() const { return accepted_; }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  struct Body {
    QByteArray plain;
    QByteArray gzip;  // empty unless the link has gzip on
  };

  void acceptLoop();
  void serve(Connection* connection);
  Body lookup(const std::map<std::string, Body>& bodies, const std::string& path, bool& found);
  // Sleeps in short steps; false when the server stops meanwhile.
  bool waitUntil(std::chrono::steady_clock::time_point when);
  bool sendPaced(int fd, const std::string& head, const QByteArray& body);
  void reapFinished();

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  std::mutex mutex_;
  const Link link_;
  std::map<std::string, Body> getBodies_;
  std::map<std::string, Body> putAnswers_;
  std::vector<std::unique_ptr<Connection>> connections_;

  std::atomic<long> gets_{0};
  std::atomic<long> puts_{0};
  std::atomic<long> expectContinue_{0};
  std::atomic<long long> lastPutBodyBytes_{0};
  std::atomic<long> accepted_{0};
};

}  // namespace bench
