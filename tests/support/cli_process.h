#pragma once
// pellucard-cli run as a process by the tests: a home folder per test that
// holds its settings file, data and configuration; the program run there
// with standard input given and closed; and a sign-in that answers the
// verifier prompt once the authorization address has been printed.
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <functional>

#include "emulator.h"
#include "service_settings.h"

namespace testsupport {

struct CliResult {
  int status = -1;  // the exit code; -1 when it did not start, crashed or hung
  QByteArray out;
  QByteArray err;
};

// The environment that gives the program its data ("data") and its
// configuration ("config") folders under home.
inline QProcessEnvironment CliEnvironment(
    const QString& home, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
  return env;
}

// Writes a settings file at path that points the program at the emulator,
// with the settings keys; false when it cannot be written.
inline bool WriteCliSettings(const QString& path, const Emulator& emulator) {
  QDir().mkpath(QFileInfo(path).path());
  QSettings file(path, QSettings::IniFormat);
  WriteServiceSettings(file, emulator);
  file.sync();
  return file.status() == QSettings::NoError;
}

// A process of the program in workingFolder, started with args.
inline bool StartCli(QProcess& process, const QString& program, const QProcessEnvironment& env,
                     const QString& workingFolder, const QStringList& args) {
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(workingFolder);
  process.start(program, args);
  return process.waitForStarted(20000);
}

// Waits for the process's end (killing it when it hangs) and takes what it printed.
inline CliResult FinishCli(QProcess& process, QByteArray out = {}) {
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished(5000);
    return {-1, out + process.readAllStandardOutput(), process.readAllStandardError()};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          out + process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the program with args, input on its standard input (closed after it).
inline CliResult RunCli(const QString& program, const QProcessEnvironment& env,
                        const QString& workingFolder, const QStringList& args,
                        const QByteArray& input = {}) {
  QProcess process;
  if (!StartCli(process, program, env, workingFolder, args)) return {};
  process.write(input);
  process.closeWriteChannel();
  return FinishCli(process);
}

// Runs "sign-in" (args name it): once the program has printed its first
// line (the address to open), code() is typed with a line break. out holds
// everything printed, the address first.
inline CliResult RunCliSignIn(const QString& program, const QProcessEnvironment& env,
                              const QString& workingFolder, const QStringList& args,
                              const std::function<QByteArray()>& code) {
  QProcess process;
  if (!StartCli(process, program, env, workingFolder, args)) return {};
  QByteArray out;
  while (!out.contains('\n')) {
    if (!process.waitForReadyRead(30000)) {
      process.kill();
      process.waitForFinished(5000);
      return {-1, out, process.readAllStandardError()};
    }
    out += process.readAllStandardOutput();
  }
  process.write(code() + '\n');
  process.closeWriteChannel();
  return FinishCli(process, out);
}

}  // namespace testsupport
