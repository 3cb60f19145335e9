#pragma once
// Runs a command of the container that talks to the service (sign-in,
// download, store) on a worker thread, while the window's thread goes on
// painting.
//
// Threading contract: for the duration of run() the container belongs to the
// worker; the window's thread touches no record until run() returns. What the
// client asks of the desktop during the command (the verifier code, the
// wrong-code message, the browser, the session file after a new token) runs
// on the window's thread while the worker waits for it. Input to the main
// window is dropped (not queued) while the command runs, so no click is
// replayed afterwards, and every action, button and field of the window is
// disabled; no second command starts until this one has ended. After about
// 300 ms a modal progress window names the step, shows the bytes moved and
// offers Cancel, which aborts the transfer. It waits while another modal
// window is open (a prompt, the close question) and hides the moment the
// worker ends, so it never blocks a window that waits for an answer.
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QWidget;
class TYContacts;
class TProgressWindow;

class TNetworkCommand : public QObject {
  Q_OBJECT

 public:
  struct Outcome {
    bool result = false;     // what the command returned
    bool cancelled = false;  // ended by Cancel
    bool refused = false;    // not started: another command was running
    std::exception_ptr error;
  };

  TNetworkCommand(QWidget* window, TYContacts& book);
  ~TNetworkCommand() override;

  // Runs work(book) on a worker thread; returns when it has ended. Events are
  // processed meanwhile.
  Outcome run(const std::function<bool(TYContacts&)>& work);

  // Asks the running command to end (the progress window's Cancel).
  void cancel();
  bool cancelRequested() const { return cancelRequested_; }

  // Whether a command runs now, in any window. While one does, no other
  // command starts (RunCommand refuses them all).
  static bool anyRunning();

  // The delay before the progress window shows (tests set it to 0).
  static int& progressDelayMs();

 signals:
  // The progress window has just been shown.
  void progressShown(TProgressWindow* window);

 private:
  friend class TMarshalledPrompts;
  // Runs call on the window's thread, the calling worker waiting for it;
  // exceptions cross back to the worker.
  void callOnWindowThread(const std::function<void()>& call);
  void promptOpened();
  void promptClosed();
  void showProgress();
  void refreshProgress();

  struct Shared;
  QWidget* window_;
  TYContacts& book_;
  std::unique_ptr<Shared> shared_;
  std::unique_ptr<TProgressWindow> progress_;
  int openPrompts_ = 0;
  bool progressDue_ = false;
  bool cancelRequested_ = false;
  bool busyCursor_ = false;
  bool finished_ = false;  // the worker has ended
};
