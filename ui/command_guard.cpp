#include "command_guard.h"

#include <QApplication>
#include <QMessageBox>

#include "app_icon.h"
#include "network_command.h"

bool RunCommand(QWidget* parent, const std::function<void()>& command) {
  // A command that talks to the service holds the book until it ends.
  if (TNetworkCommand::anyRunning()) return false;
  try {
    command();
    return true;
  } catch (const std::exception& error) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    ShowErrorBox(parent, QString::fromUtf8(error.what()));
    return false;
  }
}

QMessageBox::StandardButton ShowMessage(QWidget* parent, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  if (box.exec() == -1) return QMessageBox::Cancel;
  return box.standardButton(box.clickedButton());
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  ShowMessage(parent, QMessageBox::Critical, AppTitle(), text);
}

QString AppTitle() {
  return QStringLiteral("Pellucard");
}

void SetUpApplication(const QString& version) {
  // No display name of its own: a desktop adds a set display name to every
  // window title ("Edit contact — Pellucard"). Unset, it follows the
  // application name, which stays the application title.
  QApplication::setApplicationName(AppTitle());
  QApplication::setApplicationVersion(version);
  // --help and --version run without a window system (app/main.cpp).
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QApplication::setWindowIcon(AppIcon());
  // Lets the desktop match the windows to the installed launcher and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(PELLUCARD_APP_ID));
}

TBusyCursor::TBusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
