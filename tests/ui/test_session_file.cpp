// The in-memory ini file behind "LastSession.ini": what is kept, what is
// changed, how it is written, and that a file that cannot be read or written
// is reported without stopping the program. And the settings file beside it,
// which holds the consumer secret: owner-only whatever the umask.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "file_checks.h"
#include "session_file.h"
#include "settings.h"

namespace {

using testsupport::modeBits;
using testsupport::readAll;

// Collects the warnings written while it lives.
class TWarnings {
 public:
  // Clears the shared list first, so warnings kept by an earlier instance are not counted. The
  // handler is a lambda without captures, so it converts to a plain QtMessageHandler; that is why
  // it reaches the list through a static function and not a member. It keeps warnings only and
  // passes nothing on to the previous handler.
  TWarnings() {
    collected().clear();
    previous_ =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type == QtWarningMsg) collected().append(text);
        });
  }
  // Puts back the handler that was active before, so messages after this scope reach it again.
  ~TWarnings() { qInstallMessageHandler(previous_); }
  // A function-local static shared by every instance; it can still be read after the instance that
  // filled it is gone.
  static QStringList& collected() {
    static QStringList list;
    return list;
  }

 private:
  QtMessageHandler previous_;
};

// Truncate lets shorter content replace a longer file. On failure QVERIFY and QCOMPARE return from
// this helper only, and QTest records the failure.
void writeAll(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(content), content.size());
}

}  // namespace

// Each slot ending in _data adds the rows that the slot of the same name reads with QFETCH.
class TestSessionFile : public QObject {
  Q_OBJECT

 private slots:
  void writesTheSessionKeys_data();
  void writesTheSessionKeys();
  void readsValues_data();
  void readsValues();
  void savesWithOwnerOnlyPermissions();
  void settingsFileIsOwnerOnly_data();
  void settingsFileIsOwnerOnly();
  void unwritablePlaceKeepsTheOldFileAndReports_data();
  void unwritablePlaceKeepsTheOldFileAndReports();
  void unreadableFileGivesEmptyValuesAndReports();
};

// Setting the three session keys on a file read from `before` gives `after`.
void TestSessionFile::writesTheSessionKeys_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QByteArray>("after");

  // A null QByteArray makes the test write no file at all; an empty but non-null one would create
  // an empty file.
  QTest::newRow("no file yet") << QByteArray()
                               << QByteArray(
                                      "[Session]\nToken=T\nTokenSecret=S\nSessionHandle=H\n");
  // Keys already there are replaced where they stand; the missing TokenSecret goes after the
  // section's last key.
  QTest::newRow("keys replaced in place, other keys kept")
      << QByteArray("[Session]\nSessionHandle=old-h\nExtra=1\nToken=old-t\n")
      << QByteArray("[Session]\nSessionHandle=H\nExtra=1\nToken=T\nTokenSecret=S\n");
  // New keys go after the last key line of [Session] and before the blank line that separates it
  // from [Later].
  QTest::newRow("other sections, comments and blank lines kept in order")
      << QByteArray("; written by hand\n[Window]\nLeft=10\n\n[Session]\nToken=x\n\n[Later]\nk=v\n")
      << QByteArray(
             "; written by hand\n[Window]\nLeft=10\n\n[Session]\nToken=T\nTokenSecret=S\n"
             "SessionHandle=H\n\n[Later]\nk=v\n");
  QTest::newRow("missing section appended after a blank line")
      << QByteArray("[Window]\nLeft=10\n")
      << QByteArray("[Window]\nLeft=10\n\n[Session]\nToken=T\nTokenSecret=S\nSessionHandle=H\n");
  QTest::newRow("names match without regard to case; their spelling is kept")
      << QByteArray("[SESSION]\ntoken=old\n")
      << QByteArray("[SESSION]\ntoken=T\nTokenSecret=S\nSessionHandle=H\n");
  // Written back, every line ends with LF, including the last.
  QTest::newRow("CRLF lines and a last line without a line break")
      << QByteArray("[Other]\r\na=1\r\n[Session]\r\nToken=old")
      << QByteArray("[Other]\na=1\n[Session]\nToken=T\nTokenSecret=S\nSessionHandle=H\n");
  // Both carriage returns are stripped, so the first line reads as the header "[Session]" and the
  // Token of [Other] is left alone.
  QTest::newRow("several carriage returns before a line break")
      << QByteArray("[Session]\r\r\n[Other]\nToken=x\n")
      << QByteArray("[Session]\nToken=T\nTokenSecret=S\nSessionHandle=H\n[Other]\nToken=x\n");
  // Written back, "[a]=b]\r" would read as a section that takes the keys.
  QTest::newRow("carriage returns and tabs at the end of a line are blanks")
      << QByteArray("[Session]\n[a]=b]\r\t\r\nx=1\t\r\n")
      << QByteArray("[Session]\nToken=T\nTokenSecret=S\nSessionHandle=H\n[a]=b]\nx=1\n");
  // A key before any section belongs to no section, so [Session] is appended as if it were
  // missing.
  QTest::newRow("a value line before any section is left alone")
      << QByteArray("Token=stray\n")
      << QByteArray("Token=stray\n\n[Session]\nToken=T\nTokenSecret=S\nSessionHandle=H\n");
}

void TestSessionFile::writesTheSessionKeys() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, after);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("LastSession.ini"));
  // Checks isNull rather than isEmpty, so the "no file yet" row starts without a file.
  if (!before.isNull()) writeAll(path, before);

  // The constructor reads the file. writeString changes only the copy in memory until save().
  TSessionFile ini(path);
  ini.writeString("Session", "Token", "T");
  ini.writeString("Session", "TokenSecret", "S");
  ini.writeString("Session", "SessionHandle", "H");
  QVERIFY(ini.save());
  QCOMPARE(readAll(path), after);
}

void TestSessionFile::readsValues_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<QByteArray>("key");
  QTest::addColumn<QByteArray>("expected");

  // One file serves all rows. The spaces around "TokenSecret = padded " test trimming of key and
  // value.
  const QByteArray file =
      "[Session]\nToken=A%3Db\nTokenSecret = padded "
      "\nSessionHandle=\nEq=a=b\n[Other]\nToken=other\n";
  // The value comes back byte for byte; percent escapes are not decoded.
  QTest::newRow("percent escapes kept")
      << file << QByteArray("Session") << QByteArray("Token") << QByteArray("A%3Db");
  QTest::newRow("spaces around the value dropped")
      << file << QByteArray("Session") << QByteArray("TokenSecret") << QByteArray("padded");
  QTest::newRow("empty value") << file << QByteArray("Session") << QByteArray("SessionHandle")
                               << QByteArray("");
  QTest::newRow("value holding '='")
      << file << QByteArray("Session") << QByteArray("Eq") << QByteArray("a=b");
  // The file spells the key "Token" while the row asks for "token": keys match regardless of case.
  QTest::newRow("same key, other section")
      << file << QByteArray("Other") << QByteArray("token") << QByteArray("other");
  QTest::newRow("missing key gives the default")
      << file << QByteArray("Session") << QByteArray("Nope") << QByteArray("<default>");
  QTest::newRow("missing section gives the default")
      << file << QByteArray("Nope") << QByteArray("Token") << QByteArray("<default>");
  QTest::newRow("empty file gives the default")
      << QByteArray() << QByteArray("Session") << QByteArray("Token") << QByteArray("<default>");
}

void TestSessionFile::readsValues() {
  QFETCH(QByteArray, content);
  QFETCH(QByteArray, section);
  QFETCH(QByteArray, key);
  QFETCH(QByteArray, expected);
  // No path: parse() fills the file from the bytes, and nothing is read from or written to disk.
  TSessionFile ini;
  ini.parse(content);
  QCOMPARE(ini.readString(section, key, "<default>"), expected);
}

void TestSessionFile::savesWithOwnerOnlyPermissions() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("LastSession.ini"));
  // The file starts as 0644; save() must narrow it to 0600.
  writeAll(path, "[Session]\nToken=old\n");
  QVERIFY(QFile::setPermissions(
      path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

  TSessionFile ini(path);
  QCOMPARE(ini.readString("Session", "Token"), QByteArray("old"));  // a wider file is still read
  ini.writeString("Session", "Token", "new");
  QVERIFY(ini.save());

  QCOMPARE(modeBits(path), 0600);
  // No temporary file is left beside it.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QStringLiteral("LastSession.ini")});
}

void TestSessionFile::settingsFileIsOwnerOnly_data() {
  QTest::addColumn<bool>("named");  // --config FILE, or the configuration folder's
  QTest::addColumn<int>("before");  // the mode of the file there before; -1: none
  QTest::newRow("first start") << false << -1;
  QTest::newRow("left wider by an earlier version") << false << 0644;
  // The test does not create "folder", so NoError after sync() shows the settings file could be
  // written there.
  QTest::newRow("named, not there yet") << true << -1;
}

void TestSessionFile::settingsFileIsOwnerOnly() {
  QFETCH(bool, named);
  QFETCH(int, before);
  QTemporaryDir dir;
  // The configuration folder of this test.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     dir.filePath(QStringLiteral("config")));
  // With umask 022 a plain create gives 0644, so a result of 0600 shows the mode is set
  // explicitly.
  const mode_t umaskBefore = ::umask(022);
  const QString path = named ? dir.filePath(QStringLiteral("folder/pellucard.ini"))
                             : dir.filePath(QStringLiteral("config/Pellucard/Pellucard.ini"));
  if (before >= 0) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    writeAll(path, "[Service]\nConsumerKey=key\n");
    // chmod sets the mode exactly, without the umask.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
  }
  {
    // An empty path selects the file in the configuration folder set above. The block ends the
    // QSettings before the mode is checked.
    const std::unique_ptr<QSettings> settings = OpenSettings(named ? path : QString());
    QCOMPARE(settings->fileName(), path);
    settings->setValue(QStringLiteral("Window/Sort"), true);
    settings->sync();
    QCOMPARE(settings->status(), QSettings::NoError);
    // A key that was already in the file must survive being opened and written.
    if (before >= 0)
      QCOMPARE(settings->value(QLatin1String(SettingsKey::ConsumerKey)).toString(),
               QStringLiteral("key"));
  }
  ::umask(umaskBefore);
  QCOMPARE(modeBits(path), 0600);
}

void TestSessionFile::unwritablePlaceKeepsTheOldFileAndReports_data() {
  QTest::addColumn<bool>("readOnlyFolder");
  // The folder cannot be written, so save() can create no file there.
  QTest::newRow("read-only folder") << true;
  // The parent of the path is a regular file, so nothing can be created beneath it.
  QTest::newRow("path below a plain file") << false;
}

void TestSessionFile::unwritablePlaceKeepsTheOldFileAndReports() {
  QFETCH(bool, readOnlyFolder);
  QTemporaryDir dir;
  QString path;
  if (readOnlyFolder) {
    path = dir.filePath(QStringLiteral("LastSession.ini"));
    writeAll(path, "[Session]\nToken=old\n");
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // A user such as root can still write despite the mode; write permission is restored so
    // QTemporaryDir can remove the folder, and the row is skipped.
    if (::access(qPrintable(dir.path()), W_OK) == 0) {
      QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      QSKIP("this user may write into read-only folders");
    }
  } else {
    writeAll(dir.filePath(QStringLiteral("plain")), "x");
    path = dir.filePath(QStringLiteral("plain/LastSession.ini"));
  }

  TSessionFile ini(path);
  // The value is set in memory before the failing save.
  ini.writeString("Session", "Token", "secret-value");
  {
    // Scoped to save() alone, so only its warnings are counted.
    TWarnings warnings;
    QVERIFY(!ini.save());
    const QStringList seen = TWarnings::collected();
    QCOMPARE(seen.size(), 1);
    QVERIFY2(seen[0].startsWith(QStringLiteral("Cannot write the session file \"") + path),
             qPrintable(seen[0]));
    // The warning names the path but must not contain the value being written.
    QVERIFY(!seen[0].contains(QStringLiteral("secret-value")));
  }
  if (readOnlyFolder) {
    QCOMPARE(readAll(path), QByteArray("[Session]\nToken=old\n"));
    // Gives back write permission so QTemporaryDir can delete the folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
}

void TestSessionFile::unreadableFileGivesEmptyValuesAndReports() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("LastSession.ini"));
  // A folder under the file's name makes reading fail.
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("LastSession.ini")));  // a folder, not a file
  // Expects the warning as well as silencing it: QTest fails the test if no matching message
  // arrives.
  QTest::ignoreMessage(QtWarningMsg,
                       QRegularExpression(QStringLiteral("^Cannot read the session file .*")));
  TSessionFile ini;
  // A failed load leaves no values, so the default is returned.
  QVERIFY(!ini.load(path));
  QCOMPARE(ini.readString("Session", "Token", "none"), QByteArray("none"));
}

// Runs the tests under a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TestSessionFile)
#include "test_session_file.moc"
