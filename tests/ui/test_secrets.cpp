// The consumer secret and the token secrets never leave the program except
// into the session file: a whole sign-in (with one wrong code), download,
// store, token renewal, the usual errors and a session file that cannot be
// written run against the local contacts service while everything the
// program prints is captured and every file it writes is kept in its working
// folder; then neither secret may appear in the output, in the error
// messages, or in any file other than "LastSession.ini".
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "emulator.h"
#include "file_checks.h"
#include "http_client.h"
#include "model.h"
#include "prompts.h"
#include "session_file.h"
#include "tinyproxy.h"

namespace {

using testsupport::modeBits;
using testsupport::readAll;

// Standard output and standard error of this process go to a file while an
// object lives (the service, started before, keeps its own).
class CapturedOutput {
 public:
  explicit CapturedOutput(const QString& path) {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
  }

 private:
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// The prompts as a user answers them: a mistyped code first, then the right
// one; the browser "opens" by printing the address.
class TypingPrompts : public TDesktopPrompts {
 public:
  explicit TypingPrompts(testsupport::Emulator& emu) : emu_(emu) {}
  bool askVerifierCode(const QByteArray&, QByteArray& code) override {
    // The container holds the request token's secret while it asks.
    if (book) requestSecrets << book->TokenSecret;
    code = asked_++ == 0 ? QByteArray("WRONG-CODE") : emu_.approve();
    return true;
  }
  void showWrongCode() override { std::fprintf(stderr, "Wrong code! Try again.\n"); }
  void openBrowser(const QByteArray& url) override { std::printf("opening %s\n", url.constData()); }

  TYContacts* book = nullptr;
  QList<QByteArray> requestSecrets;

 private:
  testsupport::Emulator& emu_;
  int asked_ = 0;
};

// What the command guard shows for an error.
void showError(const std::exception& e) {
  std::fprintf(stderr, "Pellucard: %s\n", e.what());
}

template <typename Call>
void guarded(Call call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    showError(e);
  }
}

}  // namespace

class TestSecrets : public QObject {
  Q_OBJECT

 private slots:
  void secretsStayInTheSessionFile();
};

void TestSecrets::secretsStayInTheSessionFile() {
  QTemporaryDir serviceFolder;  // the service's own files hold the secrets by right
  testsupport::EmulatorOptions options;
  options.stateDir = serviceFolder.path();
  testsupport::Emulator emu(options);

  QTemporaryDir work;
  const QString savedCurrent = QDir::currentPath();
  const QByteArray savedTmp = qgetenv("TMPDIR");
  QVERIFY(QDir(work.path()).mkdir(QStringLiteral("tmp")));
  QVERIFY(QDir::setCurrent(work.path()));
  qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));
  auto restore = qScopeGuard([&] {
    QDir::setCurrent(savedCurrent);
    if (savedTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTmp);
    InstallDesktopPrompts(nullptr);
  });
  const QString outputPath = serviceFolder.filePath(QStringLiteral("output.txt"));

  TypingPrompts prompts(emu);
  InstallDesktopPrompts(&prompts);
  QList<QByteArray> secrets{emu.consumerSecret()};
  QByteArray savedSecret;
  {
    CapturedOutput captured(outputPath);
    TSessionFile session(QStringLiteral("LastSession.ini"));
    TYContacts book;
    prompts.book = &book;
    emu.configure(book);
    book.Token = session.readString("Session", "Token");
    book.TokenSecret = session.readString("Session", "TokenSecret");
    book.SessionHandle = session.readString("Session", "SessionHandle");

    guarded([&] { QVERIFY(book.Download()); });
    secrets << book.TokenSecret;
    book.GetContact(0)->SetFirstName(QStringLiteral("Changed"));
    book.AddContact()->SetFirstName(QStringLiteral("Added"));
    guarded([&] { QVERIFY(book.StoreChanges()); });

    // A renewal, and the errors a user can meet, each shown as the guard does.
    emu.expireTokens();
    book.TokenIssued = 0;  // as at the start of the next run: renew first
    guarded([&] { QVERIFY(book.Download()); });
    secrets << book.TokenSecret;
    for (const char* kind : {"status", "malformed", "close"}) {
      emu.fault(QJsonObject{{QStringLiteral("path"), QString::fromUtf8(emu.apiPath("contacts"))},
                            {QStringLiteral("kind"), QLatin1String(kind)},
                            {QStringLiteral("status"), 500}});
      guarded([&] { book.Download(); });
    }
    emu.clearFaults();
    const QByteArray apiHost = book.Service.apiHost;
    book.Service.apiHost = "127.0.0.1:" + QByteArray::number(testsupport::FreeLoopbackPort());
    guarded([&] { book.StoreChanges(); });
    book.Service.apiHost = apiHost;
    emu.revokeTokens();
    book.TokenIssued = 0;  // renewal refused: the whole sign-in again
    guarded([&] { QVERIFY(book.Download()); });
    secrets << book.TokenSecret;

    session.writeString("Session", "Token", book.Token);
    session.writeString("Session", "TokenSecret", book.TokenSecret);
    session.writeString("Session", "SessionHandle", book.SessionHandle);
    savedSecret = book.TokenSecret;
    QVERIFY(session.save());
    // A session file that cannot be written is reported, without its values.
    TSessionFile elsewhere(work.filePath(QStringLiteral("no-such-folder/LastSession.ini")));
    elsewhere.writeString("Session", "TokenSecret", book.TokenSecret);
    QVERIFY(!elsewhere.save());
  }

  // Every secret the service gave, the request tokens' included.
  secrets << prompts.requestSecrets;
  QCOMPARE(prompts.requestSecrets.size(), 3);  // two sign-ins, one code typed wrong
  for (const QByteArray& s : secrets) QVERIFY(s.size() >= 8);
  QList<QByteArray> forms;
  for (const QByteArray& s : secrets) forms << s << QByteArray::fromPercentEncoding(s);

  const QByteArray output = readAll(outputPath);
  QVERIFY2(output.contains("Wrong code! Try again."), "the capture missed the program's output");
  QVERIFY2(output.contains("Pellucard: HTTP/1.1 500"), "the capture missed the error messages");
  for (const QByteArray& form : forms)
    QVERIFY2(!output.contains(form), ("a secret was printed:\n" + output).constData());

  const QString sessionPath = work.filePath(QStringLiteral("LastSession.ini"));
  QVERIFY(readAll(sessionPath).contains(savedSecret));  // where it belongs
  int scanned = 0;
  for (QDirIterator it(work.path(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    const QString path = it.next();
    if (path == sessionPath) continue;
    ++scanned;
    const QByteArray content = readAll(path);
    for (const QByteArray& form : forms)
      QVERIFY2(!content.contains(form), qPrintable(QStringLiteral("a secret in ") + path));
  }
  qInfo("%lld bytes of output and %d further files checked", qint64(output.size()), scanned);
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "test_secrets.moc"
