/*
 * Runs one command-line command against the address book. The TCliRun constructor opens the
 * settings file; the lock, the book and the session are made later, on first use. The first book()
 * call takes the data folder's lock, applies the service settings and loads the saved session into
 * the book. It also sets the book to write every new session back and installs the sign-in prompts
 * chosen by the command's name. The destructor removes those prompts again, so nothing outlives
 * the run.
 */
#include "command.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "http_client.h"
#include "prompts.h"
#include "settings.h"

namespace {

// The verifier prompt of sign-in: the address on standard output, the code
// from the terminal, or from standard input when that is no terminal. The
// code itself is never written anywhere.
class TTerminalPrompts : public TDesktopPrompts {
 public:
  explicit TTerminalPrompts(bool quiet) : quiet_(quiet) {}

  // The address is printed once per prompts object: a later call, after a wrong code, only asks
  // for the code again.
  bool askVerifierCode(const QByteArray& authorizationUrl, QByteArray& code) override {
    if (!shown_) {
      shown_ = true;
      if (authorizationUrl.isEmpty())
        throw TCommandFailed(CliText("The service gave no address to sign in at."));
      if (!quiet_)
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(CliText("Open this address in a web browser, allow Pellucard "
                                            "to use your address book and enter the code the "
                                            "page shows:")));
      TCliRun::printBytes(authorizationUrl + '\n');
      std::fflush(stdout);
    }
    // The "Verifier code:" prompt is shown only to a person at a terminal; piped input gets no
    // prompt.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    if (terminal) {
      std::fprintf(stderr, "%s", qUtf8Printable(CliText("Verifier code: ")));
      std::fflush(stderr);
    }
    // Reads in 256-byte pieces until a newline; ended stays true when input ends first, e.g. "abc"
    // with no newline gives the code "abc" and ended true.
    QByteArray line;
    char buffer[256];
    bool ended = true;
    while (std::fgets(buffer, sizeof buffer, stdin)) {
      line += buffer;
      if (line.endsWith('\n')) {
        ended = false;
        break;
      }
    }
    code = line.trimmed();
    if (!code.isEmpty()) return true;
    // Empty piped input has nothing more to give, so it fails here; an empty line at a terminal
    // returns false instead.
    if (!terminal && ended)
      throw TCommandFailed(
          CliText("No verifier code: sign-in reads it from a terminal, or from standard input "
                  "(echo CODE | pellucard-cli sign-in)."));
    return false;
  }

  // A person at the terminal tries again; a code from standard input was the
  // only one there is.
  void showWrongCode() override {
    if (!::isatty(STDIN_FILENO))
      throw TCommandFailed(CliText("the service did not accept the verifier code."));
    std::fprintf(stderr, "%s\n", qUtf8Printable(CliText("Wrong code! Try again.")));
  }

  // Does nothing: the address is printed in askVerifierCode for the user to open.
  void openBrowser(const QByteArray&) override {}

 private:
  bool quiet_;
  bool shown_ = false;
};

// Every command but sign-in: a sign-in would have to ask, and they do not.
class TNoSignInPrompts : public TDesktopPrompts {
 public:
  // Any request for a code means the saved session is missing or has ended, so the command stops
  // here.
  bool askVerifierCode(const QByteArray&, QByteArray&) override {
    throw TCommandFailed(
        CliText("Not signed in, or the session has ended: run \"pellucard-cli sign-in\" first."));
  }
  void showWrongCode() override {}
  void openBrowser(const QByteArray&) override {}
};

// Owns the prompts object whose raw pointer is handed to InstallDesktopPrompts; it lives until the
// TCliRun is destroyed.
std::unique_ptr<TDesktopPrompts> installedPrompts;

}  // namespace

TCliRun::TCliRun(const QString& command, QCommandLineParser& parser)
    : command_(command), parser_(parser) {
  quiet_ = parser.isSet(QStringLiteral("quiet"));
  const QString configPath = parser.value(QStringLiteral("config"));
  // An explicit --config must name an existing file; an empty value skips this check.
  if (!configPath.isEmpty() && !QFileInfo(configPath).isFile())
    throw TCommandFailed(CliText("the settings file \"%1\" does not exist.").arg(configPath));
  settings_ = OpenSettings(configPath);
  if (settings_->status() != QSettings::NoError)
    throw TCommandFailed(
        CliText("cannot read the settings file \"%1\".").arg(settings_->fileName()));
}

TCliRun::~TCliRun() {
  // The pointer is uninstalled before the object is freed, so no freed prompts object stays
  // installed.
  InstallDesktopPrompts(nullptr);
  installedPrompts.reset();
}

void TCliRun::noArguments() const {
  const QStringList extra = parser_.positionalArguments();
  if (!extra.isEmpty())
    throw TUsageError(CliText("unexpected argument \"%1\".").arg(extra.first()));
}

void TCliRun::tell(const QString& text) const {
  if (!quiet_) std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

void TCliRun::print(const QString& text) {
  printBytes(text.toUtf8());
}

void TCliRun::printBytes(const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void TCliRun::lockBook() {
  // Calling it again once the lock is held does nothing.
  if (lock_) return;
  auto lock = std::make_unique<TBookLock>(BookDataFolder());
  if (!lock->acquire())
    throw TCommandFailed(CliText("the address book is in use by another Pellucard program "
                                 "(its lock: %1); try again once it has ended.")
                             .arg(lock->path()));
  // lock_ is set only after acquire succeeds, so after a failure a later call tries again.
  lock_ = std::move(lock);
}

TYContacts& TCliRun::book() {
  // Built once; later calls return the same book, with the same session and prompts.
  if (book_) return *book_;
  lockBook();
  book_ = std::make_unique<TYContacts>();
  ApplyServiceSettings(ReadServiceSettings(*settings_), *book_);
  const QStringList missing = MissingServiceSettings(*book_);
  if (!missing.isEmpty())
    throw TCommandFailed(MissingSettingsMessage(missing, settings_->fileName()));
  // The session store is created only after the service settings are complete.
  session_ = std::make_unique<TSessionStore>(BookSessionPath(), SecretInKeyringAllowed(*settings_));
  const TSavedSession saved = session_->load();
  book_->Token = saved.Token;
  book_->TokenSecret = saved.TokenSecret;
  book_->SessionHandle = saved.SessionHandle;
  // A new token is written at once: the service may have replaced the old one.
  book_->Service.onSessionChanged = [this](TYContacts&) { saveSession(); };
  // Progress only where someone watches it.
  if (!quiet_ && ::isatty(STDERR_FILENO))
    book_->Service.onStep = [](TYContacts&, const TStep& step) {
      std::fprintf(stderr, "%s...\n", qUtf8Printable(step.text));
    };
  // Only sign-in can ask for a verifier code; every other command fails with a hint to run
  // sign-in.
  if (command_ == QLatin1String("sign-in"))
    installedPrompts = std::make_unique<TTerminalPrompts>(quiet_);
  else
    installedPrompts = std::make_unique<TNoSignInPrompts>();
  InstallDesktopPrompts(installedPrompts.get());
  return *book_;
}

void TCliRun::saveSession() {
  if (!session_->save({book_->Token, book_->TokenSecret, book_->SessionHandle}))
    throw TCommandFailed(CliText("cannot write the session file \"%1\".").arg(session_->path()));
}

int TCliRun::snapshotsToKeep() const {
  bool ok = false;
  // A non-number in the setting gives 10, and a number below 1 is raised to 1, e.g. 0 becomes 1.
  const int keep = settings_->value(QStringLiteral("Snapshots/Keep"), 10).toInt(&ok);
  return ok ? std::max(keep, 1) : 10;
}

void TCliRun::download() {
  // book() takes the lock and loads the session first, so a download never runs without them.
  TYContacts& contacts = book();
  if (!contacts.Download())
    throw TCommandFailed(CliText("the service did not hand over the address book (HTTP status %1).")
                             .arg(contacts.HTTP->responseCode()));
}
