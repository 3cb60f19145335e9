#pragma once
// The book's session with the service, beside its records and its account
// (TYContacts): where the service is, what a command tells along the way
// (the step it is at, the upload going out, a new token), and what the last
// download and the last store left.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class TYContacts;

// A step of a command that the user may wait for ("Signing in", "Uploading
// 12 changes"): its text, and whether stopping the command is still
// possible. Once the answer to an upload is being applied it is not: the
// service has stored the changes, and the records take its answer whole.
struct TStep {
  QString text;
  bool cancellable = true;
};

// What the last store did with each record it sent, written by the
// reconciliation of the service's answer (upload.cpp). A record the answer
// did not confirm stays pending and has StoreRefused set; one it confirmed
// is settled or gone. Empty until a store's answer has been applied.
struct TStoreReport {
  enum class Fate : std::uint8_t {
    accepted,  // stored, and settled on the version the service sent back
    settled,   // stored without the service's version: settled as sent, and
               // read again before the next upload that changes it
    removed,   // deleted on the service, or a deletion of a record it never
               // held (nothing was sent for it)
    refused,   // not confirmed by the answer: still pending
  };
  struct Record {
    bool group = false;
    QByteArray id;  // as the upload named the record (a new one's local id)
    Fate fate = Fate::refused;
  };

  // Groups first, then contacts, each in list order.
  std::vector<Record> records;
  // Contacts whose service field ids were read again before the upload.
  int reread = 0;

  void add(bool group, const QByteArray& id, Fate fate) {
    byId_.insert(key(group, id), records.size());
    records.push_back({group, id, fate});
  }
  // The record the upload named with id; nullptr when it sent no such record.
  const Record* find(bool group, QByteArrayView id) const {
    const auto at = byId_.constFind(key(group, id));
    return at == byId_.constEnd() ? nullptr : &records[*at];
  }
  int count(Fate fate) const {
    int total = 0;
    for (const Record& record : records)
      if (record.fate == fate) ++total;
    return total;
  }

 private:
  static QByteArray key(bool group, QByteArrayView id) {
    return (group ? QByteArrayLiteral("G") : QByteArrayLiteral("C")) + id.toByteArray();
  }
  QHash<QByteArray, size_t> byId_;
};

struct TServiceSession {
  // Settings: the hosts (host with optional ":port") of the login endpoint
  // (https) and of the social API endpoint (http), the default namespace of
  // the change document, and a PEM file of further trusted authorities.
  QByteArray loginHost;
  QByteArray apiHost;
  QByteArray namespaceUri = defaultNamespaceUri();
  QString caFile;
  static QByteArray defaultNamespaceUri() { return QByteArrayLiteral("urn:pellucard:contactsync"); }

  // Called after a sign-in or a renewal stored a new token, token secret and
  // session handle.
  std::function<void(TYContacts& sender)> onSessionChanged;
  // Called when a command begins a step the user may wait for ("Signing in",
  // "Downloading contacts", "Uploading 12 changes", "Applying the answer").
  std::function<void(TYContacts& sender, const TStep& step)> onStep;
  // Called by StoreChanges on its calling thread just before the upload goes
  // out, with the records as the upload sends them: from here on the service
  // may apply it, whatever becomes of the answer. What it raises ends the
  // store with nothing sent.
  std::function<void(const TYContacts& sender)> onUploadStarting;

  // The two answers of the last complete download as they arrived, kept for
  // a snapshot before a store (snapshots.h); the byte arrays share their data
  // with the answers, so keeping them costs no copy. Empty before the first
  // download.
  struct DownloadedAnswers {
    QByteArray Groups;
    QByteArray Contacts;
    QDateTime At;  // UTC
    int GroupCount = 0;
    int ContactCount = 0;
  };
  DownloadedAnswers lastDownload;

  // What the last store did with the records it sent; see TStoreReport.
  // StoreChanges empties it, and the reconciliation of the answer fills it.
  TStoreReport lastStore;

  // Set when the service may have applied an upload whose outcome is not
  // known: the whole upload went out and then the connection ended, the
  // transfer was aborted, the answer could not be read, or the answer was not
  // one the service gives (a gateway's 502, 503 or 504, say). Also set by a
  // journal applied after a store was under way when its session ended.
  // Cleared by a successful Download. While set, StoreChanges refuses with
  // StoreOutcomeUnknownError: sending the same changes again would add the
  // new records a second time.
  bool storeOutcomeUnknown = false;
};
