#pragma once
// A list widget that tells user selections apart from changes the program
// makes: lineSelected() is emitted after the list has handled a mouse click
// on a line, a drag that moved the selection, or a key that moved the current
// line or changed the selection. Programmatic changes emit nothing.
#include <QItemSelection>
#include <QListWidget>
#include <QPersistentModelIndex>

#include "user_selection.h"

class TListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TListBox(QWidget* parent = nullptr);

 signals:
  void lineSelected();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TUserSelection selection_;
};
