#pragma once
// Reading and clicking the lines of the main window's lists as a user would.
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include "contact_list.h"
#include "modal_answer.h"

namespace listlines {

inline QStringList lineTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

inline QStringList lineTexts(const TContactList* list) {
  return list->texts();
}

inline QList<int> highlightedRows(const QListWidget* list) {
  QList<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) rows << i;
  return rows;
}

inline int rowOf(const QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  return found.isEmpty() ? -1 : list->row(found.first());
}

inline int rowOf(const TContactList* list, const QString& text) {
  return int(list->texts().indexOf(text));
}

// Scrolls to the line and gives its centre in viewport coordinates.
inline QPoint lineCentre(QListWidget* list, int row) {
  QListWidgetItem* line = list->item(row);
  list->scrollToItem(line);
  return list->visualItemRect(line).center();
}

inline QPoint lineCentre(TContactList* list, int row) {
  list->scrollTo(list->model()->index(row, 0));
  return list->lineRect(row).center();
}

// A mouse click on the line with this text, as the user makes it.
template <class List>
void clickLine(List* list, const QString& text) {
  const int row = rowOf(list, text);
  QVERIFY2(row >= 0, qPrintable(text));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, lineCentre(list, row));
}

template <class List>
void doubleClickLine(List* list, const QString& text) {
  const int row = rowOf(list, text);
  QVERIFY2(row >= 0, qPrintable(text));
  modal::DoubleClick(list->viewport(), lineCentre(list, row));
}

inline void clickButton(QWidget* dialog, const char* name) {
  modal::Child<QPushButton>(dialog, name)->click();
}

}  // namespace listlines
