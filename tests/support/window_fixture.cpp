/*
 * Holds what a window test needs and tears it down in a fixed order. The emulator, made by
 * emulator() on first use, lives as long as the fixture. begin() or beginWithoutSettings() and
 * end() make and drop a temporary folder, its settings file and the window, which open() builds
 * over the settings object held here.
 */
#include "window_fixture.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include "app_windows.h"
#include "contact_list.h"
#include "main_window.h"

namespace testsupport {

WindowFixture::WindowFixture(const EmulatorOptions& options) : options_(options) {}

// The window holds a pointer to settings_, so it is closed first, then the settings, then the
// folder.
WindowFixture::~WindowFixture() {
  close();
  settings_.reset();
  dir_.reset();
}

Emulator& WindowFixture::emulator() {
  if (!emulator_) emulator_ = std::make_unique<Emulator>(options_);
  return *emulator_;
}

bool WindowFixture::begin(ServiceSettingParts parts) {
  end();
  dir_ = std::make_unique<QTemporaryDir>();
  if (!dir_->isValid()) return false;
  settings_ =
      std::make_unique<QSettings>(path(QStringLiteral("pellucard.ini")), QSettings::IniFormat);
  // emulator() starts the service here on the first begin.
  WriteServiceSettings(*settings_, emulator(), parts);
  settings_->sync();
  // False also when the settings file could not be written.
  return settings_->status() == QSettings::NoError;
}

bool WindowFixture::beginWithoutSettings() {
  end();
  dir_ = std::make_unique<QTemporaryDir>();
  return dir_->isValid();
}

void WindowFixture::end() {
  close();
  settings_.reset();
  dir_.reset();
  // An emulator that was never started stays unstarted.
  if (emulator_) {
    emulator_->clearFaults();
    emulator_->reset();
  }
}

QString WindowFixture::path(const QString& name) const {
  // Needs a folder from begin() or beginWithoutSettings().
  return dir_->filePath(name);
}

QSettings& WindowFixture::settings() {
  if (!settings_)
    settings_ =
        std::make_unique<QSettings>(path(QStringLiteral("pellucard.ini")), QSettings::IniFormat);
  return *settings_;
}

QString WindowFixture::sessionPath() const {
  return path(QStringLiteral("LastSession.ini"));
}

TMainFormCont& WindowFixture::open(Dialogs dialogs) {
  close();
  // Pending values reach the file before the window reads it; without a settings file the window
  // gets nullptr.
  if (settings_) settings_->sync();
  if (dialogs == Dialogs::included) {
    windows_ = std::make_unique<TAppWindows>(settings_.get(), sessionPath());
    window_ = &windows_->mainForm();
  } else {
    ownWindow_ = std::make_unique<TMainFormCont>(settings_.get(), sessionPath());
    window_ = ownWindow_.get();
  }
  window_->show();
  // An unexposed window only warns; the test goes on.
  if (!QTest::qWaitForWindowExposed(window_)) qWarning("window not exposed");
  return *window_;
}

void WindowFixture::close() {
  window_ = nullptr;
  ownWindow_.reset();
  windows_.reset();
}

bool WindowFixture::connect() {
  if (!window_) return false;
  window_->ConnectBtn->click();
  // The click runs the download before it returns, so the lists can be checked at once.
  return window_->ConnectBtn->text() == QStringLiteral("&Refresh") &&
         window_->ContactsLB->count() > 0;
}

QAction* FindAction(QWidget& window, const char* name) {
  return window.findChild<QAction*>(QString::fromLatin1(name));
}

bool TriggerAction(QWidget& window, const char* name) {
  QAction* action = FindAction(window, name);
  if (!action || !action->isEnabled()) return false;
  action->trigger();
  return true;
}

}  // namespace testsupport
