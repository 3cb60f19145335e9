#pragma once
// Widget-test helpers for modal dialogs. A modal dialog's exec() blocks the
// test, so the answer is scheduled before: a timer polls
// QApplication::activeModalWidget() and hands the next modal widget to the
// answer. A watchdog closes dialogs that a failing test left open, so a broken
// answer fails the test instead of hanging it.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "review_window.h"

namespace modal {

// Whether a modal widget is the progress window of a command that talks to
// the service: it comes and goes by itself, and no test answers it this way.
inline bool IsProgressWindow(const QWidget* widget) {
  return widget->objectName() == QLatin1String("ProgressWindow");
}

// Runs answer(widget) once, for the next modal widget that opens above the
// one active now (the progress window aside). Gives up after timeoutMs, and
// then fails the test unless the dialog was optional.
inline void AnswerNext(std::function<void(QWidget*)> answer, int timeoutMs = 10000,
                       bool optional = false) {
  const QPointer<QWidget> below = QApplication::activeModalWidget();
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    QWidget* top = QApplication::activeModalWidget();
    if (top && top != below.data() && top->isVisible() && !IsProgressWindow(top)) {
      timer->stop();
      timer->deleteLater();
      answer(top);
    } else if (clock->elapsed() > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      if (!optional) QTest::qFail("no modal dialog opened", __FILE__, __LINE__);
    }
  });
  timer->start(5);
}

// What a message box said.
struct TMessage {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // How the box renders its text: anything but plain text turns markup that
  // came from outside into formatting and live links.
  Qt::TextFormat format = Qt::AutoText;
};

// Answers the next modal widget, expected to be a message box, with its OK
// button and records what it said into *seen.
inline void AcceptNextMessage(TMessage* seen) {
  AnswerNext([seen](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box) {
      if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
      QTest::qFail("expected a message box", __FILE__, __LINE__);
      return;
    }
    *seen = TMessage{box->windowTitle(), box->text(), box->icon(), box->textFormat()};
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
    else
      box->accept();
  });
}

// Answers the next modal widget, expected to be the review window that
// "Store changes" opens, with Send (or Cancel), after seen(window) has looked
// at it; then() runs just before the answer (to schedule the answer to what
// comes next, such as the message after the store). With confirmDeletions
// a mass deletion's number is typed first, as the user must.
inline void AnswerNextReview(bool send = true, std::function<void(TReviewWindow*)> seen = {},
                             std::function<void()> then = {}, bool confirmDeletions = false) {
  AnswerNext([=](QWidget* widget) {
    auto* review = qobject_cast<TReviewWindow*>(widget);
    if (!review) {
      if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
      QTest::qFail(
          qPrintable(QStringLiteral("expected the review window, not ") + widget->objectName()),
          __FILE__, __LINE__);
      return;
    }
    if (seen) seen(review);
    if (confirmDeletions && review->massDeletion())
      review->ConfirmDeletionsEd->setText(
          QString::number(review->review().count(TReviewKind::contactDeleted)));
    if (then) then();
    QAbstractButton* button = send ? review->SendBtn : review->CancelBtn;
    if (button->isEnabled())
      button->click();
    else
      review->reject();
  });
}

// Sends the next review, then answers what comes next with then().
inline void SendNextReview(std::function<void()> then = {}, bool confirmDeletions = false) {
  AnswerNextReview(true, {}, std::move(then), confirmDeletions);
}

// Closes every modal widget still open timeoutMs after it was started, and
// fails the test when it had to. A watchdog kept across the tests of a
// program is restarted for each test (restart() in init()): the time counts
// from the test's start, never from the program's.
class TWatchdog {
 public:
  explicit TWatchdog(int timeoutMs = 30000) : timeoutMs_(timeoutMs) {
    timer_.setInterval(timeoutMs);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      timer_.setInterval(200);
      if (QWidget* top = QApplication::activeModalWidget()) {
        QTest::qFail(qPrintable(QStringLiteral("modal widget left open: ") + top->objectName()),
                     __FILE__, __LINE__);
        if (auto* dialog = qobject_cast<QDialog*>(top))
          dialog->reject();
        else
          top->close();
      }
    });
    timer_.start();
  }

  void restart() {
    timer_.setInterval(timeoutMs_);
    timer_.start();
  }

 private:
  int timeoutMs_;
  QTimer timer_;
};

// A double click as the window system delivers it: press, release, double
// click, release. (QTest::mouseDClick on a widget sends the double click
// alone, which an item view takes for a press.)
inline void DoubleClick(QWidget* widget, QPoint pos) {
  QTest::mousePress(widget, Qt::LeftButton, {}, pos);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// A child control by its object name.
template <class T>
T* Child(const QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace modal
