#pragma once
// Snapshots of the book as the service held it: before each store the two
// answers of the last download are kept, compressed, in a folder of the
// user's, so that a store that went wrong can be undone. A snapshot is read
// back into a book of its own; PrepareRestore turns the difference between
// that book and the current one into pending changes, which the next store
// sends like any others.
//
// A snapshot file: a header of "key: value" lines (the first one the format
// name), a blank line, then the groups' and the contacts' answers, each
// compressed and behind its length. Written atomically, readable by its
// owner only.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <stdexcept>

class TYContacts;

// A snapshot could not be written or read; what() says which file and why.
class SnapshotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSnapshotInfo {
  QString Path;
  QDateTime Downloaded;  // when the answers arrived (UTC)
  QDateTime Taken;       // when the snapshot was written (UTC)
  int Groups = 0;
  int Contacts = 0;
  QByteArray Account;  // SnapshotAccount of the book it was written from
};

// The account a book's snapshots belong to: the API host and the user's id.
QByteArray SnapshotAccount(const TYContacts& book);

// Writes the book's last download into folder (made when missing) unless the
// newest snapshot of the account holds that download already, then keeps the
// newest `keep` snapshots of the account and removes older ones. Returns the
// path written, or the existing one. Raises SnapshotError when the book holds
// no download or the file cannot be written.
QString WriteSnapshot(const QString& folder, const TYContacts& book, const QDateTime& now,
                      int keep);

// The account's snapshots in folder, newest first; an empty account lists
// every account's. Files that cannot be read as snapshots are left out.
QList<TSnapshotInfo> ListSnapshots(const QString& folder, const QByteArray& account);

// Reads a snapshot's answers into an empty book (its groups and contacts, all
// unchanged). An answer larger than maxAnswerBytes once decompressed (the
// limit a download keeps to, THttpClient::maxAnswerBytes) is not
// decompressed. Raises SnapshotError for a damaged file or an answer over
// the limit, and XmlError or ConversionError for answers that cannot be read.
void ReadSnapshot(const QString& path, TYContacts& into, qint64 maxAnswerBytes);

struct TRestoreCounts {
  int Created = 0;  // records the snapshot holds and the book no longer
  int Changed = 0;  // records whose fields, name or memberships go back
  int Deleted = 0;  // records the book holds and the snapshot does not
};

// Makes the book's records pending so that storing them brings the service
// back to the snapshot: records to re-create (as new records with the
// snapshot's content), fields, names and memberships to set back, records to
// delete. The book must have no pending changes. Records are matched by id.
TRestoreCounts PrepareRestore(TYContacts& book, const TYContacts& snapshot);
