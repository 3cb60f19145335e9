/*
 * Keeps the answers of the book's last download in snapshot files and later makes the live book
 * match a chosen one. A snapshot is a text head (the format line, "key: value" lines, an empty
 * line), then the groups answer and the contacts answer, each an 8-byte big-endian length followed
 * by qCompress output. WriteSnapshot reuses the newest file of the account when it holds the same
 * download, otherwise writes a new one, then prunes to keep. ListSnapshots parses heads only, and
 * ReadSnapshot fills a separate book from the answers. PrepareRestore then changes the live book
 * through its setters, so the result is ordinary pending changes for a later store.
 */
#include "snapshots.h"

#include <zlib.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>

#include "contact_fields.h"
#include "model.h"

namespace {

// parse compares the trimmed first line with this text, so any other first line is refused as not
// a snapshot of this program.
const QByteArray kFormat = QByteArrayLiteral("pellucard snapshot 1");
const QString kSuffix = QStringLiteral(".snapshot");
// No snapshot holds more than this in one answer (compressed or not): a
// larger length is damage, not data.
constexpr quint64 kMaxPart = quint64(1) << 34;

QString shown(const QString& path) {
  return QDir::toNativeSeparators(path);
}

[[noreturn]] void fail(const QString& message) {
  throw SnapshotError(message.toStdString());
}

// The 8-byte prefix counts the packed bytes, not the original ones, so parse can read exactly one
// part and find where the next one begins; e.g. 1000 packed bytes become 1008 in the file.
QByteArray lengthPrefixed(const QByteArray& bytes) {
  // zlib level 1: the answers are markup that shrinks well even so, and a
  // store should not wait long for its snapshot.
  const QByteArray packed = qCompress(bytes, 1);
  QByteArray out(8, '\0');
  qToBigEndian<quint64>(quint64(packed.size()), out.data());
  return out + packed;
}

enum class Unpacked { ok, damaged, tooLarge };

// The bytes qCompress packed (their count, big-endian in four bytes, then a
// zlib stream), decompressed a piece at a time: never more than the count
// said, which must be within the limit, and exactly that many.
Unpacked unpack(const QByteArray& packed, qint64 limit, QByteArray& out) {
  out.clear();
  // Fewer than four bytes cannot even hold qCompress's count.
  if (packed.size() < 4) return Unpacked::damaged;
  const qint64 count = qFromBigEndian<quint32>(packed.constData());
  // The count is checked before anything is inflated, so an oversized answer is refused without
  // allocating; with a limit of 0, every count above 0 is too large.
  if (count > limit) return Unpacked::tooLarge;
  constexpr qint64 kPiece = qint64(1) << 20;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Unpacked::damaged;
  qint64 inAt = 4;
  int result = Z_OK;
  // Input is fed and output room is grown one 1 MiB piece at a time, so a stream never gets more
  // than count + 1 bytes of room, however far it would inflate.
  while (result != Z_STREAM_END) {
    if (stream.avail_in == 0 && inAt < packed.size()) {
      const qint64 piece = std::min(kPiece, packed.size() - inAt);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData() + inAt));
      stream.avail_in = uInt(piece);
      inAt += piece;
    }
    if (stream.avail_out == 0) {
      // Room for one byte more than the count, so that a longer stream shows.
      const qint64 have = qint64(stream.total_out);
      // More than count bytes out means the stream is longer than its head says. E.g. count 10
      // gives 11 bytes of room, and filling all 11 stops here.
      if (have > count) break;
      const qint64 more = std::min(kPiece, count + 1 - have);
      out.resize(have + more);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + have);
      stream.avail_out = uInt(more);
    }
    result = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress could be made; it is passed over while room has just run
    // out or input remains to feed, and any other error ends the loop as damage.
    if (result != Z_OK && result != Z_STREAM_END &&
        !(result == Z_BUF_ERROR &&
          (stream.avail_out == 0 || stream.avail_in > 0 || inAt < packed.size())))
      break;
  }
  // Whole only when the stream ended, gave exactly count bytes and used every packed byte, so
  // bytes trailing the zlib stream are damage too.
  const bool whole = result == Z_STREAM_END && qint64(stream.total_out) == count &&
                     stream.avail_in == 0 && inAt == packed.size();
  inflateEnd(&stream);
  if (!whole) {
    out.clear();
    return Unpacked::damaged;
  }
  // Drops the spare byte of room left over from the last piece.
  out.resize(count);
  return Unpacked::ok;
}

// Header keys and values are raw bytes. A repeated key keeps its last line, since insert replaces.
struct Parsed {
  QHash<QByteArray, QByteArray> header;
  QByteArray groups;
  QByteArray contacts;
};

// Reads the header only, or header and answers (each at most maxAnswerBytes
// once decompressed).
Parsed parse(const QString& path, bool withAnswers, qint64 maxAnswerBytes = 0) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    fail(QCoreApplication::translate("Snapshots", "Cannot read the snapshot \"%1\": %2.")
             .arg(shown(path), file.errorString()));
  Parsed out;
  const auto damaged = [&path](const char* why) {
    fail(QCoreApplication::translate("Snapshots", "The snapshot \"%1\" is damaged: %2.")
             .arg(shown(path), QCoreApplication::translate("Snapshots", why)));
  };
  // The cap keeps a large file without newlines from being read whole before it is refused.
  if (file.readLine(256).trimmed() != kFormat)
    damaged(QT_TRANSLATE_NOOP("Snapshots", "it is not a snapshot of this program"));
  for (;;) {
    // A line longer than 4096 bytes comes back without its newline and is refused as an early end,
    // as is the end of the file.
    const QByteArray line = file.readLine(4096);
    if (line.isEmpty() || !line.endsWith('\n'))
      damaged(QT_TRANSLATE_NOOP("Snapshots", "its header ends early"));
    if (line == "\n") break;
    const qsizetype colon = line.indexOf(": ");
    // colon <= 0 refuses both a line without ": " and a line with an empty key.
    if (colon <= 0) damaged(QT_TRANSLATE_NOOP("Snapshots", "a header line has no value"));
    // Only the first ": " splits, so a value may contain another one; chopped(1) drops the
    // newline.
    out.header.insert(line.left(colon), line.mid(colon + 2).chopped(1));
  }
  // Listing needs only the head, so the compressed answers are never read for it.
  if (!withAnswers) return out;
  for (QByteArray* part : {&out.groups, &out.contacts}) {
    const QByteArray length = file.read(8);
    if (length.size() != 8) damaged(QT_TRANSLATE_NOOP("Snapshots", "it ends early"));
    const quint64 size = qFromBigEndian<quint64>(length.constData());
    // The length is checked against the file's whole size as well as kMaxPart, so a damaged length
    // cannot make read allocate far beyond the file.
    if (size > kMaxPart || size > quint64(file.size()))
      damaged(QT_TRANSLATE_NOOP("Snapshots", "a length is out of range"));
    const QByteArray packed = file.read(qint64(size));
    if (quint64(packed.size()) != size) damaged(QT_TRANSLATE_NOOP("Snapshots", "it ends early"));
    // Groups come before contacts, the order in which WriteSnapshot appends them.
    switch (unpack(packed, maxAnswerBytes, *part)) {
      case Unpacked::ok:
        break;
      case Unpacked::damaged:
        damaged(QT_TRANSLATE_NOOP("Snapshots", "an answer does not decompress"));
        break;
      case Unpacked::tooLarge:
        // An answer over the limit gets its own message naming the limit, rather than being
        // reported as damage.
        fail(QCoreApplication::translate(
                 "Snapshots",
                 "The snapshot \"%1\" holds an answer larger than the limit of %2 bytes.")
                 .arg(shown(path))
                 .arg(maxAnswerBytes));
    }
  }
  // Anything after the second answer counts as damage.
  if (!file.atEnd()) damaged(QT_TRANSLATE_NOOP("Snapshots", "it goes on after its answers"));
  return out;
}

// An absent or unparsable value gives an invalid QDateTime.
QDateTime headerTime(const Parsed& parsed, const char* key) {
  return QDateTime::fromString(QString::fromLatin1(parsed.header.value(key)), Qt::ISODateWithMs);
}

// The fixed-width UTC stamp with milliseconds makes name order follow time order; two writes in
// the same millisecond get the same name.
QString fileNameFor(const QDateTime& now) {
  return QStringLiteral("snapshot-") +
         now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'")) + kSuffix;
}

}  // namespace

// The API host and the user GUID, joined by a space. It is written into each head and compared
// byte for byte when listing.
QByteArray SnapshotAccount(const TYContacts& book) {
  return book.Service.apiHost + ' ' + book.UserGuid;
}

QList<TSnapshotInfo> ListSnapshots(const QString& folder, const QByteArray& account) {
  QList<TSnapshotInfo> out;
  const QDir dir(folder);
  for (const QFileInfo& entry :
       dir.entryInfoList({QStringLiteral("snapshot-*") + kSuffix}, QDir::Files, QDir::Name)) {
    try {
      const Parsed parsed = parse(entry.absoluteFilePath(), false);
      const QByteArray owner = parsed.header.value("account");
      // An empty account lists the snapshots of every account; a file that parse refuses throws
      // and is skipped.
      if (!account.isEmpty() && owner != account) continue;
      TSnapshotInfo info;
      info.Path = entry.absoluteFilePath();
      info.Account = owner;
      info.Downloaded = headerTime(parsed, "downloaded");
      info.Taken = headerTime(parsed, "taken");
      info.Groups = parsed.header.value("groups").toInt();
      info.Contacts = parsed.header.value("contacts").toInt();
      out.append(info);
    } catch (const SnapshotError&) {
      // Not one of ours, or damaged: listed for no account.
    }
  }
  // Newest taken first; equal times fall back to descending path, which with these names also
  // means newest first.
  std::sort(out.begin(), out.end(), [](const TSnapshotInfo& a, const TSnapshotInfo& b) {
    return a.Taken != b.Taken ? a.Taken > b.Taken : a.Path > b.Path;
  });
  return out;
}

QString WriteSnapshot(const QString& folder, const TYContacts& book, const QDateTime& now,
                      int keep) {
  const TServiceSession::DownloadedAnswers& answers = book.Service.lastDownload;
  // The answers come from book.Service.lastDownload, so without a download there is nothing to
  // keep.
  if (!answers.At.isValid())
    fail(QCoreApplication::translate("Snapshots", "There is no download to keep in a snapshot."));
  const QByteArray account = SnapshotAccount(book);
  const QByteArray downloaded = answers.At.toUTC().toString(Qt::ISODateWithMs).toLatin1();

  QList<TSnapshotInfo> existing = ListSnapshots(folder, account);
  QString path;
  // When the newest snapshot of this account holds the same download time, compared as ISO text,
  // its file is kept and nothing is written; only the pruning below runs.
  if (!existing.isEmpty() &&
      existing.first().Downloaded.toString(Qt::ISODateWithMs).toLatin1() == downloaded) {
    path = existing.first().Path;
  } else {
    if (!QDir().mkpath(folder))
      fail(QCoreApplication::translate("Snapshots", "Cannot make the snapshot folder \"%1\".")
               .arg(shown(folder)));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The name comes from now, so a second write in the same millisecond replaces the first on
    // commit.
    path = QDir(folder).filePath(fileNameFor(now));
    QSaveFile file(path);
    // The error text is taken before cancelWriting, which drops the temporary file and leaves any
    // file at path as it was; then the function throws.
    const auto cannot = [&path, &file]() {
      const QString why = file.errorString();
      file.cancelWriting();
      fail(QCoreApplication::translate("Snapshots", "Cannot write the snapshot \"%1\": %2.")
               .arg(shown(path), why));
    };
    if (!file.open(QIODevice::WriteOnly)) cannot();
    // The answers hold the user's contacts: readable by the owner only, set
    // before anything is in the file.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) cannot();
    // These keys are the ones ListSnapshots reads back. The counts come from the download, not
    // from parsing the answers.
    QByteArray content = kFormat + '\n';
    content += "account: " + account + '\n';
    content += "downloaded: " + downloaded + '\n';
    content += "taken: " + now.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    content += "groups: " + QByteArray::number(answers.GroupCount) + '\n';
    content += "contacts: " + QByteArray::number(answers.ContactCount) + '\n';
    content += '\n';
    content += lengthPrefixed(answers.Groups);
    content += lengthPrefixed(answers.Contacts);
    if (file.write(content) != content.size()) cannot();
    // QSaveFile puts the file at path only on commit, so a failure leaves no partial snapshot
    // there.
    if (!file.commit()) cannot();
    // The new one is the newest, whatever the clock said of the others.
    existing.prepend(
        TSnapshotInfo{path, answers.At, now, answers.GroupCount, answers.ContactCount, account});
  }
  // existing is newest first, so entries from index keep onward are removed, e.g. keep 3 of 5
  // removes the 4th and 5th. A keep below 1 still keeps the newest.
  for (qsizetype i = std::max(keep, 1); i < existing.size(); ++i) QFile::remove(existing[i].Path);
  return path;
}

void ReadSnapshot(const QString& path, TYContacts& into, qint64 maxAnswerBytes) {
  const Parsed parsed = parse(path, true, maxAnswerBytes);
  // parse throws before anything is cleared, so a damaged file leaves into as it was. An empty
  // groups answer is not parsed at all, while the contacts answer always is.
  into.GroupList.clear();
  into.ContactList.clear();
  if (!parsed.groups.isEmpty()) into.ParseCategories(parsed.groups);
  into.ParseContacts(parsed.contacts);
}

namespace {

// Sets a contact's content to another's (texts, birthday, user fields and
// memberships given as the book's group ids), through the setters so that
// the record keeps what the service holds and becomes pending.
class ContentRestorer {
 public:
  explicit ContentRestorer(TYContacts& book) : book_(book) {}

  void mapGroup(const QByteArray& snapshotId, TYGroup* group) { groups_.insert(snapshotId, group); }

  // True when anything changed.
  bool restore(TYContact& contact, const TYContact& from) {
    bool changed = false;
    // Only the texts and members whose role is field are set; members of any other role stay as
    // the book has them.
    ForEachContactMember([&](const auto& entry) {
      if constexpr (kIsTexts<decltype(entry)>)
        changed = restoreTexts(contact, from) || changed;
      else if constexpr (kRoleOf<decltype(entry)> == TMemberRole::field)
        changed = restoreField(contact, entry.member, from.*entry.member) || changed;
    });
    return changed;
  }

 private:
  bool restoreTexts(TYContact& contact, const TYContact& from) {
    bool changed = false;
    for (const TContactTextField& field : kContactTextFields) {
      const QString& value = from.*field.member;
      // An equal text is skipped, so it neither marks the record nor counts as a change.
      if (contact.*field.member == value) continue;
      changed = true;
      if (field.setter) {
        (contact.*field.setter)(value);
      } else {
        contact.MarkModified();  // keeps the original before the change
        contact.*field.member = value;
      }
    }
    return changed;
  }

  bool restoreField(TYContact& contact, TDateTime TYContact::*member, TDateTime value) {
    if (contact.*member == value) return false;
    contact.MarkModified();  // keeps the original before the change
    contact.*member = value;
    return true;
  }

  bool restoreField(TYContact& contact, TUserFieldList TYContact::*member,
                    const TUserFieldList& from) {
    const TUserFieldList& fields = contact.*member;
    // With both ranges given, std::equal compares the lengths and each field by value, so the same
    // fields in another order count as a change.
    if (std::equal(fields.begin(), fields.end(), from.begin(), from.end(),
                   [](const auto& a, const auto& b) { return *a == *b; }))
      return false;
    // The list is rebuilt from each field's name and value only.
    contact.ClearUserFields();
    for (const auto& field : from) contact.AddUserField(field->Name, field->Value);
    return true;
  }

  // Memberships: the snapshot's group ids through the groups mapped to them.
  bool restoreField(TYContact& contact, TIdList TYContact::*, const TIdList& from) {
    bool changed = false;
    QList<TYGroup*> wanted;
    for (const QByteArrayView id : from)
      if (TYGroup* group = groups_.value(id.toByteArray())) wanted.append(group);
    for (const auto& group : book_.GroupList) {
      const bool want = wanted.contains(group.get());
      if (want == contact.InGroup(*group)) continue;
      if (want) {
        contact.AddToGroup(*group);
      } else {
        contact.RemoveFromGroup(*group);
      }
      changed = true;
    }
    return changed;
  }

  TYContacts& book_;
  QHash<QByteArray, TYGroup*> groups_;  // by the snapshot's id
};

}  // namespace

TRestoreCounts PrepareRestore(TYContacts& book, const TYContacts& snapshot) {
  // Refused while anything is pending, so every change below, and every count, comes from the
  // restore alone.
  if (book.PendingChangeCount() > 0)
    fail(QCoreApplication::translate(
        "Snapshots", "Store or revert the pending changes before restoring a snapshot."));
  TRestoreCounts counts;
  ContentRestorer restorer(book);

  QHash<QByteArray, TYGroup*> groupsById;
  for (const auto& group : book.GroupList) groupsById.insert(group->Id, group.get());
  QSet<TYGroup*> keptGroups;
  for (const auto& kept : snapshot.GroupList) {
    // Groups are matched by id. One the book lacks comes from AddGroup with the snapshot's name,
    // and its id is not set to the snapshot's; mapGroup links the two ids for memberships.
    TYGroup* group = groupsById.value(kept->Id);
    if (!group) {
      group = book.AddGroup();
      group->SetName(kept->Name);
      ++counts.Created;
    } else if (group->Name != kept->Name) {
      group->SetName(kept->Name);
      ++counts.Changed;
    }
    keptGroups.insert(group);
    restorer.mapGroup(kept->Id, group);
  }

  QHash<QByteArray, TYContact*> contactsById;
  for (const auto& contact : book.ContactList) contactsById.insert(contact->Id, contact.get());
  QSet<TYContact*> keptContacts;
  for (const auto& kept : snapshot.ContactList) {
    // A contact the book lacks is added and filled; the restore result is ignored, and it counts
    // as Created rather than Changed.
    TYContact* contact = contactsById.value(kept->Id);
    if (!contact) {
      contact = book.AddContact();
      restorer.restore(*contact, *kept);
      ++counts.Created;
    } else if (restorer.restore(*contact, *kept)) {
      ++counts.Changed;
    }
    keptContacts.insert(contact);
  }
  // Every book contact that matched no snapshot contact is marked deleted, and below every group
  // that matched none is deleted; both add to the same Deleted count.
  for (const auto& contact : book.ContactList) {
    if (keptContacts.contains(contact.get())) continue;
    contact->MarkDeleted();
    ++counts.Deleted;
  }
  for (const auto& group : book.GroupList) {
    if (keptGroups.contains(group.get())) continue;
    group->Delete();
    ++counts.Deleted;
  }
  return counts;
}
