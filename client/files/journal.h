#pragma once
// The journal of pending changes: every record that the next store would
// send, whole, beside the version the service last confirmed (its base, the
// record's Original) and the time of its change, and the unchanged groups
// its contacts are members of, in one file. A crash, a
// killed session or a power cut then loses no edit: the next start offers the
// journal back, and after the next download it is merged field by field into
// the fresh book, each record's base telling what the service changed
// meanwhile (a field changed on both sides is a conflict for the user).
//
// The file (little-endian throughout):
//   8 bytes   "PLCJRNL\n"
//   u32       format version (kJournalVersion; kJournalOldestVersion and
//             later are read)
//   u64       size of the body in bytes
//   body      account, time of writing, revision, groups, contacts
//   32 bytes  SHA-256 of everything before it
// A text is a u32 count of UTF-16 code units (0xFFFFFFFF: a null text) and
// the code units; an 8-bit text a u32 count of bytes and the bytes; a
// date-time the day count as an IEEE double. The reader refuses a file whose
// head, size, checksum or body is not what this version writes, with a
// TJournalError that says which; it never repairs one.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "contact_fields.h"
#include "datetime.h"
#include "merge.h"
#include "model.h"

// A contact in the journal is the members of kContactMembers in their order,
// its texts those of kContactTextFields in the table's order, so the layout
// changes with either list. The version and the lists' sizes are tied: a
// member or a text added stops the build here until the journal gets a new
// version (and a way to read the old one).
//
// Versions: 1 wrote the members up to NeedsReread; 2 added SentFields (what
// the last upload sent of a new contact); 3 added a group's SentName after
// its base. Journals of versions 1 and 2 are still read, without what came
// later; a newer one is refused.
inline constexpr std::uint32_t kJournalVersion = 3;
inline constexpr std::uint32_t kJournalOldestVersion = 1;
inline constexpr int kJournalTextCount = 31;
inline constexpr int kJournalMemberCount = 12;
static_assert(kContactTextCount == kJournalTextCount && kContactMemberCount == kJournalMemberCount,
              "the record's description changed the journal's layout: raise kJournalVersion and "
              "set kJournalTextCount and kJournalMemberCount to the new sizes");

// The account a journal belongs to: its changes are never applied to another.
struct TJournalAccount {
  QByteArray UserGuid;
  QByteArray ConsumerKey;
  QByteArray ApiHost;
  bool operator==(const TJournalAccount& other) const = default;
  static TJournalAccount Of(const TYContacts& book) {
    return {book.UserGuid, book.ConsumerKey, book.Service.apiHost};
  }
};

struct TJournalGroup {
  QByteArray Id;
  QString Name;
  TDateTime Created = 0;
  TDateTime Updated = 0;
  ::ChangeState ChangeState = csNew;
  std::optional<TYGroup::Confirmed> Original;
  qint64 ChangedAt = 0;  // milliseconds since 1970, UTC
  QString SentName;      // see TYGroup::SentName
};

struct TJournalContact {
  std::unique_ptr<TYContact> Record;    // no owner
  std::unique_ptr<TYContact> Original;  // the base; null for a new record
  qint64 ChangedAt = 0;                 // milliseconds since 1970, UTC
};

struct TJournal {
  TJournalAccount Account;
  qint64 WrittenAt = 0;  // milliseconds since 1970, UTC
  int Revision = 0;
  // The book was waiting for a download after a store whose answer was lost,
  // or a store was under way when the journal was written: the service may
  // hold some of these changes already: the merge then settles new records
  // the service holds already (JournalMergeOptions).
  bool StoreOutcomeUnknown = false;
  std::vector<TJournalGroup> Groups;
  std::vector<TJournalContact> Contacts;

  // Groups holds the pending groups and, unchanged, those that pending
  // contacts are members of (the merge asks about a membership of a group
  // the service removed meanwhile).

  // Pending records by their change state, groups and contacts together.
  int Count(::ChangeState state) const;
  // Every pending record.
  int Count() const;
  // The earliest and the latest change; 0 for an empty journal.
  qint64 FirstChange() const;
  qint64 LastChange() const;
};

// Why a journal could not be read.
enum class TJournalDamage {
  unreadable,    // the file could not be read at all
  empty,         // no bytes
  notJournal,    // does not begin as a journal does
  otherVersion,  // a journal of another format version
  truncated,     // shorter or longer than its head says
  checksum,      // a byte differs from what was written
  malformed,     // checksum right, body not what this version writes
};

class TJournalError : public std::runtime_error {
 public:
  TJournalError(TJournalDamage damage, const QString& message)
      : std::runtime_error(message.toStdString()), damage_(damage) {}
  TJournalDamage damage() const { return damage_; }

 private:
  TJournalDamage damage_;
};

// Whether a record belongs in the journal: it is pending, and it is not the
// deletion of a record the service never stored (which sends nothing).
bool IsJournalled(const TYGroup& group);
bool IsJournalled(const TYContact& contact);
// The number of records that belong in the journal.
int JournalledCount(const TYContacts& book);

// When each journalled record last changed. A record keeps the time it was
// given while its change state and Updated stay as they were; when either
// moved it is stamped anew. Deleting a contact leaves Updated alone, so the
// state is watched too.
class TChangeStamps {
 public:
  // The record's time, stamping it now when it changed since the last look.
  qint64 Stamp(bool group, const QByteArray& id, ::ChangeState state, TDateTime updated,
               qint64 now);
  // Gives a record a time, as a journal that is applied says.
  void Seed(bool group, const QByteArray& id, ::ChangeState state, TDateTime updated, qint64 at);
  // Forgets every record that was not stamped since the last call.
  void Prune();
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    ::ChangeState state;
    TDateTime updated;
    qint64 at;
    bool seen;
  };
  static QByteArray key(bool group, const QByteArray& id);
  QHash<QByteArray, Entry> entries_;
};

// The journal of the book's pending records, as file bytes; stamps gives each
// record its time of change (now for a record not seen before). With
// storeUnderWay the journal says that the outcome is unknown, as for a book
// with Service.storeOutcomeUnknown: it is written just before an upload goes
// out, so that a session that ends during the store leaves a journal that
// says so.
QByteArray EncodeJournal(const TYContacts& book, TChangeStamps& stamps, qint64 now,
                         bool storeUnderWay = false);
// Reads file bytes; a damaged or foreign file raises TJournalError.
TJournal DecodeJournal(const QByteArray& bytes);

// Writes bytes to path atomically (the old file stays until the new one is
// complete) with permissions for the owner only, creating the folder when
// needed. False with a message in *error when it could not.
bool WriteJournalFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Reads and decodes the journal at path; raises TJournalError.
TJournal ReadJournalFile(const QString& path);
// Moves the file at path aside, to "<path>.<reason>-<yyyyMMdd-HHmmss>" (a
// number added when that exists). The new path, or empty when it could not.
QString SetJournalAside(const QString& path, const QString& reason);

// Called after the bytes have been written and before they replace the old
// file; for tests that end the writer at that point.
extern std::function<void()> JournalBeforeCommitHook;

// ---------------------------------------------------------------- applying
//
// A journal is applied with the same three-way merge as Refresh and the
// store's check (client/book/merge.h): its records are "mine", their Originals
// the bases, and a fresh download "theirs".

// The journal's records as a book of their own, for the merge: each group and
// contact with its id, change state, fields and Original as journalled. Its
// new records keep their ids (made here, never stored), so the memberships
// of new contacts in new groups hold. The account and revision are the
// journal's; the book has no session.
std::unique_ptr<TYContacts> JournalBook(const TJournal& journal);

// The options for merging the journal: after a store that was under way, new
// records the service holds already settle onto them instead of being made
// a second time.
TMergeOptions JournalMergeOptions(const TJournal& journal);

// After ApplyMerge put the journal's records onto book: every record of book
// still pending that the journal holds (by id) keeps the journal's time of
// change in stamps. Returns the number of records of book that belong in
// the journal (IsJournalled).
int StampJournalRecords(const TJournal& journal, const TYContacts& book, TChangeStamps& stamps);
