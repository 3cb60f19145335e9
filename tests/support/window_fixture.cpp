#include "window_fixture.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include "contact_list.h"
#include "main_window.h"

namespace testsupport {

WindowFixture::WindowFixture(const EmulatorOptions& options) : options_(options) {}

WindowFixture::~WindowFixture() {
  window_.reset();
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
  WriteServiceSettings(*settings_, emulator(), parts);
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

void WindowFixture::end() {
  close();
  settings_.reset();
  dir_.reset();
  if (emulator_) {
    emulator_->clearFaults();
    emulator_->reset();
  }
}

QString WindowFixture::path(const QString& name) const {
  return dir_->filePath(name);
}

QSettings& WindowFixture::settings() {
  return *settings_;
}

QString WindowFixture::sessionPath() const {
  return path(QStringLiteral("LastSession.ini"));
}

TMainFormCont& WindowFixture::open() {
  close();
  settings_->sync();
  window_ = std::make_unique<TMainFormCont>(settings_.get(), sessionPath());
  window_->show();
  if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
  return *window_;
}

void WindowFixture::close() {
  window_.reset();
}

bool WindowFixture::connect() {
  if (!window_) return false;
  window_->ConnectBtn->click();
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
