// The store: the check before it, the review, the snapshot, the upload and
// the report; and Refresh with "Keep my changes", which shares the check.
#include "store_flow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QSettings>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>

#include "change_review.h"
#include "command_guard.h"
#include "errors.h"
#include "merge.h"
#include "model.h"
#include "review_window.h"
#include "settings.h"
#include "snapshot_window.h"
#include "store_check.h"
#include "window_side.h"

namespace {

QString NotAcceptedMessage(int count) {
  if (count == 1)
    return QCoreApplication::translate(
        "TMainFormCont",
        "The service did not accept 1 change. It is kept and will be sent again with the next "
        "store.");
  return QCoreApplication::translate(
             "TMainFormCont",
             "The service did not accept %1 changes. They are kept and will be sent again with "
             "the next store.")
      .arg(count);
}

void ShowWarning(QWidget* parent, const char* name, const QString& text) {
  QMessageBox box(QMessageBox::Warning, AppTitle(), text, QMessageBox::Ok, parent);
  box.setObjectName(QString::fromLatin1(name));
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString OutcomeUnknownMessage(bool cancelled) {
  return QCoreApplication::translate(
             "TMainFormCont",
             "%1, so it is not known whether the service stored the changes. Storing them again "
             "could add the new contacts and groups a second time: use \"Refresh\" first, which "
             "shows what the service holds now.")
      .arg(cancelled
               ? QCoreApplication::translate(
                     "TMainFormCont", "The store was cancelled after the changes had been sent")
               : QCoreApplication::translate(
                     "TMainFormCont", "The changes were sent, but the service's answer was lost"));
}

// Frees what a store kept for its report (the review, the merge plan, the
// prepared lines nobody took) beside the window (RunDisposal): tens of
// thousands of entries and texts, which point at no record of the window's
// and share their texts atomically counted.
template <typename... Held>
void FreeBeside(Held&&... held) {
  auto* gone = new std::tuple<std::remove_reference_t<Held>...>(std::move(held)...);
  RunDisposal([gone] { delete gone; });
}

// Thaws the contact lines when a store ends before the checked book took
// the place of the window's records (the lines stay frozen over the check).
class TThawOnReturn {
 public:
  explicit TThawOnReturn(TWindowSide& window) : window_(&window) {}
  ~TThawOnReturn() {
    if (window_) window_->ThawContactLines();
  }
  TThawOnReturn(const TThawOnReturn&) = delete;
  TThawOnReturn& operator=(const TThawOnReturn&) = delete;
  // The lines now show other records, or are thawed: nothing left to do.
  void release() { window_ = nullptr; }

 private:
  TWindowSide* window_;
};

}  // namespace

TStoreFlow::TStoreFlow(TWindowSide& window) : window_(window) {}

bool TStoreFlow::store(bool alwaysReview) {
  TYContacts& book = window_.Book();
  const QSettings* settings = window_.Settings();
  const TStoreSettings store = settings ? ReadStoreSettings(*settings) : TStoreSettings();
  // The check: what the service holds now, with the pending changes merged
  // into it, so that nothing changed elsewhere is sent back over.
  std::unique_ptr<TServiceCheck> check;
  TChangeReview checkedReview;  // of the merged book, made with the check
  // After a check the lines stay frozen on the window's records until the
  // merged book replaces them: thawing them in between would read every
  // record for lines that are replaced moments later.
  TThawOnReturn thaw(window_);
  if (store.CheckServiceFirst) {
    TMergeOptions options;
    // After a lost answer the check tells which changes the service took.
    options.outcomeUnknown = book.Service.storeOutcomeUnknown;
    check = checkService(options, &checkedReview, false);
    if (!check) return false;
  } else if (book.Service.storeOutcomeUnknown) {
    // Only a download tells what the service holds after a lost answer.
    ShowWarning(window_.DialogParent(), "StoreNeedsRefreshMessage",
                QString::fromUtf8(StoreOutcomeUnknownError().what()));
    return false;
  }
  if (check && !check->needsReview() && check->merged().PendingChangeCount() == 0) {
    // The service holds every change already (stored by a store whose answer
    // was lost): nothing is sent, and the book is what the service holds.
    thaw.release();
    takeCheckedBook(check->merged());
    window_.SetStoreEnabled(false);
    window_.JournalNow();
    window_.ShowStatus(tr("Stored: there was nothing to send."), 10000);
    return true;
  }
  TChangeReview review = check ? std::move(checkedReview) : BuildChangeReview(book);
  if (!reviewBeforeStore(review, alwaysReview, check.get())) {
    remerged();
    return false;
  }
  thaw.release();
  if (check) {
    // Sent: the merged book takes the place of the window's records.
    takeCheckedBook(check->merged());
    if (!keepSnapshot(book)) return false;
  } else if (lastStoreAt_.isValid() && book.Service.lastDownload.At.isValid() &&
             lastStoreAt_ > book.Service.lastDownload.At) {
    // The last download is older than the last store: the snapshot is
    // taken of what the service holds now, never of what it held before
    // that store.
    std::unique_ptr<TYContacts> fresh = downloadForStore();
    if (!fresh || !keepSnapshot(*fresh)) return false;
  } else if (!keepSnapshot(book)) {
    return false;
  }
  // The lines stay, but no command can reach a record while the worker holds
  // the book: input to the window is dropped until it is done.
  const TNetworkCommand::Outcome outcome =
      window_.RunNetworkCommand([](TYContacts& b) { return b.StoreChanges(); });
  window_.NewHistory();
  // The journal said that a store was under way; now it says what is left
  // pending (removed when nothing is), and whether the outcome is unknown.
  window_.JournalNow();
  if (book.Service.storeOutcomeUnknown) {
    lastStoreAt_ = QDateTime::currentDateTimeUtc();
    if (outcome.error) {
      try {
        std::rethrow_exception(outcome.error);
      } catch (const std::exception& error) {
        ShowErrorBox(window_.DialogParent(), QString::fromUtf8(error.what()));
      }
    }
    ShowWarning(window_.DialogParent(), "StoreOutcomeUnknownMessage",
                OutcomeUnknownMessage(outcome.cancelled));
    return true;
  }
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Refused or cancelled before the service could act: everything stays pending.
  if (outcome.cancelled || !outcome.result) return true;
  lastStoreAt_ = QDateTime::currentDateTimeUtc();
  // Entries the service answered with a failure leave their records pending.
  window_.SetStoreEnabled(book.Service.lastStore.count(TStoreReport::Fate::refused) > 0);
  // Records the store removed may be gone.
  window_.ForgetContactLines();
  report(review);
  FreeBeside(std::move(review), check ? std::move(check->merge()) : TMerge());
  return true;
}

bool TStoreFlow::keepSnapshot(const TYContacts& from) {
  // The answers are compressed and written on a command's worker while the
  // window goes on painting; no other command starts meanwhile, and a window
  // closed meanwhile closes once the file is complete.
  const bool keep = KeepSnapshotBeforeStore(
      window_.DialogParent(), from, window_.Settings(), [this](const std::function<void()>& write) {
        const TNetworkCommand::Outcome outcome = window_.RunNetworkCommand([&write](TYContacts&) {
          write();
          return true;
        });
        if (outcome.refused)
          write();
        else if (outcome.error)
          std::rethrow_exception(outcome.error);
      });
  // The lines stay frozen for the store that follows (a failed write thawed
  // them already); without a store they show the records again.
  if (!keep) window_.ThawContactLines();
  return keep;
}

void TStoreFlow::takeCheckedBook(TYContacts& merged) {
  // No line may point at a record of the book that goes.
  window_.ForgetContactLines();
  // The records that go are freed beside the window, which does not wait.
  FreeInBackground(TakeMergedBook(window_.Book(), merged));
  window_.NewHistory();
  window_.FillGroups();
  // The lines prepared with the check, of these records unless merged again.
  if (checkedLines_.size() > 0) window_.PrepareContactLines(std::move(checkedLines_));
  checkedLines_ = TLineEntries();
  window_.FillContacts(nullptr);
}

void TStoreFlow::remerged() {
  if (checkedLines_.size() == 0) return;
  FreeBeside(std::move(checkedLines_));
  checkedLines_ = TLineEntries();
}

std::unique_ptr<TYContacts> TStoreFlow::downloadForStore() {
  auto fresh = std::make_unique<TYContacts>();
  TYContacts* into = fresh.get();
  const TNetworkCommand::Outcome outcome =
      window_.RunNetworkCommand([into](TYContacts& b) { return DownloadServiceBook(b, *into); });
  // The download went into a book of its own: the window's records are as
  // they were, and the lines show them again.
  window_.ThawContactLines();
  if (outcome.error) std::rethrow_exception(outcome.error);
  if (outcome.cancelled || !outcome.result) return nullptr;
  return fresh;
}

std::unique_ptr<TServiceCheck> TStoreFlow::checkService(TMergeOptions options,
                                                        TChangeReview* review, bool thaw) {
  std::unique_ptr<TServiceCheck> check;
  // Lines of an earlier check never taken go.
  remerged();
  // The merge runs on the worker with the download: it holds the book then,
  // and the window stays free while thousands of pending records merge. The
  // lines' entries go with it: the merged book's records take those of my
  // records they equal, and the rest are taken there, in their order, so
  // that the lines of the merged book are handed over whole: the window's
  // thread neither looks a record up nor sorts.
  window_.FreezeContactLines();
  TLineEntries entries = window_.TakeLineEntries();
  TLineEntries& lines = checkedLines_;
  const TNetworkCommand::Outcome outcome =
      window_.RunNetworkCommand([&check, &entries, &lines, options, review](TYContacts& b) {
        auto fresh = std::make_unique<TYContacts>();
        if (!DownloadServiceBook(b, *fresh)) return false;
        check = std::make_unique<TServiceCheck>(b, std::move(fresh), options);
        lines.prepare(ContactRecords(check->merged()), ContactRecords(b), &entries);
        if (review) *review = BuildChangeReview(check->merged());
        return true;
      });
  window_.AdoptLineEntries(std::move(entries));
  // The download went into a book of its own: the window's records are as
  // they were, and the lines show them again (unless the caller goes on).
  const bool ok = !outcome.error && !outcome.cancelled && outcome.result;
  if (thaw || !ok) window_.ThawContactLines();
  if (outcome.error) std::rethrow_exception(outcome.error);
  if (outcome.cancelled || !outcome.result) return nullptr;
  return check;
}

void TStoreFlow::refreshKeepingChanges(const QByteArray& proxyHost, int proxyPort) {
  TYContacts& book = window_.Book();
  book.SetProxyServer(proxyHost);
  book.SetProxyPort(proxyPort);
  TMergeOptions options;
  options.outcomeUnknown = book.Service.storeOutcomeUnknown;
  const std::unique_ptr<TServiceCheck> checked = checkService(options);
  if (!checked) return;
  TServiceCheck& check = *checked;
  if (check.needsReview()) {
    TChangeReview review = BuildChangeReview(check.merged());
    // Nothing is sent here: no number of deletions to confirm.
    const TDeletionGuard noGuard{100, std::numeric_limits<int>::max()};
    TReviewWindow window(std::move(review), noGuard, window_.DialogParent());
    window.setAcceptText(tr("&Keep these changes"));
    window.showMerge(check.merge());
    QObject::connect(&window, &TReviewWindow::DecisionsChanged, &window, [this, &check, &window] {
      RunCommand(window_.DialogParent(), [&] {
        remerged();
        check.remerge(window_.Book());
        window.setReview(BuildChangeReview(check.merged()));
      });
    });
    if (window.exec() != QDialog::Accepted) {
      remerged();
      return;
    }
  }
  takeCheckedBook(check.merged());
  window_.SetStoreEnabled(window_.HasPendingChanges());
  window_.JournalNow();
  const int pending = book.PendingChangeCount();
  window_.ShowStatus(pending == 1
                         ? tr("Refreshed: 1 change not stored yet is kept.")
                         : tr("Refreshed: %n changes not stored yet are kept.", nullptr, pending),
                     10000);
}

bool TStoreFlow::reviewBeforeStore(TChangeReview& review, bool alwaysReview, TServiceCheck* check) {
  const QSettings* settings = window_.Settings();
  const TStoreSettings store = settings ? ReadStoreSettings(*settings) : TStoreSettings();
  const bool decide = check && check->needsReview();
  if (!alwaysReview && !decide && !store.ReviewBeforeStore &&
      !ExceedsDeletionGuard(review, store.Guard))
    return true;
  // The window behind the review shows its records as they are.
  window_.ThawContactLines();
  TReviewWindow window(review, store.Guard, window_.DialogParent());
  if (check) {
    window.showMerge(check->merge());
    QObject::connect(&window, &TReviewWindow::DecisionsChanged, &window, [this, check, &window] {
      RunCommand(window_.DialogParent(), [&] {
        remerged();
        check->remerge(window_.Book());
        window.setReview(BuildChangeReview(check->merged()));
      });
    });
  }
  if (window.exec() != QDialog::Accepted) return false;
  review = window.review();
  return true;
}

namespace {

QString reviewKindText(TReviewKind kind) {
  switch (kind) {
    case TReviewKind::groupCreated:
      return TStoreFlow::tr("Group created");
    case TReviewKind::groupRenamed:
      return TStoreFlow::tr("Group renamed");
    case TReviewKind::groupDeleted:
      return TStoreFlow::tr("Group deleted");
    case TReviewKind::contactCreated:
      return TStoreFlow::tr("Contact created");
    case TReviewKind::contactChanged:
      return TStoreFlow::tr("Contact changed");
    case TReviewKind::contactDeleted:
      return TStoreFlow::tr("Contact deleted");
    case TReviewKind::dropped:
      return TStoreFlow::tr("Created and deleted again, not sent");
    default:
      return {};
  }
}

}  // namespace

void TStoreFlow::report(const TChangeReview& before) {
  // The store's report says what became of each record the review listed.
  TYContacts& book = window_.Book();
  const TStoreReport& stored = book.Service.lastStore;
  QStringList accepted, refused, dropped;
  int acceptedSent = 0;  // operations, as the review counts them
  const QString noName = tr("(no name)");
  QSet<QByteArray> refusedContacts;
  // The lines are shown only when the service refused something.
  const int notAccepted = stored.count(TStoreReport::Fate::refused);
  for (const TReviewEntry& entry : before.entries) {
    if (entry.kind == TReviewKind::membershipAdded ||
        entry.kind == TReviewKind::membershipRemoved) {
      // Part of its contact's change, which comes first: counted with it.
      if (!refusedContacts.contains(entry.recordId)) ++acceptedSent;
      continue;
    }
    const TStoreReport::Record* record = stored.find(entry.group != nullptr, entry.recordId);
    const bool stillPending = record && record->fate == TStoreReport::Fate::refused;
    if (notAccepted > 0)
      (stillPending                         ? refused
       : entry.kind == TReviewKind::dropped ? dropped
                                            : accepted)
          << QStringLiteral("%1: %2").arg(reviewKindText(entry.kind),
                                          entry.name.isEmpty() ? noName : entry.name);
    if (stillPending && entry.contact) refusedContacts.insert(entry.recordId);
    if (!stillPending && entry.kind != TReviewKind::dropped) ++acceptedSent;
  }
  window_.FillGroups();
  window_.FillContacts(nullptr);
  if (notAccepted == 0) {
    window_.ShowStatus(acceptedSent == 0   ? tr("Stored: there was nothing to send.")
                       : acceptedSent == 1 ? tr("Stored: the service accepted the change.")
                                           : tr("Stored: the service accepted all %n changes.",
                                                nullptr, acceptedSent),
                       10000);
    return;
  }
  QMessageBox box(QMessageBox::Warning, AppTitle(), NotAcceptedMessage(notAccepted),
                  QMessageBox::Ok, window_.DialogParent());
  box.setObjectName(QStringLiteral("NotAcceptedMessage"));
  box.setTextFormat(Qt::PlainText);
  constexpr int kShown = 10;
  QStringList shown = refused.mid(0, kShown);
  if (refused.size() > kShown) shown << tr("and %n more", nullptr, int(refused.size() - kShown));
  box.setInformativeText(tr("Not accepted, still pending (marked in the lists until stored or "
                            "reverted):\n%1")
                             .arg(shown.join(QLatin1Char('\n'))));
  QString report = tr("Not accepted, still pending:") + QLatin1Char('\n');
  for (const QString& line : refused) report += QStringLiteral("  ") + line + QLatin1Char('\n');
  report += QLatin1Char('\n') + tr("Accepted by the service:") + QLatin1Char('\n');
  for (const QString& line : accepted) report += QStringLiteral("  ") + line + QLatin1Char('\n');
  if (!dropped.isEmpty()) {
    report += QLatin1Char('\n') + tr("Not sent:") + QLatin1Char('\n');
    for (const QString& line : dropped) report += QStringLiteral("  ") + line + QLatin1Char('\n');
  }
  box.setDetailedText(report);
  // Names come from the service: never rendered as markup.
  for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  box.exec();
}
