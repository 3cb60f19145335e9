#pragma once
// What a test reads back from a file the program wrote.
#include <sys/stat.h>
#include <QByteArray>
#include <QFile>
#include <QString>

namespace testsupport {

// The whole file, or "<unreadable>".
inline QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The permission bits (07777) of the file, or -1 when it does not exist.
inline int modeBits(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace testsupport
