/*
 * Each mouse and key handler passes its event to the TUserSelection member, along with the base
 * QListWidget handler and, except for double-clicks, a callback that emits lineSelected; that
 * member decides whether and when each runs.
 */
#include "list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {}

void TListBox::mousePressEvent(QMouseEvent* event) {
  selection_.press(
      this, event, [&] { QListWidget::mousePressEvent(event); }, [&] { emit lineSelected(); });
}

void TListBox::mouseReleaseEvent(QMouseEvent* event) {
  selection_.release(
      this, [&] { QListWidget::mouseReleaseEvent(event); }, [&] { emit lineSelected(); });
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  selection_.doubleClick(this, [&] { QListWidget::mouseDoubleClickEvent(event); });
}

void TListBox::keyPressEvent(QKeyEvent* event) {
  selection_.key(
      this, [&] { QListWidget::keyPressEvent(event); }, [&] { emit lineSelected(); });
}
