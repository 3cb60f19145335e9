#pragma once
// The prompts of the authorization in the widget tests: the verifier code
// comes from the local service's admin interface, and no browser opens.
#include <QByteArray>

#include "emulator.h"
#include "prompts.h"

class TApprovingPrompts : public TDesktopPrompts {
 public:
  testsupport::Emulator* emulator = nullptr;
  bool cancel = false;  // the user cancels the prompt
  bool askVerifierCode(const QByteArray&, QByteArray& code) override {
    if (cancel) return false;
    code = emulator->approve();
    return true;
  }
  void showWrongCode() override {}
  void openBrowser(const QByteArray&) override {}
};
