#include "command_guard.h"

#include <QApplication>
#include <QMessageBox>

bool RunCommand(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const std::exception& error) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    QMessageBox::critical(parent, AppTitle(), QString::fromUtf8(error.what()));
    return false;
  }
}

QString AppTitle() {
  return QStringLiteral("Pellucard");
}

TBusyCursor::TBusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
