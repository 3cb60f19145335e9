// One program per data folder, as separate processes: a second start brings
// the running window to the front and exits, leaving the journal and the
// session to the first; a lock left by a program that was killed is taken
// over by the next start.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "single_instance.h"

namespace {

class TProgram {
 public:
  TProgram(const QString& home, const QString& settings) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    process.start(QStringLiteral(PELLUCARD_PROGRAM), {QStringLiteral("--config"), settings});
  }
  ~TProgram() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
  QProcess process;
};

// The data folder the program made its lock in, once it has.
QString lockFolder(const QString& home) {
  QDirIterator it(home + QStringLiteral("/data"), {QStringLiteral("pellucard.lock")}, QDir::Files,
                  QDirIterator::Subdirectories);
  return it.hasNext() ? QFileInfo(it.next()).absolutePath() : QString();
}

// Waits until the program holding the lock in home answers on its socket.
bool answers(const QString& home, int timeoutMs = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    const QString folder = lockFolder(home);
    if (!folder.isEmpty() && TSingleInstance(folder).raiseRunning(500)) return true;
    QTest::qWait(100);
  }
  return false;
}

}  // namespace

class TestSingleInstance : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void secondStartRaisesTheFirstAndExits();
  void lockOfAKilledProgramIsTakenOver();

 private:
  std::unique_ptr<QTemporaryDir> home_;
  QString settings_;
};

void TestSingleInstance::init() {
  home_ = std::make_unique<QTemporaryDir>();
  QVERIFY(home_->isValid());
  settings_ = home_->filePath(QStringLiteral("pellucard.ini"));
  QFile file(settings_);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("[Service]\nConsumerKey=key\n");
}

void TestSingleInstance::secondStartRaisesTheFirstAndExits() {
  TProgram first(home_->path(), settings_);
  QVERIFY(first.process.waitForStarted());
  QVERIFY(answers(home_->path()));

  TProgram second(home_->path(), settings_);
  QVERIFY(second.process.waitForFinished(20000));
  QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.process.exitCode(), 0);
  const QString said = QString::fromUtf8(second.process.readAllStandardError());
  QVERIFY2(said.contains(QLatin1String("already running")), qPrintable(said));
  QCOMPARE(first.process.state(), QProcess::Running);
}

void TestSingleInstance::lockOfAKilledProgramIsTakenOver() {
  {
    TProgram killed(home_->path(), settings_);
    QVERIFY(answers(home_->path()));
    killed.process.kill();  // SIGKILL: the lock file and the socket stay behind
    QVERIFY(killed.process.waitForFinished(5000));
  }
  QVERIFY(QFile::exists(lockFolder(home_->path()) + QStringLiteral("/pellucard.lock")));

  TProgram next(home_->path(), settings_);
  QVERIFY(answers(home_->path()));
  QCOMPARE(next.process.state(), QProcess::Running);
  TProgram another(home_->path(), settings_);
  QVERIFY(another.process.waitForFinished(20000));
  QCOMPARE(another.process.exitCode(), 0);
  QCOMPARE(next.process.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
