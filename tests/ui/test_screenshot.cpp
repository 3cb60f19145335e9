// The picture of the main window after "Connect": connects to the local
// contacts service, selects a contact so that its groups are highlighted and
// grabs the window. Saved to $PELLUCARD_SCREENSHOT when set (tools/screenshot
// writes docs/main_window.png that way), otherwise to a temporary folder.
#include <QImage>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "approving_prompts.h"
#include "contact_list.h"
#include "emulator.h"
#include "main_window.h"
#include "merge_window.h"
#include "modal_answer.h"
#include "model.h"
#include "progress_window.h"
#include "prompts.h"
#include "window_fixture.h"

namespace {

// The main window over the local contacts service, its prompts approving
// the sign-in; closed (and the prompts taken away) when it goes.
struct TPictured {
  explicit TPictured(const testsupport::EmulatorOptions& options = {}) : fixture(options) {
    prompts.emulator = &fixture.emulator();
    InstallDesktopPrompts(&prompts);
  }
  ~TPictured() {
    fixture.end();
    InstallDesktopPrompts(nullptr);
  }
  // False when the settings could not be written.
  bool begin() {
    if (!fixture.begin()) return false;
    // No word in the picture on where the sign-in secret is kept.
    fixture.settings().setValue(QStringLiteral("Session/KeepSecretInFile"), true);
    return true;
  }

  testsupport::WindowFixture fixture;
  TApprovingPrompts prompts;
};

}  // namespace

class TestScreenshot : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowAfterConnect();
  void progressWindowWhileDownloading();
  void mergeWindow();
};

void TestScreenshot::mainWindowAfterConnect() {
  testsupport::EmulatorOptions options;
  options.seedContacts = 30;
  options.seedGroups = 6;
  options.seed = 2;  // names the default fonts can show
  TPictured pictured(options);
  QVERIFY(pictured.begin());

  QImage image;
  {
    TMainFormCont& window = pictured.fixture.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    modal::TWatchdog watchdog;
    window.ConnectBtn->click();
    QCOMPARE(window.ConnectBtn->text(), QStringLiteral("&Refresh"));

    // A contact of at least two groups, so that the highlights show.
    int row = -1;
    for (int i = 0; i < window.ContactsLB->count() && row < 0; ++i) {
      const TYContact* contact = window.ContactOfLine(i);
      if (contact->Categories.Count() >= 2 && !contact->DisplayName().isEmpty()) row = i;
    }
    QVERIFY(row >= 0);
    window.ContactsLB->scrollTo(window.ContactsLB->model()->index(row, 0));
    QTest::mouseClick(window.ContactsLB->viewport(), Qt::LeftButton, Qt::NoModifier,
                      window.ContactsLB->lineRect(row).center());
    QVERIFY(window.HighlightedGroupLineCount() >= 3);
    image = window.grab().toImage();
    QCOMPARE(image.size(), window.size());
  }
  pictured.fixture.close();

  // Not a blank picture: text and frames give many colours.
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  QVERIFY2(colours.size() > 8, qPrintable(QString::number(colours.size())));

  QTemporaryDir out;
  QString path = qEnvironmentVariable("PELLUCARD_SCREENSHOT");
  if (path.isEmpty()) path = out.filePath(QStringLiteral("main_window.png"));
  QVERIFY2(image.save(path, "PNG"), qPrintable(path));
  qInfo("screenshot: %s", qPrintable(path));
}

// The progress window over the main window while the service is slow to
// send the contacts; PELLUCARD_PROGRESS_SCREENSHOT names the file.
void TestScreenshot::progressWindowWhileDownloading() {
  TPictured pictured;
  QVERIFY(pictured.begin());
  testsupport::Emulator& emulator = pictured.fixture.emulator();
  emulator.fault(
      QJsonObject{{QStringLiteral("path"), QString::fromLatin1(emulator.apiPath("contacts"))},
                  {QStringLiteral("kind"), QStringLiteral("delay")},
                  {QStringLiteral("seconds"), 20}});

  QImage image;
  {
    TMainFormCont& window = pictured.fixture.open();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    modal::TWatchdog watchdog;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
      auto* progress = qobject_cast<TProgressWindow*>(QApplication::activeModalWidget());
      if (!progress || !progress->isVisible()) return;
      poll.stop();
      image = progress->grab().toImage();
      progress->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    poll.start(5);
    window.ConnectBtn->click();
  }
  pictured.fixture.close();
  QVERIFY(!image.isNull());

  QTemporaryDir out;
  QString path = qEnvironmentVariable("PELLUCARD_PROGRESS_SCREENSHOT");
  if (path.isEmpty()) path = out.filePath(QStringLiteral("progress_window.png"));
  QVERIFY2(image.save(path, "PNG"), qPrintable(path));
  qInfo("screenshot: %s", qPrintable(path));
}

// The merge window over two records of one person, as Contact > "Merge
// contacts..." opens it; PELLUCARD_MERGE_SCREENSHOT names the file (the
// README's docs/merge_window.png).
void TestScreenshot::mergeWindow() {
  TYContacts book;
  for (const auto& [id, name] : {std::pair{"g1", "Family"}, std::pair{"g2", "Choir"}}) {
    TYGroup* group = book.AddGroup();
    group->Id = id;
    group->Name = QString::fromLatin1(name);
    group->ChangeState = csUnchanged;
  }
  struct Record {
    const char* id;
    TDateTime updated;
    std::vector<std::pair<QString TYContact::*, const char*>> texts;
    const char* group;
  };
  const Record records[] = {
      {"c1",
       40000,
       {{&TYContact::FirstName, "Hanna"},
        {&TYContact::LastName, "Berg"},
        {&TYContact::EMail, "hanna.berg@example.org"},
        {&TYContact::Mobile, "+49 171 5550101"},
        {&TYContact::City, "Münster"},
        {&TYContact::Notes, "Sings alto."}},
       "g2"},
      {"c2",
       41000,
       {{&TYContact::FirstName, "Hanna"},
        {&TYContact::LastName, "Berg"},
        {&TYContact::EMail, "Hanna.Berg@example.org"},
        {&TYContact::Mobile, "0172 5550199"},
        {&TYContact::Phone, "0251 555010"},
        {&TYContact::City, "Muenster"},
        {&TYContact::Company, "Berg & Söhne"},
        {&TYContact::Notes, "Met at the fair."}},
       "g1"},
  };
  std::vector<TYContact*> contacts;
  for (const Record& record : records) {
    TYContact* contact = book.AddContact();
    contact->Id = record.id;
    contact->Updated = record.updated;
    for (const auto& [member, text] : record.texts) contact->*member = QString::fromUtf8(text);
    contact->Categories.Append(record.group);
    contact->ChangeState = csUnchanged;
    contacts.push_back(contact);
  }

  TMergeContactsForm form(nullptr, contacts);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.LeftOutLB->count(), 1);     // one of the two cities
  QCOMPARE(form.UserFieldsLB->count(), 1);  // the older mobile
  const QImage image = form.grab().toImage();
  QVERIFY(!image.isNull());

  QTemporaryDir out;
  QString path = qEnvironmentVariable("PELLUCARD_MERGE_SCREENSHOT");
  if (path.isEmpty()) path = out.filePath(QStringLiteral("merge_window.png"));
  QVERIFY2(image.save(path, "PNG"), qPrintable(path));
  qInfo("screenshot: %s", qPrintable(path));
}

QTEST_MAIN(TestScreenshot)
#include "test_screenshot.moc"
