#pragma once
// The one-line message a dialog shows when it refuses its input: a plain
// message box (no icon) with an OK button, captioned with the application
// title. Modal; returns when the user has closed it.
#include <QMessageBox>
#include <QString>

#include "command_guard.h"

inline void ShowPlainMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, AppTitle(), text, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("PlainMessage"));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
