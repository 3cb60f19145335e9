#include "contact_list_markup.h"

#include <cstring>

#include "xml.h"
#include "xml_check.h"
#include "xml_encoding.h"

namespace contactlist {

namespace {

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A scan of the markup of a UTF-8 body, without parsing it: where each
// construct that starts with '<' ends. It only finds boundaries; pugixml
// judges every byte afterwards.
enum class Markup { startTag, emptyTag, endTag, other, bad };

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

}  // namespace

const char* findText(const char* from, const char* end, std::string_view text) {
  const void* at = memmem(from, size_t(end - from), text.data(), text.size());
  return static_cast<const char*>(at);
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

// The head of [begin, end), which may be the start of a body still arriving;
// false when the body cannot be read in pieces.
bool readHead(const char* begin, const char* end, Head& head) {
  const auto* data = reinterpret_cast<const unsigned char*>(begin);
  if (end == begin) return false;
  try {
    bool declarationAtStart = false;
    const Encoding enc = SettleEncoding(data, end - begin, declarationAtStart);
    if (enc.family != Family::eightBit || enc.pugi != pugi::encoding_utf8 || enc.asciiOnly)
      return false;
  } catch (const XmlError&) {
    return false;
  }

  // The root's start tag: the first start tag of the body.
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
  head.contentStart = contentStart - begin;
  head.rootName.assign(rootStart + 1, size_t(nameEnd - rootStart - 1));

  return true;
}

// The end tag of the first child element in [from, end), where the root's
// content begins: pieces end after one. No child leaves childClose empty (one
// piece). The name is read as far as it goes (a QByteArray ends with a NUL).
bool findChildClose(const char* from, const char* end, std::string& childClose) {
  childClose.clear();
  const char* firstChild = from;
  while ((firstChild =
              static_cast<const char*>(std::memchr(firstChild, '<', size_t(end - firstChild))))) {
    if (isNameStart(firstChild[1])) break;
    if (nextMarkup(firstChild, end) != Markup::other) return false;
  }
  if (firstChild) {
    const char* n = firstChild + 1;
    while (isNameStart(*n)) ++n;
    childClose.assign("</").append(firstChild + 1, size_t(n - firstChild - 1)).append(">");
  }
  return true;
}

bool readTail(const QByteArray& bytes, const Head& head, Tail& tail) {
  const char* const begin = bytes.constData();
  const char* const end = begin + bytes.size();
  const char* const contentStart = begin + head.contentStart;
  // The root's end tag: the last "</name" of the body, then blanks and '>'.
  const std::string rootClose = "</" + head.rootName;
  if (size_t(end - contentStart) < rootClose.size()) return false;
  const char* contentEnd = nullptr;
  for (const char* q = end - rootClose.size(); q >= contentStart; --q) {
    if (*q != '<' || std::string_view(q, rootClose.size()) != rootClose) continue;
    contentEnd = q;
    break;
  }
  if (!contentEnd) return false;
  tail.contentEnd = contentEnd - begin;

  // Prolog, root start tag, root end tag and epilog, checked by ParseXml
  // (placement of the declaration, a second root, text outside the root).
  QByteArray skeleton(begin, contentStart - begin);
  skeleton.append(contentEnd, end - contentEnd);
  try {
    tail.skeleton = ParseXml(skeleton);
  } catch (const XmlError&) {
    return false;
  }
  const pugi::xml_node root = tail.skeleton->document_element();
  if (root.first_child()) return false;
  // Each piece stands inside an element of the root's name that declares the
  // root's namespaces, so that names resolve as in the whole body.
  tail.open = wrapperStartTag(head.rootName, root);
  tail.close = rootClose + '>';
  return true;
}

// Parses one piece, wrapped (the wrapper's start tag of openSize bytes, the
// piece, its end tag of closeSize bytes), into document and hands each child
// element to onChild; false on a fault of the piece.
bool readPiece(pugi::xml_document& document, std::string& wrapped, size_t openSize,
               size_t closeSize, const std::function<void(const pugi::xml_node&)>& onChild) {
  // The check of the piece's bytes (ParseXml checked the skeleton's).
  try {
    xmlcheck::CheckContent(wrapped.data() + openSize, wrapped.size() - openSize - closeSize);
  } catch (const xmlcheck::Fault&) {
    return false;
  }
  // An element's leading text is kept as its value rather than as a child
  // node of its own: a third fewer nodes for a contact list, read alike by
  // NodeUtf8.
  const bool parsed = document.load_buffer_inplace(wrapped.data(), wrapped.size(),
                                                   kXmlParseOptions | pugi::parse_embed_pcdata,
                                                   pugi::encoding_utf8);
  // The wrapper must be the only node at the top: else the piece closed it.
  const pugi::xml_node wrapper = document.first_child();
  if (!parsed || wrapper.type() != pugi::node_element || wrapper.next_sibling()) return false;
  for (pugi::xml_node child = wrapper.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) onChild(child);
  return true;
}

}  // namespace contactlist
