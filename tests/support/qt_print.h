#pragma once
// Readable GoogleTest failure messages for Qt's texts.
#include <QByteArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
