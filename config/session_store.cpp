/*
 * Keeps the token and the session handle in the session file and chooses, at each load and save,
 * whether the token secret goes to the keyring or stays in the file, recording the outcome in
 * place_. load() reads the file first and, in MoveSecret mode, writes a secret found there to the
 * keyring before rewriting the file without it. save() reuses the content load() read, so the
 * file's other lines survive. keyringSecret_ and keyringKnown_ let a save skip the keyring when
 * the secret has not changed; after a keyring failure, saves put the secret in the file.
 */
#include "session_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Matched by TSessionFile without regard to letter case, so "session" or "token" written by hand
// are found too.
const QByteArray kSection = QByteArrayLiteral("Session");
const QByteArray kToken = QByteArrayLiteral("Token");
const QByteArray kTokenSecret = QByteArrayLiteral("TokenSecret");
const QByteArray kSessionHandle = QByteArrayLiteral("SessionHandle");

QString tr(const char* text) {
  // lupdate files these texts under the class that says them.
  return QCoreApplication::translate("TSessionStore", text);
}

}  // namespace

TSessionStore::TSessionStore(const QString& path, bool keyringAllowed)
    : path_(path), keyringAllowed_(keyringAllowed), keyring_(QStringLiteral("Pellucard")) {
  // The entry's name holds the absolute path, so two session files get separate entries; a
  // relative path is resolved against the working folder at construction.
  key_ = QStringLiteral("Token secret of %1").arg(QFileInfo(path).absoluteFilePath());
  // With the keyring off, place_ never becomes Keyring: load() returns before touching place_, and
  // save() uses the keyring only when place_ is Keyring.
  if (!keyringAllowed_) place_ = TSecretPlace::FileBySetting;
}

// NoService gives FileNoService and any other failing answer gives FileRefused; what the keyring
// holds is no longer known.
void TSessionStore::fallBack(TKeyringAnswer answer) {
  place_ =
      answer == TKeyringAnswer::NoService ? TSecretPlace::FileNoService : TSecretPlace::FileRefused;
  keyringKnown_ = false;
}

TSavedSession TSessionStore::load(LoadMode mode) {
  file_.load(path_);
  loaded_ = true;
  TSavedSession session;
  session.Token = file_.readString(kSection, kToken);
  session.SessionHandle = file_.readString(kSection, kSessionHandle);
  const QByteArray fileSecret = file_.readString(kSection, kTokenSecret);
  if (!keyringAllowed_) {
    session.TokenSecret = fileSecret;
    return session;
  }
  // A secret in the file wins over any keyring entry: the keyring is not read, and MoveSecret
  // overwrites the entry with it.
  if (!fileSecret.isEmpty()) {
    session.TokenSecret = fileSecret;
    // Nothing is written; place_ only says whether a later MoveSecret load could move the secret.
    if (mode == ReadOnly) {
      place_ = TKeyring::reachable() ? TSecretPlace::FileUntilMoved : TSecretPlace::FileNoService;
      return session;
    }
    const TKeyringAnswer answer = keyring_.write(key_, fileSecret);
    if (answer != TKeyringAnswer::Done) {
      // The file stays as it is: it is the only place of the secret.
      fallBack(answer);
      return session;
    }
    place_ = TSecretPlace::Keyring;
    keyringSecret_ = fileSecret;
    keyringKnown_ = true;
    // Should this write fail, the secret is in both places until the next
    // save, and nothing is lost.
    saveFile(session, false);
    return session;
  }
  // NotFound counts as the keyring holding an empty secret, so a save with an empty secret skips
  // the keyring and a save with "abc" writes it there.
  QByteArray secret;
  const TKeyringAnswer answer = keyring_.read(key_, secret);
  switch (answer) {
    case TKeyringAnswer::Done:
    case TKeyringAnswer::NotFound:
      place_ = TSecretPlace::Keyring;
      session.TokenSecret = secret;
      keyringSecret_ = secret;
      keyringKnown_ = true;
      break;
    case TKeyringAnswer::NoService:
    case TKeyringAnswer::Refused:
      // TokenSecret stays empty, and since place_ is now a file place, the next save writes the
      // caller's secret into the file.
      fallBack(answer);
      break;
  }
  return session;
}

// New keys are added at the end of the section in this order: Token, TokenSecret, SessionHandle.
bool TSessionStore::saveFile(const TSavedSession& session, bool withSecret) {
  file_.writeString(kSection, kToken, session.Token);
  if (withSecret)
    file_.writeString(kSection, kTokenSecret, session.TokenSecret);
  else
    file_.removeKey(kSection, kTokenSecret);
  file_.writeString(kSection, kSessionHandle, session.SessionHandle);
  return file_.save();
}

bool TSessionStore::save(const TSavedSession& session) {
  // The file's other lines are kept: a save before any load reads them first.
  if (!loaded_) file_.load(path_);
  loaded_ = true;
  // Before any load, place_ is FileNoService or FileBySetting, so a save without a load writes the
  // secret into the file.
  if (place_ == TSecretPlace::Keyring) {
    TKeyringAnswer answer = TKeyringAnswer::Done;
    // After a load that found "abc", saving "abc" rewrites only the file; saving "" removes the
    // entry, and an entry already gone counts as done.
    if (!keyringKnown_ || keyringSecret_ != session.TokenSecret) {
      answer = session.TokenSecret.isEmpty() ? keyring_.remove(key_)
                                             : keyring_.write(key_, session.TokenSecret);
      if (answer == TKeyringAnswer::NotFound && session.TokenSecret.isEmpty())
        answer = TKeyringAnswer::Done;
    }
    if (answer == TKeyringAnswer::Done) {
      keyringSecret_ = session.TokenSecret;
      keyringKnown_ = true;
      return saveFile(session, false);
    }
    // The warning is the place sentence, which names the file and never the secret; the secret
    // then goes to the file below.
    fallBack(answer);
    qWarning("%s", qUtf8Printable(secretPlaceText()));
  }
  return saveFile(session, true);
}

QString TSessionStore::secretPlaceText() const {
  const QString file = QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath());
  switch (place_) {
    case TSecretPlace::Keyring:
      return tr("The sign-in secret is kept in the desktop's keyring.");
    case TSecretPlace::FileNoService:
      return tr("No keyring service is running: the sign-in secret is kept in the session file "
                "%1, readable by you only.")
          .arg(file);
    case TSecretPlace::FileRefused:
      return tr("The desktop's keyring did not take the sign-in secret: it is kept in the "
                "session file %1, readable by you only.")
          .arg(file);
    case TSecretPlace::FileBySetting:
      return tr("The sign-in secret is kept in the session file %1, readable by you only, as "
                "the settings ask (KeepSecretInFile).")
          .arg(file);
    case TSecretPlace::FileUntilMoved:
      return tr("The sign-in secret is in the session file %1, readable by you only; it moves "
                "to the desktop's keyring when the window or a command next uses the book.")
          .arg(file);
  }
  // Reached only by a value outside the listed places.
  return {};
}
