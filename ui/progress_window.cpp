/*
 * Builds the modal progress dialog and keeps its step label, detail line, bar and Cancel button in
 * step with the transfer figures it is given. setTransfer follows the receiving side once any byte
 * or total of the answer is known, and the sending side otherwise. It falls back to a busy bar
 * while the service works on the request or no total is known. Once showCancelling has run, the
 * cancelling_ flag freezes the step text, blanks the detail, keeps the bar busy and Cancel
 * disabled, and never resets. reject turns Escape and the close box into cancelClicked instead of
 * closing the window.
 */
#include "progress_window.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "command_guard.h"

namespace {

QString byteCount(qint64 bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The bar counts in KB, so that totals beyond 2 GB fit its int range.
int kilobytes(qint64 bytes) {
  // Integer division truncates, so 1536 bytes gives 1, and a total past the int range is clamped
  // to its maximum.
  return static_cast<int>(std::min<qint64>(bytes / 1024, std::numeric_limits<int>::max()));
}

}  // namespace

TProgressWindow::TProgressWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ProgressWindow"));
  setWindowTitle(AppTitle());
  setModal(true);
  setAccessibleName(tr("Progress"));

  StepLabel = new QLabel(this);
  StepLabel->setObjectName(QStringLiteral("StepLabel"));
  StepLabel->setTextFormat(Qt::PlainText);
  StepLabel->setMinimumWidth(320);
  StepLabel->setAccessibleName(tr("Step"));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setTextVisible(false);
  // A range of 0 to 0 makes the bar busy; it stays so until a known total arrives.
  ProgressBar->setRange(0, 0);
  ProgressBar->setAccessibleName(tr("Progress of the step"));
  DetailLabel = new QLabel(this);
  DetailLabel->setObjectName(QStringLiteral("DetailLabel"));
  DetailLabel->setTextFormat(Qt::PlainText);
  DetailLabel->setAccessibleName(tr("Bytes transferred"));
  auto* buttons = new QDialogButtonBox(this);
  CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setAccessibleName(tr("Cancel"));
  // The button goes through reject, so it, Escape and the close box share one path.
  connect(CancelBtn, &QPushButton::clicked, this, &TProgressWindow::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StepLabel);
  layout->addWidget(ProgressBar);
  layout->addWidget(DetailLabel);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TProgressWindow::setStep(const QString& step) {
  if (cancelling_) return;
  StepLabel->setText(step);
}

QString TProgressWindow::transferText(const THttpProgress& p) {
  // While the service works on the request only the sent bytes are named, whatever the other
  // counts say.
  if (p.awaitingAnswer) return tr("%1 sent; the service is working on it").arg(byteCount(p.sent));
  // The answer wins once it has started or announced its length, even if the upload had a total.
  if (p.received > 0 || p.receiveTotal > 0) {
    if (p.receiveTotal > 0)
      return tr("%1 of %2 received").arg(byteCount(p.received), byteCount(p.receiveTotal));
    return tr("%1 received").arg(byteCount(p.received));
  }
  if (p.sendTotal > 0) return tr("%1 of %2 sent").arg(byteCount(p.sent), byteCount(p.sendTotal));
  return QString();
}

void TProgressWindow::setTransfer(const THttpProgress& p) {
  DetailLabel->setText(cancelling_ ? QString() : transferText(p));
  // The answer's total is known from its length header; the upload's always.
  qint64 done = 0, total = 0;
  if (!p.awaitingAnswer) {
    if (p.received > 0 || p.receiveTotal > 0) {
      done = p.received;
      total = p.receiveTotal;
    } else {
      done = p.sent;
      total = p.sendTotal;
    }
  }
  if (total > 0 && !cancelling_) {
    // A total under 1024 bytes gives 0 KB, so the maximum is held at 1 to keep the bar
    // determinate: 500 bytes gives 0 to 1, and 300 of them show as 0.
    ProgressBar->setRange(0, std::max(1, kilobytes(total)));
    // More received than the stated total is clamped to the bar's end.
    ProgressBar->setValue(std::min(kilobytes(done), ProgressBar->maximum()));
  } else {
    ProgressBar->setRange(0, 0);  // busy
  }
}

void TProgressWindow::setCancellable(bool cancellable) {
  CancelBtn->setEnabled(cancellable && !cancelling_);
}

void TProgressWindow::showCancelling() {
  cancelling_ = true;
  StepLabel->setText(tr("Cancelling"));
  DetailLabel->clear();
  ProgressBar->setRange(0, 0);
  CancelBtn->setEnabled(false);
}

QString TProgressWindow::step() const {
  return StepLabel->text();
}

QString TProgressWindow::detail() const {
  return DetailLabel->text();
}

void TProgressWindow::reject() {
  // The window stays until the command has ended; Escape and the close box
  // are Cancel.
  if (CancelBtn->isEnabled()) emit cancelClicked();
}
