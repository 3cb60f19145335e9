// pellucard-cli as a process against the emulator: its exit statuses and
// one-line errors, a sign-in with the verifier on standard input, export,
// backup and find on a small book, and the lock it shares with the window.
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "book_lock.h"
#include "cli_process.h"
#include "emulator.h"
#include "session_file.h"
#include "snapshots.h"

namespace {

// Two groups, three contacts; Ada and Grace share the group "Friends".
const char kBook[] = R"({
  "revision": 1,
  "groups": [
    {"id": "g1", "name": "Friends", "created": "2026-01-01T00:00:00Z", "updated": "2026-01-01T00:00:00Z"},
    {"id": "g2", "name": "Work", "created": "2026-01-01T00:00:00Z", "updated": "2026-01-01T00:00:00Z"}],
  "contacts": [
    {"id": "1", "created": "2026-01-02T00:00:00Z", "updated": "2026-01-02T00:00:00Z",
     "categories": ["g1"], "fields": [
       {"id": "11", "type": "name", "value": {"givenName": "Ada", "familyName": "Lorrimer"}},
       {"id": "12", "type": "email", "value": "ada@example.org"},
       {"id": "13", "type": "phone", "flags": "MOBILE", "value": "+44 20 7946 0001"}]},
    {"id": "2", "created": "2026-01-02T00:00:00Z", "updated": "2026-01-02T00:00:00Z",
     "categories": ["g1", "g2"], "fields": [
       {"id": "21", "type": "name", "value": {"givenName": "Grace", "familyName": "Hobart"}},
       {"id": "22", "type": "email", "value": "grace@example.org"}]},
    {"id": "3", "created": "2026-01-02T00:00:00Z", "updated": "2026-01-02T00:00:00Z",
     "categories": ["g2"], "fields": [
       {"id": "31", "type": "name", "value": {"givenName": "Émile", "familyName": "Zola\tTab"}}]}]
})";

using TResult = testsupport::CliResult;

}  // namespace

// The emulator made once in initTestCase is reloaded with kBook before every test, and init makes
// a fresh home and settings file. Tests that need a session call signIn first, so no test depends
// on a session, snapshot or import left by another.
class TestCli : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void usage_data();
  void usage();
  void signInWithTheCodeOnStandardInput();
  void signInWithoutAGoodCodeFails_data();
  void signInWithoutAGoodCodeFails();
  void exportIsReadBackByVobject();
  void exportOfAGroupToStandardOutput();
  void backupKeepsWhatTheWindowLists();
  void find_data();
  void find();
  void import_data();
  void import();
  void aBookInUseIsLeftAlone();
  void statusBeforeAndAfter();

 private:
  // Runs the program in home with stdin as given (closed after it).
  TResult cli(const QStringList& args, const QByteArray& input = {});
  QProcessEnvironment environment() const;
  void signIn();
  // The book lock, the snapshot folder and the journal are all looked up under this folder in the
  // current home, as the program is expected to place them.
  QString dataFolder() const { return home_->filePath(QStringLiteral("data/Pellucard")); }

  // Created once for the whole run; each test and data row only reloads its book and clears or
  // faults it as needed.
  std::unique_ptr<testsupport::Emulator> emulator_;
  // Replaced in each init; resetting the unique_ptr destroys the previous QTemporaryDir, which
  // removes its folder and any session left in it.
  std::unique_ptr<QTemporaryDir> home_;
  QString settings_;
};

void TestCli::initTestCase() {
  // Seed counts of zero keep the emulator from making contacts or groups of its own, so the counts
  // checked later (3 contacts, 2 groups) come from kBook alone.
  testsupport::EmulatorOptions options;
  options.seedContacts = 0;
  options.seedGroups = 0;
  emulator_ = std::make_unique<testsupport::Emulator>(options);
}

// QTest calls this before every test function and before every data row, so each row of usage or
// find gets its own book, home and settings.
void TestCli::init() {
  emulator_->load(QJsonDocument::fromJson(kBook).object());
  home_ = std::make_unique<QTemporaryDir>();
  QVERIFY(home_->isValid());
  settings_ = home_->filePath(QStringLiteral("pellucard.ini"));
  // The settings are written from the emulator's details, so any command given --config settings_
  // talks to this emulator; commands run without --config do not.
  QVERIFY(testsupport::WriteCliSettings(settings_, *emulator_));
}

QProcessEnvironment TestCli::environment() const {
  return testsupport::CliEnvironment(home_->path());
}

// Arguments pass as given; callers add --config themselves, which lets usage check what the
// program says without it.
TResult TestCli::cli(const QStringList& args, const QByteArray& input) {
  return testsupport::RunCli(QStringLiteral(PELLUCARD_CLI), environment(), home_->path(), args,
                             input);
}

// The lambda assigns the approved code to verifier and returns it in one step, so the code handed
// to the program is also kept for the output checks below.
void TestCli::signIn() {
  // The address comes first; the service's page then shows the code.
  QByteArray verifier;
  const TResult result =
      testsupport::RunCliSignIn(QStringLiteral(PELLUCARD_CLI), environment(), home_->path(),
                                {QStringLiteral("--config"), settings_, QStringLiteral("sign-in")},
                                [&] { return verifier = emulator_->approve(); });
  // The failure message shows stdout, so a missing address can be told apart from a failed
  // sign-in.
  QVERIFY2(result.out.startsWith("https://"), result.out.constData());
  QVERIFY2(result.status == 0, result.err.constData());
  const TSessionFile session(home_->filePath(QStringLiteral("LastSession.ini")));
  const QByteArray secret = session.readString("Session", "TokenSecret");
  // Checked before the loop below, which searches both output streams for this value.
  QVERIFY(!secret.isEmpty());
  QVERIFY(!session.readString("Session", "Token").isEmpty());
  // Neither the secret nor the code the user typed is printed.
  for (const QByteArray& printed : {result.out, result.err}) {
    QVERIFY(!printed.contains(secret));
    QVERIFY(!printed.contains(verifier));
  }
}

// Statuses seen here: 0 for help and version text on stdout, 2 for bad usage, 1 for failures at
// run time. For example "keep zero" runs "--config <settings> backup --keep 0" and expects status
// 2 with "--keep" in the error line.
void TestCli::usage_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("withSettings");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("said");  // in the one line on stderr, or on stdout for status 0

  // Splitting on spaces cannot give an empty argument, which is why the "empty output" row builds
  // its list by hand with QString().
  const auto words = [](const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  };
  QTest::newRow("help") << words("--help") << false << 0 << "Commands:";
  QTest::newRow("version") << words("--version") << false << 0 << "pellucard-cli 0.";
  // Each row name reads like "export --help", and its expected text is "Usage: pellucard-cli
  // export".
  for (const char* command : {"status", "sign-in", "export", "backup", "find", "import"})
    QTest::addRow("%s --help", command)
        << QStringList{QString::fromLatin1(command), QStringLiteral("--help")} << false << 0
        << QStringLiteral("Usage: pellucard-cli %1").arg(QString::fromLatin1(command));
  QTest::newRow("help before the command")
      << words("--help export") << false << 0 << "Usage: pellucard-cli export";
  QTest::newRow("no command") << QStringList{} << false << 2 << "no command";
  QTest::newRow("unknown command") << words("restore") << false << 2 << "unknown command";
  QTest::newRow("unknown global option")
      << words("--frobnicate status") << false << 2 << "unknown option";
  // --config is the last argument here, so it has no file to take.
  QTest::newRow("--config without a file") << words("--config") << false << 2 << "--config";
  QTest::newRow("unknown command option")
      << words("export --frobnicate") << true << 2 << "frobnicate";
  QTest::newRow("vCard version") << words("export --version 2.1") << true << 2 << "3.0 or 4.0";
  QTest::newRow("empty output") << QStringList{QStringLiteral("export"), QStringLiteral("-o"),
                                               QString()}
                                << true << 2 << "--output";
  QTest::newRow("argument to export") << words("export all") << true << 2 << "unexpected argument";
  QTest::newRow("find without words") << words("find") << true << 2 << "no words";
  QTest::newRow("find format") << words("find Ada --format xml") << true << 2
                               << "text, tsv or json";
  QTest::newRow("keep zero") << words("backup --keep 0") << true << 2 << "--keep";
  QTest::newRow("keep text") << words("backup --keep many") << true << 2 << "--keep";
  // A settings file that is named but absent is a run-time failure (1), not a usage error (2).
  QTest::newRow("missing settings file")
      << words("--config /nonexistent/pellucard.ini status") << false << 1 << "does not exist";
  // Without --config the program has no service key, and its error line names ConsumerKey.
  QTest::newRow("settings without the service") << words("export") << false << 1 << "ConsumerKey";
  QTest::newRow("not signed in") << words("export") << true << 1 << "sign-in";
  QTest::newRow("import without a file") << words("import") << true << 2 << "no vCard file";
  QTest::newRow("import, two files")
      << words("import a.vcf b.vcf") << true << 2 << "unexpected argument";
  QTest::newRow("import, dry run and yes")
      << words("import a.vcf --dry-run --yes") << true << 2 << "exclude each other";
  QTest::newRow("import, no such file")
      << words("import /nonexistent/a.vcf") << true << 1 << "a.vcf";
}

// Status 0 must print on stdout with stderr empty; any other status must print nothing on stdout
// and one line on stderr. For "unknown command" that is status 2 and a single line beginning
// "pellucard-cli" that contains "unknown command".
void TestCli::usage() {
  QFETCH(QStringList, args);
  QFETCH(bool, withSettings);
  QFETCH(int, status);
  QFETCH(QString, said);
  if (withSettings) args = QStringList{QStringLiteral("--config"), settings_} + args;
  const TResult result = cli(args);
  QCOMPARE(result.status, status);
  if (status == 0) {
    QVERIFY2(QString::fromUtf8(result.out).contains(said), result.out.constData());
    QVERIFY(result.err.isEmpty());
    return;
  }
  QVERIFY(result.out.isEmpty());
  // endsWith and a count of one together allow exactly one line, ending in a newline.
  QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, result.err.constData());
  QVERIFY2(result.err.startsWith("pellucard-cli"), result.err.constData());
  QVERIFY2(QString::fromUtf8(result.err).contains(said), result.err.constData());
}

void TestCli::signInWithTheCodeOnStandardInput() {
  signIn();
  // The session serves the next command without a question.
  const TResult found =
      cli({QStringLiteral("--config"), settings_, QStringLiteral("find"), QStringLiteral("ada")});
  QVERIFY2(found.status == 0, found.err.constData());
  QVERIFY(found.out.contains("Ada Lorrimer"));
}

// Each input fails at its own point: end of input with no line, a blank line, and a code the
// emulator never approved. All three end with status 1.
void TestCli::signInWithoutAGoodCodeFails_data() {
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<QByteArray>("said");
  QTest::newRow("nothing on standard input") << QByteArray() << QByteArray("No verifier code");
  QTest::newRow("a blank line") << QByteArray(" \n") << QByteArray("sign-in did not complete");
  QTest::newRow("a wrong code") << QByteArray("wrong\n")
                                << QByteArray("did not accept the verifier code");
}

// approve is never called here, so no code given on stdin can be accepted.
void TestCli::signInWithoutAGoodCodeFails() {
  QFETCH(QByteArray, input);
  QFETCH(QByteArray, said);
  const TResult result =
      cli({QStringLiteral("--config"), settings_, QStringLiteral("sign-in")}, input);
  QCOMPARE(result.status, 1);
  // The address, and one line that says why.
  QVERIFY2(result.out.startsWith("https://") && result.out.count('\n') == 1,
           result.out.constData());
  QVERIFY2(result.err.contains(said), result.err.constData());
  // Exactly one error line with the sign-in prefix, so the program does not report the failure
  // twice.
  QVERIFY2(result.err.count("pellucard-cli sign-in:") == 1, result.err.constData());
  // A failed sign-in must leave no session file behind in the fresh home.
  QVERIFY(!QFile::exists(home_->filePath(QStringLiteral("LastSession.ini"))));
}

// Writes a vCard 4.0 file with -o, then has the Python helper in the source tree parse it and
// return the cards as a JSON array. The names are compared in kBook's order, and the tab in the
// family name must survive the round trip.
void TestCli::exportIsReadBackByVobject() {
  signIn();
  const QString path = home_->filePath(QStringLiteral("book.vcf"));
  const TResult result =
      cli({QStringLiteral("--config"), settings_, QStringLiteral("export"),
           QStringLiteral("--version"), QStringLiteral("4.0"), QStringLiteral("-o"), path});
  QVERIFY2(result.status == 0, result.err.constData());
  QVERIFY(result.out.isEmpty());
  struct stat info {};
  QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
  // Masking with 0777 drops the file-type bits, leaving read and write for the owner only; 0600u
  // is unsigned to match the type of st_mode.
  QCOMPARE(info.st_mode & 0777, 0600u);

  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(PELLUCARD_TEST_SOURCE "/client/vcard_vobject.py"),
                QStringLiteral("read"), path});
  // Times out after 60 seconds; returns false too if python3 could not start.
  QVERIFY(python.waitForFinished(60000));
  QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
  const QJsonArray cards = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
  QStringList names;
  for (const QJsonValue& card : cards) {
    QCOMPARE(card[QLatin1String("version")].toString(), QStringLiteral("4.0"));
    names << card[QLatin1String("fn")].toString();
  }
  QCOMPARE(names, (QStringList{QStringLiteral("Ada Lorrimer"), QStringLiteral("Grace Hobart"),
                               QStringLiteral("Émile Zola\tTab")}));
}

// Work holds contacts 2 and 3, so the output has two cards (Grace and Émile) and no Ada, who is
// only in Friends. With no --version the cards are 3.0 with CRLF line ends.
void TestCli::exportOfAGroupToStandardOutput() {
  signIn();
  const TResult result = cli({QStringLiteral("--config"), settings_, QStringLiteral("export"),
                              QStringLiteral("--group"), QStringLiteral("Work")});
  QVERIFY2(result.status == 0, result.err.constData());
  QVERIFY(result.out.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
  QCOMPARE(result.out.count("BEGIN:VCARD"), 2);
  QVERIFY(result.out.contains("FN:Grace Hobart"));
  QVERIFY(!result.out.contains("Lorrimer"));

  const TResult unknown = cli({QStringLiteral("--config"), settings_, QStringLiteral("export"),
                               QStringLiteral("--group"), QStringLiteral("Family")});
  // A group name that is not in the book is a failure (1) with nothing on stdout, and the error
  // quotes the name.
  QCOMPARE(unknown.status, 1);
  QVERIFY(unknown.out.isEmpty());
  QVERIFY2(unknown.err.contains("no group \"Family\""), unknown.err.constData());
}

void TestCli::backupKeepsWhatTheWindowLists() {
  signIn();
  QStringList paths;
  // Two backups, each keeping one: the second must remove the first, and each prints only its
  // path, on one line.
  for (int i = 0; i < 2; ++i) {
    const TResult result = cli({QStringLiteral("--config"), settings_, QStringLiteral("backup"),
                                QStringLiteral("--keep"), QStringLiteral("1")});
    QVERIFY2(result.status == 0, result.err.constData());
    QVERIFY(result.out.endsWith('\n') && result.out.count('\n') == 1);
    paths << QString::fromUtf8(result.out.trimmed());
    QVERIFY(QFile::exists(paths.last()));
    QTest::qWait(20);  // a later download, a later snapshot name
  }
  QVERIFY(paths[0] != paths[1]);
  QVERIFY(!QFile::exists(paths[0]));
  // The folder and the account the window's "Restore from snapshot..." reads.
  const QString folder = BookSnapshotFolder(dataFolder());
  const QList<TSnapshotInfo> listed =
      ListSnapshots(folder, emulator_->apiHost() + ' ' + emulator_->userGuid());
  QCOMPARE(listed.size(), 1);
  QCOMPARE(listed.first().Path, paths[1]);
  // These counts match kBook: three contacts and two groups.
  QCOMPARE(listed.first().Contacts, 3);
  QCOMPARE(listed.first().Groups, 2);
}

void TestCli::find_data() {
  QTest::addColumn<QString>("format");
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<QByteArray>("expected");
  // Text rows print non-empty fields joined by two spaces. Émile has no email or phone, so only
  // his name is printed.
  QTest::newRow("text") << QStringLiteral("text") << QStringList{QStringLiteral("ada")}
                        << QByteArray("Ada Lorrimer  ada@example.org  +44 20 7946 0001\n");
  // The hyphenated digits still find "+44 20 7946 0001", so the phone number matches without its
  // separators.
  QTest::newRow("text, phone digits")
      << QStringLiteral("text") << QStringList{QStringLiteral("7946-0001")}
      << QByteArray("Ada Lorrimer  ada@example.org  +44 20 7946 0001\n");
  QTest::newRow("text, two words, accents folded")
      << QStringLiteral("text") << QStringList{QStringLiteral("emile"), QStringLiteral("ZOLA")}
      << QByteArray("Émile Zola Tab\n");
  QTest::newRow("text, nothing") << QStringLiteral("text") << QStringList{QStringLiteral("nobody")}
                                 << QByteArray();
  // TSV always prints a header and five columns, even empty ones. The tab inside "Zola\tTab" comes
  // out as a space, so the row keeps its five fields.
  QTest::newRow("tsv") << QStringLiteral("tsv") << QStringList{QStringLiteral("example.org")}
                       << QByteArray(
                              "id\tname\temail\tphone\tcompany\n"
                              "1\tAda Lorrimer\tada@example.org\t+44 20 7946 0001\t\n"
                              "2\tGrace Hobart\tgrace@example.org\t\t\n");
  QTest::newRow("tsv, a tab in a value")
      << QStringLiteral("tsv") << QStringList{QStringLiteral("zola")}
      << QByteArray(
             "id\tname\temail\tphone\tcompany\n"
             "3\tÉmile Zola Tab\t\t\t\n");
  // The expected keys are in alphabetical order, because find re-serializes the output before
  // comparing it.
  QTest::newRow("json") << QStringLiteral("json") << QStringList{QStringLiteral("grace")}
                        << QByteArray(R"([{"company":"","email":"grace@example.org",)"
                                      R"("firstName":"Grace","groups":["Friends","Work"],)"
                                      R"("id":"2","lastName":"Hobart","name":"Grace Hobart",)"
                                      R"("phone":""}])");
  QTest::newRow("json, nothing") << QStringLiteral("json") << QStringList{QStringLiteral("nobody")}
                                 << QByteArray("[]");
}

// --quiet goes before --config as a global option; stderr must then be empty, even when nothing is
// found.
void TestCli::find() {
  QFETCH(QString, format);
  QFETCH(QStringList, words);
  QFETCH(QByteArray, expected);
  signIn();
  const TResult result =
      cli(QStringList{QStringLiteral("--quiet"), QStringLiteral("--config"), settings_,
                      QStringLiteral("find"), QStringLiteral("--format"), format} +
          words);
  QVERIFY2(result.status == 0, result.err.constData());
  QVERIFY(result.err.isEmpty());
  if (format == QLatin1String("json")) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, result.out.constData());
    // QJsonObject keeps its keys sorted, so re-serializing compactly ignores the program's key
    // order and spacing; the order of the array still counts.
    QCOMPARE(document.toJson(QJsonDocument::Compact), expected);
  } else {
    QCOMPARE(result.out, expected);
  }
}

// Only --yes stores anything. Two changes are sent, the Chess group and Alan; Ada is recognized as
// held by the book, so a store takes 3 contacts to 4. When refused, the count stays at 3, the
// status is 1 and each refused change is listed.
void TestCli::import_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<bool>("refuse");  // the service refuses every change of the upload
  QTest::addColumn<int>("status");
  QTest::addColumn<int>("stored");  // contacts on the service afterwards
  QTest::addColumn<QByteArray>("report");
  QTest::newRow("review only") << QString() << false << 0 << 3 << QByteArray();
  QTest::newRow("dry run") << QStringLiteral("--dry-run") << false << 0 << 3 << QByteArray();
  QTest::newRow("yes") << QStringLiteral("--yes") << false << 0 << 4
                       << QByteArray("Stored: the service accepted 2 of 2 changes.\n");
  QTest::newRow("yes, refused") << QStringLiteral("--yes") << true << 1 << 3
                                << QByteArray(
                                       "Stored: the service accepted 0 of 2 changes.\n"
                                       "Refused: Group created: Chess\n"
                                       "Refused: Contact created: Alan Tolley\n");
}

void TestCli::import() {
  QFETCH(QString, mode);
  QFETCH(bool, refuse);
  QFETCH(int, status);
  QFETCH(int, stored);
  QFETCH(QByteArray, report);
  signIn();
  // A new contact in a new group, and Ada again, whom the book holds.
  const QString path = home_->filePath(QStringLiteral("new.vcf"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // Two cards: Alan in a new group, and Ada, who already matches contact 1 in kBook.
  file.write(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Tolley;Alan;;;\r\nFN:Alan Tolley\r\n"
      "EMAIL:alan@example.org\r\nCATEGORIES:Chess\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lorrimer;Ada;;;\r\nFN:Ada Lorrimer\r\n"
      "EMAIL:ada@example.org\r\nEND:VCARD\r\n");
  file.close();
  // Clears what signIn sent, so the loop below counts only the import's requests.
  emulator_->clearRequests();
  if (refuse)
    emulator_->fault(
        QJsonObject{{QStringLiteral("path"), QString::fromUtf8(emulator_->apiPath(""))},
                    {QStringLiteral("method"), QStringLiteral("PUT")},
                    {QStringLiteral("kind"), QStringLiteral("failure")}});
  QStringList args{QStringLiteral("--config"), settings_, QStringLiteral("import"), path};
  if (!mode.isEmpty()) args << mode;
  const TResult result = cli(args);
  QVERIFY2(result.status == status, result.err.constData());
  const QByteArray review =
      "Group created: Chess\n"
      "Contact created: Alan Tolley\n"
      "  FirstName: Alan\n"
      "  LastName: Tolley\n"
      "  EMail: alan@example.org\n"
      "  joins group: Chess\n";
  // Every mode prints the same review first; Ada is absent from it and is only noted on stderr.
  // The store report follows for --yes alone.
  QCOMPARE(result.out, review + report);
  QVERIFY2(result.err.contains("look like contacts the book holds"), result.err.constData());

  bool sent = false;
  // sent becomes true on the first request that is not a GET. It must equal --yes, so review and
  // dry run only read. A refused store still sends, so it also keeps a snapshot.
  for (const QJsonValue& request : emulator_->requests())
    sent = sent || request[QLatin1String("method")].toString() != QLatin1String("GET");
  QCOMPARE(sent, mode == QLatin1String("--yes"));
  QCOMPARE(emulator_->state()[QLatin1String("contacts")].toArray().size(), stored);
  // A store keeps the download it changes, where the window lists it.
  QCOMPARE(ListSnapshots(BookSnapshotFolder(dataFolder()), {}).size(), sent ? 1 : 0);
}

// The session bytes are saved first so they can be compared after every command has run against
// the held lock.
void TestCli::aBookInUseIsLeftAlone() {
  signIn();
  const QString sessionPath = home_->filePath(QStringLiteral("LastSession.ini"));
  QFile before(sessionPath);
  QVERIFY(before.open(QIODevice::ReadOnly));
  const QByteArray session = before.readAll();
  emulator_->clearRequests();
  {
    // The lock the window takes (ui/single_instance.h) in the same folder.
    TBookLock window(dataFolder());
    // Held until the end of the inner scope, where the TBookLock is destroyed.
    QVERIFY(window.acquire());
    for (const char* command : {"sign-in", "export", "backup", "find", "import"}) {
      QStringList args{QStringLiteral("--config"), settings_, QString::fromLatin1(command)};
      // QByteArrayView compares the text, not the pointer.
      if (QByteArrayView(command) == "find") args << QStringLiteral("ada");
      if (QByteArrayView(command) == "import")
        args << QStringLiteral(PELLUCARD_FIXTURES "/vcard/v30.vcf");
      // The code on stdin gives sign-in something to read; it must fail on the lock anyway.
      const TResult result = cli(args, "code\n");
      QCOMPARE(result.status, 1);
      QVERIFY2(result.err.contains("in use") && result.err.count('\n') == 1,
               result.err.constData());
      QVERIFY(result.out.isEmpty());
    }
  }
  // No request at all reached the emulator, so each command stopped at the lock before any network
  // call.
  QCOMPARE(emulator_->requests().size(), 0);
  QFile after(sessionPath);
  QVERIFY(after.open(QIODevice::ReadOnly));
  QCOMPARE(after.readAll(), session);
  // Not even the snapshot folder was created while the book was in use.
  QVERIFY(!QDir(BookSnapshotFolder(dataFolder())).exists());

  // Once the window has gone, the book is free again.
  const TResult result =
      cli({QStringLiteral("--config"), settings_, QStringLiteral("find"), QStringLiteral("ada")});
  QVERIFY2(result.status == 0, result.err.constData());
}

// The same home is checked fresh, then after a sign-in and one backup, then with a journal that
// cannot be read.
void TestCli::statusBeforeAndAfter() {
  const QStringList status{QStringLiteral("--config"), settings_, QStringLiteral("status")};
  const TResult before = cli(status);
  QVERIFY2(before.status == 0, before.err.constData());
  QVERIFY2(before.out.contains("Signed in: no"), before.out.constData());
  QVERIFY(before.out.contains("Last download: none kept"));
  QVERIFY(before.out.contains("Pending changes: none"));

  signIn();
  // No --keep here; stdout holds the new snapshot's path, which status must then report.
  const TResult backup = cli({QStringLiteral("--config"), settings_, QStringLiteral("backup")});
  QVERIFY2(backup.status == 0, backup.err.constData());
  const TResult after = cli(status);
  QVERIFY2(after.status == 0, after.err.constData());
  QVERIFY2(after.out.contains("Signed in: yes"), after.out.constData());
  // trimmed drops the newline backup printed after the path, so the path fits inside the expected
  // line.
  QVERIFY2(after.out.contains("3 contacts in 2 groups (kept in " + backup.out.trimmed() + ")"),
           after.out.constData());

  // A journal that cannot be read is a failure, said in one line.
  QFile journal(BookJournalPath(dataFolder()));
  // WriteOnly creates the journal or truncates it, so only this text remains.
  QVERIFY(journal.open(QIODevice::WriteOnly));
  journal.write("not a journal");
  journal.close();
  const TResult damaged = cli(status);
  QCOMPARE(damaged.status, 1);
  QVERIFY2(damaged.err.contains("journal") && damaged.err.count('\n') == 1,
           damaged.err.constData());
}

// A QCoreApplication is enough for these tests. The moc include is needed because the class with
// Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
