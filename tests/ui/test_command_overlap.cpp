// While a command talks to the service it owns the book: every other way to
// start a command is refused (shortcuts, menu commands, buttons pressed by
// assistive technology, drops), the window reads no record while the worker
// changes or frees them, and the progress window never covers a dialog that
// waits for an answer. Built with the sanitizers too, where a record read
// after the worker freed it fails the run.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "contact_list.h"
#include "edit_history.h"
#include "emulator.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "progress_window.h"
#include "prompts.h"
#include "settings.h"
#include "window_fixture.h"

namespace {

class TApprover : public TDesktopPrompts {
 public:
  testsupport::Emulator* emulator = nullptr;
  bool askVerifierCode(const QByteArray&, QByteArray& code) override {
    code = emulator->approve();
    return true;
  }
  void showWrongCode() override {}
  void openBrowser(const QByteArray&) override {}
};

// Runs act() every few milliseconds while a command runs in the window,
// from the moment it has started.
class TWhileRunning : public QObject {
 public:
  TWhileRunning(TMainFormCont& window, std::function<void()> act)
      : window_(window), act_(std::move(act)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (!window_.RunningCommand()) return;
      ++rounds;
      act_();
    });
    timer_.start(3);
  }
  int rounds = 0;

 private:
  TMainFormCont& window_;
  std::function<void()> act_;
  QTimer timer_;
};

QStringList contactLines(const TMainFormCont& w) {
  return w.ContactsLB->texts();
}

int countNamed(const TYContacts& book, const QString& name) {
  int count = 0;
  for (const auto& c : book.ContactList)
    if (c->DisplayName() == name) ++count;
  return count;
}

}  // namespace

class TestCommandOverlap : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void secondCommandDuringAStoreIsRefused_data();
  void secondCommandDuringAStoreIsRefused();
  void windowReadsNoRecordDuringACommand_data();
  void windowReadsNoRecordDuringACommand();
  void progressNeverCoversAWaitingDialog_data();
  void progressNeverCoversAWaitingDialog();

 private:
  void openWindow(bool review);
  void connectOk();
  void slow(const QByteArray& path, const char* method, int seconds);
  int puts();

  testsupport::WindowFixture fixture_;
  TMainFormCont* window_ = nullptr;  // the fixture's
  TApprover prompts_;
};

void TestCommandOverlap::initTestCase() {
  prompts_.emulator = &fixture_.emulator();
  InstallDesktopPrompts(&prompts_);
}

void TestCommandOverlap::cleanupTestCase() {
  InstallDesktopPrompts(nullptr);
}

void TestCommandOverlap::init() {
  QVERIFY(fixture_.begin());
  TNetworkCommand::progressDelayMs() = 0;
}

void TestCommandOverlap::cleanup() {
  window_ = nullptr;
  fixture_.end();
  TNetworkCommand::progressDelayMs() = 300;
}

void TestCommandOverlap::openWindow(bool review) {
  fixture_.settings().setValue(QLatin1String(SettingsKey::ReviewBeforeStore), review);
  window_ = &fixture_.open();
  QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestCommandOverlap::connectOk() {
  window_->ConnectBtn->click();
  QCOMPARE(window_->ConnectBtn->text(), QStringLiteral("&Refresh"));
  QVERIFY(window_->ContactsLB->count() > 0);
}

void TestCommandOverlap::slow(const QByteArray& path, const char* method, int seconds) {
  fixture_.emulator().fault(QJsonObject{{QStringLiteral("path"), QString::fromLatin1(path)},
                                        {QStringLiteral("method"), QLatin1String(method)},
                                        {QStringLiteral("kind"), QStringLiteral("delay")},
                                        {QStringLiteral("seconds"), seconds}});
}

int TestCommandOverlap::puts() {
  int count = 0;
  for (const QJsonValue& entry : fixture_.emulator().requests())
    if (entry.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PUT"))
      ++count;
  return count;
}

// ---------------------------------------------------------------------------

void TestCommandOverlap::secondCommandDuringAStoreIsRefused_data() {
  QTest::addColumn<QString>("way");
  QTest::newRow("Ctrl+S again") << "store shortcut";
  QTest::newRow("File > Store changes") << "store action";
  QTest::newRow("accessibility press on Store changes") << "store press";
  QTest::newRow("accessibility press on Refresh") << "refresh press";
  QTest::newRow("Del on the current contact") << "delete shortcut";
  QTest::newRow("Contact > Delete contact") << "delete action";
  QTest::newRow("text dropped into the search field") << "drop";
  QTest::newRow("Ctrl+Z on the new contact's creation") << "undo shortcut";
  QTest::newRow("Edit > Undo") << "undo action";
}

// A store with the review turned off sends at once; whatever the user does
// while it runs starts nothing: one PUT reaches the service, the new contact
// is stored once, and no contact is marked deleted behind the store's back.
void TestCommandOverlap::secondCommandDuringAStoreIsRefused() {
  QFETCH(QString, way);
  modal::TWatchdog watchdog;
  openWindow(false);
  connectOk();
  TMainFormCont& w = *window_;
  TYContacts& book = w.Contacts();
  // Made as a command makes it, so that undo would take it out again.
  w.History().Begin(QStringLiteral("creation of Only Once"));
  TYContact* added = book.AddContact();
  added->SetFirstName(QStringLiteral("Only"));
  added->SetLastName(QStringLiteral("Once"));
  w.History().End();
  w.UpdateUndoCommands();
  QVERIFY(w.UndoAct->isEnabled());
  w.FillContacts(nullptr);
  w.ContactsLB->setCurrentRow(0);
  w.ContactsLBClick();
  w.ContactsLB->setFocus();
  w.StoreBtn->setEnabled(true);
  const int contactsBefore = book.ContactCount();
  fixture_.emulator().clearRequests();
  slow(fixture_.emulator().apiPath("contacts"), "PUT", 1);

  bool tried = false;
  TWhileRunning during(w, [&] {
    if (tried) return;
    tried = true;
    if (way == QLatin1String("store shortcut")) {
      // As the window system delivers a key: the shortcut map sees it first.
      QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    } else if (way == QLatin1String("store action")) {
      w.StoreAct->trigger();
    } else if (way == QLatin1String("store press") || way == QLatin1String("refresh press")) {
      QPushButton* button = way == QLatin1String("store press") ? w.StoreBtn : w.ConnectBtn;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
      QVERIFY(a && a->actionInterface());
      a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (way == QLatin1String("delete shortcut")) {
      QTest::keyClick(w.windowHandle(), Qt::Key_Delete);
    } else if (way == QLatin1String("delete action")) {
      w.ConDeleteAct->trigger();
    } else if (way == QLatin1String("undo shortcut")) {
      QTest::keyClick(w.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    } else if (way == QLatin1String("undo action")) {
      w.UndoAct->trigger();
    } else if (way == QLatin1String("drop")) {
      QMimeData data;
      data.setText(QStringLiteral("Once"));
      const QPoint at = w.SearchEd->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w.SearchEd, &enter);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w.SearchEd, &drop);
    }
  });
  w.StoreBtn->click();
  QVERIFY(tried);
  QVERIFY(!w.RunningCommand());
  QTest::qWait(50);  // anything queued by the attempt has run

  QCOMPARE(puts(), 1);
  QCOMPARE(book.PendingChangeCount(), 0);
  QCOMPARE(book.ContactCount(), contactsBefore);
  QCOMPARE(countNamed(book, QStringLiteral("Only Once")), 1);
  QVERIFY(w.SearchEd->text().isEmpty());
  QVERIFY(w.SearchEd->isEnabled());
  QVERIFY(w.ConnectBtn->isEnabled());
  // The store started a new history.
  QVERIFY(!w.UndoAct->isEnabled());
  // The service holds the new contact once.
  fixture_.emulator().clearFaults();
  w.ConnectBtn->click();
  QCOMPARE(countNamed(w.Contacts(), QStringLiteral("Only Once")), 1);
}

void TestCommandOverlap::windowReadsNoRecordDuringACommand_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("store that deletes, creates and re-reads") << "store";
  QTest::newRow("download (Refresh)") << "refresh";
}

// The worker frees deleted records and replaces re-read ones while the
// window goes on painting, scrolling, searching, showing tooltips and
// answering assistive technology: all of it comes from what the lines held
// when the command began.
void TestCommandOverlap::windowReadsNoRecordDuringACommand() {
  QFETCH(QString, command);
  modal::TWatchdog watchdog;
  openWindow(false);
  connectOk();
  TMainFormCont& w = *window_;
  TYContacts& book = w.Contacts();
  // Deleted records stay listed until the store removes them.
  QVERIFY(testsupport::TriggerAction(w, "ShowDeletedAct"));
  if (command == QLatin1String("store")) {
    for (int i = 0; i < 3; ++i) book.GetContact(i)->MarkDeleted();
    book.GetContact(3)->SetCompany(QStringLiteral("Re-read Ltd"));
    book.GetContact(3)->NeedsReread = true;
    for (const char* name : {"Nina", "Olaf"}) book.AddContact()->SetFirstName(QLatin1String(name));
    w.FillGroups();
    w.FillContacts(nullptr);
    w.StoreBtn->setEnabled(true);
  }
  const QStringList before = contactLines(w);
  QVERIFY(before.size() > 10);
  const auto tipOfFirstLine = [&w] {
    QAbstractItemModel* model = w.ContactsLB->model();
    return model->data(model->index(0, 0), Qt::ToolTipRole).toString();
  };
  const QString tipBefore = tipOfFirstLine();
  slow(fixture_.emulator().apiPath("contacts"), command == QLatin1String("store") ? "PUT" : "GET",
       1);

  QStringList seenDuring;
  QStringList accessibleNames;
  QStringList tooltips;
  TWhileRunning during(w, [&] {
    TContactList* list = w.ContactsLB;
    list->viewport()->repaint();
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->value() == bar->minimum() ? bar->maximum() : bar->minimum());
    list->viewport()->repaint();
    QTest::keyClicks(w.SearchEd, QStringLiteral("a"));  // no search while it runs
    w.StatusLbl->repaint();
    seenDuring = list->texts();
    if (list->count() > 0) {
      const QRect line = list->lineRect(0);
      QHelpEvent tip(QEvent::ToolTip, line.center(), list->viewport()->mapToGlobal(line.center()));
      QApplication::sendEvent(list->viewport(), &tip);
      tooltips << tipOfFirstLine();
    }
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list)) {
      for (int i = 0; i < std::min(a->childCount(), 5); ++i)
        if (QAccessibleInterface* child = a->child(i))
          accessibleNames << child->text(QAccessible::Name);
    }
  });
  if (command == QLatin1String("store")) {
    modal::SendNextReview({}, true);  // three deletions ask for their number
    w.StoreBtn->click();
  } else {
    w.ConnectBtn->click();
  }
  QVERIFY(during.rounds > 0);
  QVERIFY(!w.RunningCommand());
  QCOMPARE(book.PendingChangeCount(), 0);
  // While it ran the lines showed what they held before, and the keys typed
  // into the search meanwhile were dropped.
  if (command == QLatin1String("store")) {
    QCOMPARE(seenDuring, before);
    QVERIFY(!tooltips.isEmpty());
    for (const QString& tip : tooltips) QCOMPARE(tip, tipBefore);
    QCOMPARE(countNamed(book, QStringLiteral("Nina")), 1);
    QCOMPARE(w.ContactsLB->count(), before.size() - 3);
  }
  QVERIFY(w.SearchEd->text().isEmpty());
  // (A cell of a row that a fill between the check and the store took away
  // has no name.)
  for (const QString& name : accessibleNames)
    QVERIFY2(name.isEmpty() || before.contains(name), qPrintable(name));
  // The lines hold the book again.
  QCOMPARE(w.ContactsLB->record(0) != nullptr, true);
}

void TestCommandOverlap::progressNeverCoversAWaitingDialog_data() {
  QTest::addColumn<int>("progressDelayMs");
  QTest::newRow("question opened before the progress window") << 300;
  QTest::newRow("question opened over the progress window") << 0;
}

// The close question opened during a Refresh waits for its answer: the
// progress window never shows over it, goes the moment the command ends,
// and after "No" the window works on with the new book.
void TestCommandOverlap::progressNeverCoversAWaitingDialog() {
  QFETCH(int, progressDelayMs);
  modal::TWatchdog watchdog;
  openWindow(true);
  connectOk();
  TMainFormCont& w = *window_;
  TNetworkCommand::progressDelayMs() = progressDelayMs;
  slow(fixture_.emulator().apiPath("contacts"), "GET", 1);

  QPointer<QMessageBox> question;
  bool progressOverQuestion = false;
  bool progressAfterEnd = false;
  bool askedClose = false;
  TWhileRunning during(w, [&] {
    if (!askedClose) {
      askedClose = true;
      QTimer::singleShot(0, &w, [&] { w.close(); });
      return;
    }
    if (!question) question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!question) return;
    QWidget* top = QApplication::activeModalWidget();
    if (top && modal::IsProgressWindow(top) && question->isVisible()) progressOverQuestion = true;
  });
  // The answer comes only well after the download has ended.
  bool answered = false;
  QTimer answer;
  QElapsedTimer clock;
  clock.start();
  connect(&answer, &QTimer::timeout, &answer, [&] {
    if (!question || clock.elapsed() < 2500) return;
    for (TProgressWindow* p : w.findChildren<TProgressWindow*>())
      if (p->isVisible()) progressAfterEnd = true;
    if (QApplication::activeModalWidget() != question.data()) return;
    answer.stop();
    answered = true;
    question->button(QMessageBox::No)->click();
  });
  answer.start(20);
  w.ConnectBtn->click();
  QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
  QVERIFY(!progressOverQuestion);
  QVERIFY(!progressAfterEnd);
  QTRY_VERIFY(!w.RunningCommand());
  QVERIFY(w.isVisible());
  QVERIFY(w.ContactsLB->count() > 0);
  QVERIFY(w.ConnectBtn->isEnabled());
  QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestCommandOverlap)
#include "test_command_overlap.moc"
