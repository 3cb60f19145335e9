/*
 * Compares the view's current index and selection before and after the base handler; afterPress_
 * carries the state from a press to its release, so a release notifies only when a drag changed
 * it.
 */
#include "user_selection.h"

#include <QItemSelectionModel>

TUserSelection::State TUserSelection::state(const QAbstractItemView* view) {
  return State{QPersistentModelIndex(view->currentIndex()), view->selectionModel()->selection()};
}

void TUserSelection::press(QAbstractItemView* view, QMouseEvent* event, const Action& handle,
                           const Action& notify) {
  const State before = state(view);
  handle();
  afterPress_ = state(view);
  const bool onLine = view->indexAt(event->position().toPoint()).isValid();
  // A left click on a line notifies even when nothing changed, such as a click on the line already
  // current; elsewhere only a change counts.
  if ((onLine && event->button() == Qt::LeftButton) || !(afterPress_ == before)) notify();
  // Taken again after notify, so a selection that notify itself changes does not look like a drag
  // at release.
  afterPress_ = state(view);
}

void TUserSelection::release(QAbstractItemView* view, const Action& handle, const Action& notify) {
  handle();
  // A drag with the button held can move the selection after the press.
  if (state(view) == afterPress_) return;
  afterPress_ = state(view);
  notify();
}

void TUserSelection::doubleClick(QAbstractItemView* view, const Action& handle) {
  handle();
  afterPress_ = state(view);
}

void TUserSelection::key(QAbstractItemView* view, const Action& handle, const Action& notify) {
  const State before = state(view);
  handle();
  if (!(state(view) == before)) notify();
}
