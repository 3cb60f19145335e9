// pellucard-cli export: downloads the book and writes its contacts (or one
// group's) as vCard, as the window's "Export contacts..." does: to a file
// written atomically and readable by its owner only, or to standard output.
#include "command.h"
#include "vcard.h"

namespace {

class TExportCommand : public TCommand {
 public:
  QString name() const override { return QStringLiteral("export"); }
  QString summary() const override {
    return CliText("Download the contacts and write them as vCard.");
  }
  void addOptions(QCommandLineParser& parser) const override {
    parser.addOption(QCommandLineOption(QStringLiteral("version"),
                                        CliText("vCard version: 3.0 (the default) or 4.0."),
                                        CliText("VERSION"), QStringLiteral("3.0")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("group"), CliText("Only the contacts of the group NAME."), CliText("NAME")));
    parser.addOption(QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                                        CliText("Write to FILE (\"-\": standard output, the "
                                                "default)."),
                                        CliText("FILE"), QStringLiteral("-")));
  }

  int run(TCliRun& run) const override {
    run.noArguments();
    const QString versionText = run.parser().value(QStringLiteral("version"));
    // Only the exact texts "3.0" and "4.0" are accepted; the option defaults to "3.0".
    TVCardVersion version;
    if (versionText == QLatin1String("3.0"))
      version = TVCardVersion::v3_0;
    else if (versionText == QLatin1String("4.0"))
      version = TVCardVersion::v4_0;
    else
      throw TUsageError(CliText("--version takes 3.0 or 4.0, not \"%1\".").arg(versionText));
    const QString output = run.parser().value(QStringLiteral("output"));
    // The option defaults to "-", so it is empty only when given as an empty value.
    if (output.isEmpty()) throw TUsageError(CliText("--output needs a file name, or \"-\"."));
    // Filtering depends on whether --group was given, not on its value.
    const bool grouped = run.parser().isSet(QStringLiteral("group"));
    const QString groupName = run.parser().value(QStringLiteral("group"));

    run.download();
    const TYContacts& book = run.book();
    const TYGroup* group = nullptr;
    if (grouped) {
      // Deleted groups are skipped; when two live groups share the name, the first in the list
      // wins.
      for (const auto& candidate : book.GroupList)
        if (candidate->ChangeState != csDeleted && candidate->Name == groupName) {
          group = candidate.get();
          break;
        }
      if (!group) throw TCommandFailed(CliText("there is no group \"%1\".").arg(groupName));
    }
    // Without a group, every live contact is exported.
    std::vector<const TYContact*> contacts;
    for (const auto& contact : book.ContactList)
      if (contact->ChangeState != csDeleted && (!group || contact->InGroup(*group)))
        contacts.push_back(contact.get());

    // Only the file case reports a count, so standard output holds nothing but the vCard data.
    if (output == QLatin1String("-")) {
      run.printBytes(WriteVCards(contacts, version));
    } else {
      SaveVCardFile(output, contacts, version);
      run.tell(CliText("Contacts exported to %1: %2").arg(output).arg(contacts.size()));
    }
    return 0;
  }
};

}  // namespace

std::unique_ptr<TCommand> MakeExportCommand() {
  return std::make_unique<TExportCommand>();
}
