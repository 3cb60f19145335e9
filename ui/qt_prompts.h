#pragma once
// The desktop prompts of the authorization flow on Qt Widgets: the verifier
// code input, the wrong-code error box and the web browser.
#include "prompts.h"

class QWidget;

class TQtPrompts : public TDesktopPrompts {
 public:
  // parent: the window that owns the prompts (nullptr: the active window).
  explicit TQtPrompts(QWidget* parent = nullptr) : parent_(parent) {}

  // A one-line input captioned with the application title, prompt
  // "Enter your code here:", empty input; true when the user confirms.
  bool askVerifierCode(QByteArray& code) override;
  // "Wrong code! Try again." in an error box captioned "Error", one OK button.
  void showWrongCode() override;
  // Opens url with the user's default web browser (QDesktopServices).
  void openBrowser(const QByteArray& url) override;

  void setParent(QWidget* parent) { parent_ = parent; }

 private:
  QWidget* owner() const;
  QWidget* parent_;
};
