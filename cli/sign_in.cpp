// pellucard-cli sign-in: a new session for the book. The authorization
// address goes to standard output; the verifier code is read from the
// terminal, or from standard input when that is no terminal. The session
// file is written once the service has accepted the code; a failed sign-in
// leaves the old session as it was.
#include "command.h"

namespace {

class TSignInCommand : public TCommand {
 public:
  QString name() const override { return QStringLiteral("sign-in"); }
  QString summary() const override {
    return CliText("Sign in to the service and keep the session for the window and this program.");
  }
  void addOptions(QCommandLineParser&) const override {}

  int run(TCliRun& run) const override {
    run.noArguments();
    TYContacts& book = run.book();
    // A new sign-in, whatever session there was: the old one stays in the
    // file until the new one is there.
    book.Token.clear();
    book.TokenSecret.clear();
    book.SessionHandle.clear();
    if (!book.Authorize()) throw TCommandFailed(CliText("the sign-in did not complete."));
    run.tell(CliText("Signed in."));
    return 0;
  }
};

}  // namespace

std::unique_ptr<TCommand> MakeSignInCommand() {
  return std::make_unique<TSignInCommand>();
}
