#include "journal_keeper.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "book_lock.h"
#include "command_guard.h"
#include "main_window.h"
#include "model.h"

namespace {

QString shownTime(qint64 msecs) {
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime(),
                            QLocale::ShortFormat);
}

// "2 new, 3 changed, 1 deleted"
QString kindsText(const TJournal& journal) {
  QStringList parts;
  if (const int n = journal.Count(csNew)) parts << TJournalKeeper::tr("%n new", nullptr, n);
  if (const int n = journal.Count(csModified))
    parts << TJournalKeeper::tr("%n changed", nullptr, n);
  if (const int n = journal.Count(csDeleted)) parts << TJournalKeeper::tr("%n deleted", nullptr, n);
  return parts.join(TJournalKeeper::tr(", "));
}

QString offerText(const TJournal& journal) {
  const int n = journal.Count();
  // English has one plural; the translations bring their own.
  QString text =
      (n == 1 ? TJournalKeeper::tr(
                    "One change from an earlier session of Pellucard was not stored: %1.")
              : TJournalKeeper::tr(
                    "%n changes from an earlier session of Pellucard were not stored: %1.", nullptr,
                    n))
          .arg(kindsText(journal));
  const qint64 first = journal.FirstChange(), last = journal.LastChange();
  text += QLatin1Char('\n');
  if (n == 1)
    text += TJournalKeeper::tr("It was made on %1.").arg(shownTime(last));
  else if (shownTime(first) == shownTime(last))
    text += TJournalKeeper::tr("They were made on %1.").arg(shownTime(last));
  else
    text += TJournalKeeper::tr("They were made between %1 and %2.")
                .arg(shownTime(first), shownTime(last));
  text += QStringLiteral("\n\n");
  text += TJournalKeeper::tr(
      "Keep them to apply them after the next Connect, on top of the address book as the "
      "service holds it then; records the service changed meanwhile are shown for you to "
      "decide. Discarding them cannot be undone.");
  if (journal.StoreOutcomeUnknown)
    text += QStringLiteral("\n\n") +
            TJournalKeeper::tr(
                "A store was under way when that session ended, and its outcome is not known: "
                "the service may hold some of these changes already, and new contacts and groups "
                "could then be added twice.");
  return text;
}

QString recordName(const TJournal& journal, const TJournalConflict& conflict) {
  if (conflict.group)
    return TJournalKeeper::tr("Group \"%1\"").arg(journal.Groups[size_t(conflict.index)].Name);
  const TYContact& record = *journal.Contacts[size_t(conflict.index)].Record;
  const QString name = record.DisplayName();
  return name.isEmpty() ? TJournalKeeper::tr("Contact without a name")
                        : TJournalKeeper::tr("Contact \"%1\"").arg(name);
}

QString hereText(::ChangeState state) {
  switch (state) {
    case csDeleted:
      return TJournalKeeper::tr("You deleted it");
    case csNew:
      return TJournalKeeper::tr("You made it");
    default:
      return TJournalKeeper::tr("You changed it");
  }
}

// Lists the conflicts; each row says mine or the service's. There is no
// Cancel: the kept changes wait for these answers.
class TConflictsDialog : public QDialog {
 public:
  TConflictsDialog(QWidget* parent, const TJournal& journal,
                   std::vector<TJournalConflict>& conflicts)
      : QDialog(parent), conflicts_(conflicts) {
    setObjectName(QStringLiteral("JournalConflictsDlg"));
    setWindowTitle(AppTitle());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        conflicts.size() == 1
            ? TJournalKeeper::tr(
                  "The service changed or removed a record that you had changed too. "
                  "Choose whose version to keep.")
            : TJournalKeeper::tr("The service changed or removed %n records that you had changed "
                                 "too. Choose whose version to keep.",
                                 nullptr, int(conflicts.size())),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);
    table_ = new QTableWidget(int(conflicts.size()), 4, this);
    table_->setObjectName(QStringLiteral("ConflictsGR"));
    table_->setAccessibleName(TJournalKeeper::tr("Records changed on both sides"));
    label->setBuddy(table_);
    table_->setHorizontalHeaderLabels({TJournalKeeper::tr("Record"), TJournalKeeper::tr("Here"),
                                       TJournalKeeper::tr("On the service"),
                                       TJournalKeeper::tr("Keep")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < int(conflicts.size()); ++row) {
      const TJournalConflict& conflict = conflicts[size_t(row)];
      const ::ChangeState state =
          conflict.group ? journal.Groups[size_t(conflict.index)].ChangeState
                         : journal.Contacts[size_t(conflict.index)].Record->ChangeState;
      table_->setItem(row, 0, new QTableWidgetItem(recordName(journal, conflict)));
      table_->setItem(row, 1, new QTableWidgetItem(hereText(state)));
      table_->setItem(
          row, 2,
          new QTableWidgetItem(conflict.removedOnService ? TJournalKeeper::tr("Removed")
                                                         : TJournalKeeper::tr("Changed")));
      auto* choice = new QComboBox(table_);
      choice->setObjectName(QStringLiteral("KeepCB%1").arg(row));
      choice->setAccessibleName(
          TJournalKeeper::tr("Version to keep of %1").arg(recordName(journal, conflict)));
      choice->addItem(TJournalKeeper::tr("Mine"));
      choice->addItem(TJournalKeeper::tr("The service's"));
      choice->setCurrentIndex(conflict.keepMine ? 0 : 1);
      table_->setCellWidget(row, 3, choice);
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* allMine =
        buttons->addButton(TJournalKeeper::tr("Keep &mine for all"), QDialogButtonBox::ActionRole);
    allMine->setObjectName(QStringLiteral("KeepAllMineBtn"));
    QPushButton* allTheirs = buttons->addButton(TJournalKeeper::tr("Take the &service's for all"),
                                                QDialogButtonBox::ActionRole);
    allTheirs->setObjectName(QStringLiteral("TakeAllServiceBtn"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    connect(allMine, &QPushButton::clicked, this, [this] { setAll(0); });
    connect(allTheirs, &QPushButton::clicked, this, [this] { setAll(1); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(640, 360);
  }

  void accept() override {
    for (int row = 0; row < table_->rowCount(); ++row)
      conflicts_[size_t(row)].keepMine =
          static_cast<QComboBox*>(table_->cellWidget(row, 3))->currentIndex() == 0;
    QDialog::accept();
  }
  // Esc and the close box do not drop the answers: OK is the only way out.
  void reject() override {}

 private:
  void setAll(int index) {
    for (int row = 0; row < table_->rowCount(); ++row)
      static_cast<QComboBox*>(table_->cellWidget(row, 3))->setCurrentIndex(index);
  }

  std::vector<TJournalConflict>& conflicts_;
  QTableWidget* table_;
};

}  // namespace

QString TJournalKeeper::DefaultPath() {
  return BookJournalPath(BookDataFolder());
}

TJournalKeeper::TJournalKeeper(TMainFormCont& window, const QString& path)
    : QObject(&window), window_(window), path_(path) {
  pause_.setSingleShot(true);
  pause_.setInterval(kPauseMs);
  connect(&pause_, &QTimer::timeout, this, [this] {
    // The book belongs to a running command: wait for its end.
    if (window_.RunningCommand()) {
      pause_.start();
      return;
    }
    RunCommand(&window_, [this] { WriteNow(); });
  });
}

TJournalKeeper::~TJournalKeeper() = default;

void TJournalKeeper::RecordChanged() {
  if (holding_) return;
  pause_.start();
}

void TJournalKeeper::WriteNow() {
  pause_.stop();
  if (holding_ || window_.RunningCommand()) return;
  const TYContacts& book = window_.Contacts();
  if (JournalledCount(book) == 0) {
    removeFile();
    return;
  }
  QString error;
  if (!WriteJournalFile(path_, EncodeJournal(book, stamps_, QDateTime::currentMSecsSinceEpoch()),
                        &error)) {
    // Said once per run; the changes are still in memory.
    if (!reportedWriteError_) {
      reportedWriteError_ = true;
      ShowMessage(&window_, QMessageBox::Warning, AppTitle(),
                  tr("The changes that are not stored yet cannot be kept on disk in \"%1\": %2. "
                     "They are lost if Pellucard ends before they are stored.")
                      .arg(QDir::toNativeSeparators(path_), error));
    }
    return;
  }
  reportedWriteError_ = false;
  emit Written();
}

void TJournalKeeper::WriteBeforeUpload(const TYContacts& book) {
  // The window's thread neither writes the journal nor touches the stamps
  // while a command runs, so the worker may.
  if (holding_) return;  // an earlier run's journal, not this run's to write
  QString error;
  if (WriteJournalFile(
          path_, EncodeJournal(book, stamps_, QDateTime::currentMSecsSinceEpoch(), true), &error))
    return;
  // An older journal without the mark must not outlive a store that may
  // apply its changes.
  if (!QFile::exists(path_) || QFile::remove(path_)) return;
  throw std::runtime_error(
      tr("The store was not started: the changes that are not stored yet cannot be marked as "
         "being stored in \"%1\": %2. Were Pellucard to end during the store, its next start "
         "could send them a second time.")
          .arg(QDir::toNativeSeparators(path_), error)
          .toStdString());
}

void TJournalKeeper::removeFile() {
  stamps_.Clear();
  if (QFile::exists(path_) && !QFile::remove(path_))
    qWarning("Cannot remove the journal \"%s\".", qUtf8Printable(QDir::toNativeSeparators(path_)));
  emit Written();
}

void TJournalKeeper::Discard() {
  pause_.stop();
  if (holding_ && !kept_) return;  // a file this run could not read or move
  kept_.reset();
  holding_ = false;
  removeFile();
}

void TJournalKeeper::setAside(const QString& reason, const QString& why) {
  const QString aside = SetJournalAside(path_, reason);
  if (aside.isEmpty()) {
    // Left where it is, and left alone for this run.
    holding_ = true;
    ShowMessage(&window_, QMessageBox::Warning, AppTitle(),
                tr("%1\n\nThe file \"%2\" could not be renamed; it is left as it is, and changes "
                   "made now are not kept on disk.")
                    .arg(why, QDir::toNativeSeparators(path_)));
    return;
  }
  holding_ = false;
  ShowMessage(&window_, QMessageBox::Warning, AppTitle(),
              tr("%1\n\nThe file is kept as \"%2\".").arg(why, QDir::toNativeSeparators(aside)));
}

void TJournalKeeper::OfferAtStart() {
  if (!QFile::exists(path_)) return;
  std::unique_ptr<TJournal> journal;
  try {
    journal = std::make_unique<TJournal>(ReadJournalFile(path_));
  } catch (const TJournalError& error) {
    setAside(QStringLiteral("damaged"),
             tr("The changes an earlier session left unstored cannot be read: %1")
                 .arg(QString::fromUtf8(error.what())));
    return;
  }
  if (journal->Count() == 0) {
    removeFile();
    return;
  }
  holding_ = true;
  QMessageBox box(QMessageBox::Question, AppTitle(), offerText(*journal), QMessageBox::NoButton,
                  &window_);
  box.setObjectName(QStringLiteral("JournalOfferMessage"));
  box.setTextFormat(Qt::PlainText);
  QPushButton* keep = box.addButton(tr("&Keep them"), QMessageBox::AcceptRole);
  keep->setObjectName(QStringLiteral("KeepJournalBtn"));
  QPushButton* discard = box.addButton(tr("&Discard them"), QMessageBox::DestructiveRole);
  discard->setObjectName(QStringLiteral("DiscardJournalBtn"));
  box.setDefaultButton(keep);
  // Esc keeps them: nothing is applied before a Connect, and nothing lost.
  box.setEscapeButton(keep);
  box.exec();
  if (box.clickedButton() == discard) {
    holding_ = false;
    removeFile();
    return;
  }
  kept_ = std::move(journal);
  window_.statusBar()->showMessage(
      kept_->Count() == 1 ? tr("One change from an earlier session will be applied after Connect.")
                          : tr("%n changes from an earlier session will be applied after Connect.",
                               nullptr, kept_->Count()));
}

bool TJournalKeeper::AfterDownload() {
  if (!kept_) return false;
  std::unique_ptr<TJournal> journal = std::move(kept_);
  TYContacts& book = window_.Contacts();
  if (!(journal->Account == TJournalAccount::Of(book))) {
    setAside(QStringLiteral("other-account"),
             tr("The changes an earlier session left unstored were made for another account "
                "(user %1 at %2); they were not applied.")
                 .arg(QString::fromLatin1(journal->Account.UserGuid),
                      QString::fromLatin1(journal->Account.ApiHost)));
    return false;
  }
  std::vector<TJournalConflict> conflicts = FindJournalConflicts(*journal, book);
  if (!conflicts.empty()) {
    TConflictsDialog dialog(&window_, *journal, conflicts);
    dialog.exec();
  }
  stamps_.Clear();
  const int applied = ApplyJournal(*journal, conflicts, book, stamps_);
  holding_ = false;
  WriteNow();
  if (book.Service.storeOutcomeUnknown) {
    window_.statusBar()->showMessage(
        applied == 1
            ? tr("One change from an earlier session applied. A store was under way when it "
                 "ended: the service may hold it already, so it can be stored only after a "
                 "Refresh.")
            : tr("%n changes from an earlier session applied. A store was under way when it "
                 "ended: the service may hold some of them already, so they can be stored only "
                 "after a Refresh.",
                 nullptr, applied));
    return true;
  }
  window_.statusBar()->showMessage(
      applied == 1 ? tr("One change from an earlier session applied; it is stored with the next "
                        "\"Store changes\".")
                   : tr("%n changes from an earlier session applied; they are stored with the "
                        "next \"Store changes\".",
                        nullptr, applied));
  return true;
}
