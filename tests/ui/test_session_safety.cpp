// The session file under a crash and a full disk. LastSession.ini holds the
// token secret: killing the program with SIGKILL while it writes the file,
// or running out of space half-way through a write, must leave the previous
// file whole and readable by its owner only, and leave no copy of the secret
// lying about with wider permissions.
//
// The test program runs itself as the writer that gets killed or limited
// (PELLUCARD_SESSION_CHILD names the part it plays).
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_checks.h"
#include "session_file.h"

namespace {

using testsupport::modeBits;
using testsupport::readAll;

const char* const kChildVariable = "PELLUCARD_SESSION_CHILD";
const char* const kPathVariable = "PELLUCARD_SESSION_PATH";

// Two complete sessions. The second is long, so that writing it takes a
// while and a kill lands inside a write more often than not.
QByteArray sessionBytes(char which, int padding) {
  QByteArray text = "[Session]\nToken=A%3D" + QByteArray(1, which) +
                    "token\nTokenSecret=secret%2F" + QByteArray(1, which) +
                    "\nSessionHandle=handle-" + QByteArray(1, which) + '\n';
  if (padding) text += "\n[Padding]\n";
  for (int i = 0; i < padding; ++i)
    text += "Key" + QByteArray::number(i) + '=' + QByteArray(100, which) + '\n';
  TSessionFile file;
  file.parse(text);
  return file.toBytes();  // as save() writes it
}
const QByteArray& sessionA() {
  static const QByteArray bytes = sessionBytes('a', 0);
  return bytes;
}
const QByteArray& sessionB() {
  static const QByteArray bytes = sessionBytes('b', 2000);  // about 220 KB
  return bytes;
}

bool saveContent(const QString& path, const QByteArray& content) {
  TSessionFile file;
  file.load(path);
  file.parse(content);
  return file.save();
}

// The writer: "loop" writes A and B in turn until it is killed; "limited"
// writes B under a file-size limit of 4 KB and exits with 0 when save()
// reported the failure.
int childMain(const QByteArray& role) {
  const QString path = qEnvironmentVariable(kPathVariable);
  if (role == "loop") {
    const QByteArray a = sessionA(), b = sessionB();
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    for (unsigned i = 0;; ++i) saveContent(path, i % 2 ? a : b);
  }
  if (role == "limited") {
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    return saveContent(path, sessionB()) ? 1 : 0;
  }
  return 2;
}

// Files beside the session file, with their permissions.
QStringList otherFiles(const QString& folder) {
  QStringList out;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name != QLatin1String("LastSession.ini"))
      out << QStringLiteral("%1 (mode %2)")
                 .arg(name)
                 .arg(modeBits(folder + QLatin1Char('/') + name), 0, 8);
  return out;
}

}  // namespace

class TestSessionSafety : public QObject {
  Q_OBJECT

 private slots:
  void killedWriterLeavesTheOldFileOrTheNewOne();
  void shortWriteKeepsThePreviousFile_data();
  void shortWriteKeepsThePreviousFile();

 private:
  QProcess* startChild(const char* role, const QString& path);
};

QProcess* TestSessionSafety::startChild(const char* role, const QString& path) {
  auto* process = new QProcess(this);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QLatin1String(kChildVariable), QLatin1String(role));
  env.insert(QLatin1String(kPathVariable), path);
  // The sanitizers of an instrumented build would report the killed child.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(QCoreApplication::applicationFilePath(), {});
  return process;
}

void TestSessionSafety::killedWriterLeavesTheOldFileOrTheNewOne() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("LastSession.ini"));
  QVERIFY(saveContent(path, sessionA()));

  int sawA = 0, sawB = 0;
  for (int round = 0; round < 30; ++round) {
    QProcess* child = startChild("loop", path);
    QVERIFY(child->waitForStarted(10000));
    QVERIFY(child->waitForReadyRead(10000));  // "writing"
    QThread::msleep(QRandomGenerator::global()->bounded(2, 40));
    ::kill(pid_t(child->processId()), SIGKILL);
    QVERIFY(child->waitForFinished(10000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    delete child;

    const QByteArray now = readAll(path);
    if (now == sessionA())
      ++sawA;
    else if (now == sessionB())
      ++sawB;
    else
      QFAIL(qPrintable(QStringLiteral("round %1: the session file is neither the old one nor the "
                                      "new one (%2 bytes)")
                           .arg(round)
                           .arg(now.size())));
    QCOMPARE(modeBits(path), 0600);
  }
  // The writer got some way in the rounds: the file is not simply untouched.
  QVERIFY2(sawB > 0, "the killed writer never finished a save");
  // What a killed save leaves behind holds the token secret too.
  for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
    if (name != QLatin1String("LastSession.ini"))
      QVERIFY2(modeBits(dir.filePath(name)) == 0600,
               qPrintable(QStringLiteral("left over with wider permissions: ") + name));
  qInfo("kill rounds: %d left the old file, %d the new one; files left beside it: %s", sawA, sawB,
        qPrintable(otherFiles(dir.path()).join(QStringLiteral(", "))));
}

void TestSessionSafety::shortWriteKeepsThePreviousFile_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("full tmpfs") << QStringLiteral("tmpfs");
  QTest::newRow("file-size limit") << QStringLiteral("rlimit");
}

void TestSessionSafety::shortWriteKeepsThePreviousFile() {
  QFETCH(QString, how);
  QTemporaryDir dir;
  QString folder = dir.path();
  bool mounted = false;
  auto unmount = qScopeGuard([&] {
    if (mounted) ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
  });
  if (how == QLatin1String("tmpfs")) {
    folder = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(folder));
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
      QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here (%1); the file-size "
                                      "limit row injects the short write instead")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    mounted = true;
  }
  const QString path = folder + QStringLiteral("/LastSession.ini");
  QVERIFY(saveContent(path, sessionA()));

  if (how == QLatin1String("tmpfs")) {
    // Fill the file system, then free one page: the next save gets a short write.
    QFile filler(folder + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    while (filler.write(page) == page.size()) {
    }
    QVERIFY(filler.resize(std::max<qint64>(0, filler.size() - 4096)));
    filler.close();
    QVERIFY(!saveContent(path, sessionB()));
  } else {
    QProcess* child = startChild("limited", path);
    QVERIFY(child->waitForFinished(30000));
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    QVERIFY2(child->exitCode() == 0, "save() reported success although the write was cut short");
    delete child;
  }

  QCOMPARE(readAll(path), sessionA());
  QCOMPARE(modeBits(path), 0600);
  QStringList left = otherFiles(folder);
  left.removeIf([](const QString& s) { return s.startsWith(QLatin1String("filler ")); });
  QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));
}

int main(int argc, char** argv) {
  const QByteArray role = qgetenv(kChildVariable);
  QCoreApplication app(argc, argv);
  if (!role.isEmpty()) return childMain(role);
  TestSessionSafety test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_session_safety.moc"
