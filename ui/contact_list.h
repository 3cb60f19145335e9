#pragma once
// The contact list: a list view on its own model of lines, each a text and
// the record it shows. Filling it in one batch costs one model reset, not one
// item per line. Like TListBox, lineSelected() is emitted after the list has
// handled a mouse click on a line, a drag that moved the selection, or a key
// that moved the current line or changed the selection; programmatic changes
// emit nothing. lineDoubleClicked() follows a double click on a line.
#include <QAbstractListModel>
#include <QItemSelection>
#include <QListView>
#include <QPersistentModelIndex>
#include <vector>

#include "user_selection.h"

class TYContact;

class TContactLines : public QAbstractListModel {
  Q_OBJECT

 public:
  struct Line {
    QString text;
    TYContact* record = nullptr;
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  int count() const { return int(lines_.size()); }
  // Both nothing outside the lines.
  const QString& text(int row) const;
  TYContact* record(int row) const;
  void setLines(std::vector<Line> lines);
  // Lines that show their record's display name, taken when the line is first
  // needed (painted or asked for): a long list costs one pointer per line
  // until it is shown. The records must outlive their lines.
  void setRecords(const std::vector<TYContact*>& records);
  void addLine(Line line);
  void removeLine(int row);
  void setLineText(int row, const QString& text);

 private:
  struct Entry {
    TYContact* record = nullptr;
    mutable QString text;
    mutable bool named = false;
  };
  std::vector<Entry> lines_;
};

class TContactList : public QListView {
  Q_OBJECT

 public:
  using Line = TContactLines::Line;

  explicit TContactList(QWidget* parent = nullptr);

  int count() const { return lines_->count(); }
  // The text and the record of a line; an empty text and nullptr outside the lines.
  QString text(int row) const;
  TYContact* record(int row) const;
  QStringList texts() const;
  // The current line, or -1; setCurrentRow(-1) leaves the list without one.
  int currentRow() const;
  void setCurrentRow(int row);
  // Where a line is shown, in viewport coordinates.
  QRect lineRect(int row) const;

  void clear();
  void addLine(const QString& text, TYContact* record);  // at the end
  void setLines(std::vector<Line> lines);                // all lines in one batch
  // All lines in one batch, each showing its record's display name.
  void setRecords(const std::vector<TYContact*>& records);
  void removeLine(int row);
  void setLineText(int row, const QString& text);

 signals:
  void lineSelected();
  void lineDoubleClicked();
  // The selection or the current line changed, by whatever cause.
  void selectionOrCurrentChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TContactLines* lines_;
  TUserSelection selection_;
};
