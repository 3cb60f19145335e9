// Connect, Refresh and Store changes against the local contacts service
// while it is slow (its delay fault): the window keeps painting, the
// progress window names the step, Cancel leaves the records as they were,
// a store whose answer was lost asks for a Refresh, and the prompts of the
// sign-in run on the window's thread while the worker waits.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "contact_list.h"
#include "emulator.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "progress_window.h"
#include "prompts.h"
#include "qt_prompts.h"
#include "session_file.h"
#include "window_fixture.h"

namespace {

// What the sign-in asked, and how.
class TRecordingPrompts : public TDesktopPrompts {
 public:
  std::function<QByteArray()> code;
  QList<QByteArray> addresses;
  bool onWindowThread = true;
  bool commandWaiting = true;
  bool busyCursorShown = false;
  TMainFormCont* window = nullptr;

  bool askVerifierCode(const QByteArray& address, QByteArray& typed) override {
    addresses << address;
    onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
    commandWaiting = commandWaiting && window && window->RunningCommand();
    busyCursorShown = busyCursorShown || QApplication::overrideCursor();
    if (!code) return false;
    typed = code();
    return true;
  }
  void showWrongCode() override {}
  void openBrowser(const QByteArray&) override {}
};

// The records of the book, one line each.
QStringList dumpBook(const TYContacts& book) {
  QStringList lines;
  for (const auto& g : book.GroupList)
    lines
        << QStringLiteral("G|%1|%2|%3").arg(QString::fromUtf8(g->Id), g->Name).arg(g->ChangeState);
  for (const auto& c : book.ContactList)
    lines << QStringLiteral("C|%1|%2|%3")
                 .arg(QString::fromUtf8(c->Id), c->DisplayName())
                 .arg(c->ChangeState);
  return lines;
}

// Runs act(progress window) once, when the progress window of a command is
// shown and ready(window) holds.
void WhenProgress(std::function<void(TProgressWindow*)> act,
                  std::function<bool(TProgressWindow*)> ready = {}) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, timer, [=] {
    auto* window = qobject_cast<TProgressWindow*>(QApplication::activeModalWidget());
    if (!window || !window->isVisible() || (ready && !ready(window))) return;
    timer->stop();
    timer->deleteLater();
    act(window);
  });
  timer->start(5);
}

void ClickCancel(TProgressWindow* window) {
  QTest::mouseClick(modal::Child<QPushButton>(window, "CancelBtn"), Qt::LeftButton);
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class TestNetworkCommands : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void cancelledDownloadKeepsTheRecords_data();
  void cancelledDownloadKeepsTheRecords();
  void storeCancelledBeforeSendingStaysPending();
  void lostStoreAnswerAsksForARefresh_data();
  void lostStoreAnswerAsksForARefresh();
  void closingDuringACommandCancelsItFirst();
  void promptsRunOnTheWindowThread();
  void codePromptShowsOnlyWebAddresses_data();
  void codePromptShowsOnlyWebAddresses();

 private:
  // The window, kept by the fixture until the test ends.
  TMainFormCont* openWindow();
  void connectOk(TMainFormCont& window);
  void delay(const QByteArray& path, const char* method, int seconds);
  QJsonArray faultedRequests();

  testsupport::WindowFixture fixture_;
  TRecordingPrompts prompts_;
};

void TestNetworkCommands::initTestCase() {
  InstallDesktopPrompts(&prompts_);
}

void TestNetworkCommands::cleanupTestCase() {
  InstallDesktopPrompts(nullptr);
}

void TestNetworkCommands::init() {
  QVERIFY(fixture_.begin());
  prompts_ = TRecordingPrompts();
  prompts_.code = [this] { return fixture_.emulator().approve(); };
}

void TestNetworkCommands::cleanup() {
  fixture_.end();
}

TMainFormCont* TestNetworkCommands::openWindow() {
  TMainFormCont& window = fixture_.open();
  prompts_.window = &window;
  return &window;
}

void TestNetworkCommands::connectOk(TMainFormCont& window) {
  window.ConnectBtn->click();
  QCOMPARE(window.ConnectBtn->text(), QStringLiteral("&Refresh"));
  QVERIFY(window.GroupsLB->count() > 1);
}

void TestNetworkCommands::delay(const QByteArray& path, const char* method, int seconds) {
  fixture_.emulator().fault(QJsonObject{{QStringLiteral("path"), QString::fromLatin1(path)},
                                        {QStringLiteral("method"), QLatin1String(method)},
                                        {QStringLiteral("kind"), QStringLiteral("delay")},
                                        {QStringLiteral("seconds"), seconds}});
}

// The requests that met a fault and have been answered (or given up).
QJsonArray TestNetworkCommands::faultedRequests() {
  QJsonArray done;
  for (const QJsonValue& entry : fixture_.emulator().requests())
    if (entry.toObject().contains(QStringLiteral("fault"))) done << entry;
  return done;
}

// ---------------------------------------------------------------------------

void TestNetworkCommands::cancelledDownloadKeepsTheRecords_data() {
  QTest::addColumn<bool>("refresh");
  QTest::addColumn<QString>("collection");
  QTest::addColumn<QString>("step");
  QTest::newRow("connect, slow groups") << false << "categories"
                                        << "Downloading groups";
  QTest::newRow("refresh, slow groups") << true << "categories"
                                        << "Downloading groups";
  QTest::newRow("refresh, slow contacts") << true << "contacts"
                                          << "Downloading contacts";
}

// While the service is slow the window paints and drops clicks; Cancel ends
// the download as a failed one ends, with no message and the book as it was.
void TestNetworkCommands::cancelledDownloadKeepsTheRecords() {
  QFETCH(bool, refresh);
  QFETCH(QString, collection);
  QFETCH(QString, step);
  auto window = openWindow();
  TMainFormCont& w = *window;
  modal::TWatchdog watchdog;
  if (refresh) connectOk(w);
  const QStringList before = dumpBook(w.Contacts());
  const QString caption = w.ConnectBtn->text();

  delay(fixture_.emulator().apiPath(collection.toLatin1()), "GET", 20);
  TPaintCounter counter(&w);
  QString seenStep;
  bool painted = false;
  WhenProgress(
      [&](TProgressWindow* progress) {
        seenStep = progress->step();
        const int paintsBefore = counter.paints;
        w.update();
        // A click on the window meanwhile is dropped, not replayed afterwards.
        QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
        WhenProgress(
            [&](TProgressWindow* again) {
              painted = true;
              ClickCancel(again);
            },
            [&, paintsBefore](TProgressWindow*) { return counter.paints > paintsBefore; });
      },
      // The window may show during an earlier, quick step on a busy
      // machine; the slow one comes next.
      [&](TProgressWindow* progress) { return progress->step() == step; });
  w.ConnectBtn->click();

  QCOMPARE(seenStep, step);
  QVERIFY(painted);
  QVERIFY(!w.CheckBox1->isChecked());
  QCOMPARE(w.GroupsLB->count(), 0);
  QCOMPARE(w.ContactsLB->count(), 0);
  QVERIFY(!w.ConAddBtn->isEnabled());
  QVERIFY(!w.GrAddBtn->isEnabled());
  QCOMPARE(w.ConnectBtn->text(), caption);
  QCOMPARE(dumpBook(w.Contacts()), before);
  QVERIFY(!w.RunningCommand());
  QVERIFY(!QApplication::overrideCursor());

  // The next attempt, without the fault, works.
  fixture_.emulator().clearFaults();
  connectOk(w);
}

// Cancelled while signing in, the store sends nothing: every change stays
// pending and "Store changes" stays enabled.
void TestNetworkCommands::storeCancelledBeforeSendingStaysPending() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  modal::TWatchdog watchdog;
  connectOk(w);
  w.Contacts().GetContact(0)->SetFirstName(QStringLiteral("Changed"));
  w.StoreBtn->setEnabled(true);
  const QStringList before = dumpBook(w.Contacts());
  const QJsonObject serviceBefore = fixture_.emulator().state();
  w.Contacts().UserGuid.clear();  // the store renews the token first
  delay("/oauth/v2/get_token", "GET", 20);

  QString seenStep;
  WhenProgress([&](TProgressWindow* progress) {
    seenStep = progress->step();
    ClickCancel(progress);
  });
  // The check before the store signs in first: no review opens.
  w.StoreBtn->click();

  QCOMPARE(seenStep, QStringLiteral("Signing in"));
  QVERIFY(w.StoreBtn->isEnabled());
  QCOMPARE(dumpBook(w.Contacts()), before);
  QCOMPARE(w.Contacts().PendingChangeCount(), 1);
  QVERIFY(!w.Contacts().Service.storeOutcomeUnknown);
  QCOMPARE(fixture_.emulator().state(), serviceBefore);

  fixture_.emulator().clearFaults();
  modal::SendNextReview();
  w.StoreBtn->click();
  QVERIFY(!w.StoreBtn->isEnabled());
  QCOMPARE(w.Contacts().PendingChangeCount(), 0);
}

void TestNetworkCommands::lostStoreAnswerAsksForARefresh_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<bool>("check");
  QTest::newRow("cancelled while the service works") << "delay" << false;
  QTest::newRow("connection lost before the answer") << "close" << false;
  QTest::newRow("cancelled while the service works, then checked") << "delay" << true;
  QTest::newRow("connection lost before the answer, then checked") << "close" << true;
}

// Once the upload has gone out whole, the service may apply it whatever
// happens to the answer: the window says so and keeps the changes pending.
// Without the check before a store it refuses to send them again, and a
// Refresh shows what the service holds; with the check, the next store
// finds the new contact on the service and settles it instead of adding it
// a second time.
void TestNetworkCommands::lostStoreAnswerAsksForARefresh() {
  QFETCH(QString, fault);
  QFETCH(bool, check);
  fixture_.settings().setValue(QStringLiteral("Store/CheckServiceFirst"), check);
  fixture_.settings().sync();
  auto window = openWindow();
  TMainFormCont& w = *window;
  modal::TWatchdog watchdog;
  connectOk(w);
  TYContact* added = w.Contacts().AddContact();
  added->SetFirstName(QStringLiteral("Only"));
  added->SetLastName(QStringLiteral("Once"));
  w.StoreBtn->setEnabled(true);
  const QStringList before = dumpBook(w.Contacts());
  const QByteArray contactsPath = fixture_.emulator().apiPath("contacts");

  QStringList boxes;  // object name or caption, then the text
  auto record = [&boxes](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    QVERIFY(box);
    boxes << (box->objectName().isEmpty() ? box->windowTitle() : box->objectName());
    box->button(QMessageBox::Ok)->click();
  };
  QString seenStep;
  if (fault == QLatin1String("delay")) {
    delay(contactsPath, "PUT", 3);
    WhenProgress(
        [&](TProgressWindow* progress) {
          seenStep = progress->step();
          ClickCancel(progress);
        },
        [](TProgressWindow* progress) {
          return progress->detail().contains(QLatin1String("working on it"));
        });
    modal::SendNextReview([&] { modal::AnswerNext(record); });
  } else {
    fixture_.emulator().fault(
        QJsonObject{{QStringLiteral("path"), QString::fromLatin1(contactsPath)},
                    {QStringLiteral("method"), QStringLiteral("PUT")},
                    {QStringLiteral("kind"), QStringLiteral("close")}});
    // The same error box as for any transport error, then the warning.
    modal::SendNextReview([&] {
      modal::AnswerNext([&](QWidget* widget) {
        record(widget);
        modal::AnswerNext(record);
      });
    });
  }
  w.StoreBtn->click();

  if (fault == QLatin1String("delay")) {
    QCOMPARE(seenStep, QStringLiteral("Uploading 1 change"));
    QCOMPARE(boxes, QStringList{QStringLiteral("StoreOutcomeUnknownMessage")});
  } else {
    QCOMPARE(boxes, (QStringList{QStringLiteral("Pellucard"),
                                 QStringLiteral("StoreOutcomeUnknownMessage")}));
  }
  QVERIFY(w.StoreBtn->isEnabled());
  QCOMPARE(dumpBook(w.Contacts()), before);
  QVERIFY(w.Contacts().Service.storeOutcomeUnknown);
  QTRY_COMPARE_WITH_TIMEOUT(faultedRequests().size(), 1, 20000);

  fixture_.emulator().clearRequests();
  boxes.clear();
  if (check) {
    // The next store checks: the service holds the contact as it was made
    // here, so nothing is left to send, no window opens and no PUT goes out.
    w.StoreBtn->click();
    QVERIFY(!w.StoreBtn->isEnabled());
    int puts = 0;
    for (const QJsonValue& entry : fixture_.emulator().requests())
      if (entry.toObject().value(QStringLiteral("method")).toString() == QLatin1String("PUT"))
        ++puts;
    QCOMPARE(puts, 0);
  } else {
    // The next store sends nothing and asks for a Refresh.
    modal::AnswerNext(record);
    w.StoreBtn->click();
    QCOMPARE(boxes, QStringList{QStringLiteral("StoreNeedsRefreshMessage")});
    QVERIFY(fixture_.emulator().requests().isEmpty());

    // The Refresh drops the local change (asked first) and shows the contact
    // the service did store, once.
    modal::AnswerNext([](QWidget* widget) {
      widget->findChild<QAbstractButton*>(QStringLiteral("DiscardChangesBtn"))->click();
    });
    w.ConnectBtn->click();
  }
  QVERIFY(!w.Contacts().Service.storeOutcomeUnknown);
  QCOMPARE(w.Contacts().PendingChangeCount(), 0);
  int copies = 0;
  for (int i = 0; i < w.Contacts().ContactCount(); ++i)
    if (w.Contacts().GetContact(i)->DisplayName() == QLatin1String("Only Once")) ++copies;
  QCOMPARE(copies, 1);
}

// Closing the main window while a command runs asks first; Yes cancels the
// command, and the window closes once it has ended.
void TestNetworkCommands::closingDuringACommandCancelsItFirst() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  modal::TWatchdog watchdog;
  delay(fixture_.emulator().apiPath("categories"), "GET", 20);
  QString question;
  WhenProgress([&](TProgressWindow*) {
    modal::AnswerNext([&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      QVERIFY(box);
      question = box->text();
      box->button(QMessageBox::Yes)->click();
    });
    w.close();
  });
  w.ConnectBtn->click();
  QVERIFY2(question.contains(QLatin1String("Cancel")), qPrintable(question));
  QCOMPARE(w.GroupsLB->count(), 0);
  QTRY_VERIFY(!w.isVisible());
}

// The sign-in's prompt runs on the window's thread while the command waits,
// without the busy cursor, and names the authorization page.
void TestNetworkCommands::promptsRunOnTheWindowThread() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  modal::TWatchdog watchdog;
  connectOk(w);
  QCOMPARE(prompts_.addresses.size(), 1);
  QVERIFY(prompts_.onWindowThread);
  QVERIFY(prompts_.commandWaiting);
  QVERIFY(!prompts_.busyCursorShown);
  const QByteArray address = prompts_.addresses.first();
  QVERIFY2(address.startsWith("https://" + fixture_.emulator().loginHost() + "/"),
           address.constData());
  // The session file was written when the token came, on the window's thread.
  TSessionFile session;
  session.load(fixture_.sessionPath());
  QVERIFY(!w.Contacts().Token.isEmpty());
  QCOMPARE(session.readString("Session", "Token"), w.Contacts().Token);
}

void TestNetworkCommands::codePromptShowsOnlyWebAddresses_data() {
  QTest::addColumn<QByteArray>("address");
  QTest::addColumn<bool>("shown");
  QTest::newRow("https") << QByteArray("https://login.example/auth?oauth_token=R%3Dx") << true;
  QTest::newRow("http, any case") << QByteArray("HTTP://login.example/auth") << true;
  QTest::newRow("a local file") << QByteArray("file:///etc/passwd") << false;
  QTest::newRow("a script") << QByteArray("javascript:alert(1)") << false;
  QTest::newRow("none") << QByteArray() << false;
}

void TestNetworkCommands::codePromptShowsOnlyWebAddresses() {
  QFETCH(QByteArray, address);
  QFETCH(bool, shown);
  TCodePrompt prompt(address);
  prompt.show();
  QCOMPARE(prompt.address(), shown ? QString::fromUtf8(address) : QString());
  auto* copy = modal::Child<QPushButton>(&prompt, "CopyAddressBtn");
  QCOMPARE(copy->isVisible(), shown);
  auto* edit = modal::Child<QLineEdit>(&prompt, "AddressEd");
  QVERIFY(edit->isReadOnly());
  if (shown) {
    QApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString::fromUtf8(address));
  }
  QCOMPARE(prompt.labelText(), QStringLiteral("Enter your code here:"));
}

QTEST_MAIN(TestNetworkCommands)
#include "test_network_commands.moc"
