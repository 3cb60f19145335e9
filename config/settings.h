#pragma once
// The service settings: the consumer key and secret that the service issued
// to this program, the hosts of the login and API endpoints, the namespace of
// the change document and a file of further trusted certificate authorities.
// They are read with QSettings (ini format) from the user's configuration
// folder, or from a file named on the command line. The secret values are
// never printed.
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

#include "change_review.h"

class TYContacts;

struct TServiceSettings {
  QByteArray ConsumerKey;
  QByteArray ConsumerSecret;
  QByteArray LoginHost;
  QByteArray ApiHost;
  QByteArray NamespaceUri;
  QString CaFile;            // absolute, or relative to the settings file's folder when read
  qint64 MaxAnswerSize = 0;  // bytes; 0: the client's default
};

// Key names in the settings file.
namespace SettingsKey {
inline constexpr char ConsumerKey[] = "Service/ConsumerKey";
inline constexpr char ConsumerSecret[] = "Service/ConsumerSecret";
inline constexpr char LoginHost[] = "Service/LoginHost";
inline constexpr char ApiHost[] = "Service/ApiHost";
inline constexpr char NamespaceUri[] = "Service/NamespaceUri";
inline constexpr char CaFile[] = "Service/CaFile";
inline constexpr char MaxAnswerSize[] = "Service/MaxAnswerSize";
inline constexpr char ReviewBeforeStore[] = "Store/ReviewBeforeStore";
inline constexpr char CheckServiceFirst[] = "Store/CheckServiceFirst";
inline constexpr char MassDeletionPercent[] = "Store/MassDeletionPercent";
inline constexpr char MassDeletionCount[] = "Store/MassDeletionCount";
}  // namespace SettingsKey

// How "Store changes" shows what it sends: the review window before each
// store (on unless turned off), and the numbers of contact deletions above
// which the review opens anyway and asks for the number to be confirmed.
// CheckServiceFirst (on unless turned off): each store first downloads what
// the service holds now and merges the pending changes into it, so that no
// change made elsewhere is undone.
struct TStoreSettings {
  bool ReviewBeforeStore = true;
  bool CheckServiceFirst = true;
  TDeletionGuard Guard;
};

// The settings file: path when given (--config FILE), otherwise the user's
// configuration folder (organization and application "Pellucard"). A file
// that is not there yet is made readable by its owner only (mode 0600), and
// so is the one in the configuration folder when it is wider.
std::unique_ptr<QSettings> OpenSettings(const QString& path = {});

// Reads the service settings; a relative CA file is taken relative to the
// folder of the settings file.
TServiceSettings ReadServiceSettings(const QSettings& settings);

// Reads the store settings; a missing or unreadable value keeps its default
// (a percentage from 0 to 100, a count from 0 on).
TStoreSettings ReadStoreSettings(const QSettings& settings);

// False when the settings keep the token secret in the session file
// (Session/KeepSecretInFile) rather than in the desktop's keyring.
bool SecretInKeyringAllowed(const QSettings& settings);

// Hands the settings to the container. Empty values leave the container's
// value as it is (the namespace keeps its default).
void ApplyServiceSettings(const TServiceSettings& values, TYContacts& contacts);

// The keys of the settings that the container lacks for a connection
// (consumer key, consumer secret, login host, API host); empty when none.
QStringList MissingServiceSettings(const TYContacts& contacts);

// The message that tells the user which settings to fill in and where.
QString MissingSettingsMessage(const QStringList& missingKeys, const QString& settingsPath);
