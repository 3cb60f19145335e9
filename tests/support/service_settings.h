#pragma once
// The settings that point a window under test at the emulator: its consumer,
// its hosts and its certificate, written with the keys the program reads.
#include <QSettings>
#include <QString>

#include "emulator.h"
#include "settings.h"

namespace testsupport {

// Which of the service settings to write; the certificate always is. A test
// of a settings file the user has not filled in yet leaves parts out.
enum class ServiceSettingParts { none = 0, consumer = 1, hosts = 2, all = 3 };

inline void WriteServiceSettings(QSettings& file, const Emulator& emulator,
                                 ServiceSettingParts parts = ServiceSettingParts::all) {
  const int wanted = int(parts);
  if (wanted & int(ServiceSettingParts::consumer)) {
    file.setValue(QLatin1String(SettingsKey::ConsumerKey),
                  QString::fromLatin1(emulator.consumerKey()));
    file.setValue(QLatin1String(SettingsKey::ConsumerSecret),
                  QString::fromLatin1(emulator.consumerSecret()));
  }
  if (wanted & int(ServiceSettingParts::hosts)) {
    file.setValue(QLatin1String(SettingsKey::LoginHost), QString::fromLatin1(emulator.loginHost()));
    file.setValue(QLatin1String(SettingsKey::ApiHost), QString::fromLatin1(emulator.apiHost()));
  }
  file.setValue(QLatin1String(SettingsKey::CaFile), emulator.caFile());
}

}  // namespace testsupport
