// Pellucard: start-up. Reads the command line and the settings, installs the
// desktop prompts of the authorization, creates the main window and the four
// dialogs, offers the changes an earlier run left unstored, runs the event
// loop and destroys the windows in reverse order (the main window last, which
// writes the session file).
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app_windows.h"
#include "book_lock.h"
#include "command_guard.h"
#include "journal_keeper.h"
#include "main_window.h"
#include "pellucard_version.h"
#include "prompts.h"
#include "qt_prompts.h"
#include "settings.h"
#include "single_instance.h"
#include "translations.h"

namespace {

// Keeps the prompts installed while it lives.
class TInstalledPrompts {
 public:
  explicit TInstalledPrompts(TDesktopPrompts* prompts) { InstallDesktopPrompts(prompts); }
  ~TInstalledPrompts() { InstallDesktopPrompts(nullptr); }
  TInstalledPrompts(const TInstalledPrompts&) = delete;
  TInstalledPrompts& operator=(const TInstalledPrompts&) = delete;
};

// True when the command line asks for --help or --version, which print and
// exit without a window: they are answered without opening the window system,
// so they work where there is no display. --help-all lists the window
// system's own options too, so it is not one of them.
bool asksOnlyForText(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) return false;
    if (std::strcmp(arg, "--config") == 0) {
      ++i;  // its value is a file name, whatever it looks like
      continue;
    }
    for (const char* option : {"-h", "--help", "-?", "-v", "--version"})
      if (std::strcmp(arg, option) == 0) return true;
  }
  return false;
}

int run(QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QCoreApplication::translate(
      "main", "Edits the address book you keep on a contacts web service."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption configOption(
      QStringLiteral("config"),
      QCoreApplication::translate(
          "main", "Read the service settings from FILE instead of the user's settings."),
      QCoreApplication::translate("main", "FILE"));
  parser.addOption(configOption);
  parser.process(app);  // --help and --version print and exit here

  const QString configPath = parser.value(configOption);
  if (!configPath.isEmpty() && !QFileInfo(configPath).isFile())
    std::fprintf(stderr, "%s\n",
                 qUtf8Printable(QCoreApplication::translate(
                                    "main", "pellucard: the settings file \"%1\" does not exist.")
                                    .arg(configPath)));
  const std::unique_ptr<QSettings> settings = OpenSettings(configPath);
  if (settings->status() != QSettings::NoError)
    std::fprintf(stderr, "%s\n",
                 qUtf8Printable(QCoreApplication::translate(
                                    "main", "pellucard: cannot read the settings file \"%1\".")
                                    .arg(settings->fileName())));

  // One program at a time keeps the journal, the snapshots and the session:
  // a second start brings the running window to the front instead.
  TSingleInstance instance(BookDataFolder());
  if (!instance.acquire()) {
    if (instance.raiseRunning()) {
      std::fprintf(stderr, "%s\n",
                   qUtf8Printable(QCoreApplication::translate(
                       "main",
                       "pellucard: Pellucard is already running; its window was brought "
                       "to the front.")));
      return 0;
    }
    ShowErrorBox(nullptr, QCoreApplication::translate(
                              "main",
                              "The address book is in use by another Pellucard program: "
                              "pellucard-cli, or a window that does not answer. Let it "
                              "finish, or close it, and start Pellucard again.\n\n"
                              "Its lock: %1")
                              .arg(instance.lockPath()));
    return 1;
  }

  TQtPrompts prompts;
  TInstalledPrompts installed(&prompts);

  const TAppWindows windows(settings.get());
  TMainFormCont& mainForm = windows.mainForm();
  prompts.setParent(&mainForm);
  instance.listen([&mainForm] {
    if (mainForm.isMinimized()) mainForm.showNormal();
    mainForm.raise();
    mainForm.activateWindow();
  });
  mainForm.EnableJournal(TJournalKeeper::DefaultPath());
  mainForm.show();
  // Changes an earlier run left unstored are offered once the window shows.
  QTimer::singleShot(0, &mainForm, [&mainForm] { mainForm.OfferJournal(); });
  const int status = app.exec();
  prompts.setParent(nullptr);
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (asksOnlyForText(argc, argv)) {
    QCoreApplication app(argc, argv);
    SetUpApplication(QStringLiteral(PELLUCARD_VERSION));
    return run(app);  // prints and exits before any window is made
  }
  QApplication app(argc, argv);
  SetUpApplication(QStringLiteral(PELLUCARD_VERSION));
  // The user's language where there is a translation for it, else English.
  const TTranslations translations(QLocale::system().uiLanguages());
  try {
    return run(app);
  } catch (const std::exception& error) {
    ShowErrorBox(nullptr, QString::fromUtf8(error.what()));
    return 1;
  }
}
