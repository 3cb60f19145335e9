// pellucard-cli: the address book from a terminal, one command per run.
//   pellucard-cli [--config FILE] [--quiet] COMMAND [OPTIONS] [ARGUMENTS]
// Exit status: 0 done, 1 failed, 2 the command line is wrong. Errors are one
// line on standard error; what a command produces goes to standard output.
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "command.h"
#include "pellucard_version.h"

namespace {

// Prefixes every error line from main; runCommand joins it to a command's name to form the
// parser's program name.
const char kProgram[] = "pellucard-cli";

// The order here is the order of generalHelp's list; main runs the first command whose name equals
// the command word.
std::vector<std::unique_ptr<TCommand>> allCommands() {
  std::vector<std::unique_ptr<TCommand>> commands;
  commands.push_back(MakeStatusCommand());
  commands.push_back(MakeSignInCommand());
  commands.push_back(MakeExportCommand());
  commands.push_back(MakeBackupCommand());
  commands.push_back(MakeFindCommand());
  commands.push_back(MakeImportCommand());
  return commands;
}

// One line: messages of the client may hold line breaks.
QString oneLine(QString text) {
  // "\r\n" is replaced before a lone '\n' so a Windows line break becomes one space, not two;
  // simplified() then trims the text and collapses whitespace runs, so "a\r\n  b\n" becomes "a b".
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.simplified();
}

void sayError(const QString& where, const QString& text) {
  // Each error is written as "where: text" on standard error, keeping standard output for a
  // command's results.
  std::fprintf(stderr, "%s: %s\n", qUtf8Printable(where), qUtf8Printable(oneLine(text)));
}

QString generalHelp(const std::vector<std::unique_ptr<TCommand>>& commands) {
  QString text = CliText(
      "Usage: pellucard-cli [--config FILE] [--quiet] COMMAND [OPTIONS]\n"
      "The address book you keep on a contacts web service, from a terminal.\n\n"
      "Options:\n"
      "  --config FILE  Read the service settings from FILE instead of the user's "
      "settings.\n"
      "  -q, --quiet    Say nothing on standard error but errors.\n"
      "  -h, --help     Print this help, or a command's, and exit.\n"
      "  -v, --version  Print the version and exit.\n\n"
      "Commands:\n");
  for (const auto& command : commands)
    text += QStringLiteral("  %1%2\n").arg(command->name(), -10).arg(command->summary());
  text += CliText("\n\"pellucard-cli COMMAND --help\" describes a command.\n");
  return text;
}

// The options before the command: --config FILE, --quiet, --help, --version.
// Returns the position of the command, or -1 when there is none.
int splitGlobalOptions(const QStringList& args, QStringList& globals, bool& help, bool& version) {
  // Index 0, the program path, is skipped; the first argument not starting with '-' is the command
  // word and ends the scan, so options after it are left for the command's parser.
  for (int i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
      help = true;
    } else if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
      version = true;
    } else if (arg == QLatin1String("-q") || arg == QLatin1String("--quiet") ||
               arg.startsWith(QLatin1String("--config="))) {
      // Options that carry their value are kept as they are, so runCommand's parser reads them a
      // second time.
      globals << arg;
    } else if (arg == QLatin1String("--config")) {
      if (i + 1 >= args.size()) throw TUsageError(CliText("missing value after \"--config\"."));
      // Both the option and its value are kept, and i steps over the value so it is not taken as
      // the command word.
      globals << arg << args[++i];
    } else if (arg.startsWith(QLatin1Char('-'))) {
      throw TUsageError(CliText("unknown option \"%1\".").arg(arg));
    } else {
      return i;
    }
  }
  // No command word came before the arguments ran out, e.g. "pellucard-cli --quiet".
  return -1;
}

int runCommand(const TCommand& command, const QStringList& globals, const QStringList& rest) {
  const QString where = QStringLiteral("%1 %2").arg(QLatin1String(kProgram), command.name());
  QCommandLineParser parser;
  // With this mode a single-dash word such as "-config" is read as one long option rather than as
  // a run of one-letter flags.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(command.summary());
  parser.addOption(QCommandLineOption(
      QStringLiteral("config"),
      CliText("Read the service settings from FILE instead of the user's settings."),
      CliText("FILE")));
  parser.addOption(QCommandLineOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                      CliText("Say nothing on standard error but errors.")));
  parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                      CliText("Print this help and exit.")));
  command.addOptions(parser);
  try {
    // The parser gets the global options before the command's own arguments, with "PROGRAM
    // COMMAND" as its program name; a parse failure becomes a usage error and exit status 2.
    if (!parser.parse(QStringList{where} + globals + rest)) throw TUsageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
      QString help = parser.helpText();
      // "Usage: PROGRAM [options]" names the command too.
      help.replace(QStringLiteral("Usage: ") + QCoreApplication::arguments().constFirst(),
                   QStringLiteral("Usage: ") + where);
      TCliRun::print(help);
      return 0;
    }
    // The run is set up only after help is handled, so "--help" prints without running the
    // command; the command's result becomes the exit status.
    TCliRun run(command.name(), parser);
    return command.run(run);
  } catch (const TUsageError& error) {
    // A usage error adds a pointer to the command's help and exits with 2; any other exception
    // exits with 1 and only its message.
    sayError(where, QString::fromUtf8(error.what()) + CliText(" See \"%1 --help\".").arg(where));
    return 2;
  } catch (const std::exception& error) {
    sayError(where, QString::fromUtf8(error.what()));
    return 1;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  // The window's name: the same data folder and user settings.
  QCoreApplication::setApplicationName(QStringLiteral("Pellucard"));
  QCoreApplication::setApplicationVersion(QStringLiteral(PELLUCARD_VERSION));
  const std::vector<std::unique_ptr<TCommand>> commands = allCommands();
  const QStringList args = QCoreApplication::arguments();
  QStringList globals;
  bool help = false;
  bool version = false;
  int at = -1;
  try {
    // The version check comes first, so it wins over --help and over a missing or unknown command.
    at = splitGlobalOptions(args, globals, help, version);
    if (version) {
      std::printf("%s %s\n", kProgram, PELLUCARD_VERSION);
      return 0;
    }
    if (at < 0) {
      if (help) {
        TCliRun::print(generalHelp(commands));
        return 0;
      }
      throw TUsageError(CliText("no command given."));
    }
    for (const auto& command : commands)
      if (command->name() == args[at]) {
        QStringList rest = args.mid(at + 1);
        // "--help" given before the command is passed to it, so "pellucard-cli --help find" prints
        // find's own help.
        if (help) rest.prepend(QStringLiteral("--help"));
        return runCommand(*command, globals, rest);
      }
    throw TUsageError(CliText("unknown command \"%1\".").arg(args[at]));
  } catch (const TUsageError& error) {
    // Only usage errors reach this point; errors from inside a command are handled in runCommand.
    sayError(QLatin1String(kProgram),
             QString::fromUtf8(error.what()) + CliText(" See \"pellucard-cli --help\"."));
    return 2;
  }
}
