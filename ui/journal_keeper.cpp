#include "journal_keeper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "book_lock.h"
#include "change_review.h"
#include "command_guard.h"
#include "model.h"
#include "review_window.h"
#include "store_check.h"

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
      "service holds it then: fields the service changed meanwhile are kept too, and where both "
      "sides changed the same field, you choose. Discarding them cannot be undone.");
  if (journal.StoreOutcomeUnknown)
    text += QStringLiteral("\n\n") +
            TJournalKeeper::tr(
                "A store was under way when that session ended, and its outcome is not known: "
                "the service may hold some of these changes already. New contacts and groups it "
                "holds already are not added a second time.");
  return text;
}

}  // namespace

// Writes journals to the disk on a thread of its own, one at a time in the
// order given; a write not yet begun gives way to a newer one (each is a whole
// journal, and the newer is the one to keep). Its end waits for the write
// under way and the one waiting.
class TJournalKeeper::Writer {
 public:
  using Done = std::function<void(bool ok, const QString& error)>;

  Writer() : thread_([this] { run(); }) {}
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // done is called on the writer's thread.
  void post(const QString& path, QByteArray bytes, Done done) {
    {
      std::lock_guard lock(mutex_);
      waiting_ = Job{path, std::move(bytes), std::move(done)};
    }
    wake_.notify_all();
  }
  // Returns once no write is waiting or under way; from any thread.
  void wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !waiting_ && !busy_; });
  }

 private:
  struct Job {
    QString path;
    QByteArray bytes;
    Done done;
  };

  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || waiting_; });
        if (!waiting_) return;
        job = std::move(*waiting_);
        waiting_.reset();
        busy_ = true;
      }
      QString error;
      const bool ok = WriteJournalFile(job.path, job.bytes, &error);
      if (job.done) job.done(ok, error);
      {
        std::lock_guard lock(mutex_);
        busy_ = false;
      }
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::optional<Job> waiting_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: started once the rest is in place
};

QString TJournalKeeper::DefaultPath() {
  return BookJournalPath(BookDataFolder());
}

TJournalKeeper::TJournalKeeper(QWidget& window, TWindowHooks hooks, const QString& path)
    : QObject(&window),
      window_(window),
      hooks_(std::move(hooks)),
      path_(path),
      writer_(std::make_unique<Writer>()) {
  pause_.setSingleShot(true);
  pause_.setInterval(kPauseMs);
  connect(&pause_, &QTimer::timeout, this, [this] {
    // The book belongs to a running command: wait for its end.
    if (hooks_.commandRunning()) {
      pause_.start();
      return;
    }
    RunCommand(&window_, [this] { WriteInBackground(); });
  });
}

TJournalKeeper::~TJournalKeeper() = default;

void TJournalKeeper::RecordChanged() {
  if (holding_) return;
  pause_.start();
}

void TJournalKeeper::WriteNow() {
  pause_.stop();
  if (holding_ || hooks_.commandRunning()) return;
  // A write in the background lands before this one.
  writer_->wait();
  const TYContacts& book = hooks_.book();
  if (JournalledCount(book) == 0) {
    removeFile();
    return;
  }
  QString error;
  const bool ok = WriteJournalFile(
      path_, EncodeJournal(book, stamps_, QDateTime::currentMSecsSinceEpoch()), &error);
  writtenOrFailed(ok, error);
}

void TJournalKeeper::WriteInBackground() {
  pause_.stop();
  if (holding_ || hooks_.commandRunning()) return;
  const TYContacts& book = hooks_.book();
  if (JournalledCount(book) == 0) {
    removeFile();
    return;
  }
  // The book and the stamps are the window's: encoded here, while the window
  // edits nothing; only the bytes go to the writer.
  writer_->post(path_, EncodeJournal(book, stamps_, QDateTime::currentMSecsSinceEpoch()),
                [this](bool ok, const QString& error) {
                  // The keeper waits for its writer before it goes, so it is
                  // there to take this.
                  QMetaObject::invokeMethod(
                      this, [this, ok, error] { writtenOrFailed(ok, error); },
                      Qt::QueuedConnection);
                });
}

void TJournalKeeper::writtenOrFailed(bool ok, const QString& error) {
  if (!ok) {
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
  // while a command runs, so the worker may, once a write of the window's
  // still under way has landed.
  if (holding_) return;  // an earlier run's journal, not this run's to write
  writer_->wait();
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
  // A write under way must not bring back what is removed.
  writer_->wait();
  stamps_.Clear();
  if (QFile::exists(path_) && !QFile::remove(path_))
    qWarning("Cannot remove the journal \"%s\".", qUtf8Printable(QDir::toNativeSeparators(path_)));
  emit Written();
}

void TJournalKeeper::Discard() {
  pause_.stop();
  // A file this run could not read or move, or an earlier run's journal
  // still waiting to be applied: the changes discarded are this run's.
  if (holding_) return;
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
  hooks_.showStatus(kept_->Count() == 1
                        ? tr("One change from an earlier session will be applied after Connect.")
                        : tr("%n changes from an earlier session will be applied after Connect.",
                             nullptr, kept_->Count()));
}

bool TJournalKeeper::decide(TMerge& merge, const TYContacts& mine, const TYContacts& book,
                            TMergeOptions options) {
  // The window shows the downloaded book with the journal merged in as the
  // choices stand; the window's book stays as downloaded until OK.
  TServiceCheck preview(mine, DownloadedCopy(book), options);
  // Nothing is sent here: no number of deletions to confirm.
  const TDeletionGuard noGuard{100, std::numeric_limits<int>::max()};
  TReviewWindow window(BuildChangeReview(preview.merged()), noGuard, &window_);
  window.setObjectName(QStringLiteral("JournalReviewWindow"));
  window.setAcceptText(tr("&Apply these changes"));
  window.showMerge(preview.merge());
  connect(&window, &TReviewWindow::DecisionsChanged, &window, [&] {
    RunCommand(&window_, [&] {
      preview.remerge(mine);
      window.setReview(BuildChangeReview(preview.merged()));
    });
  });
  if (window.exec() != QDialog::Accepted) return false;
  merge = preview.merge();
  return true;
}

bool TJournalKeeper::AfterDownload() {
  if (!kept_) return false;
  std::unique_ptr<TJournal> journal = std::move(kept_);
  TYContacts& book = hooks_.book();
  if (!(journal->Account == TJournalAccount::Of(book))) {
    setAside(QStringLiteral("other-account"),
             tr("The changes an earlier session left unstored were made for another account "
                "(user %1 at %2); they were not applied.")
                 .arg(QString::fromLatin1(journal->Account.UserGuid),
                      QString::fromLatin1(journal->Account.ApiHost)));
    return false;
  }
  // The same merge as Refresh with "Keep my changes": the journal is mine,
  // the download theirs.
  const std::unique_ptr<TYContacts> mine = JournalBook(*journal);
  const TMergeOptions options = JournalMergeOptions(*journal);
  TMerge merge = PlanMerge(*mine, book, options);
  if ((!merge.conflicts.empty() || !merge.lookAlikes.empty()) &&
      !decide(merge, *mine, book, options)) {
    // Nothing is lost: the file stays as it is, and the changes are offered
    // again after the next download.
    kept_ = std::move(journal);
    hooks_.showStatus(
        tr("The changes from an earlier session were not applied; they are offered again after "
           "the next Refresh."));
    return false;
  }
  ApplyMerge(merge, *mine, book, options);
  stamps_.Clear();
  const int applied = StampJournalRecords(*journal, book, stamps_);
  holding_ = false;
  WriteNow();
  QString text;
  if (applied == 0 && merge.settled == 0)
    text = tr("No change from an earlier session is left to store.");
  else if (applied == 0)
    text =
        tr("The service holds the changes from an earlier session already: nothing is left to "
           "store.");
  else if (applied == 1)
    text =
        tr("One change from an earlier session applied; it is stored with the next "
           "\"Store changes\".");
  else
    text =
        tr("%n changes from an earlier session applied; they are stored with the next "
           "\"Store changes\".",
           nullptr, applied);
  if (applied > 0 && merge.settled > 0)
    text += QLatin1Char(' ') +
            (merge.settled == 1 ? tr("The service held one more already.")
                                : tr("The service held %n more already.", nullptr, merge.settled));
  hooks_.showStatus(text);
  return true;
}
