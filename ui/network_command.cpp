#include "network_command.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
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
      case QEvent::TouchEnd: {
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

}  // namespace

// The state the worker reports and the window's thread shows.
struct TNetworkCommand::Shared {
  std::mutex mutex;
  QString step;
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
  if (progress_->isVisible()) return;
  // A window shown over an open prompt would block it: it waits.
  if (openPrompts_ > 0) {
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
  QString step;
  THttpProgress transfer;
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->changed) return;
    shared_->changed = false;
    step = shared_->step;
    transfer = shared_->transfer;
  }
  progress_->setStep(step);
  progress_->setTransfer(transfer);
  // Once the answer to an upload is being applied, there is nothing to stop.
  progress_->setCancellable(step !=
                            QCoreApplication::translate("TYContacts", "Applying the answer"));
}

void TNetworkCommand::cancel() {
  if (cancelRequested_) return;
  cancelRequested_ = true;
  book_.HTTP->abort();
  if (progress_) progress_->showCancelling();
}

TNetworkCommand::Outcome TNetworkCommand::run(const std::function<bool(TYContacts&)>& work) {
  Outcome outcome;
  cancelRequested_ = false;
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
  auto oldStep = std::exchange(book_.OnStep, [&shared](TYContacts&, const QString& step) {
    std::lock_guard lock(shared.mutex);
    shared.step = step;
    shared.transfer = THttpProgress();
    shared.changed = true;
  });
  auto oldSession = book_.OnSessionChanged;
  if (oldSession)
    book_.OnSessionChanged = [this, oldSession](TYContacts& sender) {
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
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  QTimer showTimer;
  showTimer.setSingleShot(true);
  connect(&showTimer, &QTimer::timeout, this, &TNetworkCommand::showProgress);
  QTimer refreshTimer;
  connect(&refreshTimer, &QTimer::timeout, this, [this] {
    if (progress_->isVisible()) refreshProgress();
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
  book_.OnSessionChanged = oldSession;
  book_.OnStep = oldStep;
  http.onProgress = oldProgress;
  http.clearAbort();
  return outcome;
}
