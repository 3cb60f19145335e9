#pragma once
// The character encoding of an answer body, settled from its byte-order mark,
// its first bytes and its XML declaration; and the check of a body in UTF-16
// or UTF-32 before it is converted.
#include <QtGlobal>
#include <pugixml.hpp>

enum class Family { eightBit, utf16, utf32 };

struct Encoding {
  pugi::xml_encoding pugi = pugi::encoding_utf8;
  Family family = Family::eightBit;
  int bomLength = 0;
  bool bigEndian = false;
  bool asciiOnly = false;  // declared as US-ASCII
};

// Settles the encoding from the bytes and the declaration; raises XmlError
// for an encoding that cannot be read or that contradicts the bytes.
Encoding SettleEncoding(const unsigned char* d, qsizetype size, bool& declarationAtStart);
// Raises XmlError for a truncated character, a NUL, an invalid character or
// an unpaired surrogate of a UTF-16 or UTF-32 body.
void CheckWideText(const unsigned char* d, qsizetype size, const Encoding& enc);
