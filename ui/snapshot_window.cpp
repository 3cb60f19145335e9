/*
 * Picks where snapshots are kept and how many, writes one before each store, and lists them for a
 * restore. KeepSnapshotBeforeStore returns true, meaning "go on storing", in three cases: when
 * nothing has been downloaded, when the write succeeds, or when the user answers Yes after a
 * SnapshotError. TSnapshotWindow fills its rows in the order of the list it is given. chosenPath
 * maps the selected row back to the entry at the same index.
 */
#include "snapshot_window.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "book_lock.h"
#include "command_guard.h"
#include "model.h"

QString SnapshotFolder() {
  return BookSnapshotFolder(BookDataFolder());
}

int SnapshotsToKeep(const QSettings* settings) {
  // Without settings the default of 10 applies.
  if (!settings) return 10;
  bool ok = false;
  const int keep = settings->value(QStringLiteral("Snapshots/Keep"), 10).toInt(&ok);
  // For example, a stored "0" or "-3" gives 1, and "abc" fails toInt and gives 10.
  return ok ? std::max(keep, 1) : 10;
}

bool KeepSnapshotBeforeStore(QWidget* parent, const TYContacts& book, const QSettings* settings,
                             const TSnapshotRunner& run) {
  // Nothing downloaded yet: there is no service state to keep.
  if (!book.Service.lastDownload.At.isValid()) return true;
  try {
    const QString folder = SnapshotFolder();
    // A single UTC time, taken before the write, is passed to WriteSnapshot.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int keep = SnapshotsToKeep(settings);
    // The lambda captures by reference, so run must finish calling write before it returns:
    // folder, book, now and keep live only in this call.
    const std::function<void()> write = [&] { WriteSnapshot(folder, book, now, keep); };
    if (run)
      run(write);
    else
      write();
    return true;
  } catch (const SnapshotError& error) {
    const QString text =
        QCoreApplication::translate("Snapshots",
                                    "%1\n\nWithout a snapshot this store cannot be undone with "
                                    "\"Restore from snapshot...\". Store anyway?")
            .arg(QString::fromUtf8(error.what()));
    // No is the default button, so Enter does not store without a snapshot.
    return ShowMessage(parent, QMessageBox::Warning, AppTitle(), text,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  }
}

TSnapshotWindow::TSnapshotWindow(const QList<TSnapshotInfo>& snapshots, QWidget* parent)
    : QDialog(parent), snapshots_(snapshots) {
  setObjectName(QStringLiteral("SnapshotWindow"));
  setWindowTitle(tr("Restore from snapshot"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(
      tr("Choose the state to bring the service back to. The changes that take it there are "
         "shown for review before anything is sent."),
      this);
  label->setWordWrap(true);
  layout->addWidget(label);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("SnapshotList"));
  list_->setAccessibleName(tr("Snapshots"));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({tr("Downloaded"), tr("Groups"), tr("Contacts")});
  const QLocale locale;
  // Row i shows snapshots_[i]; chosenPath depends on this.
  for (const TSnapshotInfo& info : snapshots_) {
    auto* item = new QTreeWidgetItem(list_);
    // The download time is shown in local time, in the locale's short format.
    item->setText(0, locale.toString(info.Downloaded.toLocalTime(), QLocale::ShortFormat));
    item->setText(1, locale.toString(info.Groups));
    item->setText(2, locale.toString(info.Contacts));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  label->setBuddy(list_);
  layout->addWidget(list_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  restore_ = buttons->addButton(tr("&Restore..."), QDialogButtonBox::AcceptRole);
  restore_->setObjectName(QStringLiteral("RestoreBtn"));
  // Restore stays disabled until a row is selected; the itemSelectionChanged handler below keeps
  // it in step.
  restore_->setEnabled(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this,
          [this] { restore_->setEnabled(!list_->selectedItems().isEmpty()); });
  // Activating a row accepts the dialog without going through the Restore button.
  connect(list_, &QTreeWidget::itemActivated, this, [this] { accept(); });
  // Making the first row current selects it, which enables Restore through itemSelectionChanged.
  if (!snapshots_.isEmpty()) list_->setCurrentItem(list_->topLevelItem(0));
  list_->setFocus();
  resize(460, 320);
}

QString TSnapshotWindow::chosenPath() const {
  QTreeWidgetItem* item = list_->currentItem();
  // The current item can remain after the user deselects it, so selection is checked too; an empty
  // path means no choice was made.
  if (!item || !item->isSelected()) return {};
  // QList::value returns a default-constructed entry for an index out of range, instead of
  // failing.
  return snapshots_.value(list_->indexOfTopLevelItem(item)).Path;
}
