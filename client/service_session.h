#pragma once
// What a command that talks to the service tells about itself: the step it
// is at while it runs, and what the last store did with each record it sent.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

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
