#pragma once
// Reading the form-encoded answers of the token endpoints.
#include <QByteArray>

// The value of key in a token response: the body is split into entries at
// every "&" and at every character below 33 (those characters are dropped);
// an entry's name is the text before its first "=". The value is the rest of
// the first entry whose name equals key without regard to ASCII letter case,
// or the empty text when there is none. Nothing is percent-decoded.
QByteArray TokenResponseValue(const QByteArray& body, const QByteArray& key);
