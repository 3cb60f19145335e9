// The main window's contact list: FillContacts and the first paint of all
// lines, against a bare QListView on a QStringListModel of the same names.
// One keystroke of the search at the top of the contact list against a
// QSortFilterProxyModel with a fixed-string filter over the display names;
// the list's collated sort against std::sort of QCollator sort keys.
// The window's event loop: its longest stall during Connect and Store
// changes against that while idle, and the time Cancel takes to end a
// download.
#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "bench_fixture.h"
#include "bench_registry.h"
#include "contact_list.h"
#include "main_window.h"
#include "model.h"
#include "network_command.h"
#include "progress_window.h"

namespace bench {

struct UiBenchState {
  // Serves the window's Connect and Store changes; its upload answer
  // confirms every contact.
  LoopbackServer server;
  QTemporaryDir folder;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<TMainFormCont> window;
  QStringList names;
  QStringListModel model;
  std::unique_ptr<QListView> view;
  // The search's baseline: its own model, so that the bare view's rows
  // leave it alone.
  QStringListModel filterSource;
  QSortFilterProxyModel filterProxy;
  std::unique_ptr<QListView> filterView;
  // The sort's own book and lines, outside the window: the window's book is
  // replaced by every Connect of the stall benchmarks, which may run first.
  TYContacts sortBook;
  std::vector<TYContact*> records;
  TContactLines sortLines;
};

namespace {

// Runs what the event loop would run before the first paint (the list's
// delayed item layout), then paints the widget once.
void firstPaint(QWidget& widget) {
  QCoreApplication::processEvents();
  const QPixmap picture = widget.grab();
  benchmark::DoNotOptimize(picture.cacheKey());
}

// The longest time the window thread's event loop went without a turn while
// it ran: a precise 1 ms timer notes every turn (nested loops included), and
// stop() notes the last stretch.
class TStallMeter {
 public:
  TStallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { turn(); });
    clock_.start();
    last_ = 0;
    timer_.start(1);
  }
  double stopSeconds() {
    turn();
    timer_.stop();
    return double(longest_) / 1e9;
  }

 private:
  void turn() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// A message box would wait for a click that never comes: it is closed, and
// the run counts as failed.
class TBoxCloser {
 public:
  TBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text_ = box->text().toStdString();
        box->reject();
      }
    });
    timer_.start(20);
  }
  const std::string& text() const { return text_; }

 private:
  QTimer timer_;
  std::string text_;
};

// The letter typed: the first keystroke of a search, the one that looks at
// every contact.
const QString kSearchLetter = QStringLiteral("m");

// The window's list with every contact and no search.
void fullList(TMainFormCont& window, qsizetype contacts) {
  if (!window.SearchEd->text().isEmpty()) window.SearchEd->clear();
  if (window.ContactsLB->totalCount() != contacts) window.FillContacts(nullptr);
  QCoreApplication::processEvents();
}

// The user's collation as the contact list sets it up.
QCollator listCollator() {
  const QLocale locale;
  QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
  collator.setNumericMode(true);
  return collator;
}

// The places of names in their order by collation keys (ties in the order
// given), as the contact list sorts its lines.
std::vector<int> orderByKeys(const QStringList& names, const QCollator& collator) {
  std::vector<QCollatorSortKey> keys;
  keys.reserve(size_t(names.size()));
  for (const QString& name : names) keys.push_back(collator.sortKey(name));
  std::vector<int> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(), [&keys](int a, int b) {
    const int by = keys[size_t(a)].compare(keys[size_t(b)]);
    return by != 0 ? by < 0 : a < b;
  });
  return order;
}

// Where Cancel is clicked during the paced download: well into the transfer.
constexpr int kCancelAfterMs = 1000;

}  // namespace

std::shared_ptr<UiBenchState> RegisterUiBenchmarks(SizeFixture& f, const BenchPlan& plan) {
  auto ui = std::make_shared<UiBenchState>();
  ui->settings = std::make_unique<QSettings>(ui->folder.filePath(QStringLiteral("Pellucard.ini")),
                                             QSettings::IniFormat);
  // The store is measured without a person reading the review in between.
  ui->settings->setValue(QStringLiteral("Store/ReviewBeforeStore"), false);
  ui->window = std::make_unique<TMainFormCont>(
      ui->settings.get(), ui->folder.filePath(QStringLiteral("LastSession.ini")));
  TYContacts& contacts = ui->window->Contacts();
  contacts.ParseContacts(f.contactsBody);
  ui->names.reserve(contacts.ContactCount());
  for (const auto& contact : contacts.ContactList) ui->names.append(contact->DisplayName());
  ui->window->resize(497, 548);
  ui->window->show();
  QCoreApplication::processEvents();

  ui->view = std::make_unique<QListView>();
  ui->view->setUniformItemSizes(true);
  ui->view->setModel(&ui->model);
  ui->view->resize(ui->window->ContactsLB->size());
  ui->view->show();
  QCoreApplication::processEvents();

  const std::string n = std::to_string(f.contacts) + "/";
  UiBenchState* state_ = ui.get();
  plan.add(n + kFillContacts, [state_](benchmark::State& state) {
    TContactList& list = *state_->window->ContactsLB;
    for (auto _ : state) {
      state.PauseTiming();
      list.clear();
      QCoreApplication::processEvents();
      state.ResumeTiming();
      state_->window->FillContacts(nullptr);
      firstPaint(list);
    }
    if (list.count() != state_->names.size()) Fail(state, "lines missing");
  });
  plan.add(n + kBareView, [state_](benchmark::State& state) {
    for (auto _ : state) {
      state.PauseTiming();
      state_->model.setStringList({});
      QCoreApplication::processEvents();
      state.ResumeTiming();
      state_->model.setStringList(state_->names);
      firstPaint(*state_->view);
    }
    if (state_->model.rowCount() != state_->names.size()) Fail(state, "lines missing");
  });

  plan.add(n + kBareViewSorted, [state_](benchmark::State& state) {
    const QCollator collator = listCollator();
    for (auto _ : state) {
      state.PauseTiming();
      state_->model.setStringList({});
      QCoreApplication::processEvents();
      state.ResumeTiming();
      const std::vector<int> order = orderByKeys(state_->names, collator);
      QStringList sorted;
      sorted.reserve(state_->names.size());
      for (const int at : order) sorted.append(state_->names[at]);
      state_->model.setStringList(sorted);
      firstPaint(*state_->view);
    }
    if (state_->model.rowCount() != state_->names.size()) Fail(state, "lines missing");
  });

  // ---- one keystroke of the search, the list painted
  ui->filterSource.setStringList(ui->names);
  ui->filterProxy.setSourceModel(&ui->filterSource);
  ui->filterProxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  ui->filterView = std::make_unique<QListView>();
  ui->filterView->setUniformItemSizes(true);
  ui->filterView->setModel(&ui->filterProxy);
  ui->filterView->resize(ui->window->ContactsLB->size());
  ui->filterView->show();
  QCoreApplication::processEvents();
  plan.add(n + kSearchKeystroke, [state_](benchmark::State& state) {
    TMainFormCont& window = *state_->window;
    for (auto _ : state) {
      state.PauseTiming();
      fullList(window, state_->names.size());
      state.ResumeTiming();
      window.SearchEd->setText(kSearchLetter);
      firstPaint(*window.ContactsLB);
    }
    const int shown = window.ContactsLB->count();
    if (shown == 0 || shown == state_->names.size()) Fail(state, "the search did not filter");
    fullList(window, state_->names.size());
  });
  plan.add(n + kProxyFilter, [state_](benchmark::State& state) {
    QSortFilterProxyModel& proxy = state_->filterProxy;
    for (auto _ : state) {
      state.PauseTiming();
      proxy.setFilterFixedString(QString());
      QCoreApplication::processEvents();
      state.ResumeTiming();
      proxy.setFilterFixedString(kSearchLetter);
      firstPaint(*state_->filterView);
    }
    const int shown = proxy.rowCount();
    if (shown == 0 || shown == state_->names.size()) Fail(state, "the proxy did not filter");
  });

  // ---- sorting by name with the user's collation
  ui->sortBook.ParseContacts(f.contactsBody);
  for (const auto& contact : ui->sortBook.ContactList) ui->records.push_back(contact.get());
  plan.add(n + kCollatedSort, [state_](benchmark::State& state) {
    TContactLines& lines = state_->sortLines;
    for (auto _ : state) {
      state.PauseTiming();
      // The service's order, and nothing kept from an earlier sort.
      lines.setSortByName(false);
      lines.forgetRecords();
      lines.setRecords(state_->records);
      // The lines' texts are built, as the baseline's names are: both sides
      // start from the display names.
      for (int row = 0; row < lines.count(); ++row) benchmark::DoNotOptimize(lines.text(row));
      state.ResumeTiming();
      lines.setSortByName(true);
    }
    if (lines.count() != state_->names.size()) Fail(state, "lines missing");
  });
  plan.add(n + kCollatorKeySort, [state_](benchmark::State& state) {
    const QCollator collator = listCollator();
    for (auto _ : state) {
      const std::vector<int> order = orderByKeys(state_->names, collator);
      benchmark::DoNotOptimize(order.data());
    }
  });

  // ---- the event loop's longest stall: idle, Connect, Store changes
  if (f.contacts > kPacedMaxContacts) return ui;
  ui->server.setGetBody(f.categoriesPath(), f.categoriesBody);
  ui->server.setGetBody(f.contactsPath(), f.contactsBody);
  ui->server.setPutAnswer(f.contactsPath(), f.answerBody);
  SignIn(ui->window->Contacts(), ui->server);
  constexpr int kLoopRepetitions = 5;
  plan.addManual(
      n + kStallIdle,
      [](benchmark::State& state) {
        for (auto _ : state) {
          TStallMeter meter;
          QEventLoop loop;
          QTimer::singleShot(500, &loop, &QEventLoop::quit);
          loop.exec();
          state.SetIterationTime(meter.stopSeconds());
        }
      },
      kLoopRepetitions);
  plan.addManual(
      n + kStallConnect,
      [state_, &f](benchmark::State& state) {
        TMainFormCont& window = *state_->window;
        for (auto _ : state) {
          if (window.HasPendingChanges()) {
            Fail(state, "changes pending before Connect");
            break;
          }
          TBoxCloser boxes;
          TStallMeter meter;
          window.ConnectBtn->click();
          state.SetIterationTime(meter.stopSeconds());
          if (!boxes.text().empty()) Fail(state, boxes.text().c_str());
          if (window.ContactsLB->count() != f.contacts) Fail(state, "lines missing");
        }
      },
      kLoopRepetitions);
  plan.addManual(
      n + kStallStore,
      [state_](benchmark::State& state) {
        TMainFormCont& window = *state_->window;
        for (auto _ : state) {
          MarkAllModified(window.Contacts());
          window.StoreBtn->setEnabled(true);
          TBoxCloser boxes;
          TStallMeter meter;
          window.StoreBtn->click();
          state.SetIterationTime(meter.stopSeconds());
          if (!boxes.text().empty()) Fail(state, boxes.text().c_str());
          if (window.Contacts().PendingChangeCount() != 0) Fail(state, "changes left pending");
        }
      },
      kLoopRepetitions);

  // ---- Cancel during a slow transfer: from the click to the command's end
  if (!f.pacedPlainServer) return ui;
  // A small book arrives before Cancel could be clicked.
  const double plainSeconds = double(f.contactsBody.size()) * 8.0 / double(kPacedBitsPerSecond);
  if (plainSeconds < 2.0 * kCancelAfterMs / 1000.0) return ui;
  plan.addManual(
      n + kCancelToEnd,
      [state_, &f](benchmark::State& state) {
        for (auto _ : state) {
          TYContacts book;
          SignIn(book, *f.pacedPlainServer);
          TNetworkCommand command(state_->window.get(), book);
          QElapsedTimer clock;
          qint64 clickedAt = -1;
          QObject::connect(&command, &TNetworkCommand::progressShown, [&](TProgressWindow* w) {
            QTimer::singleShot(kCancelAfterMs, w, [&, w] {
              auto* cancel = w->findChild<QPushButton*>(QStringLiteral("CancelBtn"));
              if (!cancel) return;
              clickedAt = clock.nsecsElapsed();
              cancel->click();
            });
          });
          clock.start();
          const TNetworkCommand::Outcome outcome =
              command.run([](TYContacts& b) { return b.Download(); });
          const qint64 endedAt = clock.nsecsElapsed();
          if (!outcome.cancelled || clickedAt < 0) {
            Fail(state, "the download was not cancelled");
            state.SetIterationTime(1);
            continue;
          }
          state.SetIterationTime(double(endedAt - clickedAt) / 1e9);
        }
      },
      kLoopRepetitions);
  return ui;
}

}  // namespace bench
