#pragma once
// Undo and redo of the commands that change the book before a store. Each
// command passes one point, Begin(label), before it touches a record, and
// End() once it is done; the history then keeps, for every record the
// command changed, its whole state before and after (fields, change state,
// Original, the notes of the last store), and where the record stood in its
// list when the command created or removed it. Undo puts the state before
// back, redo the state after; a command that changes something drops what
// could be redone. A store, a download and a restore start a new history
// (Reset).
//
// Only the records a command changed are kept, so that a book of tens of
// thousands of contacts does not make every edit slow. That rests on what
// the model does: a record without pending changes (unchanged, no Original)
// keeps its confirmed version in Original before its first change, so the
// state it had before a command is known afterwards; and records are only
// ever appended to their list or taken out of it, never reordered. The
// history keeps a copy of each record with pending changes (a record without
// them needs none), and after a command compares the pending records with
// their copies: those that differ, and those that came or went, are what
// the command changed.
//
// Undo and Redo create and free records: no pointer to a record of the book
// survives them (the window fills its lists again).
#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <memory>
#include <vector>

#include "model.h"

class TEditHistory {
 public:
  // The number of commands that can be undone; the oldest one goes first.
  static constexpr int kMaxSteps = 100;

  explicit TEditHistory(TYContacts& book);
  ~TEditHistory();
  TEditHistory(const TEditHistory&) = delete;
  TEditHistory& operator=(const TEditHistory&) = delete;

  // A new history: the book as it is when the next command begins is as far
  // back as undo goes.
  void Reset();

  // A command is about to change the book; label names it for the menus
  // ("delete of Ann Alpha"). Ends a command still open.
  void Begin(const QString& label);
  // Names the open command anew (a record made by the command is named once
  // it is filled).
  void Rename(const QString& label);
  // The open command is done: what it changed becomes the step that Undo
  // takes back; a command that changed nothing leaves no step (and leaves
  // what could be redone). Nothing happens without an open command.
  void End();
  bool IsOpen() const { return open_; }

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // The label of the command that Undo or Redo would take back or make again.
  QString UndoLabel() const;
  QString RedoLabel() const;
  // Brings the book back to what it was before the last command (after
  // ending a command still open); the command can then be redone. False when
  // there is nothing to undo.
  bool Undo();
  // Makes the last command undone again. False when there is nothing to redo.
  bool Redo();

  // How each record of a kind changed in a step (edit_history.cpp).
  template <typename Record>
  struct TChange {
    QByteArray id;
    // The whole state before and after; null where the record was not in
    // its list.
    std::shared_ptr<const Record> before, after;
    // Where it stood in its list before and after; -1 where that is not
    // known or not needed.
    qsizetype beforeIndex = -1, afterIndex = -1;
  };
  // A copy of a pending record as the last command left it, and where it
  // stood in its list then.
  template <typename Record>
  struct TKnown {
    QByteArray id;
    std::shared_ptr<const Record> state;
    qsizetype index = -1;
    bool seen = false;
  };
  struct TStep;

 private:
  template <typename Record>
  using TKnownMap = QHash<const Record*, TKnown<Record>>;

  void apply(const TStep& step, bool forward);

  TYContacts& book_;
  bool open_ = false;
  // The copies of the pending records are still to be taken (Reset).
  bool learnDue_ = false;
  QString label_;
  TKnownMap<TYGroup> knownGroups_;
  TKnownMap<TYContact> knownContacts_;
  std::deque<std::unique_ptr<TStep>> undo_;
  std::vector<std::unique_ptr<TStep>> redo_;
};
