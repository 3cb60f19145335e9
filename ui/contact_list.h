#pragma once
// The contact list: a list view on its own model of lines, each showing one
// record. The model holds the lines of the group filter in their order
// (sorted by the shown name with the user's collation, or the service's
// order) and, while a search is typed, the subset of them that matches; the
// view's rows are those shown lines, so a row always leads to its record.
//
// What each record needs for its line, its place and the search (its text,
// its collation key, its folded search texts) is taken once and kept; it is
// taken again when the record's fields are no longer the ones it was taken
// from.
//
// Like TListBox, lineSelected() is emitted after the list has handled a mouse
// click on a line, a drag that moved the selection, or a key that moved the
// current line or changed the selection; programmatic changes emit nothing.
// lineDoubleClicked() follows a double click on a line.
#include <QAbstractListModel>
#include <QCollator>
#include <QItemSelection>
#include <QListView>
#include <QPersistentModelIndex>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "contact_search.h"
#include "user_selection.h"

class TYContact;

// The text a contact is listed under: its display name; without one its
// company, its e-mail address or "(no name)". named is false for the latter.
QString ContactLineText(const TYContact& contact, bool* named = nullptr);

class TContactLines : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TContactLines(QObject* parent = nullptr);
  ~TContactLines() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Shown lines (rows) and all lines of the group filter.
  int count() const { return filtered_ ? int(shown_.size()) : int(lines_.size()); }
  int totalCount() const { return int(lines_.size()); }
  // Both nothing outside the rows.
  QString text(int row) const;
  TYContact* record(int row) const;
  int rowOf(const TYContact* record) const;

  // The lines of these records, given in the service's order. The records
  // must outlive their lines.
  void setRecords(const std::vector<TYContact*>& records);
  // A new record's line at its place; its row, or -1 when the search hides it.
  int insertRecord(TYContact* record);
  // The record changed: its line takes its text, place and search texts
  // again; it stays shown while the search is not changed. Its row.
  int refreshRecord(TYContact* record);
  void removeRow(int row);

  bool sortByName() const { return sortByName_; }
  void setSortByName(bool byName);
  const QString& searchText() const { return searchText_; }
  void setSearchText(const QString& text);

  // Lets go of what was kept for records that may be gone.
  void forgetRecords();

  // While frozen, the lines show what their records held when freeze() was
  // called and no record is read or handed out (record() is nullptr): the
  // records belong to a command running on another thread, which may change
  // or free them. New lines (setRecords, clear, forgetRecords) end it; so
  // does thaw(), for records known to be as they were. A search or sort
  // order set meanwhile applies when it ends.
  void freeze();
  void thaw();
  bool frozen() const { return bool(frozen_); }
  // The record a row stands for, frozen or not; never to be read while frozen.
  const TYContact* heldRecord(int row) const;

 private:
  struct Info;
  // What a line shows while the lines are frozen.
  struct Shown {
    QString text;
    bool named;
    std::uint8_t state;
    bool refused;
  };
  struct Line {
    TYContact* record;
    Info* info;
    int serviceIndex;
    bool shown;  // by the search
  };

  Info& infoOf(TYContact* record) const;
  const TSearchKey& searchKeyOf(const Line& line) const;
  bool lessThan(const Line& a, const Line& b) const;
  void sortLines();
  // The shown lines again; pinned stays shown whatever the search says.
  void filterLines(const TYContact* pinned = nullptr, bool narrowing = false);
  int lineIndex(int row) const;

  std::vector<Line> lines_;
  std::vector<int> shown_;  // indexes into lines_ while filtered_
  bool filtered_ = false;
  bool sortByName_ = true;
  QString searchText_;
  TSearchQuery query_;
  int nextServiceIndex_ = 0;
  QCollator collator_;
  mutable std::unordered_map<const TYContact*, std::unique_ptr<Info>> infos_;
  std::optional<std::vector<Shown>> frozen_;  // indexed like lines_
};

class TContactList : public QListView {
  Q_OBJECT

 public:
  explicit TContactList(QWidget* parent = nullptr);

  // Shown lines.
  int count() const { return lines_->count(); }
  // All lines of the group filter, shown or hidden by the search.
  int totalCount() const { return lines_->totalCount(); }
  // The text and the record of a line; an empty text and nullptr outside the lines.
  QString text(int row) const;
  TYContact* record(int row) const;
  int rowOf(const TYContact* record) const { return lines_->rowOf(record); }
  QStringList texts() const;
  // The current line, or -1; setCurrentRow(-1) leaves the list without one.
  int currentRow() const;
  void setCurrentRow(int row);
  // Where a line is shown, in viewport coordinates.
  QRect lineRect(int row) const;

  void clear();
  // All lines in one batch, given in the service's order.
  void setRecords(const std::vector<TYContact*>& records);
  // See TContactLines; the current line stays on its record where it can.
  int insertRecord(TYContact* record);
  int refreshRecord(TYContact* record);
  void removeLine(int row);
  void forgetRecords() { lines_->forgetRecords(); }
  // See TContactLines: while a command holds the records.
  void freeze() { lines_->freeze(); }
  void thaw();
  bool frozen() const { return lines_->frozen(); }

  bool sortByName() const { return lines_->sortByName(); }
  void setSortByName(bool byName);
  QString searchText() const { return lines_->searchText(); }
  void setSearchText(const QString& text);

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
  // Runs change and puts the current line back on the record it was on.
  template <typename Change>
  void keepingCurrent(Change change);

  TContactLines* lines_;
  TUserSelection selection_;
};
