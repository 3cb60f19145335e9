/*
 * Writes and reads the journal of a book's pending changes: a head (magic bytes, format version,
 * body size), a body of little-endian values and a SHA-256 checksum over head and body.
 * EncodeJournal gathers the journalled groups and contacts, stamps each change with the time it
 * was first seen through TChangeStamps, and writes them with TOut. DecodeJournal checks the head,
 * size and checksum before reading the body with TIn, which raises TJournalError on any value that
 * runs past the end or is out of range. The record's members are written and read through
 * ForEachContactMember, so the two directions keep the same order.
 */
#include "journal.h"

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

#include "contact_fields.h"

// When set, it runs after the new journal's bytes are written and before they replace the old
// file.
std::function<void()> JournalBeforeCommitHook;

namespace {

constexpr char kMagic[8] = {'P', 'L', 'C', 'J', 'R', 'N', 'L', '\n'};
// Magic (8), version (4) and body size (8): 20 bytes.
constexpr qsizetype kHeadSize = 8 + 4 + 8;
constexpr qsizetype kChecksumSize = 32;
// A length reserved for a null QString, so that null and empty texts read back as they were
// written.
constexpr std::uint32_t kNullText = 0xFFFFFFFFu;

// Throws std::runtime_error when the digest fails or is not 32 bytes long.
std::array<unsigned char, kChecksumSize> checksum(const char* data, qsizetype size) {
  std::array<unsigned char, kChecksumSize> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data, size_t(size), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != kChecksumSize)
    throw std::runtime_error("SHA-256 is not available");
  return digest;
}

// ---------------------------------------------------------------- writing

// Appends values to one byte array that grows in large steps.
class TOut {
 public:
  explicit TOut(qsizetype reserve) { bytes_.reserve(reserve); }

  void u8(std::uint8_t value) { raw(&value, 1); }
  void u32(std::uint32_t value) {
    value = qToLittleEndian(value);
    raw(&value, 4);
  }
  void u64(std::uint64_t value) {
    value = qToLittleEndian(value);
    raw(&value, 8);
  }
  void i64(qint64 value) { u64(std::uint64_t(value)); }
  void f64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    u64(bits);
  }
  void bytes(QByteArrayView value) {
    u32(std::uint32_t(value.size()));
    raw(value.data(), value.size());
  }
  // A text is its count of UTF-16 units followed by those units in little-endian order; on a
  // little-endian host the string's buffer is copied as it stands.
  void text(const QString& value) {
    if (value.isNull()) {
      u32(kNullText);
      return;
    }
    u32(std::uint32_t(value.size()));
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
      raw(value.constData(), value.size() * 2);
    } else {
      for (const QChar c : value) {
        const char16_t unit = qToLittleEndian(c.unicode());
        raw(&unit, 2);
      }
    }
  }
  // A count of ids, each written as length and bytes.
  void ids(const TIdList& list) {
    u32(std::uint32_t(list.Count()));
    for (const QByteArrayView id : list) bytes(id);
  }
  void raw(const void* data, qsizetype size) {
    if (size > 0) bytes_.append(static_cast<const char*>(data), size);
  }

  QByteArray& data() { return bytes_; }

 private:
  QByteArray bytes_;
};

// A member of the record (kContactMembers) as the journal writes it; a type
// not listed here fails the build until the format says how to write it.
void put(TOut& out, const QByteArray& value) {
  out.bytes(value);
}
void put(TOut& out, TDateTime value) {
  out.f64(value);
}
void put(TOut& out, ::ChangeState value) {
  out.u8(value);
}
void put(TOut& out, const TIdList& value) {
  out.ids(value);
}
void put(TOut& out, const TUserFieldList& value) {
  out.u32(std::uint32_t(value.size()));
  for (const auto& field : value) {
    out.text(field->Name);
    out.text(field->Value);
  }
}
void put(TOut& out, bool value) {
  out.u8(value ? 1 : 0);
}
void put(TOut& out, const QString& value) {
  out.text(value);
}

// The text-fields entry writes every field of kContactTextFields in its order; readContact reads
// them back in the same order.
void writeContact(TOut& out, const TYContact& c) {
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      for (const TContactTextField& field : kContactTextFields) out.text(c.*field.member);
    } else {
      put(out, c.*entry.member);
    }
  });
}

// ---------------------------------------------------------------- reading

class TIn {
 public:
  TIn(const char* data, qsizetype size) : at_(data), end_(data + size) {}

  std::uint8_t u8() {
    std::uint8_t value;
    raw(&value, 1);
    return value;
  }
  std::uint32_t u32() {
    std::uint32_t value;
    raw(&value, 4);
    return qFromLittleEndian(value);
  }
  std::uint64_t u64() {
    std::uint64_t value;
    raw(&value, 8);
    return qFromLittleEndian(value);
  }
  qint64 i64() { return qint64(u64()); }
  double f64() {
    const std::uint64_t bits = u64();
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
  }
  QByteArray bytes() {
    const std::uint32_t size = u32();
    need(size);
    QByteArray value(at_, qsizetype(size));
    at_ += size;
    return value;
  }
  // The length is checked against the bytes left before the string is allocated, so a damaged
  // length raises an error instead of a huge allocation.
  QString text() {
    const std::uint32_t size = u32();
    if (size == kNullText) return QString();
    need(qsizetype(size) * 2);
    QString value(qsizetype(size), Qt::Uninitialized);
    std::memcpy(value.data(), at_, size_t(size) * 2);
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
      for (QChar& c : value) c = QChar(qFromLittleEndian(c.unicode()));
    at_ += qsizetype(size) * 2;
    return value;
  }
  void ids(TIdList& list) {
    list.Clear();
    const std::uint32_t count = u32();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t size = u32();
      need(size);
      list.Append(QByteArrayView(at_, qsizetype(size)));
      at_ += size;
    }
  }
  ::ChangeState state() {
    const std::uint8_t value = u8();
    if (value > csDeleted) malformed();
    return ::ChangeState(value);
  }
  // A count of items that each take at least minSize bytes.
  std::uint32_t count(qsizetype minSize) {
    const std::uint32_t value = u32();
    // Refuses a count that could not fit in what is left: with 40 bytes left and minSize 8, at
    // most 5 items pass, which also bounds the reserve that follows.
    if (qsizetype(value) > (end_ - at_) / minSize) malformed();
    return value;
  }
  bool atEnd() const { return at_ == end_; }

  [[noreturn]] static void malformed() {
    throw TJournalError(
        TJournalDamage::malformed,
        QCoreApplication::translate("Journal",
                                    "The journal's content is not what this version of Pellucard "
                                    "writes."));
  }

 private:
  void need(qsizetype size) {
    if (size > end_ - at_) malformed();
  }
  void raw(void* to, qsizetype size) {
    need(size);
    std::memcpy(to, at_, size_t(size));
    at_ += size;
  }

  const char* at_;
  const char* end_;
};

void get(TIn& in, QByteArray& value) {
  value = in.bytes();
}
void get(TIn& in, TDateTime& value) {
  value = in.f64();
}
void get(TIn& in, ::ChangeState& value) {
  value = in.state();
}
void get(TIn& in, TIdList& value) {
  in.ids(value);
}
void get(TIn& in, TUserFieldList& value) {
  // Each field is two texts of at least 4 bytes each.
  const std::uint32_t count = in.count(8);
  value.clear();
  value.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    auto field = std::make_unique<TYUserField>();
    field->Name = in.text();
    field->Value = in.text();
    value.push_back(std::move(field));
  }
}
void get(TIn& in, bool& value) {
  value = in.u8() != 0;
}
void get(TIn& in, QString& value) {
  value = in.text();
}

// Whether a journal of the given version holds the member: members added
// after the first version are missing from older journals (and stay empty).
bool holdsMember(std::uint32_t version, const char* name) {
  return version >= 2 || std::strcmp(name, "SentFields") != 0;
}

// The contact has no book; a member that holdsMember rules out for this version is left as the
// constructor set it.
std::unique_ptr<TYContact> readContact(TIn& in, std::uint32_t version) {
  auto c = std::make_unique<TYContact>(nullptr, TYContact::Unread{});
  ForEachContactMember([&](const auto& entry) {
    if constexpr (kIsTexts<decltype(entry)>) {
      for (const TContactTextField& field : kContactTextFields) c.get()->*field.member = in.text();
    } else {
      if (holdsMember(version, entry.name)) get(in, c.get()->*entry.member);
    }
  });
  return c;
}

}  // namespace

// ---------------------------------------------------------------- TJournal

int TJournal::Count() const {
  // Only new, modified and deleted records are counted; unchanged groups carried along are not.
  return Count(csNew) + Count(csModified) + Count(csDeleted);
}

int TJournal::Count(::ChangeState state) const {
  int count = 0;
  for (const TJournalGroup& group : Groups)
    if (group.ChangeState == state) ++count;
  for (const TJournalContact& contact : Contacts)
    if (contact.Record->ChangeState == state) ++count;
  return count;
}

// Unchanged groups are skipped because they carry a ChangedAt of 0; 0 is returned when nothing has
// changed.
qint64 TJournal::FirstChange() const {
  qint64 first = 0;
  auto take = [&first](qint64 at) {
    if (first == 0 || at < first) first = at;
  };
  for (const TJournalGroup& group : Groups)
    if (group.ChangeState != csUnchanged) take(group.ChangedAt);
  for (const TJournalContact& contact : Contacts) take(contact.ChangedAt);
  return first;
}

qint64 TJournal::LastChange() const {
  qint64 last = 0;
  for (const TJournalGroup& group : Groups) last = std::max(last, group.ChangedAt);
  for (const TJournalContact& contact : Contacts) last = std::max(last, contact.ChangedAt);
  return last;
}

// ---------------------------------------------------------------- records

bool IsJournalled(const TYGroup& group) {
  // A record deleted while its id is still one for which IsLocalId holds is left out of the
  // journal, like an unchanged one.
  if (group.ChangeState == csUnchanged) return false;
  return !(group.ChangeState == csDeleted && IsLocalId(group.Id));
}

bool IsJournalled(const TYContact& contact) {
  if (contact.ChangeState == csUnchanged) return false;
  return !(contact.ChangeState == csDeleted && IsLocalId(contact.Id));
}

int JournalledCount(const TYContacts& book) {
  int count = 0;
  for (const auto& group : book.GroupList)
    if (IsJournalled(*group)) ++count;
  for (const auto& contact : book.ContactList)
    if (IsJournalled(*contact)) ++count;
  return count;
}

// ---------------------------------------------------------------- stamps

QByteArray TChangeStamps::key(bool group, const QByteArray& id) {
  // A one-letter prefix keeps a group and a contact with the same id apart.
  QByteArray key;
  key.reserve(id.size() + 1);
  key.append(group ? 'g' : 'c').append(id);
  return key;
}

qint64 TChangeStamps::Stamp(bool group, const QByteArray& id, ::ChangeState state,
                            TDateTime updated, qint64 now) {
  // The entry keeps its earlier time while its state and Updated stay the same; a new entry or a
  // change of either restarts it at now.
  Entry& entry = entries_[key(group, id)];
  if (entry.at == 0 || entry.state != state || entry.updated != updated)
    entry = Entry{state, updated, now, true};
  entry.seen = true;
  return entry.at;
}

void TChangeStamps::Seed(bool group, const QByteArray& id, ::ChangeState state, TDateTime updated,
                         qint64 at) {
  entries_[key(group, id)] = Entry{state, updated, at, true};
}

// Drops each entry not stamped or seeded since the last prune and clears the marks of the rest, so
// an entry lives only while EncodeJournal keeps stamping it.
void TChangeStamps::Prune() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->seen) {
      it = entries_.erase(it);
    } else {
      it->seen = false;
      ++it;
    }
  }
}

// ---------------------------------------------------------------- encoding

QByteArray EncodeJournal(const TYContacts& book, TChangeStamps& stamps, qint64 now,
                         bool storeUnderWay) {
  std::vector<const TYGroup*> groups;
  std::vector<const TYContact*> contacts;
  // Only an initial capacity for the output; the array still grows past it if needed.
  qsizetype estimate = kHeadSize + kChecksumSize + 256;
  for (const auto& group : book.GroupList)
    if (IsJournalled(*group)) {
      groups.push_back(group.get());
      estimate += 128 + group->Name.size() * 4;
    }
  for (const auto& contact : book.ContactList)
    if (IsJournalled(*contact)) {
      contacts.push_back(contact.get());
      // The record and its base: the texts' heads and some text each.
      estimate += 2 * (kContactTextCount * 4 + 512);
    }
  // The unchanged groups that journalled contacts are members of go along,
  // unchanged, without a base or a time: the merge after a restart must know
  // a group that the service removed meanwhile to ask whether to make it
  // again, as it does for a book that was never closed.
  if (!contacts.empty() && groups.size() < book.GroupList.size()) {
    // Ids are compared in lower case, so a contact's category matches a group id that differs only
    // in case.
    QSet<QByteArray> used;
    for (const TYContact* contact : contacts)
      for (const QByteArrayView id : contact->Categories) used.insert(id.toByteArray().toLower());
    for (const auto& group : book.GroupList)
      if (group->ChangeState == csUnchanged && used.contains(group->Id.toLower())) {
        groups.push_back(group.get());
        estimate += 128 + group->Name.size() * 4;
      }
  }

  TOut out(estimate);
  out.raw(kMagic, sizeof kMagic);
  out.u32(kJournalVersion);
  // Patched once the body is written: it starts at byte 12, after the magic and the version.
  out.u64(0);  // the body's size, set below
  const qsizetype bodyStart = out.data().size();

  const TJournalAccount account = TJournalAccount::Of(book);
  out.bytes(account.UserGuid);
  out.bytes(account.ConsumerKey);
  out.bytes(account.ApiHost);
  out.i64(now);
  out.u32(std::uint32_t(book.Revision));
  // The flag is set when the outcome of a store is unknown or a store is under way.
  out.u8(book.Service.storeOutcomeUnknown || storeUnderWay ? 1 : 0);
  // The reader refuses a journal whose count of text fields differs from its own.
  out.u32(std::uint32_t(kContactTextCount));

  out.u32(std::uint32_t(groups.size()));
  for (const TYGroup* group : groups) {
    out.bytes(group->Id);
    out.text(group->Name);
    out.f64(group->Created);
    out.f64(group->Updated);
    out.u8(group->ChangeState);
    // Carried-along unchanged groups get 0, which FirstChange skips.
    out.i64(group->ChangeState == csUnchanged
                ? 0
                : stamps.Stamp(true, group->Id, group->ChangeState, group->Updated, now));
    out.u8(group->Original ? 1 : 0);
    if (group->Original) {
      out.text(group->Original->Name);
      out.f64(group->Original->Updated);
    }
    out.text(group->SentName);
  }
  out.u32(std::uint32_t(contacts.size()));
  for (const TYContact* contact : contacts) {
    out.i64(stamps.Stamp(false, contact->Id, contact->ChangeState, contact->Updated, now));
    writeContact(out, *contact);
    out.u8(contact->Original ? 1 : 0);
    if (contact->Original) writeContact(out, *contact->Original);
  }
  // Called after every journalled record has been stamped, so only the stamps of records no longer
  // in the journal drop.
  stamps.Prune();

  QByteArray& bytes = out.data();
  const std::uint64_t bodySize = qToLittleEndian(std::uint64_t(bytes.size() - bodyStart));
  // The checksum is taken after this, so it also covers the patched size.
  std::memcpy(bytes.data() + 12, &bodySize, 8);
  const auto digest = checksum(bytes.constData(), bytes.size());
  out.raw(digest.data(), kChecksumSize);
  return std::move(bytes);
}

// ---------------------------------------------------------------- decoding

TJournal DecodeJournal(const QByteArray& bytes) {
  if (bytes.isEmpty())
    throw TJournalError(TJournalDamage::empty,
                        QCoreApplication::translate("Journal", "The journal is empty."));
  // The checks run from the cheapest to the checksum, each with its own TJournalDamage kind,
  // before any of the body is read.
  if (bytes.size() < qsizetype(sizeof kMagic) ||
      std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
    throw TJournalError(
        TJournalDamage::notJournal,
        QCoreApplication::translate("Journal",
                                    "The file is not a journal of Pellucard's pending changes."));
  if (bytes.size() < kHeadSize + kChecksumSize)
    throw TJournalError(TJournalDamage::truncated,
                        QCoreApplication::translate("Journal", "The journal is cut short."));
  std::uint32_t version;
  std::memcpy(&version, bytes.constData() + 8, 4);
  version = qFromLittleEndian(version);
  if (version < kJournalOldestVersion || version > kJournalVersion)
    throw TJournalError(TJournalDamage::otherVersion,
                        QCoreApplication::translate(
                            "Journal",
                            "The journal was written in format %1; this version of Pellucard "
                            "reads format %2.")
                            .arg(version)
                            .arg(kJournalVersion));
  std::uint64_t bodySize;
  std::memcpy(&bodySize, bytes.constData() + 12, 8);
  bodySize = qFromLittleEndian(bodySize);
  // For a 100-byte file, 100 - 20 - 32 = 48 bytes must be the recorded body size.
  const std::uint64_t available = std::uint64_t(bytes.size() - kHeadSize - kChecksumSize);
  if (bodySize != available)
    throw TJournalError(
        TJournalDamage::truncated,
        bodySize > available
            ? QCoreApplication::translate("Journal", "The journal is cut short.")
            : QCoreApplication::translate("Journal", "The journal is longer than it says."));
  const qsizetype checked = bytes.size() - kChecksumSize;
  const auto digest = checksum(bytes.constData(), checked);
  if (std::memcmp(digest.data(), bytes.constData() + checked, kChecksumSize) != 0)
    throw TJournalError(
        TJournalDamage::checksum,
        QCoreApplication::translate(
            "Journal", "The journal is damaged: its checksum does not match its content."));

  // The reader sees the body only: neither the head nor the checksum.
  TIn in(bytes.constData() + kHeadSize, qsizetype(bodySize));
  TJournal journal;
  journal.Account.UserGuid = in.bytes();
  journal.Account.ConsumerKey = in.bytes();
  journal.Account.ApiHost = in.bytes();
  journal.WrittenAt = in.i64();
  journal.Revision = int(in.u32());
  journal.StoreOutcomeUnknown = in.u8() != 0;
  if (in.u32() != std::uint32_t(kContactTextCount)) TIn::malformed();

  // The fewest bytes a group takes: id and name lengths, two times, state, change time and the
  // original flag.
  const std::uint32_t groups = in.count(4 + 4 + 8 + 8 + 1 + 8 + 1);
  journal.Groups.reserve(groups);
  for (std::uint32_t i = 0; i < groups; ++i) {
    TJournalGroup group;
    group.Id = in.bytes();
    group.Name = in.text();
    group.Created = in.f64();
    group.Updated = in.f64();
    group.ChangeState = in.state();
    group.ChangedAt = in.i64();
    const std::uint8_t hasOriginal = in.u8();
    if (hasOriginal > 1) TIn::malformed();
    if (hasOriginal) {
      TYGroup::Confirmed original;
      original.Name = in.text();
      original.Updated = in.f64();
      group.Original = original;
    }
    // Older formats have no SentName, which then stays empty.
    if (version >= 3) group.SentName = in.text();
    journal.Groups.push_back(std::move(group));
  }
  const std::uint32_t contacts = in.count(8 + 4 + kContactTextCount * 4);
  journal.Contacts.reserve(contacts);
  for (std::uint32_t i = 0; i < contacts; ++i) {
    TJournalContact contact;
    contact.ChangedAt = in.i64();
    contact.Record = readContact(in, version);
    const std::uint8_t hasOriginal = in.u8();
    if (hasOriginal > 1) TIn::malformed();
    if (hasOriginal) contact.Original = readContact(in, version);
    journal.Contacts.push_back(std::move(contact));
  }
  // Bytes left over after the last contact also count as malformed.
  if (!in.atEnd()) TIn::malformed();
  return journal;
}

// ---------------------------------------------------------------- files

bool WriteJournalFile(const QString& path, const QByteArray& bytes, QString* error) {
  auto fail = [error](const QString& message) {
    if (error) *error = message;
    return false;
  };
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath()))
    return fail(QCoreApplication::translate("Journal", "Cannot create the folder \"%1\".")
                    .arg(QDir::toNativeSeparators(info.absolutePath())));
  // QSaveFile writes to a temporary file and replaces the journal only on commit, so a failure
  // leaves the previous journal as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  // The journal holds the user's contacts: readable and writable by the
  // owner only, set on the temporary file before anything is in it.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString message = file.errorString();
    file.cancelWriting();
    return fail(message);
  }
  // A short write does not always set an error; committing after one would
  // replace the good journal with a cut one.
  if (file.write(bytes) != bytes.size()) {
    const QString message = file.errorString();
    file.cancelWriting();
    return fail(message.isEmpty()
                    ? QCoreApplication::translate("Journal", "Not every byte was written.")
                    : message);
  }
  if (JournalBeforeCommitHook) JournalBeforeCommitHook();
  // Commit also reports a failure of a write that QSaveFile recorded earlier.
  if (!file.commit()) return fail(file.errorString());
  return true;
}

TJournal ReadJournalFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TJournalError(TJournalDamage::unreadable, file.errorString());
  const QByteArray bytes = file.readAll();
  // A read that fails partway is reported as unreadable rather than decoded from a partial
  // content.
  if (file.error() != QFileDevice::NoError)
    throw TJournalError(TJournalDamage::unreadable, file.errorString());
  return DecodeJournal(bytes);
}

QString SetJournalAside(const QString& path, const QString& reason) {
  // The file is renamed after path, the reason and the current local time to the second; a taken
  // name gets -2, -3 and so on appended.
  const QString stem = path + QLatin1Char('.') + reason + QLatin1Char('-') +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = stem;
  for (int n = 2; QFileInfo::exists(target); ++n)
    target = stem + QLatin1Char('-') + QString::number(n);
  // An empty string when the rename fails.
  return QFile::rename(path, target) ? target : QString();
}
