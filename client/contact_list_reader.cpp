#include "contact_list_reader.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "model.h"
#include "reading_context.h"
#include "xml_check.h"
#include "xml_encoding.h"

namespace {

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A scan of the markup of a UTF-8 body, without parsing it: where each
// construct that starts with '<' ends. It only finds boundaries; pugixml
// judges every byte afterwards.
enum class Markup { startTag, emptyTag, endTag, other, bad };

const char* findText(const char* from, const char* end, std::string_view text) {
  const void* at = memmem(from, size_t(end - from), text.data(), text.size());
  return static_cast<const char*>(at);
}

// p points at a '<'; advances p past the construct and says what it was.
Markup nextMarkup(const char*& p, const char* end) {
  const char* const start = p;
  if (end - p < 2) return Markup::bad;
  const char second = p[1];
  if (second == '!') {
    const std::string_view rest(p, size_t(end - p));
    const char* close = nullptr;
    if (rest.starts_with("<!--"))
      close = findText(p + 4, end, "-->");
    else if (rest.starts_with("<![CDATA["))
      close = findText(p + 9, end, "]]>");
    // A document type declaration and anything else: not for this scan.
    if (!close) return Markup::bad;
    p = close + 3;
    return Markup::other;
  }
  if (second == '?') {
    const char* close = findText(p + 2, end, "?>");
    if (!close) return Markup::bad;
    p = close + 2;
    return Markup::other;
  }
  if (second == '/') {
    const char* close = static_cast<const char*>(std::memchr(p + 2, '>', size_t(end - p - 2)));
    if (!close) return Markup::bad;
    p = close + 1;
    return Markup::endTag;
  }
  // A start tag: the first '>' outside quoted attribute values.
  for (const char* q = start + 1; q < end; ++q) {
    const char c = *q;
    if (c == '"' || c == '\'') {
      q = static_cast<const char*>(std::memchr(q + 1, c, size_t(end - q - 1)));
      if (!q) return Markup::bad;
    } else if (c == '>') {
      p = q + 1;
      return q[-1] == '/' ? Markup::emptyTag : Markup::startTag;
    } else if (c == '<') {
      return Markup::bad;
    }
  }
  return Markup::bad;
}

bool isNameStart(char c) {
  return c != '!' && c != '?' && c != '/' && !isXmlSpace(c) && c != '>' && c != '<';
}

// An attribute value written between double quotes.
void appendAttributeValue(std::string& out, const char* value) {
  out += '"';
  for (const char* p = value; *p; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *p;
    }
  }
  out += '"';
}

// The start tag of an element named rootName with the namespace
// declarations of root.
std::string wrapperStartTag(std::string_view rootName, const pugi::xml_node& root) {
  std::string tag("<");
  tag.append(rootName);
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    if (std::strncmp(n, "xmlns", 5) != 0 || (n[5] != 0 && n[5] != ':')) continue;
    tag += ' ';
    tag += n;
    tag += '=';
    appendAttributeValue(tag, a.value());
  }
  tag += '>';
  return tag;
}

// Where the pieces of [begin, end) begin, each about pieceSize bytes and
// ending just after an occurrence of childClose, followed by end.
std::vector<const char*> pieceBounds(const char* begin, const char* end,
                                     const std::string& childClose, size_t pieceSize) {
  std::vector<const char*> bounds;
  for (const char* piece = begin; piece < end;) {
    bounds.push_back(piece);
    const char* pieceEnd = end;
    if (!childClose.empty() && size_t(end - piece) > pieceSize) {
      const char* tag = findText(piece + pieceSize, end, childClose);
      if (tag) pieceEnd = tag + childClose.size();
    }
    piece = pieceEnd;
  }
  bounds.push_back(end);
  return bounds;
}

}  // namespace

bool ReadRootChildrenOnWorkers(
    const QByteArray& bytes, const std::function<void(const pugi::xml_node&, size_t)>& onRoot,
    const std::function<void(size_t, size_t, const pugi::xml_node&)>& onChild, int threads,
    size_t pieceSize) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  if (size == 0) return false;
  try {
    bool declarationAtStart = false;
    const Encoding enc = SettleEncoding(data, size, declarationAtStart);
    if (enc.family != Family::eightBit || enc.pugi != pugi::encoding_utf8 || enc.asciiOnly)
      return false;
  } catch (const XmlError&) {
    return false;
  }

  // The root's start tag: the first start tag of the body.
  const char* const begin = bytes.constData();
  const char* const end = begin + size;
  const char* p = begin;
  const char* rootStart = nullptr;
  while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p))))) {
    const char* at = p;
    const Markup kind = nextMarkup(p, end);
    if (kind == Markup::startTag) {
      rootStart = at;
      break;
    }
    // An empty root, an end tag first or a scan fault: a small or faulty
    // document, which ParseXml reads whole.
    if (kind != Markup::other) return false;
  }
  if (!rootStart || !isNameStart(rootStart[1])) return false;
  const char* const contentStart = p;
  const char* nameEnd = rootStart + 1;
  while (isNameStart(*nameEnd)) ++nameEnd;
  const std::string_view rootName(rootStart + 1, size_t(nameEnd - rootStart - 1));

  // The root's end tag: the last "</name" of the body, then blanks and '>'.
  std::string rootClose("</");
  rootClose.append(rootName);
  if (size_t(end - contentStart) < rootClose.size()) return false;
  const char* contentEnd = nullptr;
  for (const char* q = end - rootClose.size(); q >= contentStart; --q) {
    if (*q != '<' || std::string_view(q, rootClose.size()) != rootClose) continue;
    contentEnd = q;
    break;
  }
  if (!contentEnd) return false;

  // Prolog, root start tag, root end tag and epilog, checked by ParseXml
  // (placement of the declaration, a second root, text outside the root).
  QByteArray skeleton(begin, contentStart - begin);
  skeleton.append(contentEnd, end - contentEnd);
  std::unique_ptr<pugi::xml_document> skeletonDocument;
  try {
    skeletonDocument = ParseXml(skeleton);
  } catch (const XmlError&) {
    return false;
  }
  const pugi::xml_node root = skeletonDocument->document_element();
  if (root.first_child()) return false;

  // The content is parsed in pieces of about pieceSize bytes, each ending just
  // after an end tag of the first child's name. Where such a tag is not a
  // child's end (say inside a comment or a deeper element), the piece is not
  // well-formed on its own and the read gives up.
  const char* firstChild = contentStart;
  while ((firstChild = static_cast<const char*>(
              std::memchr(firstChild, '<', size_t(contentEnd - firstChild))))) {
    if (isNameStart(firstChild[1])) break;
    if (nextMarkup(firstChild, contentEnd) != Markup::other) return false;
  }
  std::string childClose;
  if (firstChild) {
    const char* n = firstChild + 1;
    while (isNameStart(*n)) ++n;
    childClose.assign("</").append(firstChild + 1, size_t(n - firstChild - 1)).append(">");
  }

  // Each piece stands inside an element of the root's name that declares the
  // root's namespaces, so that names resolve as in the whole body.
  const std::string open = wrapperStartTag(rootName, root);
  const std::string close = rootClose + '>';
  const std::vector<const char*> pieces =
      pieceBounds(contentStart, contentEnd, childClose, pieceSize);
  const size_t count = pieces.size() - 1;
  onRoot(root, count);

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
        // The check of the piece's bytes (ParseXml checked the skeleton's).
        try {
          xmlcheck::CheckContent(pieces[k], size_t(pieces[k + 1] - pieces[k]));
        } catch (const xmlcheck::Fault&) {
          failed = true;
          return;
        }
        buffer.assign(open);
        buffer.append(pieces[k], size_t(pieces[k + 1] - pieces[k]));
        buffer.append(close);
        // An element's leading text is kept as its value rather than as a
        // child node of its own: a third fewer nodes for a contact list,
        // read alike by NodeUtf8.
        const bool parsed = document.load_buffer_inplace(
            buffer.data(), buffer.size(), kXmlParseOptions | pugi::parse_embed_pcdata,
            pugi::encoding_utf8);
        // The wrapper must be the only node at the top: else the piece closed it.
        const pugi::xml_node wrapper = document.first_child();
        if (!parsed || wrapper.type() != pugi::node_element || wrapper.next_sibling()) {
          failed = true;
          return;
        }
        for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling())
          if (child.type() == pugi::node_element) onChild(worker, k, child);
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
