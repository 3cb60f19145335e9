// The token secret in the desktop's keyring: pellucard-cli run as a process
// against the emulator, with a Secret Service of the test's own (a private
// session bus with gnome-keyring-daemon), without any, and with one that
// refuses. The secret is read back with the desktop's own tool.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "cli_process.h"
#include "emulator.h"
#include "file_checks.h"
#include "secret_service.h"
#include "session_file.h"

using testsupport::modeBits;
using testsupport::readAll;

namespace {

const char kBook[] = R"({
  "revision": 1,
  "groups": [
    {"id": "g1", "name": "Friends", "created": "2026-01-01T00:00:00Z", "updated": "2026-01-01T00:00:00Z"}],
  "contacts": [
    {"id": "1", "created": "2026-01-02T00:00:00Z", "updated": "2026-01-02T00:00:00Z",
     "categories": ["g1"], "fields": [
       {"id": "11", "type": "name", "value": {"givenName": "Ada", "familyName": "Lorrimer"}}]}]
})";

using TResult = testsupport::CliResult;

enum class TBus { Keyring, None };

}  // namespace

class TestKeyring : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void signInKeepsTheSecretInTheKeyringOnly();
  void fileWithoutAKeyring_data();
  void fileWithoutAKeyring();
  void oldSessionFileMovesIntoTheKeyring();
  void refusedKeyringLosesNothing();

 private:
  QProcessEnvironment environment(TBus bus) const;
  TResult cli(TBus bus, const QStringList& args, const QByteArray& input = {});
  // Signs in with the verifier on standard input.
  void signIn(TBus bus);
  QString sessionPath() const { return home_->filePath(QStringLiteral("LastSession.ini")); }
  QByteArray secretInKeyring() const;
  // Files under the test's home (data, configuration, working folder) that
  // hold the text.
  QStringList filesHolding(const QByteArray& text) const;

  std::unique_ptr<testsupport::Emulator> emulator_;
  std::unique_ptr<testsupport::SecretService> keyring_;
  std::unique_ptr<QTemporaryDir> home_;
  QString settings_;
};

void TestKeyring::initTestCase() {
  testsupport::EmulatorOptions options;
  options.seedContacts = 0;
  options.seedGroups = 0;
  emulator_ = std::make_unique<testsupport::Emulator>(options);
}

void TestKeyring::init() {
  emulator_->load(QJsonDocument::fromJson(kBook).object());
  try {
    keyring_ = std::make_unique<testsupport::SecretService>();
  } catch (const std::exception& error) {
    QFAIL(error.what());
  }
  home_ = std::make_unique<QTemporaryDir>();
  QVERIFY(home_->isValid());
  QDir(home_->path()).mkpath(QStringLiteral("runtime"));
  settings_ = home_->filePath(QStringLiteral("config/pellucard.ini"));
  QVERIFY(testsupport::WriteCliSettings(settings_, *emulator_));
}

void TestKeyring::cleanup() {
  keyring_.reset();
}

QProcessEnvironment TestKeyring::environment(TBus bus) const {
  const QProcessEnvironment env = testsupport::CliEnvironment(home_->path());
  return bus == TBus::Keyring
             ? keyring_->environment(env)
             : testsupport::WithoutSessionBus(env, home_->filePath(QStringLiteral("runtime")));
}

TResult TestKeyring::cli(TBus bus, const QStringList& args, const QByteArray& input) {
  return testsupport::RunCli(QStringLiteral(PELLUCARD_CLI), environment(bus), home_->path(),
                             QStringList{QStringLiteral("--config"), settings_} + args, input);
}

void TestKeyring::signIn(TBus bus) {
  const TResult result =
      testsupport::RunCliSignIn(QStringLiteral(PELLUCARD_CLI), environment(bus), home_->path(),
                                {QStringLiteral("--config"), settings_, QStringLiteral("sign-in")},
                                [this] { return emulator_->approve(); });
  QVERIFY2(result.status == 0, result.err.constData());
}

QByteArray TestKeyring::secretInKeyring() const {
  return keyring_->lookup({QStringLiteral("server"), QStringLiteral("Pellucard"),
                           QStringLiteral("user"),
                           QStringLiteral("Token secret of ") + sessionPath()});
}

QStringList TestKeyring::filesHolding(const QByteArray& text) const {
  // As written, and as a percent-encoded value would read once decoded.
  const QByteArray decoded = QByteArray::fromPercentEncoding(text);
  QStringList found;
  QDirIterator files(home_->path(), QDir::Files | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    const QByteArray content = readAll(path);
    if (content.contains(text) || content.contains(decoded)) found << path;
  }
  return found;
}

void TestKeyring::signInKeepsTheSecretInTheKeyringOnly() {
  signIn(TBus::Keyring);
  const QByteArray secret = secretInKeyring();
  QVERIFY(!secret.isEmpty());
  const TSessionFile session(sessionPath());
  QVERIFY(!session.readString("Session", "Token").isEmpty());
  QVERIFY(!session.readString("Session", "SessionHandle").isEmpty());
  QVERIFY(!session.toBytes().contains("TokenSecret"));
  QCOMPARE(filesHolding(secret), QStringList());

  // The next command signs its requests with the secret from the keyring:
  // the service checks the signature, so that is the secret it issued.
  const TResult exported = cli(TBus::Keyring, {QStringLiteral("export")});
  QVERIFY2(exported.status == 0, exported.err.constData());
  QVERIFY(exported.out.contains("FN:Ada Lorrimer"));
  const TResult status = cli(TBus::Keyring, {QStringLiteral("status")});
  QCOMPARE(status.status, 0);
  QVERIFY2(status.out.contains("Signed in: yes"), status.out.constData());
  QVERIFY2(status.out.contains("kept in the desktop's keyring"), status.out.constData());
  QVERIFY(!status.out.contains(secret));
}

void TestKeyring::fileWithoutAKeyring_data() {
  QTest::addColumn<bool>("bus");
  QTest::addColumn<QByteArray>("setting");
  QTest::addColumn<QByteArray>("said");
  QTest::newRow("no session bus") << false << QByteArray() << QByteArray("No keyring service");
  QTest::newRow("the settings keep it in the file")
      << true << QByteArray("\n[Session]\nKeepSecretInFile=true\n")
      << QByteArray("as the settings ask");
}

void TestKeyring::fileWithoutAKeyring() {
  QFETCH(bool, bus);
  QFETCH(QByteArray, setting);
  QFETCH(QByteArray, said);
  const TBus where = bus ? TBus::Keyring : TBus::None;
  {
    QFile file(settings_);
    QVERIFY(file.open(QIODevice::Append));
    file.write(setting);
  }
  signIn(where);
  const TSessionFile session(sessionPath());
  const QByteArray secret = session.readString("Session", "TokenSecret");
  QVERIFY(!secret.isEmpty());
  QCOMPARE(modeBits(sessionPath()), 0600);
  QCOMPARE(secretInKeyring(), QByteArray());

  const TResult exported = cli(where, {QStringLiteral("export")});
  QVERIFY2(exported.status == 0, exported.err.constData());
  const TResult status = cli(where, {QStringLiteral("status")});
  QCOMPARE(status.status, 0);
  QVERIFY2(status.out.contains("Signed in: yes"), status.out.constData());
  QVERIFY2(status.out.contains(said) && status.out.contains(sessionPath().toUtf8()),
           status.out.constData());
  QVERIFY(!status.out.contains(secret));
  // Still in the file (the service may have renewed it meanwhile), never in the keyring.
  QVERIFY(!TSessionFile(sessionPath()).readString("Session", "TokenSecret").isEmpty());
  QCOMPARE(secretInKeyring(), QByteArray());
}

void TestKeyring::oldSessionFileMovesIntoTheKeyring() {
  // A file as the program wrote it before it used the keyring, with lines
  // of its own around the session.
  signIn(TBus::None);
  const QByteArray written = readAll(sessionPath());
  const QByteArray secret = TSessionFile(sessionPath()).readString("Session", "TokenSecret");
  QVERIFY(!secret.isEmpty());
  {
    QFile file(sessionPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("; kept by hand\n[Window]\nLeft=1\n\n" + written + "Mine=kept\n");
  }
  const TResult status = cli(TBus::Keyring, {QStringLiteral("status")});
  QVERIFY2(status.out.contains("moves to the desktop's keyring"), status.out.constData());
  QVERIFY(readAll(sessionPath()).contains(secret));  // status leaves it

  const TResult exported = cli(TBus::Keyring, {QStringLiteral("export")});
  QVERIFY2(exported.status == 0, exported.err.constData());
  // The service renews the token on the way; the file keeps everything but
  // the secret, which is in the keyring alone.
  const QByteArray moved = secretInKeyring();
  QVERIFY(!moved.isEmpty());
  const QByteArray after = readAll(sessionPath());
  QVERIFY2(after.startsWith("; kept by hand\n[Window]\nLeft=1\n\n[Session]\nToken="),
           after.constData());
  QVERIFY2(after.endsWith("Mine=kept\n"), after.constData());
  QVERIFY2(!after.contains("TokenSecret"), after.constData());
  QCOMPARE(modeBits(sessionPath()), 0600);
  QCOMPARE(filesHolding(secret), QStringList());
  QCOMPARE(filesHolding(moved), QStringList());

  // From the keyring from now on.
  const TResult again = cli(TBus::Keyring, {QStringLiteral("export")});
  QVERIFY2(again.status == 0, again.err.constData());
  QVERIFY(again.out.contains("FN:Ada Lorrimer"));
}

void TestKeyring::refusedKeyringLosesNothing() {
  signIn(TBus::None);
  const QByteArray before = readAll(sessionPath());
  QVERIFY(!TSessionFile(sessionPath()).readString("Session", "TokenSecret").isEmpty());
  keyring_->lock();

  // A command that loads the session and then fails on its own: the keyring
  // refused the secret, and the file is as it was.
  const TResult failed = cli(TBus::Keyring, {QStringLiteral("sign-in")}, "wrong\n");
  QCOMPARE(failed.status, 1);
  QCOMPARE(readAll(sessionPath()), before);
  QCOMPARE(secretInKeyring(), QByteArray());

  // The session in the file goes on serving, and stays there.
  const TResult exported = cli(TBus::Keyring, {QStringLiteral("export")});
  QVERIFY2(exported.status == 0, exported.err.constData());
  QVERIFY(exported.out.contains("FN:Ada Lorrimer"));
  QVERIFY(!TSessionFile(sessionPath()).readString("Session", "TokenSecret").isEmpty());
  QCOMPARE(secretInKeyring(), QByteArray());
  QCOMPARE(modeBits(sessionPath()), 0600);
}

QTEST_GUILESS_MAIN(TestKeyring)
#include "test_keyring.moc"
