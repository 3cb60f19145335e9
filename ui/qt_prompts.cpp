/*
 * Provides the Qt side of sign-in: a dialog that asks for the verifier code, an error box for a
 * wrong code, and opening an address in the browser. TCodePrompt shows the authorization address,
 * read-only and with a copy button, only when it begins with an http or https scheme; otherwise it
 * hides the label, the field and the button. TQtPrompts parents each dialog to its own parent or,
 * lacking one, to the active window, and runs it modally, so each call returns only when the user
 * has closed it.
 */
#include "qt_prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "command_guard.h"

namespace {

// Only a web address is offered: it comes from the service, and a user must
// not be led to open anything else.
bool isWebAddress(const QByteArray& url) {
  const QByteArray lower = url.left(8).toLower();
  return lower.startsWith("https://") || lower.startsWith("http://");
}

}  // namespace

TCodePrompt::TCodePrompt(const QByteArray& authorizationUrl, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CodePrompt"));
  setWindowTitle(AppTitle());
  setAccessibleName(tr("Verifier code"));

  PromptLabel = new QLabel(tr("Enter your code here:"), this);
  PromptLabel->setObjectName(QStringLiteral("PromptLabel"));
  CodeEd = new QLineEdit(this);
  CodeEd->setObjectName(QStringLiteral("CodeEd"));
  CodeEd->setAccessibleName(tr("Code"));
  PromptLabel->setBuddy(CodeEd);

  AddressLabel =
      new QLabel(tr("The code is shown on this page; open it in your browser if it did not "
                    "open by itself:"),
                 this);
  AddressLabel->setObjectName(QStringLiteral("AddressLabel"));
  AddressLabel->setTextFormat(Qt::PlainText);
  AddressLabel->setWordWrap(true);
  AddressEd = new QLineEdit(this);
  AddressEd->setObjectName(QStringLiteral("AddressEd"));
  AddressEd->setReadOnly(true);
  AddressEd->setAccessibleName(tr("Authorization page address"));
  AddressLabel->setBuddy(AddressEd);
  CopyAddressBtn = new QPushButton(tr("&Copy address"), this);
  CopyAddressBtn->setObjectName(QStringLiteral("CopyAddressBtn"));
  // Without auto-default, Enter goes to OK even while the copy button has the focus, instead of
  // copying again.
  CopyAddressBtn->setAutoDefault(false);
  connect(CopyAddressBtn, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(AddressEd->text()); });

  const bool showAddress = isWebAddress(authorizationUrl);
  if (showAddress) {
    // Shown as the service sent it: a link the user can select, not follow.
    AddressEd->setText(QString::fromUtf8(authorizationUrl));
    // With the cursor at the start, a long address shows its scheme and host rather than its end.
    AddressEd->setCursorPosition(0);
  }
  AddressLabel->setVisible(showAddress);
  AddressEd->setVisible(showAddress);
  CopyAddressBtn->setVisible(showAddress);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* address = new QHBoxLayout;
  address->addWidget(AddressEd, 1);
  address->addWidget(CopyAddressBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddressLabel);
  layout->addLayout(address);
  layout->addWidget(PromptLabel);
  layout->addWidget(CodeEd);
  layout->addWidget(buttons);
  // The width leaves room for the address line, which is only there when it is shown.
  if (showAddress) setMinimumWidth(480);
  // Tab follows the layout: the address comes first, above the code.
  setTabOrder(AddressEd, CopyAddressBtn);
  setTabOrder(CopyAddressBtn, CodeEd);
  // The typing starts in the code field, although Tab order puts the address first.
  CodeEd->setFocus();
}

QString TCodePrompt::labelText() const {
  return PromptLabel->text();
}

QString TCodePrompt::code() const {
  return CodeEd->text();
}

QString TCodePrompt::address() const {
  // isVisibleTo answers before the dialog is shown, and a hidden address reads as empty.
  return AddressEd->isVisibleTo(this) ? AddressEd->text() : QString();
}

QWidget* TQtPrompts::owner() const {
  // With neither a parent nor an active window, the dialog has no parent.
  return parent_ ? parent_ : QApplication::activeWindow();
}

bool TQtPrompts::askVerifierCode(const QByteArray& authorizationUrl, QByteArray& code) {
  TCodePrompt prompt(authorizationUrl, owner());
  const bool ok = prompt.exec() == QDialog::Accepted;
  // The code is sent exactly as typed.
  code = ok ? prompt.code().toUtf8() : QByteArray();
  return ok;
}

void TQtPrompts::showWrongCode() {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("TQtPrompts", "Error"),
                  QCoreApplication::translate("TQtPrompts", "Wrong code! Try again."),
                  QMessageBox::Ok, owner());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TQtPrompts::openBrowser(const QByteArray& url) {
  // The bytes are taken as an already encoded address, so nothing in them is encoded again.
  QDesktopServices::openUrl(QUrl::fromEncoded(url));
}
