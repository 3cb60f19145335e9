// pellucard-cli import: reads a .vcf file as the window's "Import contacts..."
// does, adds its cards to the downloaded book as new contacts and prints the
// review of what a store would send. Only with --yes is it stored, through
// the window's checks: the deletion guard, a snapshot of the download first,
// and a report of what the service refused (status 1 when anything was).
#include <QDateTime>
#include <QSet>

#include "change_review.h"
#include "command.h"
#include "settings.h"
#include "snapshots.h"
#include "vcard.h"

namespace {

QString kindText(TReviewKind kind) {
  switch (kind) {
    case TReviewKind::groupCreated:
      return CliText("Group created");
    case TReviewKind::groupRenamed:
      return CliText("Group renamed");
    case TReviewKind::groupDeleted:
      return CliText("Group deleted");
    case TReviewKind::contactCreated:
      return CliText("Contact created");
    case TReviewKind::contactChanged:
      return CliText("Contact changed");
    case TReviewKind::contactDeleted:
      return CliText("Contact deleted");
    case TReviewKind::membershipAdded:
      return CliText("joins group");
    case TReviewKind::membershipRemoved:
      return CliText("leaves group");
    case TReviewKind::dropped:
      return CliText("Created and deleted again, not sent");
  }
  // Reached only for a value outside the listed kinds, which gets an empty label.
  return {};
}

QString entryLine(const TReviewEntry& entry) {
  return QStringLiteral("%1: %2").arg(kindText(entry.kind),
                                      entry.name.isEmpty() ? CliText("(no name)") : entry.name);
}

// The review as text: one line per record, its fields and memberships indented.
QString reviewText(const TChangeReview& review) {
  // Membership entries print as indented lines, so they appear under the record line printed
  // before them.
  QString text;
  for (const TReviewEntry& entry : review.entries) {
    if (entry.kind == TReviewKind::membershipAdded ||
        entry.kind == TReviewKind::membershipRemoved) {
      text += QStringLiteral("  %1: %2\n").arg(kindText(entry.kind), entry.groupName);
      continue;
    }
    text += entryLine(entry) + QLatin1Char('\n');
    for (const TFieldChange& field : entry.fields) {
      if (field.kind == TFieldChange::Kind::groups) continue;  // the membership lines say it
      QString value = field.after;
      // Line breaks are written as "\n", so each field stays on one output line.
      value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
      text += QStringLiteral("  %1: %2\n").arg(field.field, value);
    }
  }
  return text;
}

class TImportCommand : public TCommand {
 public:
  QString name() const override { return QStringLiteral("import"); }
  QString summary() const override {
    return CliText(
        "Add the cards of a vCard file as new contacts: shows what would be sent, "
        "stores with --yes.");
  }
  void addOptions(QCommandLineParser& parser) const override {
    parser.addOption(QCommandLineOption(QStringLiteral("dry-run"),
                                        CliText("Show what would be sent and store nothing (the "
                                                "default).")));
    parser.addOption(QCommandLineOption(QStringLiteral("yes"),
                                        CliText("Store the new contacts after showing them.")));
    parser.addPositionalArgument(QStringLiteral("FILE"), CliText("The vCard file (.vcf)."),
                                 QStringLiteral("FILE.vcf"));
  }

  int run(TCliRun& run) const override {
    const QStringList files = run.parser().positionalArguments();
    if (files.isEmpty()) throw TUsageError(CliText("no vCard file given."));
    // Only one file is read at a time; a second argument is a usage error.
    if (files.size() > 1)
      throw TUsageError(CliText("unexpected argument \"%1\".").arg(files.at(1)));
    const bool store = run.parser().isSet(QStringLiteral("yes"));
    if (store && run.parser().isSet(QStringLiteral("dry-run")))
      throw TUsageError(CliText("--dry-run and --yes exclude each other."));

    // Every card is read before the service is asked anything.
    const TVCardFile file = LoadVCardFile(files.first());
    // Faulty cards are left out with a message on standard error, and the import goes on with the
    // rest.
    for (const TVCardFault& fault : file.faults)
      run.tell(CliText("%1, line %2: left out: %3")
                   .arg(files.first())
                   .arg(fault.line)
                   .arg(fault.reason));
    run.download();
    TYContacts& book = run.book();
    // One flag per card, in the order of file.cards, which is why the index i is used for both.
    const std::vector<bool> lookAlike = LooksLikeExisting(book, file.cards);
    std::vector<const TVCard*> cards;
    for (size_t i = 0; i < file.cards.size(); ++i)
      if (!lookAlike[i]) cards.push_back(&file.cards[i]);
    if (cards.size() < file.cards.size())
      run.tell(CliText("Left out %1 cards that look like contacts the book holds.")
                   .arg(file.cards.size() - cards.size()));
    // Returns before anything is added, so the book is unchanged and no review is printed.
    if (cards.empty()) {
      run.tell(CliText("Nothing to import."));
      return 0;
    }
    AddVCards(book, cards);
    const TChangeReview review = BuildChangeReview(book);
    run.print(reviewText(review));
    // Without --yes the review is printed and the command ends with status 0.
    if (!store) {
      run.tell(CliText("Nothing was stored; \"--yes\" stores these changes."));
      return 0;
    }

    const TStoreSettings settings = ReadStoreSettings(run.settings());
    // The guard is checked before the snapshot and the store, so a refused store leaves nothing
    // behind.
    if (ExceedsDeletionGuard(review, settings.Guard))
      throw TCommandFailed(CliText("the store would delete %1 contacts: review it in the window.")
                               .arg(review.count(TReviewKind::contactDeleted)));
    // The window's snapshot before a store: the download this store changes.
    WriteSnapshot(BookSnapshotFolder(BookDataFolder()), book, QDateTime::currentDateTimeUtc(),
                  run.snapshotsToKeep());
    const bool sent = book.StoreChanges();
    // An unknown outcome is checked before the result of StoreChanges, because sent tells nothing
    // in that case.
    if (book.Service.storeOutcomeUnknown)
      throw TCommandFailed(
          CliText("the changes were sent, but the service's answer was lost: "
                  "check the book before you import again."));
    if (!sent) throw TCommandFailed(CliText("the service did not take the changes."));

    // A record still pending was refused; one that is gone or settled was accepted.
    QSet<const void*> live;
    for (const auto& group : book.GroupList) live.insert(group.get());
    for (const auto& contact : book.ContactList) live.insert(contact.get());
    QStringList refused;
    int accepted = 0;
    for (const TReviewEntry& entry : review.entries) {
      if (entry.kind == TReviewKind::membershipAdded ||
          entry.kind == TReviewKind::membershipRemoved || entry.kind == TReviewKind::dropped)
        continue;
      const void* record = entry.group ? static_cast<const void*>(entry.group) : entry.contact;
      // A record counts as refused only when it is still in the book and still marked as changed.
      const bool pending =
          live.contains(record) && (entry.group ? entry.group->ChangeState != csUnchanged
                                                : entry.contact->ChangeState != csUnchanged);
      if (pending)
        refused << entryLine(entry);
      else
        ++accepted;
    }
    // The total leaves out membership and dropped entries, e.g. five record entries with one
    // refused print "4 of 5".
    run.print(CliText("Stored: the service accepted %1 of %2 changes.\n")
                  .arg(accepted)
                  .arg(accepted + refused.size()));
    if (refused.isEmpty()) return 0;
    for (const QString& line : refused) run.print(CliText("Refused: %1\n").arg(line));
    // The refused lines are printed first; the exception then ends the command with status 1.
    throw TCommandFailed(CliText("the service refused %1 changes.").arg(refused.size()));
  }
};

}  // namespace

std::unique_ptr<TCommand> MakeImportCommand() {
  return std::make_unique<TImportCommand>();
}
