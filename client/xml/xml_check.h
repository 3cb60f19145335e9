#pragma once
// The well-formedness check of the xml layer: one pass over a UTF-8 body that
// refuses what XML 1.0 forbids and pugixml lets through (invalid UTF-8,
// characters outside XML's Char production, raw or as references, names
// that are no XML names, undefined entities, a bare '&', '<' in an attribute
// value, repeated attributes, "]]>" in text, "--" in a comment, a reserved or
// misplaced XML declaration, a document type declaration, text outside the
// root element). pugixml then builds the tree; it still judges what needs a
// tree: that each end tag closes its own start tag, and the elements outside
// the root.
#include <cstddef>
#include <string>

namespace xmlcheck {

// A refusal: where (a byte offset into the checked text) and what.
struct Fault {
  size_t offset;
  std::string what;
  // The encoding whose rules the bytes break; nullptr when the fault is one
  // of XML's own.
  const char* encoding;
};

struct Options {
  // Every byte must be ASCII (a body declared as US-ASCII).
  bool asciiOnly = false;
};

// Checks a whole document that starts at text + start (after a byte-order
// mark). Throws Fault.
void CheckDocument(const char* text, size_t size, size_t start, const Options& options);

// Checks the text of some of the root's content: complete elements, text,
// comments, processing instructions and CDATA sections, every element
// closed within it and no end tag of the root. Throws Fault.
void CheckContent(const char* text, size_t size);

}  // namespace xmlcheck
