#include "list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {}

TListBox::State TListBox::state() const {
  return State{QPersistentModelIndex(currentIndex()), selectionModel()->selection()};
}

void TListBox::mousePressEvent(QMouseEvent* event) {
  const State before = state();
  QListWidget::mousePressEvent(event);
  afterPress_ = state();
  const bool onLine = itemAt(event->position().toPoint()) != nullptr;
  if ((onLine && event->button() == Qt::LeftButton) || !(afterPress_ == before))
    emit lineSelected();
  afterPress_ = state();
}

void TListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  // A drag with the button held can move the selection after the press.
  if (!(state() == afterPress_)) {
    afterPress_ = state();
    emit lineSelected();
  }
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  // What the double click's command changed is not a selection by the user.
  afterPress_ = state();
}

void TListBox::keyPressEvent(QKeyEvent* event) {
  const State before = state();
  QListWidget::keyPressEvent(event);
  if (!(state() == before)) emit lineSelected();
}
