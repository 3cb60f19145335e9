#pragma once
// The errors the client raises. Each what() is the message the user sees; the
// client never catches them, the application's command guard shows them.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

// A value that should be a number, an id or a date-time was not one.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // "'<text>' is not a valid integer value"
  static ConversionError notInteger(const QString& text);
};

// An index outside 0..count-1: "List index out of bounds (<index>)".
class ListIndexError : public std::runtime_error {
 public:
  explicit ListIndexError(qsizetype index);
};

// Day, month and year that are no calendar date.
class DateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// StoreChanges while the outcome of the previous upload is unknown.
class StoreOutcomeUnknownError : public std::runtime_error {
 public:
  StoreOutcomeUnknownError();
};

// Throws ListIndexError unless 0 <= index < count.
void CheckListIndex(qsizetype index, qsizetype count);

// Converts text to a signed integer the way the service's numbers are read:
// optional sign, decimal digits, surrounding blanks not allowed; anything else
// raises ConversionError::notInteger.
qint64 TextToInt64(const QString& text);
int TextToInt(const QString& text);
