// vCard files: the cards of contacts written out, and the cards of a file
// read (see vcard.h). The text of the lines is vcard_codec's, the meaning of
// the properties vcard_mapping's.
#include "vcard.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "on_threads.h"
#include "vcard_codec.h"
#include "vcard_mapping.h"

namespace {

bool isBeginOfCard(const TVCardLine& property) {
  return VCardNameIs(property.name, "BEGIN") && VCardNameIs(property.value, "VCARD");
}

// Reads the cards of a file, one after the other.
class Reader {
 public:
  explicit Reader(QByteArrayView data) : lines_(data) {}
  // Every card of the data (UTF-8, without a byte order mark).
  TVCardFile run();
  // The physical lines read: all of them once run() has returned.
  int lines() const { return lines_.lines(); }
  // Whether the data ended inside a card nested in a card (a 2.1 AGENT):
  // then the lines after it would have belonged to that card.
  bool endedNested() const { return endedNested_; }

 private:
  // Reads the card that begins at beginLine. Returns the line of a
  // BEGIN:VCARD that came before the card's END (the card is reported and the
  // next one begins there), or 0.
  int readCard(int beginLine);
  void fault(int line, const QString& reason) { file_.faults.push_back({line, reason}); }

  TVCardLines lines_;
  TVCardTextDecoder decoder_;
  TVCardFile file_;
  std::vector<TCardLine> properties_;
  bool endedNested_ = false;
};

TVCardFile Reader::run() {
  std::string line;
  int number = 0;
  int strayLine = 0;  // the first line of text outside a card not yet reported
  TVCardLine property;
  while (lines_.next(line, number)) {
    if (ParseVCardLine(line, number, property) && isBeginOfCard(property)) {
      if (strayLine)
        fault(strayLine, QCoreApplication::translate("TVCard", "This text stands outside a card."));
      strayLine = 0;
      // A card cut short ends where the next one begins.
      for (int begin = number; begin != 0;) begin = readCard(begin);
    } else if (!strayLine) {
      strayLine = number;
    }
  }
  if (strayLine)
    fault(strayLine, QCoreApplication::translate("TVCard", "This text stands outside a card."));
  std::stable_sort(file_.faults.begin(), file_.faults.end(),
                   [](const TVCardFault& a, const TVCardFault& b) { return a.line < b.line; });
  return std::move(file_);
}

int Reader::readCard(int beginLine) {
  properties_.clear();
  decoder_.v21 = false;
  QString reason;
  int reasonLine = 0;
  int depth = 1;  // a 2.1 AGENT may hold a whole card: skipped
  // Whether the property before was an AGENT without a value, the 2.1 form
  // whose card follows on the next line.
  bool agentCardFollows = false;
  // Whether the lines come after a base64 value: some programs write its
  // continued lines without the indent, and those are skipped.
  bool afterBase64 = false;
  int strayBase64Lines = 0, firstStrayBase64Line = 0;
  std::string line;
  int number = 0;
  TCardLine property;
  const auto noEnd = [this, beginLine] {
    fault(beginLine, QCoreApplication::translate("TVCard", "The card has no END:VCARD."));
  };
  while (true) {
    if (!lines_.next(line, number)) {
      endedNested_ = depth > 1;
      noEnd();
      return 0;
    }
    if (!ParseVCardLine(line, number, property)) {
      if (depth == 1 && afterBase64 && LooksLikeBase64(line)) {
        if (strayBase64Lines++ == 0) firstStrayBase64Line = number;
        continue;
      }
      if (depth == 1 && reason.isEmpty()) {
        reason =
            QCoreApplication::translate("TVCard", "The line has no ':' between name and value.");
        reasonLine = number;
      }
      continue;
    }
    afterBase64 = false;
    if (isBeginOfCard(property)) {
      if (depth == 1 && !agentCardFollows) {
        noEnd();
        return number;
      }
      agentCardFollows = false;
      ++depth;
      continue;
    }
    agentCardFollows = depth == 1 && VCardNameIs(property.name, "AGENT") &&
                       property.value.find_first_not_of(" \t") == std::string::npos;
    if (VCardNameIs(property.name, "END") && VCardNameIs(property.value, "VCARD")) {
      if (--depth == 0) break;
      continue;
    }
    if (depth > 1) continue;
    if (property.quotedPrintable) property.value = FromQuotedPrintable(property.value);
    if (VCardNameIs(property.name, "VERSION")) {
      std::string_view version(property.value);
      while (!version.empty() && (version.back() == ' ' || version.back() == '\t'))
        version.remove_suffix(1);
      if (version == "2.1") {
        decoder_.v21 = true;
      } else if (version != "3.0" && version != "4.0" && reason.isEmpty()) {
        reason = QCoreApplication::translate(
                     "TVCard", "vCard version %1 is not supported (2.1, 3.0 and 4.0 are).")
                     .arg(QString::fromLatin1(
                         QByteArrayView(version.data(), qsizetype(version.size()))));
        reasonLine = number;
      }
      continue;
    }
    if (property.base64) afterBase64 = true;
    property.row = CardPropertyRow(property.name);
    if (property.row < 0 || property.base64) continue;
    if (!property.charset.empty() && !QStringDecoder(property.charset.c_str()).isValid() &&
        reason.isEmpty()) {
      reason = QCoreApplication::translate("TVCard", "The character set %1 is not known.")
                   .arg(QString::fromLatin1(property.charset.c_str()));
      reasonLine = number;
    }
    // The name points into `line`, which the next line replaces.
    property.name = std::string_view();
    properties_.push_back(std::move(property));
  }
  if (!reason.isEmpty()) {
    fault(reasonLine, reason);
    return 0;
  }
  TVCard card;
  card.line = beginLine;
  if (!PlaceCard(properties_, decoder_, card, reason, reasonLine)) {
    fault(reasonLine, reason);
    return 0;
  }
  bool empty = card.Birthday == 0 && card.UserFields.empty() && card.Groups.isEmpty();
  for (const QString& text : card.texts)
    if (!IsBlank(text)) empty = false;
  if (empty) {
    fault(beginLine,
          QCoreApplication::translate("TVCard", "The card holds nothing that a contact can keep."));
    return 0;
  }
  if (strayBase64Lines > 0)
    file_.skipped.push_back(
        {firstStrayBase64Line,
         QCoreApplication::translate("TVCard",
                                     "Lines of a picture without the indent of continued lines "
                                     "were skipped: %1.")
             .arg(strayBase64Lines)});
  file_.cards.push_back(std::move(card));
  return 0;
}

// The length of a line end at p ("\r\n", "\n" or "\r"), 0 when there is none.
qsizetype lineEndAt(QByteArrayView data, qsizetype p) {
  if (p >= data.size()) return 0;
  if (data[p] == '\n') return 1;
  if (data[p] != '\r') return 0;
  return p + 1 < data.size() && data[p + 1] == '\n' ? 2 : 1;
}

// Where the data may be cut for readers of their own: at a line
// "BEGIN:VCARD" (not continued on the next line) right after a line
// "END:VCARD". A reader of the whole data starts a card there whatever came
// before: after a card, at the top level; inside one cut short or whose
// "END:VCARD" was joined to a quoted-printable value, by ending that card
// (as the piece before does at its end); only inside a card nested in a
// card would it go on, and the piece before says so (Reader::endedNested).
// Pieces are at least pieceBytes long; the bounds end with the data's size.
std::vector<qsizetype> cardPieceBounds(QByteArrayView data, qsizetype pieceBytes) {
  static constexpr char kEnd[] = "END:VCARD";
  static constexpr char kBegin[] = "BEGIN:VCARD";
  constexpr qsizetype kEndLength = sizeof kEnd - 1, kBeginLength = sizeof kBegin - 1;
  std::vector<qsizetype> bounds{0};
  const char* const begin = data.data();
  qsizetype from = pieceBytes;
  while (from < data.size()) {
    const void* found = memmem(begin + from, size_t(data.size() - from), kEnd, kEndLength);
    if (!found) break;
    const qsizetype at = static_cast<const char*>(found) - begin;
    from = at + 1;
    if (data[at - 1] != '\n' && data[at - 1] != '\r') continue;
    const qsizetype afterEnd = lineEndAt(data, at + kEndLength);
    if (afterEnd == 0) continue;
    const qsizetype cut = at + kEndLength + afterEnd;
    if (data.size() - cut < kBeginLength ||
        std::memcmp(begin + cut, kBegin, size_t(kBeginLength)) != 0)
      continue;
    const qsizetype afterBegin = lineEndAt(data, cut + kBeginLength);
    if (afterBegin == 0) continue;
    const qsizetype nextLine = cut + kBeginLength + afterBegin;
    if (nextLine < data.size() && (data[nextLine] == ' ' || data[nextLine] == '\t')) continue;
    bounds.push_back(cut);
    from = cut + pieceBytes;
  }
  bounds.push_back(data.size());
  return bounds;
}

int vcardThreads() {
  return std::clamp(QThread::idealThreadCount(), 1, kVCardReaders);
}

}  // namespace

QByteArray WriteVCards(const std::vector<const TYContact*>& contacts, TVCardVersion version) {
  TVCardLineWriter out;
  TCardGroupNames groups;
  out.reserve(qsizetype(contacts.size()) * 600);
  for (const TYContact* contact : contacts) WriteCard(out, groups, *contact, version);
  return out.take();
}

void SaveVCardFile(const QString& path, const std::vector<const TYContact*>& contacts,
                   TVCardVersion version) {
  const QByteArray bytes = WriteVCards(contacts, version);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  // The cards hold the user's contacts: readable by the owner only, whatever
  // the umask or the file replaced, set before anything is in the file.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString error = file.errorString();
    file.cancelWriting();
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, error)
                                 .toStdString());
  }
  // A short write is not always reported as an error: it must not be committed.
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, error)
                                 .toStdString());
  }
  if (!file.commit())
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be written: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
}

TVCardFile ReadVCards(QByteArrayView data) {
  return ReadVCardsInPieces(data, vcardThreads(), kVCardPieceBytes);
}

TVCardFile ReadVCardsInPieces(QByteArrayView data, int threads, qsizetype pieceBytes) {
  // A UTF-8 byte order mark is skipped; a UTF-16 file is read as UTF-8.
  QByteArray converted;
  if (data.startsWith("\xEF\xBB\xBF")) {
    data = data.sliced(3);
  } else if (data.size() >= 2 && (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))) {
    QStringDecoder utf16(QStringDecoder::Utf16);  // follows the mark
    converted = QString(utf16.decode(data)).toUtf8();
    data = converted;
  }
  if (threads < 2) return Reader(data).run();
  const std::vector<qsizetype> bounds = cardPieceBounds(data, std::max<qsizetype>(pieceBytes, 1));
  const size_t count = bounds.size() - 1;
  if (count < 2) return Reader(data).run();

  struct Part {
    TVCardFile file;
    int lines = 0;
    bool endedNested = false;
  };
  std::vector<Part> parts(count);
  RunOnThreads(count, threads, [&](size_t k) {
    Reader reader(data.sliced(bounds[k], bounds[k + 1] - bounds[k]));
    parts[k].file = reader.run();
    parts[k].lines = reader.lines();
    parts[k].endedNested = reader.endedNested();
  });
  // A piece that ended inside a nested card: the whole read decides where
  // that card ends.
  for (size_t k = 0; k + 1 < count; ++k)
    if (parts[k].endedNested) return Reader(data).run();

  // Joined in order, each piece's lines counted on from the lines before it.
  TVCardFile file;
  size_t cards = 0;
  for (const Part& part : parts) cards += part.file.cards.size();
  file.cards.reserve(cards);
  int linesBefore = 0;
  for (Part& part : parts) {
    for (TVCard& card : part.file.cards) {
      card.line += linesBefore;
      file.cards.push_back(std::move(card));
    }
    for (TVCardFault& fault : part.file.faults) {
      fault.line += linesBefore;
      file.faults.push_back(std::move(fault));
    }
    for (TVCardFault& skip : part.file.skipped) {
      skip.line += linesBefore;
      file.skipped.push_back(std::move(skip));
    }
    linesBefore += part.lines;
  }
  return file;
}

TVCardFile LoadVCardFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(QCoreApplication::translate("TVCard", "%1 cannot be read: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  const QByteArray bytes = file.readAll();
  return ReadVCards(bytes);
}
