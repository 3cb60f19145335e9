#pragma once
// What every command of pellucard-cli shares: the options each one takes
// (--config, --quiet, --help), the two kinds of error (a usage error ends
// with status 2, a failure with 1), messages on standard error, progress
// while standard error is a terminal, and the book: service settings, the
// session file and the lock that the window takes too.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <memory>
#include <stdexcept>

#include "book_lock.h"
#include "model.h"
#include "session_store.h"

// The command line is wrong: status 2.
class TUsageError : public std::runtime_error {
 public:
  explicit TUsageError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// The command could not do its work: status 1.
class TCommandFailed : public std::runtime_error {
 public:
  explicit TCommandFailed(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// One run of one command.
class TCliRun {
 public:
  TCliRun(const QString& command, QCommandLineParser& parser);
  ~TCliRun();
  TCliRun(const TCliRun&) = delete;
  TCliRun& operator=(const TCliRun&) = delete;

  const QString& command() const { return command_; }
  QCommandLineParser& parser() { return parser_; }
  bool quiet() const { return quiet_; }
  QSettings& settings() { return *settings_; }

  // A usage error when the command line holds arguments beside the options.
  void noArguments() const;
  // A message for the user on standard error, unless --quiet.
  void tell(const QString& text) const;
  // Text on standard output as UTF-8.
  static void print(const QString& text);
  static void printBytes(const QByteArray& bytes);

  // The data folder's lock: raises TCommandFailed when another program holds it.
  void lockBook();
  // The book with the service settings and the session of the session file;
  // a new token is written to the session file at once. Without a session,
  // or when it has ended, a command other than sign-in fails and says how to
  // sign in.
  TYContacts& book();
  // Downloads the groups and contacts; raises TCommandFailed when the
  // service does not hand them over.
  void download();
  // The window's number of snapshots to keep: "Snapshots/Keep", 10 unless set.
  int snapshotsToKeep() const;
  // Writes the book's session: the secret to the keyring, the rest to the
  // session file.
  void saveSession();

 private:
  QString command_;
  QCommandLineParser& parser_;
  bool quiet_ = false;
  std::unique_ptr<QSettings> settings_;
  std::unique_ptr<TBookLock> lock_;
  std::unique_ptr<TYContacts> book_;
  std::unique_ptr<TSessionStore> session_;
};

class TCommand {
 public:
  virtual ~TCommand() = default;
  virtual QString name() const = 0;
  // One line for the list of commands.
  virtual QString summary() const = 0;
  // The options and arguments beside --config, --quiet and --help.
  virtual void addOptions(QCommandLineParser& parser) const = 0;
  // Returns the exit status; raises TUsageError or TCommandFailed.
  virtual int run(TCliRun& run) const = 0;
};

std::unique_ptr<TCommand> MakeStatusCommand();
std::unique_ptr<TCommand> MakeSignInCommand();
std::unique_ptr<TCommand> MakeExportCommand();
std::unique_ptr<TCommand> MakeBackupCommand();
std::unique_ptr<TCommand> MakeFindCommand();
std::unique_ptr<TCommand> MakeImportCommand();

// The translation context of the program's texts.
inline QString CliText(const char* text) {
  return QCoreApplication::translate("pellucard-cli", text);
}
