#pragma once
// The journal of pending changes: every record that the next store would
// send, whole, beside the version the service last confirmed (its base, the
// record's Original) and the time of its change, in one file. A crash, a
// killed session or a power cut then loses no edit: the next start offers the
// journal back, and after the next download it is applied on top of the
// fresh book, each record's base telling whether the service changed the
// record meanwhile (a conflict for the user to decide).
//
// The file (little-endian throughout):
//   8 bytes   "PLCJRNL\n"
//   u32       format version (kJournalVersion)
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
#include "model.h"

// A contact in the journal is the members of kContactMembers in their order,
// its texts those of kContactTextFields in the table's order, so the layout
// changes with either list. The version and the lists' sizes are tied: a
// member or a text added stops the build here until the journal gets a new
// version (and a way to read the old one).
inline constexpr std::uint32_t kJournalVersion = 1;
inline constexpr int kJournalTextCount = 31;
inline constexpr int kJournalMemberCount = 11;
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
  // hold some of these changes already. ApplyJournal passes it to the book.
  bool StoreOutcomeUnknown = false;
  std::vector<TJournalGroup> Groups;
  std::vector<TJournalContact> Contacts;

  // Records by their change state, groups and contacts together.
  int Count(::ChangeState state) const;
  int Count() const { return int(Groups.size() + Contacts.size()); }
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

// A journalled record that the service changed or removed since its base.
struct TJournalConflict {
  bool group = false;
  int index = 0;  // in the journal's Groups or Contacts
  bool removedOnService = false;
  bool keepMine = true;  // the user's choice
};

// Compares each journalled record's base with the book as just downloaded.
std::vector<TJournalConflict> FindJournalConflicts(const TJournal& journal, const TYContacts& book);

// Applies the journal to a freshly downloaded book. New records come back as
// new (fresh local ids, memberships following them); changed records take the
// journalled fields and keep the download as their Original; deletions mark
// the downloaded record deleted. A conflict is applied only when its
// keepMine is set (a record the service removed is then made again as a new
// one); otherwise the service's version stays. Memberships of groups that no
// longer exist are dropped. The applied records keep their journalled time in
// stamps. A journal whose StoreOutcomeUnknown is set marks the book so when
// it applied a record: the store then waits for a download. Returns the
// number of records applied.
int ApplyJournal(const TJournal& journal, const std::vector<TJournalConflict>& decisions,
                 TYContacts& book, TChangeStamps& stamps);
