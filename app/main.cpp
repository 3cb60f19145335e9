// Pellucard: start-up. Reads the command line and the settings, installs the
// desktop prompts of the authorization, creates the main window and the four
// dialogs, offers the changes an earlier run left unstored, runs the event
// loop and destroys the windows in reverse order (the main window last, which
// writes the session file).
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

#include "app_windows.h"
#include "command_guard.h"
#include "journal_keeper.h"
#include "main_window.h"
#include "pellucard_version.h"
#include "prompts.h"
#include "qt_prompts.h"
#include "settings.h"

namespace {

// Keeps the prompts installed while it lives.
class TInstalledPrompts {
 public:
  explicit TInstalledPrompts(TDesktopPrompts* prompts) { InstallDesktopPrompts(prompts); }
  ~TInstalledPrompts() { InstallDesktopPrompts(nullptr); }
  TInstalledPrompts(const TInstalledPrompts&) = delete;
  TInstalledPrompts& operator=(const TInstalledPrompts&) = delete;
};

int run(QApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Edits the address book you keep on a contacts web service."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption configOption(
      QStringLiteral("config"),
      QStringLiteral("Read the service settings from FILE instead of the user's settings."),
      QStringLiteral("FILE"));
  parser.addOption(configOption);
  parser.process(app);  // --help and --version print and exit here

  const QString configPath = parser.value(configOption);
  if (!configPath.isEmpty() && !QFileInfo(configPath).isFile())
    std::fprintf(stderr, "pellucard: the settings file \"%s\" does not exist.\n",
                 qUtf8Printable(configPath));
  const std::unique_ptr<QSettings> settings = OpenSettings(configPath);
  if (settings->status() != QSettings::NoError)
    std::fprintf(stderr, "pellucard: cannot read the settings file \"%s\".\n",
                 qUtf8Printable(settings->fileName()));

  TQtPrompts prompts;
  TInstalledPrompts installed(&prompts);

  const TAppWindows windows(settings.get());
  TMainFormCont& mainForm = windows.mainForm();
  prompts.setParent(&mainForm);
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
  QApplication app(argc, argv);
  SetUpApplication(QStringLiteral(PELLUCARD_VERSION));
  try {
    return run(app);
  } catch (const std::exception& error) {
    ShowErrorBox(nullptr, QString::fromUtf8(error.what()));
    return 1;
  }
}
