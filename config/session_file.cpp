#include "session_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtGlobal>

namespace {

bool sameName(const QByteArray& a, const QByteArray& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Spaces, tabs and carriage returns around names and values are not part of
// them. A carriage return kept at the end of a value would be read as part of
// the line break after the value is written back, and the line could then
// read as something else (a "[...]" value as a section).
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

QByteArray trimmed(const QByteArray& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

bool TSessionFile::load(const QString& path) {
  path_ = path;
  lines_.clear();
  QFile file(path);
  if (!file.exists()) return true;
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning("Cannot read the session file \"%s\": %s. Starting without a saved session.",
             qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(file.errorString()));
    return false;
  }
  const QByteArray content = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    qWarning("Cannot read the session file \"%s\": %s. Starting without a saved session.",
             qUtf8Printable(QDir::toNativeSeparators(path)), qUtf8Printable(file.errorString()));
    return false;
  }
  parse(content);
  return true;
}

void TSessionFile::parse(const QByteArray& text) {
  lines_.clear();
  bool inSection = false;
  const QList<QByteArray> rows = text.split('\n');
  for (qsizetype i = 0; i < rows.size(); ++i) {
    QByteArray row = rows[i];
    if (i == rows.size() - 1 && row.isEmpty()) break;  // after the last line break
    while (row.endsWith('\r')) row.chop(1);
    const QByteArray content = trimmed(row);
    Line line;
    if (content.startsWith('[') && content.endsWith(']') && content.size() >= 2) {
      line.kind = Line::Section;
      line.text = trimmed(content.mid(1, content.size() - 2));
      inSection = true;
    } else if (inSection && !content.startsWith(';') && !content.startsWith('#') &&
               content.indexOf('=') > 0) {
      const qsizetype equals = content.indexOf('=');
      line.kind = Line::Value;
      line.text = trimmed(content.left(equals));
      line.value = trimmed(content.mid(equals + 1));
    } else {
      line.text = row;
    }
    lines_.append(line);
  }
}

QByteArray TSessionFile::toBytes() const {
  QByteArray out;
  for (const Line& line : lines_) {
    switch (line.kind) {
      case Line::Section:
        out += '[' + line.text + "]\n";
        break;
      case Line::Value:
        out += line.text + '=' + line.value + '\n';
        break;
      case Line::Other:
        out += line.text + '\n';
        break;
    }
  }
  return out;
}

bool TSessionFile::save() const {
  const QString shownPath = QDir::toNativeSeparators(path_);
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) {
    qWarning("Cannot write the session file \"%s\": %s. The session is not saved.",
             qUtf8Printable(shownPath), qUtf8Printable(file.errorString()));
    return false;
  }
  // The file holds the token secret: readable and writable by its owner only.
  // The permissions are set on the temporary file, before anything is in it.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    qWarning(
        "Cannot restrict the permissions of the session file \"%s\": %s. The session is not "
        "saved.",
        qUtf8Printable(shownPath), qUtf8Printable(file.errorString()));
    file.cancelWriting();
    return false;
  }
  const QByteArray content = toBytes();
  // A short write does not always set an error; committing after it would
  // replace the good file with a truncated one.
  if (file.write(content) != content.size()) {
    qWarning("Cannot write the session file \"%s\": %s. The session is not saved.",
             qUtf8Printable(shownPath), qUtf8Printable(file.errorString()));
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    qWarning("Cannot write the session file \"%s\": %s. The session is not saved.",
             qUtf8Printable(shownPath), qUtf8Printable(file.errorString()));
    return false;
  }
  return true;
}

qsizetype TSessionFile::findSection(const QByteArray& section) const {
  for (qsizetype i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Line::Section && sameName(lines_[i].text, section)) return i;
  return -1;
}

qsizetype TSessionFile::findKey(qsizetype header, const QByteArray& key) const {
  for (qsizetype i = header + 1; i < lines_.size() && lines_[i].kind != Line::Section; ++i)
    if (lines_[i].kind == Line::Value && sameName(lines_[i].text, key)) return i;
  return -1;
}

qsizetype TSessionFile::sectionValueEnd(qsizetype header) const {
  qsizetype end = header + 1;
  for (qsizetype i = header + 1; i < lines_.size() && lines_[i].kind != Line::Section; ++i)
    if (lines_[i].kind == Line::Value) end = i + 1;
  return end;
}

QByteArray TSessionFile::readString(const QByteArray& section, const QByteArray& key,
                                    const QByteArray& defaultValue) const {
  const qsizetype header = findSection(section);
  if (header < 0) return defaultValue;
  const qsizetype at = findKey(header, key);
  return at < 0 ? defaultValue : lines_[at].value;
}

void TSessionFile::writeString(const QByteArray& section, const QByteArray& key,
                               const QByteArray& value) {
  qsizetype header = findSection(section);
  if (header < 0) {
    // A blank line between the sections, as the file would be written by hand.
    const bool endsBlank = !lines_.isEmpty() && lines_.last().kind == Line::Other &&
                           trimmed(lines_.last().text).isEmpty();
    if (!lines_.isEmpty() && !endsBlank) lines_.append(Line{});
    lines_.append(Line{Line::Section, section, {}});
    header = lines_.size() - 1;
  }
  const qsizetype at = findKey(header, key);
  if (at >= 0) {
    lines_[at].value = value;
    return;
  }
  lines_.insert(sectionValueEnd(header), Line{Line::Value, key, value});
}

void TSessionFile::removeKey(const QByteArray& section, const QByteArray& key) {
  const qsizetype header = findSection(section);
  if (header < 0) return;
  const qsizetype at = findKey(header, key);
  if (at >= 0) lines_.removeAt(at);
}
