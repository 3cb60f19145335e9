#pragma once
// The desktop's keyring (the Secret Service, or the wallet of the desktop),
// asked synchronously: each call runs the keyring's job to its end in a
// local event loop, so it needs a QCoreApplication (the window's or the
// command line program's) and must not be called while a modal loop relies
// on nothing else running. Secrets are never written to a log or a message.
#include <QByteArray>
#include <QString>

enum class TKeyringAnswer {
  Done,       // read, written or deleted
  NotFound,   // the keyring runs but holds nothing under the key
  NoService,  // no keyring service is running on this desktop
  Refused,    // the keyring runs but refused (locked, access denied, other faults)
};

class TKeyring {
 public:
  // service: the namespace of the keys in the keyring.
  explicit TKeyring(const QString& service) : service_(service) {}

  // Whether a keyring service runs, or can be started, on the session bus.
  static bool reachable();

  TKeyringAnswer read(const QString& key, QByteArray& secret);
  TKeyringAnswer write(const QString& key, const QByteArray& secret);
  // NotFound counts as done for the caller who wanted the key gone.
  TKeyringAnswer remove(const QString& key);

  // The keyring's reason for the last answer other than Done (no secret in it).
  QString lastError() const { return lastError_; }

 private:
  QString service_;
  QString lastError_;
};
