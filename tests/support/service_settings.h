#pragma once
// The settings that point a window under test at the emulator: its consumer,
// its hosts and its certificate, written with the keys the program reads.
#include <QSettings>
#include <QString>

#include "emulator.h"
#include "settings.h"

namespace testsupport {

inline void WriteServiceSettings(QSettings& file, const Emulator& emulator) {
  file.setValue(QLatin1String(SettingsKey::ConsumerKey),
                QString::fromLatin1(emulator.consumerKey()));
  file.setValue(QLatin1String(SettingsKey::ConsumerSecret),
                QString::fromLatin1(emulator.consumerSecret()));
  file.setValue(QLatin1String(SettingsKey::LoginHost), QString::fromLatin1(emulator.loginHost()));
  file.setValue(QLatin1String(SettingsKey::ApiHost), QString::fromLatin1(emulator.apiHost()));
  file.setValue(QLatin1String(SettingsKey::CaFile), emulator.caFile());
}

}  // namespace testsupport
