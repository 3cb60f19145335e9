/*
 * Opens the ini settings with owner-only permissions and turns their values into the service and
 * store settings. OpenSettings uses the given path or else the per-user ini file.
 * ReadServiceSettings and ReadStoreSettings read through readText and keep their defaults for
 * empty or out-of-range values. ApplyServiceSettings copies only non-empty values over the
 * contacts; MissingServiceSettings and MissingSettingsMessage then name the required values that
 * are still empty.
 */
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "http_client.h"
#include "model.h"
#include "session_store.h"

namespace {

// An unquoted value with commas reads as a list in the ini format; it is one
// text here.
QString readText(const QSettings& settings, const char* key) {
  // A missing key gives an invalid value whose text is empty, which every reader below treats as
  // "not set".
  const QVariant value = settings.value(QLatin1StringView(key));
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QLatin1Char(',')).trimmed();
  return value.toString().trimmed();
}

QByteArray readBytes(const QSettings& settings, const char* key) {
  return readText(settings, key).toUtf8();
}

// The User flags are in the mask because they describe the running user's own access; without them
// every file the user owns would count as wider than owner-only.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadUser | QFileDevice::WriteUser;

// The settings file holds the consumer secret: readable by its owner only,
// whatever the umask. A missing file is made so, empty, before QSettings
// writes it (QSettings keeps the permissions of the file it replaces); the
// program's own file in the configuration folder is narrowed when an earlier
// version left it wider.
void keepPrivate(const QString& path, bool programsOwnFile) {
  const QFileInfo info(path);
  if (!info.exists()) {
    // When the folder cannot be made, nothing more is done here.
    if (!QDir().mkpath(info.absolutePath())) return;  // QSettings reports it
    QFile file(path);
    // NewOnly fails when the file appeared in the meantime, and then that file is left as it is.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) file.close();
    return;
  }
  // Only the program's own file is narrowed; a file named by path keeps the permissions it has.
  // For example mode 0644 becomes 0600.
  if (programsOwnFile && (info.permissions() & ~kOwnerOnly))
    QFile::setPermissions(path, info.permissions() & kOwnerOnly);
}

}  // namespace

std::unique_ptr<QSettings> OpenSettings(const QString& path) {
  if (!path.isEmpty()) {
    keepPrivate(path, false);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
  // Here keepPrivate runs after the object is built because only QSettings knows the file name,
  // but QSettings has not written the file yet, so an empty owner-only file is still made first.
  auto settings =
      std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                  QStringLiteral("Pellucard"), QStringLiteral("Pellucard"));
  keepPrivate(settings->fileName(), true);
  return settings;
}

TServiceSettings ReadServiceSettings(const QSettings& settings) {
  TServiceSettings values;
  values.ConsumerKey = readBytes(settings, SettingsKey::ConsumerKey);
  values.ConsumerSecret = readBytes(settings, SettingsKey::ConsumerSecret);
  values.LoginHost = readBytes(settings, SettingsKey::LoginHost);
  values.ApiHost = readBytes(settings, SettingsKey::ApiHost);
  values.NamespaceUri = readBytes(settings, SettingsKey::NamespaceUri);
  // A positive number of bytes; anything else keeps the default.
  bool isNumber = false;
  // "0", "-5", an empty text or "abc" keep the default; "1048576" sets it.
  const qint64 maxAnswer = readText(settings, SettingsKey::MaxAnswerSize).toLongLong(&isNumber);
  if (isNumber && maxAnswer > 0) values.MaxAnswerSize = maxAnswer;
  const QString caFile = readText(settings, SettingsKey::CaFile);
  if (!caFile.isEmpty()) {
    const QDir base = QFileInfo(settings.fileName()).absoluteDir();
    // A relative name is taken from the settings file's folder, not the working folder: "ca.pem"
    // in /cfg/app.ini gives /cfg/ca.pem.
    values.CaFile = QDir::isAbsolutePath(caFile) ? caFile : base.absoluteFilePath(caFile);
  }
  return values;
}

TStoreSettings ReadStoreSettings(const QSettings& settings) {
  TStoreSettings values;
  // Only an explicit "false", "0", "no" or "off", in any case, turns an option off; any other
  // text, empty included, keeps the value TStoreSettings starts with.
  auto off = [&settings](const char* key) {
    const QString text = readText(settings, key).toLower();
    return text == QLatin1String("false") || text == QLatin1String("0") ||
           text == QLatin1String("no") || text == QLatin1String("off");
  };
  if (off(SettingsKey::ReviewBeforeStore)) values.ReviewBeforeStore = false;
  if (off(SettingsKey::CheckServiceFirst)) values.CheckServiceFirst = false;
  // A text that is not a number or lies outside lowest..highest keeps the starting value: a
  // percent of "150" is ignored, "0" is taken.
  auto number = [&settings](const char* key, int lowest, int highest, int& value) {
    bool isNumber = false;
    const int read = readText(settings, key).toInt(&isNumber);
    if (isNumber && read >= lowest && read <= highest) value = read;
  };
  number(SettingsKey::MassDeletionPercent, 0, 100, values.Guard.percent);
  number(SettingsKey::MassDeletionCount, 0, 1000000000, values.Guard.count);
  return values;
}

bool SecretInKeyringAllowed(const QSettings& settings) {
  // Only "true", "1", "yes" or "on" keep the secret in the file; an absent key or any other text
  // allows the keyring.
  const QString text = readText(settings, SettingsKey::KeepSecretInFile).toLower();
  return !(text == QLatin1String("true") || text == QLatin1String("1") ||
           text == QLatin1String("yes") || text == QLatin1String("on"));
}

// Empty values leave what contacts already holds, so the settings only override; HTTP is
// dereferenced only when a positive size was read.
void ApplyServiceSettings(const TServiceSettings& values, TYContacts& contacts) {
  if (!values.ConsumerKey.isEmpty()) contacts.ConsumerKey = values.ConsumerKey;
  if (!values.ConsumerSecret.isEmpty()) contacts.ConsumerSecret = values.ConsumerSecret;
  if (!values.LoginHost.isEmpty()) contacts.Service.loginHost = values.LoginHost;
  if (!values.ApiHost.isEmpty()) contacts.Service.apiHost = values.ApiHost;
  if (!values.NamespaceUri.isEmpty()) contacts.Service.namespaceUri = values.NamespaceUri;
  if (!values.CaFile.isEmpty()) contacts.Service.caFile = values.CaFile;
  if (values.MaxAnswerSize > 0) contacts.HTTP->maxAnswerBytes = values.MaxAnswerSize;
}

// Runs on the contacts after the settings were applied, so values they already held count as
// filled in; the namespace and the CA file are not required.
QStringList MissingServiceSettings(const TYContacts& contacts) {
  QStringList missing;
  if (contacts.ConsumerKey.isEmpty()) missing << QLatin1StringView(SettingsKey::ConsumerKey);
  if (contacts.ConsumerSecret.isEmpty()) missing << QLatin1StringView(SettingsKey::ConsumerSecret);
  if (contacts.Service.loginHost.isEmpty()) missing << QLatin1StringView(SettingsKey::LoginHost);
  if (contacts.Service.apiHost.isEmpty()) missing << QLatin1StringView(SettingsKey::ApiHost);
  return missing;
}

QString MissingSettingsMessage(const QStringList& missingKeys, const QString& settingsPath) {
  QStringList names;
  // The group is dropped from each key: "Group/Name" is shown as "Name".
  for (const QString& key : missingKeys) names << key.section(QLatin1Char('/'), 1);
  // With a path, the file's name follows on a line of its own.
  const QString where =
      settingsPath.isEmpty()
          ? QCoreApplication::translate("ServiceSettings", "the settings file")
          : QCoreApplication::translate("ServiceSettings", "the settings file\n%1")
                .arg(QDir::toNativeSeparators(settingsPath));
  return QCoreApplication::translate(
             "ServiceSettings",
             "Pellucard cannot connect before these settings are filled in: %1.\n\n"
             "Enter them in section [Service] of %2\nand click \"Connect\" again.")
      .arg(names.join(QStringLiteral(", ")), where);
}
