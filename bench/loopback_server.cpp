#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace bench {
namespace {

// Compares ASCII letters without regard to case; the cast to unsigned char keeps tolower defined
// for bytes of 0x80 and above.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips spaces and tabs from the front, plus a stray carriage return from the back.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Sends every byte of the pieces; false when the peer has gone.
bool sendAll(int fd, iovec* pieces, int count) {
  // sendmsg may send only part of the data, so the loop advances through the pieces and retries.
  // MSG_NOSIGNAL makes a closed peer show up as an error instead of a SIGPIPE. The caller's iovec
  // array is modified.
  while (count > 0) {
    msghdr message{};
    message.msg_iov = pieces;
    message.msg_iovlen = static_cast<size_t>(count);
    const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // For example, with pieces of 100 and 500 bytes and 250 bytes sent, the first piece is dropped
    // and the second now starts 150 bytes in, with 350 bytes left.
    size_t left = static_cast<size_t>(sent);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

// The gzip coding of body at level 6, the usual default of a web server.
QByteArray gzipped(const QByteArray& body) {
  z_stream stream{};
  // 16 + MAX_WBITS selects the gzip wrapper instead of zlib's own header.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  // deflateBound sizes the output so that a single Z_FINISH call can always finish. If it does not
  // finish, the result check below throws.
  QByteArray out(qsizetype(deflateBound(&stream, uLong(body.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
  stream.avail_in = uInt(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

// Any occurrence of the word counts, wherever it appears in the header value.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (equalsIgnoringCase(text.substr(i, word.size()), word)) return true;
  return false;
}

// A request's head as far as this server needs it.
struct RequestHead {
  std::string method;
  std::string path;
  // Stays -1 when the head has no Content-Length.
  long long contentLength = -1;
  bool chunked = false;
  bool expectContinue = false;
  bool close = false;
  bool acceptsGzip = false;
};

// The request line is split at its first two spaces, and any query is cut off the target. An
// HTTP/1.0 request line closes the connection, but a later Connection header overrides that.
// Header lines without a colon are skipped. A Content-Length that is not a number makes stoll
// throw, and serve then ends the connection.
RequestHead parseHead(std::string_view head) {
  RequestHead request;
  size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  const size_t space1 = line.find(' ');
  const size_t space2 = line.find(' ', space1 + 1);
  request.method = std::string(line.substr(0, space1));
  std::string_view target = line.substr(space1 + 1, space2 - space1 - 1);
  if (const size_t query = target.find('?'); query != std::string_view::npos)
    target = target.substr(0, query);
  request.path = std::string(target);
  if (line.substr(space2 + 1) == "HTTP/1.0") request.close = true;

  while (lineEnd != std::string_view::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    line = head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "Content-Length"))
      request.contentLength = std::stoll(std::string(value));
    else if (equalsIgnoringCase(name, "Transfer-Encoding"))
      request.chunked = equalsIgnoringCase(value, "chunked");
    else if (equalsIgnoringCase(name, "Expect"))
      request.expectContinue = equalsIgnoringCase(value, "100-continue");
    else if (equalsIgnoringCase(name, "Connection"))
      request.close = equalsIgnoringCase(value, "close");
    else if (equalsIgnoringCase(name, "Accept-Encoding"))
      request.acceptsGzip = containsIgnoringCase(value, "gzip");
  }
  return request;
}

// Reads from a socket through a buffer that keeps what a read brought beyond
// the current request.
class Reader {
 public:
  // A 256 KiB scratch buffer for each receive call.
  explicit Reader(int fd) : fd_(fd), chunk_(256 * 1024) {}

  // The head up to and without the blank line; false at end of stream.
  bool readHead(std::string& head) {
    for (;;) {
      // Bytes after the blank line stay in pending_ for the body or for the next request.
      const size_t end = pending_.find("\r\n\r\n");
      if (end != std::string::npos) {
        head.assign(pending_, 0, end);
        pending_.erase(0, end + 4);
        return true;
      }
      if (!fill()) return false;
    }
  }

  // Reads and drops `count` bytes; false when the stream ends first.
  bool skip(long long count) {
    while (count > 0) {
      // With nothing buffered, it receives straight into chunk_ and keeps only the excess. For
      // example, count 1000 and 1500 bytes received leave 500 bytes pending.
      if (pending_.empty()) {
        const ssize_t got = receive(chunk_.data(), chunk_.size());
        if (got <= 0) return false;
        const long long used = std::min<long long>(got, count);
        count -= used;
        if (used < got) pending_.assign(chunk_.data() + used, size_t(got - used));
        continue;
      }
      const size_t used =
          size_t(std::min<long long>(count, static_cast<long long>(pending_.size())));
      pending_.erase(0, used);
      count -= static_cast<long long>(used);
    }
    return true;
  }

  // Gives the line without its CRLF; a bare LF does not end a line.
  bool readLine(std::string& line) {
    for (;;) {
      const size_t end = pending_.find("\r\n");
      if (end != std::string::npos) {
        line.assign(pending_, 0, end);
        pending_.erase(0, end + 2);
        return true;
      }
      if (!fill()) return false;
    }
  }

  // A chunked body: returns its length, or -1 when the stream ends first.
  long long skipChunked() {
    long long total = 0;
    std::string line;
    for (;;) {
      if (!readLine(line)) return -1;
      // The size is hexadecimal, and parsing stops at any extension. For example, "1a" means 26
      // bytes, and skip also drops the chunk's 2-byte CRLF.
      const long long size = std::stoll(line, nullptr, 16);
      // After the zero-sized chunk, trailer lines are read until the empty line that ends the
      // body.
      if (size == 0) {
        do {
          if (!readLine(line)) return -1;
        } while (!line.empty());
        return total;
      }
      if (!skip(size + 2)) return -1;
      total += size;
    }
  }

 private:
  bool fill() {
    const ssize_t got = receive(chunk_.data(), chunk_.size());
    if (got <= 0) return false;
    pending_.append(chunk_.data(), size_t(got));
    return true;
  }

  // Retries when interrupted; returns 0 once the peer has closed.
  ssize_t receive(char* data, size_t size) {
    for (;;) {
      const ssize_t got = ::recv(fd_, data, size, 0);
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
  }

  int fd_;
  std::string pending_;
  std::vector<char> chunk_;
};

}  // namespace

// A bitsPerSecond of 0 means no pacing; any other rate needs at least 1 Mbit/s and a round trip of
// 0..1000 ms. Binding to port 0 lets the kernel pick the port, which getsockname reads back.
LoopbackServer::LoopbackServer(const Link& link) : link_(link) {
  if (link_.bitsPerSecond != 0 &&
      (link_.bitsPerSecond < 1'000'000 || link_.roundTripMs < 0 || link_.roundTripMs > 1000))
    throw std::invalid_argument(
        "a paced link needs 1 Mbit/s or more and a round trip of 0..1000 ms");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket() failed");
  const int yes = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, after port_ is set and the socket is listening.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  // Shutting down the listening socket and joining the accept thread before swapping out the list
  // means that no connection can be added afterwards. Shutting down each connection's socket wakes
  // a recv that is blocked in serve, so the join can return.
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) {
    ::shutdown(connection->fd, SHUT_RDWR);
    connection->thread.join();
    ::close(connection->fd);
  }
}

QByteArray LoopbackServer::hostAndPort() const {
  return "127.0.0.1:" + QByteArray::number(port_);
}

void LoopbackServer::setGetBody(const std::string& path, const QByteArray& body) {
  // The body is compressed once, here, outside the lock, and only the map update is locked.
  Body entry{body, link_.gzip ? gzipped(body) : QByteArray()};
  std::lock_guard<std::mutex> lock(mutex_);
  getBodies_[path] = std::move(entry);
}

// Returns -1 for an unknown path. With gzip enabled it reports the coded size, whatever a given
// client accepts.
qsizetype LoopbackServer::servedBytes(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = getBodies_.find(path);
  if (it == getBodies_.end()) return -1;
  return link_.gzip ? it->second.gzip.size() : it->second.plain.size();
}

void LoopbackServer::setPutAnswer(const std::string& path, const QByteArray& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // PUT answers are never gzip-coded.
  putAnswers_[path] = Body{answer, QByteArray()};
}

void LoopbackServer::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  getBodies_.clear();
  putAnswers_.clear();
}

// Returns the entry by value, so the caller keeps it after the lock is released and clear or set
// calls can run meanwhile.
LoopbackServer::Body LoopbackServer::lookup(const std::map<std::string, Body>& bodies,
                                            const std::string& path, bool& found) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = bodies.find(path);
  found = it != bodies.end();
  return found ? it->second : Body();
}

// Sleeps in steps of at most 50 ms so that stopping_ is checked; returns false when the server is
// stopping.
bool LoopbackServer::waitUntil(std::chrono::steady_clock::time_point when) {
  constexpr auto step = std::chrono::milliseconds(50);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= when) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(when - now, step));
  }
  return false;
}

bool LoopbackServer::sendPaced(int fd, const std::string& head, const QByteArray& body) {
  // Each slice leaves when its last byte would have arrived on the link, so
  // the answer's last byte arrives at start + (head + body) / bandwidth.
  constexpr qsizetype slice = 16 * 1024;
  const QByteArray all = QByteArray::fromStdString(head) + body;
  const auto start = std::chrono::steady_clock::now();
  // For example, 8 Mbit/s gives 1000 ns per byte, so the first 16 KiB slice is due at 16.384 ms.
  const double nanosecondsPerByte = 8e9 / double(link_.bitsPerSecond);
  for (qsizetype offset = 0; offset < all.size(); offset += slice) {
    const qsizetype length = std::min(slice, all.size() - offset);
    const auto due = start + std::chrono::nanoseconds(static_cast<long long>(
                                 double(offset + length) * nanosecondsPerByte));
    if (!waitUntil(due)) return false;
    iovec piece{const_cast<char*>(all.constData() + offset), size_t(length)};
    if (!sendAll(fd, &piece, 1)) return false;
  }
  return true;
}

// Joins the threads that have finished; their sockets are closed here, not in serve.
void LoopbackServer::reapFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = connections_.begin(); it != connections_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      ::close((*it)->fd);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void LoopbackServer::acceptLoop() {
  while (!stopping_) {
    pollfd waiting{listenFd_, POLLIN, 0};
    // The 200 ms timeout makes the loop recheck stopping_ even when no client connects.
    const int ready = ::poll(&waiting, 1, 200);
    if (stopping_) break;
    if (ready <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    reapFinished();
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // The pointer stays valid because the list owns the Connection until a reap after done, or the
    // destructor.
    Connection* raw = connection.get();
    connection->thread = std::thread([this, raw] { serve(raw); });
    connections_.push_back(std::move(connection));
  }
}

void LoopbackServer::serve(Connection* connection) {
  const int fd = connection->fd;
  Reader reader(fd);
  std::string head;
  // For example, with 40 ms per round trip, the first answer starts no earlier than 80 ms after
  // its head was read, and each later answer 40 ms after.
  const auto roundTrip = std::chrono::milliseconds(link_.roundTripMs);
  bool firstRequest = true;
  while (!stopping_ && reader.readHead(head)) {
    // The client's request arrives half a round trip after it left, and the
    // answer's first byte half a round trip later; the connection's own
    // handshake costs one more before the first request.
    auto answerDue = std::chrono::steady_clock::now() + roundTrip;
    if (firstRequest) answerDue += roundTrip;
    firstRequest = false;
    RequestHead request;
    try {
      // A head that cannot be parsed ends the connection.
      request = parseHead(head);
    } catch (const std::exception&) {
      break;
    }
    QByteArray body;
    bool found = false;
    bool coded = false;
    if (request.method == "GET") {
      ++gets_;
      const Body entry = lookup(getBodies_, request.path, found);
      // The body is coded only when gzip is enabled, the client accepts it and the path is known;
      // an unknown path gets an empty 404 body.
      coded = link_.gzip && request.acceptsGzip && found;
      body = coded ? entry.gzip : entry.plain;
    } else if (request.method == "PUT") {
      ++puts_;
      if (request.expectContinue) ++expectContinue_;
      // The body is drained before answering, through chunked framing or Content-Length, so the
      // next head starts at the right byte.
      long long length = request.contentLength;
      if (request.chunked) {
        length = reader.skipChunked();
        if (length < 0) break;
      } else if (length > 0 && !reader.skip(length)) {
        break;
      }
      // A request with no length (-1) counts as 0 bytes.
      lastPutBodyBytes_ = std::max(0LL, length);
      body = lookup(putAnswers_, request.path, found).plain;
    } else {
      // Any other method is answered with 405, and the connection is then closed.
      request.close = true;
    }

    std::string status = found ? "200 OK"
                         : request.method == "GET" || request.method == "PUT"
                             ? "404 Not Found"
                             : "405 Method Not Allowed";
    std::string responseHead =
        "HTTP/1.1 " + status +
        "\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n" + (coded ? "Content-Encoding: gzip\r\n" : "") +
        (request.close ? "Connection: close\r\n" : "") + "\r\n";
    // With pacing, the whole answer waits for its due time and leaves in slices. Without pacing,
    // head and body go out in one gather send, and an empty body sends only the head.
    if (link_.bitsPerSecond > 0) {
      if (!waitUntil(answerDue) || !sendPaced(fd, responseHead, body)) break;
      if (request.close) break;
      continue;
    }
    iovec pieces[2] = {{responseHead.data(), responseHead.size()},
                       {const_cast<char*>(body.constData()), size_t(body.size())}};
    if (!sendAll(fd, pieces, body.isEmpty() ? 1 : 2) || request.close) break;
  }
  ::shutdown(fd, SHUT_RDWR);
  // Only marks the connection as done; the socket is closed by reapFinished or by the destructor.
  connection->done = true;
}

}  // namespace bench
