/*
 * Builds the translated messages the user sees for the client's errors, and turns the service's
 * number text into integers. TextToInt narrows TextToInt64's result and raises the same
 * ConversionError when the value does not fit.
 */
#include "errors.h"

#include <QCoreApplication>
#include <limits>

ConversionError ConversionError::notInteger(const QString& text) {
  return ConversionError(
      QCoreApplication::translate("ClientErrors", "'%1' is not a valid integer value")
          .arg(text)
          .toStdString());
}

StoreOutcomeUnknownError::StoreOutcomeUnknownError()
    : std::runtime_error(
          QCoreApplication::translate(
              "ClientErrors",
              "The answer to the last store was lost, so it is not known which changes the service "
              "applied. Refresh to bring the address book in line with the service, then make and "
              "store the changes that are still missing.")
              .toStdString()) {}

ListIndexError::ListIndexError(qsizetype index)
    : std::runtime_error(
          QCoreApplication::translate("ClientErrors", "List index out of bounds (%1)")
              .arg(index)
              .toStdString()) {}

void CheckListIndex(qsizetype index, qsizetype count) {
  if (index < 0 || index >= count) throw ListIndexError(index);
}

qint64 TextToInt64(const QString& text) {
  bool ok = false;
  // QString::toLongLong accepts surrounding white space; the service's numbers
  // never carry any, so such text is refused like any other non-number.
  const bool hasBlankEdge = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
  // With a blank edge, toLongLong is skipped and ok stays false, so text such as " 12" reaches the
  // throw below.
  const qint64 value = hasBlankEdge ? 0 : text.toLongLong(&ok, 10);
  if (!ok) throw ConversionError::notInteger(text);
  return value;
}

int TextToInt(const QString& text) {
  // Text that is not a number has already thrown here. "3000000000" parses as a qint64 but exceeds
  // int's maximum, so it gets the same notInteger error.
  const qint64 value = TextToInt64(text);
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    throw ConversionError::notInteger(text);
  return static_cast<int>(value);
}
