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
#include <QByteArray>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>"
  QByteArray hostAndPort() const;

  void setGetBody(const std::string& path, const QByteArray& body);
  void setPutAnswer(const std::string& path, const QByteArray& answer);
  void clear();

  // Counters since the start.
  long gets() const { return gets_; }
  long puts() const { return puts_; }
  long expectContinueRequests() const { return expectContinue_; }
  long long lastPutBodyBytes() const { return lastPutBodyBytes_; }

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void acceptLoop();
  void serve(Connection* connection);
  QByteArray lookup(const std::map<std::string, QByteArray>& bodies, const std::string& path,
                    bool& found);
  void reapFinished();

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;

  std::mutex mutex_;
  std::map<std::string, QByteArray> getBodies_;
  std::map<std::string, QByteArray> putAnswers_;
  std::vector<std::unique_ptr<Connection>> connections_;

  std::atomic<long> gets_{0};
  std::atomic<long> puts_{0};
  std::atomic<long> expectContinue_{0};
  std::atomic<long long> lastPutBodyBytes_{0};
};

}  // namespace bench
