#pragma once
// The session that the window and pellucard-cli share: the token and the
// session handle in the session file, the token secret in the desktop's
// keyring. Where no keyring service runs, where the keyring refuses the
// secret, or where the settings ask for it (Session/KeepSecretInFile), the
// secret stays in the session file, which is readable by its owner only.
//
// A session file that still holds the secret (written before the keyring was
// used, or while it could not be) hands it to the keyring when the session is
// loaded: the secret leaves the file only after the keyring has taken it, and
// the file is replaced atomically, so a refusal or a crash loses nothing.
//
// Each session file has its own entry in the keyring, under the file's
// absolute path. The secret is never printed or logged. Qt Core only.
#include <QByteArray>
#include <QString>

#include "keyring.h"
#include "session_file.h"

struct TSavedSession {
  QByteArray Token;
  QByteArray TokenSecret;
  QByteArray SessionHandle;
};

enum class TSecretPlace {
  Keyring,
  FileNoService,   // no keyring service runs
  FileRefused,     // the keyring runs but would not read or keep the secret
  FileBySetting,   // Session/KeepSecretInFile
  FileUntilMoved,  // read without moving: the next program that loads it moves it
};

class TSessionStore {
 public:
  enum LoadMode { MoveSecret, ReadOnly };

  // path: the session file; keyringAllowed false keeps the secret in the file.
  explicit TSessionStore(const QString& path = {}, bool keyringAllowed = true);

  // Reads the session. MoveSecret hands a secret found in the file to the
  // keyring (the caller holds the book's lock); ReadOnly writes nothing.
  TSavedSession load(LoadMode mode = MoveSecret);
  // Writes the session: the secret to the keyring while it takes it, else to
  // the file. Returns false when the session file could not be written.
  bool save(const TSavedSession& session);

  QString path() const { return path_; }
  TSecretPlace secretPlace() const { return place_; }
  bool secretInFile() const { return place_ != TSecretPlace::Keyring; }
  // One sentence for the user: where the secret is kept, and why when it is
  // not the keyring.
  QString secretPlaceText() const;

 private:
  // The file's content with the secret in it (file) or without (keyring).
  bool saveFile(const TSavedSession& session, bool withSecret);
  void fallBack(TKeyringAnswer answer);

  QString path_;
  TSessionFile file_;
  bool loaded_ = false;
  QString key_;
  bool keyringAllowed_;
  TKeyring keyring_;
  TSecretPlace place_ = TSecretPlace::FileNoService;
  // What the keyring holds under key_ as far as this store knows: a save that
  // changes nothing does not ask the keyring again.
  QByteArray keyringSecret_;
  bool keyringKnown_ = false;
};

// Key of the settings file: "true" keeps the secret in the session file.
namespace SettingsKey {
inline constexpr char KeepSecretInFile[] = "Session/KeepSecretInFile";
}
