#pragma once
// The desktop prompts of the authorization flow on Qt Widgets: the verifier
// code input, the wrong-code error box and the web browser.
#include <QDialog>

#include "prompts.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The verifier-code prompt: captioned with the application title, the prompt
// "Enter your code here:" over an empty input, and, when the service named an
// http or https authorization page, its address as selectable text with a
// button that copies it, for a user whose browser did not open.
class TCodePrompt : public QDialog {
  Q_OBJECT

 public:
  explicit TCodePrompt(const QByteArray& authorizationUrl, QWidget* parent = nullptr);

  QString labelText() const;
  QString code() const;
  // The address shown; empty when none is.
  QString address() const;

 private:
  QLabel* PromptLabel;
  QLineEdit* CodeEd;
  QLabel* AddressLabel;
  QLineEdit* AddressEd;
  QPushButton* CopyAddressBtn;
};

class TQtPrompts : public TDesktopPrompts {
 public:
  // parent: the window that owns the prompts (nullptr: the active window).
  explicit TQtPrompts(QWidget* parent = nullptr) : parent_(parent) {}

  // TCodePrompt; true when the user confirms.
  bool askVerifierCode(const QByteArray& authorizationUrl, QByteArray& code) override;
  // "Wrong code! Try again." in an error box captioned "Error", one OK button.
  void showWrongCode() override;
  // Opens url with the user's default web browser (QDesktopServices).
  void openBrowser(const QByteArray& url) override;

  void setParent(QWidget* parent) { parent_ = parent; }

 private:
  QWidget* owner() const;
  QWidget* parent_;
};
