// pellucard-cli backup: downloads the book and keeps the download as a
// snapshot, the same file the window writes before each store, so that the
// window's "Restore from snapshot..." lists it. Prints the snapshot's path.
#include <QDateTime>

#include "command.h"
#include "snapshots.h"

namespace {

// Checks the options before it takes the lock or downloads anything, so a bad command line has no
// effect on the book.
class TBackupCommand : public TCommand {
 public:
  QString name() const override { return QStringLiteral("backup"); }
  QString summary() const override {
    return CliText("Download the book and keep it as a snapshot the window can restore.");
  }
  void addOptions(QCommandLineParser& parser) const override {
    parser.addOption(QCommandLineOption(
        QStringLiteral("dir"), CliText("Keep the snapshot in DIR instead of the window's folder."),
        CliText("DIR")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("keep"),
        CliText("Keep the newest N snapshots of the account and remove older ones (default: the "
                "setting Snapshots/Keep, or 10)."),
        CliText("N")));
  }

  int run(TCliRun& run) const override {
    run.noArguments();
    // The setting gives the default; a --keep option replaces it.
    int keep = run.snapshotsToKeep();
    if (run.parser().isSet(QStringLiteral("keep"))) {
      bool ok = false;
      keep = run.parser().value(QStringLiteral("keep")).toInt(&ok);
      // toInt fails on anything but a whole number, and "--keep 0" is refused, so at least one
      // snapshot is always kept.
      if (!ok || keep < 1)
        throw TUsageError(CliText("--keep takes a number from 1 on, not \"%1\".")
                              .arg(run.parser().value(QStringLiteral("keep"))));
    }
    QString folder = run.parser().value(QStringLiteral("dir"));
    // An option given with an empty value is an error, while an option left out selects the
    // window's folder.
    if (run.parser().isSet(QStringLiteral("dir")) && folder.isEmpty())
      throw TUsageError(CliText("--dir needs a folder."));
    // The lock is taken before the download, so a second Pellucard program makes the command fail
    // before any network work.
    run.lockBook();
    if (folder.isEmpty()) folder = BookSnapshotFolder(BookDataFolder());
    run.download();
    // The path of the written snapshot is what the command prints.
    const QString path = WriteSnapshot(folder, run.book(), QDateTime::currentDateTimeUtc(), keep);
    run.print(path + QLatin1Char('\n'));
    return 0;
  }
};

}  // namespace

std::unique_ptr<TCommand> MakeBackupCommand() {
  return std::make_unique<TBackupCommand>();
}
