#pragma once
// What the client must ask of the desktop during authorization, when the
// container's callbacks are unset: the verifier-code prompt, the wrong-code
// message and opening the authorization page in the browser. The user
// interface installs its implementation at start-up; tests install their own.
#include <QByteArray>

class TDesktopPrompts {
 public:
  virtual ~TDesktopPrompts() = default;
  // Asks for the verifier code that the authorization page at
  // authorizationUrl shows (an http or https address, or empty when the
  // service gave none); false when the user cancelled.
  virtual bool askVerifierCode(const QByteArray& authorizationUrl, QByteArray& code) = 0;
  // Tells the user that the service rejected the code ("Wrong code! Try again.").
  virtual void showWrongCode() = 0;
  // Opens url in the user's web browser; the outcome is ignored.
  virtual void openBrowser(const QByteArray& url) = 0;
};

// The prompts in use (not owned); nullptr when none is installed, in which
// case a prompt counts as cancelled and no browser is opened.
TDesktopPrompts* DesktopPrompts();
void InstallDesktopPrompts(TDesktopPrompts* prompts);
