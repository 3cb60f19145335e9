#pragma once
// The modal window over the main window while a command talks to the
// service: the step, the bytes moved out of the total when it is known (a
// busy bar otherwise), and Cancel. Closing it counts as Cancel.
#include <QDialog>

#include "http_client.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TProgressWindow(QWidget* parent = nullptr);

  void setStep(const QString& step);
  void setTransfer(const THttpProgress& progress);
  // Cancel is offered only while the command can still be stopped.
  void setCancellable(bool cancellable);
  // After Cancel: says so until the command has ended.
  void showCancelling();

  QString step() const;
  QString detail() const;

  // "12.3 KB of 1.5 MB sent", "300 KB received", ...: the text of the detail
  // line for a transfer.
  static QString transferText(const THttpProgress& progress);

 signals:
  void cancelClicked();

 public slots:
  void reject() override;

 private:
  QLabel* StepLabel;
  QLabel* DetailLabel;
  QProgressBar* ProgressBar;
  QPushButton* CancelBtn;
  bool cancelling_ = false;
};
