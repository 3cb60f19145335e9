#pragma once
// The markup of a contact list body as the read in pieces needs it: where
// the root's content begins and ends, where the pieces may be cut (just after
// an end tag of a child), and one piece parsed inside a wrapper of the root's
// name. Only finds boundaries; the well-formedness check and pugixml judge
// every byte. Used by contact_list_reader.cpp alone.
#include <QByteArray>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace contactlist {

// What the read in pieces learns of a body from its start: where the root's
// content begins and the root's name.
struct Head {
  qsizetype contentStart = 0;
  std::string rootName;
  bool operator==(const Head&) const = default;
};

// The head of [begin, end), which may be the start of a body still arriving;
// false when the body cannot be read in pieces.
bool readHead(const char* begin, const char* end, Head& head);

// The end tag of the first child element in [from, end) ("</name>"), empty
// when there is none; false on a fault of the markup.
bool findChildClose(const char* from, const char* end, std::string& childClose);

// What the read in pieces learns of a whole body from its end: where the
// root's content ends, and the prolog, root and epilog as a document of their
// own (checked by ParseXml), with the wrapper each piece is parsed in.
struct Tail {
  qsizetype contentEnd = 0;
  std::unique_ptr<pugi::xml_document> skeleton;
  std::string open;
  std::string close;
};

bool readTail(const QByteArray& bytes, const Head& head, Tail& tail);

// The first occurrence of text in [from, end), or nullptr.
const char* findText(const char* from, const char* end, std::string_view text);

// The start tag of an element named rootName with the namespace declarations
// of root.
std::string wrapperStartTag(std::string_view rootName, const pugi::xml_node& root);

// Where the pieces of [begin, end) begin, each about pieceSize bytes and
// ending just after an occurrence of childClose, followed by end.
std::vector<const char*> pieceBounds(const char* begin, const char* end,
                                     const std::string& childClose, size_t pieceSize);

// Parses one piece, wrapped (the wrapper's start tag of openSize bytes, the
// piece, its end tag of closeSize bytes), into document and hands each child
// element to onChild; false on a fault of the piece.
bool readPiece(pugi::xml_document& document, std::string& wrapped, size_t openSize,
               size_t closeSize, const std::function<void(const pugi::xml_node&)>& onChild);

}  // namespace contactlist
