// pellucard-cli status: signed in or not, where the sign-in secret is kept,
// the newest download kept in a snapshot, and the changes waiting in the
// journal. Reads only (files and the keyring): it neither talks to the
// service nor takes the lock.
#include <QDateTime>
#include <QFileInfo>

#include "book_lock.h"
#include "command.h"
#include "journal.h"
#include "session_store.h"
#include "settings.h"
#include "snapshots.h"

namespace {

QString shownTime(const QDateTime& at) {
  return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

class TStatusCommand : public TCommand {
 public:
  QString name() const override { return QStringLiteral("status"); }
  QString summary() const override {
    return CliText("Show whether you are signed in, the last download and the pending changes.");
  }
  void addOptions(QCommandLineParser&) const override {}

  int run(TCliRun& run) const override {
    run.noArguments();
    const TServiceSettings service = ReadServiceSettings(run.settings());
    // Without the lock, a secret still in the file is left there.
    TSessionStore store(BookSessionPath(), SecretInKeyringAllowed(run.settings()));
    const TSavedSession session = store.load(TSessionStore::ReadOnly);
    const bool signedIn = !session.Token.isEmpty() && !session.TokenSecret.isEmpty() &&
                          !session.SessionHandle.isEmpty();
    run.print(CliText("Signed in: %1 (session file %2)\n")
                  .arg(signedIn ? CliText("yes") : CliText("no"),
                       QFileInfo(BookSessionPath()).absoluteFilePath()));
    run.print(store.secretPlaceText() + QLatin1Char('\n'));

    // The newest snapshot of an account on the configured service.
    const QString dataFolder = BookDataFolder();
    const QByteArray host = service.ApiHost + ' ';
    bool shown = false;
    for (const TSnapshotInfo& info : ListSnapshots(BookSnapshotFolder(dataFolder), {})) {
      if (!info.Account.startsWith(host)) continue;
      run.print(CliText("Last download: %1, %2 contacts in %3 groups (kept in %4)\n")
                    .arg(shownTime(info.Downloaded))
                    .arg(info.Contacts)
                    .arg(info.Groups)
                    .arg(info.Path));
      shown = true;
      break;
    }
    if (!shown) run.print(CliText("Last download: none kept\n"));

    const QString journalPath = BookJournalPath(dataFolder);
    if (!QFileInfo::exists(journalPath)) {
      run.print(CliText("Pending changes: none\n"));
      return 0;
    }
    try {
      const TJournal journal = ReadJournalFile(journalPath);
      run.print(CliText("Pending changes: %1 (%2 new, %3 changed, %4 deleted), the last one %5\n")
                    .arg(journal.Count())
                    .arg(journal.Count(csNew))
                    .arg(journal.Count(csModified))
                    .arg(journal.Count(csDeleted))
                    .arg(shownTime(QDateTime::fromMSecsSinceEpoch(journal.LastChange(), Qt::UTC))));
      if (journal.StoreOutcomeUnknown)
        run.print(
            CliText("A store was under way when the journal was written: the service may "
                    "hold some of these changes already.\n"));
    } catch (const std::exception& error) {
      throw TCommandFailed(CliText("the journal \"%1\" cannot be read: %2")
                               .arg(journalPath, QString::fromUtf8(error.what())));
    }
    return 0;
  }
};

}  // namespace

std::unique_ptr<TCommand> MakeStatusCommand() {
  return std::make_unique<TStatusCommand>();
}
