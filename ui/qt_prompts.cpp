#include "qt_prompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

#include "command_guard.h"

QWidget* TQtPrompts::owner() const {
  return parent_ ? parent_ : QApplication::activeWindow();
}

bool TQtPrompts::askVerifierCode(QByteArray& code) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(owner(), AppTitle(), QStringLiteral("Enter your code here:"),
                            QLineEdit::Normal, QString(), &ok);
  // The code is sent exactly as typed.
  code = ok ? text.toUtf8() : QByteArray();
  return ok;
}

void TQtPrompts::showWrongCode() {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                  QStringLiteral("Wrong code! Try again."), QMessageBox::Ok, owner());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TQtPrompts::openBrowser(const QByteArray& url) {
  QDesktopServices::openUrl(QUrl::fromEncoded(url));
}
