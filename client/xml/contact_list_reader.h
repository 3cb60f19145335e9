#pragma once
// The contact list answer read into the book: the one place in the client
// that uses threads.
//
// The list is read a piece of contact elements at a time (the whole document
// of a long list takes six times the body's size), the pieces on as many
// worker threads as the machine runs at once, at most kContactListWorkers,
// each piece into a list of its own, joined in document order at the end.
// Any fault, in the XML or in a contact, drops that read; the body is then
// read whole on the calling thread, which reports the fault exactly and
// keeps the contacts before it. The whole read is also the reference that
// the fuzz targets compare the read in pieces with.
//
// Threading contract. While the workers run:
// - each worker owns the piece it parses, the contacts it reads and one
//   TReadingContext (reading_context.h: the shared texts and the day
//   offsets), handed to TYContact::LoadFromXml explicitly;
// - everything LoadFromXml reaches (the xml layer's lookups and values, the
//   field table, the date conversions with the worker's offsets) reads only
//   its arguments and constant tables: no global or static state that
//   changes, and none kept per thread;
// - the book is not touched: its contact list and revision change on the
//   calling thread after every worker has ended.
// Code called from LoadFromXml must keep to this.
#include <QByteArray>
#include <functional>
#include <memory>
#include <pugixml.hpp>

#include "xml.h"

class TYContacts;

inline constexpr int kContactListWorkers = 4;
// The size of a piece of a long contact list.
inline constexpr size_t kContactListPieceBytes = size_t(64) << 10;

// Replaces book's contact list and revision with those of a contact list
// answer. A fault raises XmlError, ConversionError or DateError; the
// contacts before the faulty one are then in the list.
void ReadContactList(TYContacts& book, const QByteArray& body);

// The same on the calling thread, from the whole document at once.
void ReadContactListWhole(TYContacts& book, const QByteArray& body);

// ReadContactList of an answer while it arrives. arrived() gets the body
// received so far each time it grows (on the receiving thread; it never
// raises): the pieces that have arrived whole go to the workers at once,
// while the rest of the body is still on its way. finish() with the whole
// body reads the rest and ends exactly as ReadContactList(book, body) would:
// the same pieces, records and revision, and on any fault (or a body the
// early pieces do not fit) ReadContactList of the whole body. A stream
// destroyed without finish() (a failed transfer, another status than 200)
// stops its workers and leaves the book as it was. The threading contract
// above holds; the book is touched in finish() only.
class TContactListStream {
 public:
  explicit TContactListStream(TYContacts& book);
  ~TContactListStream();
  TContactListStream(const TContactListStream&) = delete;
  TContactListStream& operator=(const TContactListStream&) = delete;

  void arrived(const QByteArray& bodySoFar) noexcept;
  void finish(const QByteArray& body);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// The piece reader, rule 1 of the xml layer for a large answer: the root's
// child elements a piece at a time. onRoot gets the root element without its
// child elements and the number of pieces; then onChild gets each child
// element with the number of the worker that read it (from 0, below
// threads) and the number of its piece (from 0, in document order), parsed
// on its own inside an element of the root's name that declares the root's
// namespaces (names resolve as in the whole body). There an element's leading
// text is its value, not a child node: read texts with NodeUtf8 and the
// rules built on it.
// Pieces are about pieceSize bytes and read on up to `threads` threads at
// once: the children of one piece come from one worker, in document order;
// different pieces may come at the same time. An exception from onChild
// stops the read and is raised again.
// Returns false when the body cannot be read this way: an encoding other
// than UTF-8, a document type declaration, a fault anywhere. onRoot and
// onChild may have been called by then; ParseXml of the same body reports
// the fault exactly.
bool ReadRootChildrenOnWorkers(
    const QByteArray& bytes, const std::function<void(const pugi::xml_node&, size_t)>& onRoot,
    const std::function<void(size_t, size_t, const pugi::xml_node&)>& onChild, int threads,
    size_t pieceSize = kContactListPieceBytes);
// The same when the worker does not matter.
bool ReadRootChildren(const QByteArray& bytes,
                      const std::function<void(const pugi::xml_node&, size_t)>& onRoot,
                      const std::function<void(size_t, const pugi::xml_node&)>& onChild,
                      int threads, size_t pieceSize = kContactListPieceBytes);
