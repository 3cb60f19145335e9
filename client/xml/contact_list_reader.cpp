#include "contact_list_reader.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "contact_list_markup.h"
#include "model.h"
#include "reading_context.h"
#include "xml_check.h"
#include "xml_encoding.h"

using namespace contactlist;

bool ReadRootChildrenOnWorkers(
    const QByteArray& bytes, const std::function<void(const pugi::xml_node&, size_t)>& onRoot,
    const std::function<void(size_t, size_t, const pugi::xml_node&)>& onChild, int threads,
    size_t pieceSize) {
  Head head;
  Tail tail;
  std::string childClose;
  if (!readHead(bytes.constData(), bytes.constData() + bytes.size(), head) ||
      !readTail(bytes, head, tail) ||
      !findChildClose(bytes.constData() + head.contentStart, bytes.constData() + tail.contentEnd,
                      childClose))
    return false;

  // The content is parsed in pieces of about pieceSize bytes, each ending just
  // after an end tag of the first child's name. Where such a tag is not a
  // child's end (say inside a comment or a deeper element), the piece is not
  // well-formed on its own and the read gives up.
  const std::vector<const char*> pieces =
      pieceBounds(bytes.constData() + head.contentStart, bytes.constData() + tail.contentEnd,
                  childClose, pieceSize);
  const size_t count = pieces.size() - 1;
  onRoot(tail.skeleton->document_element(), count);

  // Each reader takes the next piece not yet taken; the first fault stops
  // them all.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorMutex;
  std::exception_ptr error;
  auto read = [&](size_t worker) {
    try {
      pugi::xml_document document;
      std::string buffer;
      for (size_t k = next++; k < count && !failed; k = next++) {
        buffer.assign(tail.open);
        buffer.append(pieces[k], size_t(pieces[k + 1] - pieces[k]));
        buffer.append(tail.close);
        if (!readPiece(document, buffer, tail.open.size(), tail.close.size(),
                       [&](const pugi::xml_node& child) { onChild(worker, k, child); })) {
          failed = true;
          return;
        }
      }
    } catch (...) {
      // From onChild, or memory running out: raised again after the join.
      const std::lock_guard<std::mutex> lock(errorMutex);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  // Room for every helper first: once one runs, nothing here may throw
  // before the join.
  std::vector<std::thread> helpers;
  helpers.reserve(size_t(std::max(threads - 1, 0)));
  try {
    for (int t = 1; t < threads && size_t(t) < count; ++t) helpers.emplace_back(read, size_t(t));
  } catch (const std::system_error&) {
    // No further thread: the ones running read the rest.
  }
  read(0);
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
  return !failed;
}

bool ReadRootChildren(const QByteArray& bytes,
                      const std::function<void(const pugi::xml_node&, size_t)>& onRoot,
                      const std::function<void(size_t, const pugi::xml_node&)>& onChild,
                      int threads, size_t pieceSize) {
  return ReadRootChildrenOnWorkers(
      bytes, onRoot,
      [&](size_t, size_t piece, const pugi::xml_node& child) { onChild(piece, child); }, threads,
      pieceSize);
}

namespace {

// Each piece's list on a cache line of its own: workers append to
// neighbouring pieces at the same time.
struct alignas(64) Piece {
  std::vector<std::unique_ptr<TYContact>> contacts;
};

// The read in pieces: false, with the book's contacts and revision as they
// were, when the body cannot be read this way or holds a fault.
bool readInPieces(TYContacts& book, const QByteArray& body) {
  const int workers = std::clamp(QThread::idealThreadCount(), 1, kContactListWorkers);
  std::vector<TReadingContext> contexts(static_cast<size_t>(workers));
  std::vector<Piece> pieces;
  int revision = 0;
  try {
    const bool read = ReadRootChildrenOnWorkers(
        body,
        [&](const pugi::xml_node& root, size_t count) {
          revision = ValueToInt(AttributeValue(root, "svc:rev"));
          pieces.resize(count);
        },
        [&](size_t worker, size_t piece, const pugi::xml_node& child) {
          if (!IsElementNamed(child, "contacts")) return;
          auto contact = std::make_unique<TYContact>(&book, TYContact::Unread{});
          contact->LoadFromXml(child, contexts[worker]);
          pieces[piece].contacts.push_back(std::move(contact));
        },
        workers);
    if (!read) return false;
  } catch (const std::runtime_error&) {
    // The readers' refusals (XmlError, ConversionError, DateError, ...): the
    // whole read reports them exactly. Anything else (no memory, a fault of
    // the program) passes on.
    return false;
  }
  size_t total = 0;
  for (const Piece& piece : pieces) total += piece.contacts.size();
  book.ContactList.clear();
  book.ContactList.reserve(total);
  for (Piece& piece : pieces)
    for (auto& contact : piece.contacts) book.ContactList.push_back(std::move(contact));
  book.Revision = revision;
  return true;
}

}  // namespace

void ReadContactListWhole(TYContacts& book, const QByteArray& body) {
  book.ContactList.clear();
  const std::unique_ptr<pugi::xml_document> document = ParseXml(body);
  const pugi::xml_node root = document->document_element();
  book.Revision = ValueToInt(AttributeValue(root, "svc:rev"));
  TReadingContext context;
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (!IsElementNamed(child, "contacts")) continue;
    auto contact = std::make_unique<TYContact>(&book, TYContact::Unread{});
    // A contact that cannot be read is dropped (it would otherwise stay a
    // record without an id); the contacts read before it stay.
    contact->LoadFromXml(child, context);
    book.ContactList.push_back(std::move(contact));
  }
}

void ReadContactList(TYContacts& book, const QByteArray& body) {
  book.ContactList.clear();
  if (!readInPieces(book, body)) ReadContactListWhole(book, body);
}

// ---------------------------------------------------------------- the stream

struct TContactListStream::Impl {
  explicit Impl(TYContacts& b)
      : book(b),
        workers(std::clamp(QThread::idealThreadCount(), 1, kContactListWorkers)),
        contexts(size_t(workers) + 1) {}

  // A piece to read: while the body grows, a copy of its own already wrapped
  // (the wrapper's start tag, the piece, the end tag), parsed where it is; in
  // the finished body afterwards, wrapped into the worker's buffer.
  struct Task {
    Piece* piece = nullptr;
    std::string wrapped;
    const char* data = nullptr;
    size_t size = 0;
  };

  void cut(const QByteArray& body) noexcept;
  void push(Task task);
  void work(size_t worker);
  void stop();

  TYContacts& book;
  const int workers;
  // One per worker thread and one for the thread that finishes.
  std::vector<TReadingContext> contexts;

  // Set on the thread that receives, before the first worker starts.
  bool off = false;
  bool started = false;
  Head head;
  std::string childClose;
  std::string open;
  std::string close;
  qsizetype cutAt = 0;       // where the next piece begins
  qsizetype searchFrom = 0;  // where the search for its end goes on
  qsizetype seen = 0;

  std::deque<Piece> pieces;  // grows at the end; the workers hold references
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Task> queue;
  bool ended = false;
  std::atomic<bool> failed{false};
  std::exception_ptr error;
};

void TContactListStream::Impl::push(Task task) {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(std::move(task));
  }
  ready.notify_one();
  if (threads.size() < size_t(workers)) {
    try {
      threads.emplace_back([this, worker = threads.size()] { work(worker); });
    } catch (const std::system_error&) {
      // No further thread: the ones running, or the finishing one, read it.
    }
  }
}

void TContactListStream::Impl::work(size_t worker) {
  try {
    pugi::xml_document document;
    std::string buffer;
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return !queue.empty() || ended || failed; });
        if (failed || queue.empty()) return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      if (task.wrapped.empty()) {
        buffer.assign(open);
        buffer.append(task.data, task.size);
        buffer.append(close);
      }
      std::string& wrapped = task.wrapped.empty() ? buffer : task.wrapped;
      std::vector<std::unique_ptr<TYContact>>& contacts = task.piece->contacts;
      const bool read =
          readPiece(document, wrapped, open.size(), close.size(), [&](const pugi::xml_node& child) {
            if (!IsElementNamed(child, "contacts")) return;
            auto contact = std::make_unique<TYContact>(&book, TYContact::Unread{});
            contact->LoadFromXml(child, contexts[worker]);
            contacts.push_back(std::move(contact));
          });
      if (!read) {
        failed = true;
        ready.notify_all();
        return;
      }
    }
  } catch (const std::runtime_error&) {
    // The readers' refusals: the read of the whole body reports them exactly.
    failed = true;
    ready.notify_all();
  } catch (...) {
    // Memory running out, a fault of the program: raised again by finish().
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::current_exception();
    }
    failed = true;
    ready.notify_all();
  }
}

void TContactListStream::Impl::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex);
    ended = true;
  }
  ready.notify_all();
  for (std::thread& thread : threads) thread.join();
  threads.clear();
}

void TContactListStream::Impl::cut(const QByteArray& body) noexcept {
  constexpr size_t pieceSize = kContactListPieceBytes;
  // Pieces waiting beyond this stay in the body until more of them are read:
  // on a fast link the copies would otherwise double the body.
  const size_t maxWaiting = size_t(2 * workers);
  try {
    if (off || failed) return;
    // A body that starts again (another answer) is not this stream's.
    if (body.size() < seen) {
      off = true;
      return;
    }
    seen = body.size();
    const char* const begin = body.constData();
    const char* const end = begin + body.size();
    if (!started) {
      // The start of the body: the prolog, the root's start tag and the first
      // child. The wrapper is taken from the root's start tag closed at once.
      if (size_t(body.size()) < pieceSize) return;
      if (!readHead(begin, end, head) ||
          !findChildClose(begin + head.contentStart, end, childClose) || childClose.empty()) {
        off = true;
        return;
      }
      QByteArray rootOnly(begin, head.contentStart);
      rootOnly.append("</")
          .append(head.rootName.data(), qsizetype(head.rootName.size()))
          .append('>');
      const std::unique_ptr<pugi::xml_document> document = ParseXml(rootOnly);
      open = wrapperStartTag(head.rootName, document->document_element());
      close = "</" + head.rootName + '>';
      cutAt = head.contentStart;
      searchFrom = cutAt;
      started = true;
    }
    for (;;) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (queue.size() >= maxWaiting) return;
      }
      // The same bounds as pieceBounds: the first end tag of a child from
      // pieceSize bytes on, once it has arrived whole.
      const qsizetype from = std::max(cutAt + qsizetype(pieceSize), searchFrom);
      if (from >= body.size()) return;
      const char* tag = findText(begin + from, end, childClose);
      if (!tag) {
        searchFrom = std::max(from, body.size() - qsizetype(childClose.size()) + 1);
        return;
      }
      const qsizetype pieceEnd = tag - begin + qsizetype(childClose.size());
      Task task;
      task.piece = &pieces.emplace_back();
      task.wrapped.reserve(open.size() + size_t(pieceEnd - cutAt) + close.size());
      task.wrapped.assign(open);
      task.wrapped.append(begin + cutAt, size_t(pieceEnd - cutAt));
      task.wrapped.append(close);
      push(std::move(task));
      cutAt = pieceEnd;
      searchFrom = cutAt;
    }
  } catch (...) {
    // Whatever stops the cutting leaves the body to finish().
    off = true;
  }
}

TContactListStream::TContactListStream(TYContacts& book) : d(std::make_unique<Impl>(book)) {}

TContactListStream::~TContactListStream() {
  if (!d) return;
  d->failed = true;
  d->stop();
}

void TContactListStream::arrived(const QByteArray& bodySoFar) noexcept {
  d->cut(bodySoFar);
}

void TContactListStream::finish(const QByteArray& body) {
  // The pieces cut so far are those the read in pieces of the whole body
  // cuts when the whole body shows the same start and they lie inside its
  // root; then the rest is cut from the whole body.
  Head whole;
  Tail tail;
  std::string childClose;
  bool usable = d->started && !d->off && !d->failed && body.size() >= d->seen &&
                readHead(body.constData(), body.constData() + body.size(), whole) &&
                whole == d->head && readTail(body, whole, tail) && tail.open == d->open &&
                d->cutAt <= tail.contentEnd &&
                findChildClose(body.constData() + whole.contentStart,
                               body.constData() + tail.contentEnd, childClose) &&
                childClose == d->childClose;
  if (usable) {
    try {
      const std::vector<const char*> rest =
          pieceBounds(body.constData() + d->cutAt, body.constData() + tail.contentEnd, childClose,
                      kContactListPieceBytes);
      for (size_t k = 0; k + 1 < rest.size(); ++k) {
        Impl::Task task;
        task.piece = &d->pieces.emplace_back();
        task.data = rest[k];
        task.size = size_t(rest[k + 1] - rest[k]);
        d->push(std::move(task));
      }
    } catch (...) {
      d->failed = true;
      d->stop();
      throw;
    }
  } else {
    d->failed = true;
  }
  {
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->ended = true;
  }
  d->ready.notify_all();
  if (usable) d->work(size_t(d->workers));
  d->stop();
  if (d->error) std::rethrow_exception(d->error);

  if (usable && !d->failed) {
    try {
      const int revision = ValueToInt(AttributeValue(tail.skeleton->document_element(), "svc:rev"));
      size_t total = 0;
      for (const Piece& piece : d->pieces) total += piece.contacts.size();
      d->book.ContactList.clear();
      d->book.ContactList.reserve(total);
      for (Piece& piece : d->pieces)
        for (auto& contact : piece.contacts) d->book.ContactList.push_back(std::move(contact));
      d->book.Revision = revision;
      return;
    } catch (const std::runtime_error&) {
      // Read alike below, and reported exactly.
    }
  }
  ReadContactList(d->book, body);
}
