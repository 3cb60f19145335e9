#pragma once
// Tells a user's selection in a list view apart from changes the program
// makes. The view's event handlers run the base handler (handle) through
// these calls, which call notify when the event, once handled, amounts to the
// user selecting a line: a mouse click on a line, a drag that moved the
// selection, or a key that moved the current line or changed the selection.
#include <QAbstractItemView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <functional>

class TUserSelection {
 public:
  using Action = std::function<void()>;
  void press(QAbstractItemView* view, QMouseEvent* event, const Action& handle,
             const Action& notify);
  void release(QAbstractItemView* view, const Action& handle, const Action& notify);
  // What the double click's command changes is not a selection by the user.
  void doubleClick(QAbstractItemView* view, const Action& handle);
  void key(QAbstractItemView* view, const Action& handle, const Action& notify);

 private:
  struct State {
    QPersistentModelIndex current;
    QItemSelection selection;
    bool operator==(const State& other) const = default;
  };
  static State state(const QAbstractItemView* view);

  State afterPress_;
};
