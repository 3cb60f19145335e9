#pragma once
// An ini file held in memory: the whole file is read at once, values are read
// and written by section and key, and save() writes the whole content back.
// Lines are 8-bit texts. Sections, keys, comments and blank lines that the
// program does not touch are written back as they were read, in their order.
//
// The file is written atomically (a crash leaves the old file or the new one)
// with permissions for its owner only. A file that cannot be read or written
// is reported on standard error, naming the file and the reason but never a
// value; the program goes on.
#include <QByteArray>
#include <QList>
#include <QString>

class TSessionFile {
 public:
  TSessionFile() = default;
  explicit TSessionFile(const QString& path) { load(path); }

  // Reads the whole file at path and remembers path for save(). A missing
  // file gives an empty content without a report. Returns false when an
  // existing file could not be read (reported; the content is then empty).
  bool load(const QString& path);
  // Writes the whole content to the path given to load(). Returns false when
  // the file could not be written (reported; the old file stays as it was).
  bool save() const;

  QString path() const { return path_; }

  // Section and key names are matched without regard to ASCII letter case.
  QByteArray readString(const QByteArray& section, const QByteArray& key,
                        const QByteArray& defaultValue = {}) const;
  // Sets the value; a missing key is added at the end of its section, a
  // missing section at the end of the file.
  void writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
  // Drops the key's line; the section stays, even when empty.
  void removeKey(const QByteArray& section, const QByteArray& key);

  // The content as save() writes it.
  QByteArray toBytes() const;
  // Replaces the content by text in the ini format.
  void parse(const QByteArray& text);

 private:
  struct Line {
    enum Kind { Other, Section, Value } kind = Other;
    QByteArray text;   // Other: the line as read; Section: the name; Value: the key
    QByteArray value;  // Value only
  };

  // Position of the header of section, or -1.
  qsizetype findSection(const QByteArray& section) const;
  // Position of key's line inside the section whose header is at header, or -1.
  qsizetype findKey(qsizetype header, const QByteArray& key) const;
  // Position one past the last key line of the section whose header is at header.
  qsizetype sectionValueEnd(qsizetype header) const;

  QString path_;
  QList<Line> lines_;
};
