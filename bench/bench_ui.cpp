// The main window's contact list: FillContacts and the first paint of all
// lines, against a bare QListView on a QStringListModel of the same names.
#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QSettings>
#include <QStringListModel>
#include <QTemporaryDir>

#include "bench_fixture.h"
#include "bench_registry.h"
#include "contact_list.h"
#include "main_window.h"
#include "model.h"

namespace bench {

struct UiBenchState {
  QTemporaryDir folder;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<TMainFormCont> window;
  QStringList names;
  QStringListModel model;
  std::unique_ptr<QListView> view;
};

namespace {

// Runs what the event loop would run before the first paint (the list's
// delayed item layout), then paints the widget once.
void firstPaint(QWidget& widget) {
  QCoreApplication::processEvents();
  const QPixmap picture = widget.grab();
  benchmark::DoNotOptimize(picture.cacheKey());
}

}  // namespace

std::shared_ptr<UiBenchState> RegisterUiBenchmarks(SizeFixture& f, const BenchPlan& plan) {
  auto ui = std::make_shared<UiBenchState>();
  ui->settings = std::make_unique<QSettings>(ui->folder.filePath(QStringLiteral("Pellucard.ini")),
                                             QSettings::IniFormat);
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
  return ui;
}

}  // namespace bench
