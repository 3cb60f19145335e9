#pragma once
// The main window under test, pointed at the emulator. One fixture serves a
// whole test program: the emulator starts once; each test gets a fresh data
// folder whose settings file holds the service settings (written once, with
// the settings keys), opens the window over it, and leaves the emulator
// without faults or records for the next test.
//
//   initTestCase(): nothing (the emulator starts on first use)
//   init():         QVERIFY(window_.begin());
//   a test:         TMainFormCont& w = window_.open(); ... TriggerAction(w, "StoreAct")
//   cleanup():      window_.end();
//
// A test of the window over a book it fills itself begins without a
// settings file (the emulator is not started); a test of a command that
// opens the contact editor or another dialog opens the window with its
// dialogs, as the program does.
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "emulator.h"
#include "service_settings.h"

class QAction;
class QWidget;
class TAppWindows;
class TMainFormCont;

namespace testsupport {

class WindowFixture {
 public:
  explicit WindowFixture(const EmulatorOptions& options = {});
  ~WindowFixture();
  WindowFixture(const WindowFixture&) = delete;
  WindowFixture& operator=(const WindowFixture&) = delete;

  // Started on first use, stopped with the fixture.
  Emulator& emulator();

  // A fresh data folder with the settings file (the given parts of the
  // service settings); false when the folder could not be made.
  bool begin(ServiceSettingParts parts = ServiceSettingParts::all);
  // A fresh data folder without a settings file (the window keeps its
  // settings nowhere until settings() makes an empty one). The emulator is
  // not started.
  bool beginWithoutSettings();
  // Closes the window, forgets the emulator's faults and records, and
  // removes the folder.
  void end();

  // A file in the data folder.
  QString path(const QString& name) const;
  // The settings file the window reads ("pellucard.ini"), made empty here
  // when the folder was begun without one; change it before open() or, as a
  // user editing the file would, while the window is open.
  QSettings& settings();
  // The session file ("LastSession.ini").
  QString sessionPath() const;

  // The main window alone, or with the four dialogs its commands open
  // (TAppWindows, as the program builds them).
  enum class Dialogs { none, included };

  // Opens the main window over the settings, shown and exposed (a window
  // already open is closed first).
  TMainFormCont& open(Dialogs dialogs = Dialogs::none);
  // The window open now, or nullptr.
  TMainFormCont* window() const { return window_; }
  // Closes the window open now (it saves its session and settings).
  void close();
  // Clicks "Connect" and waits for nothing: the download runs while the
  // click does. True when the lists show the book.
  bool connect();

 private:
  EmulatorOptions options_;
  std::unique_ptr<Emulator> emulator_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QSettings> settings_;
  // The window open now: alone, or the main window of windows_.
  std::unique_ptr<TMainFormCont> ownWindow_;
  std::unique_ptr<TAppWindows> windows_;
  TMainFormCont* window_ = nullptr;
};

// The window's action with that object name ("StoreAct"); nullptr when the
// window has none.
QAction* FindAction(QWidget& window, const char* name);
// Triggers the window's action with that object name, as its menu entry
// would; false when there is no such action or it is disabled.
bool TriggerAction(QWidget& window, const char* name);

}  // namespace testsupport
