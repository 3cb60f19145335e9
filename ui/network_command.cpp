#include "network_command.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <mutex>

#include "http_client.h"
#include "model.h"
#include "progress_window.h"
#include "prompts.h"

namespace {

// Drops the user's input to one window (and its children) while it lives.
class TInputBlocker : public QObject {
 public:
  explicit TInputBlocker(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~TInputBlocker() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::InputMethod:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: {
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == window_;
      }
      default:
        return false;
    }
  }

 private:
  QWidget* window_;
};

// Disables, while it lives, every command of one window: its actions (menu
// items and their shortcuts), its buttons and its fields, so that neither a
// key, a menu, a drop nor an accessibility action can start one. What it
// disabled it enables again; the focus goes back where it was.
class TCommandsDisabled {
 public:
  explicit TCommandsDisabled(QWidget* window) : focus_(QApplication::focusWidget()) {
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(widget) ||
                           qobject_cast<QLineEdit*>(widget) ||
                           qobject_cast<QAbstractSpinBox*>(widget);
      // Windows of their own (the progress window, the dialogs) keep theirs.
      if (!control || !widget->isEnabled() || widget->window() != window) continue;
      widget->setEnabled(false);
      widgets_.append(widget);
    }
    // After the buttons: an action that follows its button is disabled already.
    for (QAction* action : window->findChildren<QAction*>()) {
      const auto* owner = qobject_cast<QWidget*>(action->parent());
      if (!action->isEnabled() || (owner && owner->window() != window)) continue;
      action->setEnabled(false);
      actions_.append(action);
    }
  }
  ~TCommandsDisabled() {
    for (const QPointer<QWidget>& widget : widgets_)
      if (widget) widget->setEnabled(true);
    for (const QPointer<QAction>& action : actions_)
      if (action) action->setEnabled(true);
    if (focus_ && focus_->isEnabled() && focus_->isVisible()) focus_->setFocus();
  }
  TCommandsDisabled(const TCommandsDisabled&) = delete;
  TCommandsDisabled& operator=(const TCommandsDisabled&) = delete;

 private:
  QPointer<QWidget> focus_;
  QList<QPointer<QWidget>> widgets_;
  QList<QPointer<QAction>> actions_;
};

int runningCommands = 0;

}  // namespace

bool TNetworkCommand::anyRunning() {
  return runningCommands > 0;
}

// The state the worker reports and the window's thread shows.
struct TNetworkCommand::Shared {
  std::mutex mutex;
  TStep step;
  THttpProgress transfer;
  bool changed = false;
};

// The installed prompts, asked on the window's thread.
class TMarshalledPrompts : public TDesktopPrompts {
 public:
  TMarshalledPrompts(TNetworkCommand& command, TDesktopPrompts& inner)
      : command_(command), inner_(inner) {}

  bool askVerifierCode(const QByteArray& authorizationUrl, QByteArray& code) override {
    bool ok = false;
    prompt([&] { ok = inner_.askVerifierCode(authorizationUrl, code); });
    return ok;
  }
  void showWrongCode() override {
    prompt([&] { inner_.showWrongCode(); });
  }
  void openBrowser(const QByteArray& url) override {
    command_.callOnWindowThread([&] { inner_.openBrowser(url); });
  }

 private:
  void prompt(const std::function<void()>& call) {
    command_.callOnWindowThread([&] {
      command_.promptOpened();
      struct Closed {
        TNetworkCommand& command;
        ~Closed() { command.promptClosed(); }
      } closed{command_};
      call();
    });
  }

  TNetworkCommand& command_;
  TDesktopPrompts& inner_;
};

TNetworkCommand::TNetworkCommand(QWidget* window, TYContacts& book)
    : window_(window), book_(book), shared_(std::make_unique<Shared>()) {}

TNetworkCommand::~TNetworkCommand() = default;

int& TNetworkCommand::progressDelayMs() {
  static int delay = 300;
  return delay;
}

void TNetworkCommand::callOnWindowThread(const std::function<void()>& call) {
  if (QThread::currentThread() == thread()) {
    call();
    return;
  }
  std::exception_ptr error;
  QMetaObject::invokeMethod(
      this,
      [&] {
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void TNetworkCommand::promptOpened() {
  ++openPrompts_;
  // No busy cursor over a prompt.
  if (busyCursor_) {
    QApplication::restoreOverrideCursor();
    busyCursor_ = false;
  }
}

void TNetworkCommand::promptClosed() {
  --openPrompts_;
  if (openPrompts_ == 0 && progressDue_) showProgress();
}

void TNetworkCommand::showProgress() {
  if (!progress_ || progress_->isVisible() || finished_) return;
  // A modal window shown over an open prompt, or over any other window that
  // waits for an answer (the close question), would block it: it waits.
  QWidget* modal = QApplication::activeModalWidget();
  if (openPrompts_ > 0 || (modal && modal != progress_.get())) {
    progressDue_ = true;
    return;
  }
  progressDue_ = false;
  if (busyCursor_) {
    QApplication::restoreOverrideCursor();
    busyCursor_ = false;
  }
  refreshProgress();
  progress_->show();
  emit progressShown(progress_.get());
}

void TNetworkCommand::refreshProgress() {
  TStep step;
  THttpProgress transfer;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->changed) return;
    shared_->changed = false;
    step = shared_->step;
    transfer = shared_->transfer;
  }
  progress_->setStep(step.text);
  progress_->setTransfer(transfer);
  progress_->setCancellable(step.cancellable);
}

void TNetworkCommand::cancel() {
  if (cancelRequested_) return;
  cancelRequested_ = true;
  book_.HTTP->abort();
  if (progress_) progress_->showCancelling();
}

TNetworkCommand::Outcome TNetworkCommand::run(const std::function<bool(TYContacts&)>& work) {
  Outcome outcome;
  if (anyRunning()) {
    // The book belongs to the command that runs: this one never starts.
    outcome.refused = true;
    return outcome;
  }
  ++runningCommands;
  struct Running {
    ~Running() { --runningCommands; }
  } running;
  cancelRequested_ = false;
  finished_ = false;
  progress_ = std::make_unique<TProgressWindow>(window_);
  connect(progress_.get(), &TProgressWindow::cancelClicked, this, &TNetworkCommand::cancel);

  // What the client calls back during the command, redirected for its
  // duration: progress into the shared state, the rest to this thread.
  THttpClient& http = *book_.HTTP;
  http.clearAbort();
  Shared& shared = *shared_;
  auto oldProgress = std::exchange(http.onProgress, [&shared](const THttpProgress& p) {
    std::lock_guard lock(shared.mutex);
    shared.transfer = p;
    shared.changed = true;
  });
  auto oldStep = std::exchange(book_.Service.onStep, [&shared](TYContacts&, const TStep& step) {
    std::lock_guard lock(shared.mutex);
    shared.step = step;
    shared.transfer = THttpProgress();
    shared.changed = true;
  });
  auto oldSession = book_.Service.onSessionChanged;
  if (oldSession)
    book_.Service.onSessionChanged = [this, oldSession](TYContacts& sender) {
      callOnWindowThread([&] { oldSession(sender); });
    };
  auto oldGetCode = book_.OnGetCode;
  if (oldGetCode)
    book_.OnGetCode = [this, oldGetCode](TYContacts& sender, bool& ok, QByteArray& code) {
      callOnWindowThread([&] {
        promptOpened();
        oldGetCode(sender, ok, code);
        promptClosed();
      });
    };
  auto oldWrongCode = book_.OnWrongCode;
  if (oldWrongCode)
    book_.OnWrongCode = [this, oldWrongCode](TYContacts& sender) {
      callOnWindowThread([&] {
        promptOpened();
        oldWrongCode(sender);
        promptClosed();
      });
    };
  TDesktopPrompts* oldPrompts = DesktopPrompts();
  std::unique_ptr<TMarshalledPrompts> prompts;
  if (oldPrompts) {
    prompts = std::make_unique<TMarshalledPrompts>(*this, *oldPrompts);
    InstallDesktopPrompts(prompts.get());
  }

  TInputBlocker blocker(window_);
  TCommandsDisabled disabled(window_);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  busyCursor_ = true;

  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      outcome.result = work(book_);
    } catch (const HttpAborted&) {
      outcome.cancelled = true;
    } catch (...) {
      outcome.error = std::current_exception();
    }
  }));
  // The progress window goes with the command, even while a window opened
  // meanwhile keeps the loop below from returning.
  connect(worker.get(), &QThread::finished, this, [this] {
    finished_ = true;
    progressDue_ = false;
    if (progress_) progress_->hide();
  });
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  QTimer showTimer;
  showTimer.setSingleShot(true);
  connect(&showTimer, &QTimer::timeout, this, &TNetworkCommand::showProgress);
  QTimer refreshTimer;
  connect(&refreshTimer, &QTimer::timeout, this, [this] {
    if (progress_->isVisible())
      refreshProgress();
    else if (progressDue_ && openPrompts_ == 0)
      showProgress();  // the window it waited for has closed
  });

  worker->start();
  showTimer.start(progressDelayMs());
  refreshTimer.start(50);
  loop.exec();
  if (!worker->isFinished()) {
    // The loop was ended from outside (the application quits): stop the
    // command and keep serving its calls until it has ended.
    cancel();
    while (!worker->wait(20)) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  worker->wait();
  showTimer.stop();
  refreshTimer.stop();

  if (busyCursor_) {
    QApplication::restoreOverrideCursor();
    busyCursor_ = false;
  }
  progressDue_ = false;
  progress_->hide();
  progress_.reset();
  if (prompts) InstallDesktopPrompts(oldPrompts);
  book_.OnWrongCode = oldWrongCode;
  book_.OnGetCode = oldGetCode;
  book_.Service.onSessionChanged = oldSession;
  book_.Service.onStep = oldStep;
  http.onProgress = oldProgress;
  http.clearAbort();
  return outcome;
}
