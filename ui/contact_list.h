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
// from. The order by name is kept as well: lines given again for records
// whose fields did not change take their places from it instead of being
// sorted again (TLineEntries).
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
class TYContacts;

// The text a contact is listed under: its display name; without one its
// company, its e-mail address or "(no name)". named is false for the latter.
QString ContactLineText(const TYContact& contact, bool* named = nullptr);

// What the lines keep of each record: its text, its collation key, its folded
// search texts and its place in the last order by name. The lines build it as
// they need it; a command's worker can build it for the records it holds
// (prepare), and the lines take it over once the command has ended, so that
// filling them after a download neither computes a key nor sorts. An entry
// is only ever used for a record whose fields are still the ones it was
// taken from, and a place only as a hint that the lines check.
class TLineEntries {
 public:
  TLineEntries();
  ~TLineEntries();
  TLineEntries(TLineEntries&&) noexcept;
  TLineEntries& operator=(TLineEntries&&) noexcept;

  // Takes each record's text and collation key, and their order by name
  // (records given in the service's order). A record without an entry takes
  // a copy of that of the record of former with its id when their fields are
  // the same (a book that replaced former, the records unchanged); former's
  // entries are looked up in formerEntries (by default these). Only on the
  // thread that holds the records, while no lines use this object nor
  // formerEntries.
  //
  // The order is kept with the entries: lines given these records (or some of
  // them, in the same order) right after the lines take them over
  // (TContactLines::takePrepared) without looking a record up, as long as
  // no record changed meanwhile.
  void prepare(const std::vector<TYContact*>& records, const std::vector<TYContact*>& former = {},
               const TLineEntries* formerEntries = nullptr);
  size_t size() const { return map_.size(); }

  struct Entry;  // what is kept of one record

 private:
  friend class TContactLines;
  // One prepared record in the order by name.
  struct Ordered {
    TYContact* record;
    Entry* entry;
    int serviceIndex;  // where it is in prepared_
  };
  std::unordered_map<const TYContact*, std::unique_ptr<Entry>> map_;
  // The records of the last prepare, in the service's order and by name.
  std::vector<TYContact*> prepared_;
  std::vector<Ordered> byName_;
};

// Every contact record of a book, in the service's order.
std::vector<TYContact*> ContactRecords(const TYContacts& book);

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

  // Lets go of the lines of records that may be gone. What was kept of each
  // record stays for records of the same address and fields, and the rest goes
  // with the next lines given.
  void forgetRecords();

  // What the lines keep of each record, for a command's worker to add to
  // (TLineEntries::prepare) while the lines are frozen; the lines point into
  // it until adoptEntries gives it back, which must come before they thaw.
  TLineEntries takeEntries();
  void adoptEntries(TLineEntries&& entries);
  // Entries a worker prepared for records that are to replace the lines'
  // (TLineEntries::prepare): the next setRecords takes their order and
  // entries as they are when it is given the prepared records or some of
  // them in the same order, and they replace what the lines kept. The
  // records must not change in between.
  void takePrepared(TLineEntries&& entries);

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
  using Info = TLineEntries::Entry;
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
  // Lets go of the entries of records without a line (after forgetRecords).
  void pruneEntries();
  // The lines of records out of prepared entries (takePrepared); false, the
  // entries merely added to the lines', when records are not the prepared
  // ones or some of them in the same order.
  bool linesFromPrepared(TLineEntries&& prepared, const std::vector<TYContact*>& records);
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
  // The records last given to setRecords and their lines as sorted then:
  // given again, unchanged, they take those lines without a sort.
  struct Given {
    std::vector<TYContact*> records;
    std::vector<Line> lines;
    bool byName = true;
    bool stillValid() const;
    void clear();
  };
  mutable Given given_;
  mutable TLineEntries entries_;
  bool pruneDue_ = false;                     // entries of records that may be gone are kept
  std::optional<TLineEntries> prepared_;      // for the next lines (takePrepared)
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
  TLineEntries takeEntries() { return lines_->takeEntries(); }
  void adoptEntries(TLineEntries&& entries) { lines_->adoptEntries(std::move(entries)); }
  void takePrepared(TLineEntries&& entries) { lines_->takePrepared(std::move(entries)); }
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
