#pragma once
// The snapshots in the window: the one written before each store, and the
// window that lists them for "Restore from snapshot...".
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

#include "snapshots.h"

class QSettings;
class QTreeWidget;
class QPushButton;
class TYContacts;

// Where the snapshots are kept: "snapshots" in the user's data folder.
QString SnapshotFolder();
// How many snapshots of an account are kept (setting "Snapshots/Keep",
// at least 1, 10 when unset).
int SnapshotsToKeep(const QSettings* settings);

// Runs the snapshot's write (which may raise) where the caller chooses, and
// returns once it has ended, passing on what it raised.
using TSnapshotRunner = std::function<void(const std::function<void()>& write)>;

// Keeps the book's last download in a snapshot before a store, the write run
// by run (here when none). When that fails, says why and asks whether to
// store without one; false: do not store.
bool KeepSnapshotBeforeStore(QWidget* parent, const TYContacts& book, const QSettings* settings,
                             const TSnapshotRunner& run = {});

// Lists an account's snapshots, newest first, with the time of their
// download and their counts; "Restore" takes the selected one.
class TSnapshotWindow : public QDialog {
  Q_OBJECT
 public:
  TSnapshotWindow(const QList<TSnapshotInfo>& snapshots, QWidget* parent = nullptr);
  // The chosen snapshot's file; empty while none is selected.
  QString chosenPath() const;

 private:
  QList<TSnapshotInfo> snapshots_;
  QTreeWidget* list_;
  QPushButton* restore_;
};
