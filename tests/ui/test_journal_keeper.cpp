// The journal of pending changes in the window, against the local contacts
// service: a session killed with SIGKILL leaves a journal that the next start
// offers back whole and applies after Connect; a session killed while its
// store's upload is on its way leaves a journal that says so, and its changes
// are not sent again; the journal merges field by field with what the
// service changed meanwhile, conflicts decided in the review window either
// way or put off; discarding removes the journal; a damaged or foreign
// journal is moved aside and reported.
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "approving_prompts.h"
#include "emulator.h"
#include "file_checks.h"
#include "journal.h"
#include "journal_keeper.h"
#include "list_lines.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "prompts.h"
#include "review_window.h"
#include "service_settings.h"
#include "session_file.h"
#include "settings.h"
#include "window_fixture.h"

using modal::Child;

namespace {

QJsonObject field(const char* id, const char* type, const QJsonValue& value,
                  const char* flags = nullptr) {
  return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                     {QStringLiteral("type"), QString::fromLatin1(type)},
                     {QStringLiteral("flags"), flags ? QJsonValue(QString::fromLatin1(flags))
                                                     : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("title"), QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("value"), value}};
}

QJsonObject nameField(const char* id, const char* given, const char* family) {
  QJsonObject parts;
  for (const char* part : {"givenName", "familyName", "middleName", "prefix", "suffix",
                           "givenNameSound", "familyNameSound"})
    parts.insert(QString::fromLatin1(part), QString());
  parts.insert(QStringLiteral("givenName"), QString::fromLatin1(given));
  parts.insert(QStringLiteral("familyName"), QString::fromLatin1(family));
  return field(id, "name", parts);
}

QJsonObject contactJson(const char* id, const QJsonArray& fields, const QStringList& groups) {
  return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                     {QStringLiteral("created"), QStringLiteral("2008-05-01T10:00:00Z")},
                     {QStringLiteral("updated"), QStringLiteral("2008-06-01T10:00:00Z")},
                     {QStringLiteral("fields"), fields},
                     {QStringLiteral("categories"), QJsonArray::fromStringList(groups)}};
}

QJsonObject groupJson(const char* id, const char* name) {
  return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                     {QStringLiteral("name"), QString::fromLatin1(name)},
                     {QStringLiteral("created"), QStringLiteral("2008-05-01T10:00:00Z")},
                     {QStringLiteral("updated"), QStringLiteral("2008-05-01T10:00:00Z")}};
}

// The service's book; annPhone is Ann's home phone.
QJsonObject serviceBook(const char* annPhone = "+49 30 1") {
  const QJsonArray contacts{
      contactJson("100",
                  {nameField("1", "Ann", "Alpha"),
                   field("2", "phone", QString::fromLatin1(annPhone), "HOME")},
                  {QStringLiteral("10"), QStringLiteral("12")}),
      contactJson("101", {nameField("6", "Bob", "Beta")}, {QStringLiteral("11")}),
      contactJson("102", {nameField("9", "Cy", "Cole")}, {QStringLiteral("10")}),
      contactJson("103", {nameField("10", "Dee", "Dell")}, {QStringLiteral("12")}),
  };
  const QJsonArray groups{groupJson("10", "Family"), groupJson("11", "Work"),
                          groupJson("12", "Club")};
  return QJsonObject{{QStringLiteral("groups"), groups}, {QStringLiteral("contacts"), contacts}};
}

TYGroup* groupById(const TYContacts& book, const char* id) {
  for (const auto& g : book.GroupList)
    if (g->Id == id) return g.get();
  return nullptr;
}
TYGroup* groupByName(const TYContacts& book, const QString& name) {
  for (const auto& g : book.GroupList)
    if (g->Name == name) return g.get();
  return nullptr;
}
TYContact* contactById(const TYContacts& book, const char* id) {
  for (const auto& c : book.ContactList)
    if (c->Id == id) return c.get();
  return nullptr;
}
TYContact* contactByName(const TYContacts& book, const QString& first) {
  for (const auto& c : book.ContactList)
    if (c->FirstName == first) return c.get();
  return nullptr;
}

// How many contacts with this given name the service holds.
int copiesOnService(testsupport::Emulator& emulator, const QString& given) {
  int copies = 0;
  for (const QJsonValue contact : emulator.state()[QLatin1String("contacts")].toArray())
    for (const QJsonValue f : contact[QLatin1String("fields")].toArray())
      if (f[QLatin1String("type")].toString() == QLatin1String("name") &&
          f[QLatin1String("value")][QLatin1String("givenName")].toString() == given)
        ++copies;
  return copies;
}

// The fields of a contact of the service's book as one text; empty when the
// service does not hold it.
QString serviceFieldsText(testsupport::Emulator& emulator, const char* id) {
  for (const QJsonValue contact : emulator.state()[QLatin1String("contacts")].toArray())
    if (contact[QLatin1String("id")].toString() == QLatin1String(id))
      return QString::fromUtf8(
          QJsonDocument(contact[QLatin1String("fields")].toArray()).toJson(QJsonDocument::Compact));
  return {};
}

// The PUT requests the service received.
int uploadsOnService(testsupport::Emulator& emulator) {
  int uploads = 0;
  for (const QJsonValue request : emulator.requests())
    if (request[QLatin1String("method")].toString() == QLatin1String("PUT")) ++uploads;
  return uploads;
}

// Answers the next count message boxes with OK.
void AcceptMessages(int count) {
  if (count <= 0) return;
  modal::AnswerNext([count](QWidget* widget) {
    AcceptMessages(count - 1);
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box) {
      QTest::qFail("expected a message box", __FILE__, __LINE__);
      return;
    }
    box->button(QMessageBox::Ok)->click();
  });
}

// Answers the next modal widget, a message box, with the button of that
// object name, and records its text.
void ClickInNextBox(const char* button, QString* text) {
  modal::AnswerNext([button, text](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box) {
      QTest::qFail("expected a message box", __FILE__, __LINE__);
      return;
    }
    *text = box->text();
    if (auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button)))
      b->click();
    else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
      ok->click();
  });
}

}  // namespace

class TestJournalKeeper : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void killedSessionIsOfferedBackWholeAndApplied();
  void killedDuringTheUploadIsNotStoredTwice();
  void journalSaysAStoreIsUnderWayUntilItEnds_data();
  void journalSaysAStoreIsUnderWayUntilItEnds();
  void mergedWithTheServiceAndDecided_data();
  void mergedWithTheServiceAndDecided();
  void journalFollowsChangesAfterAPauseAndGoesWithTheStore();
  void contactEditorKeepsTheJournalCurrent();
  void writeInTheBackgroundIsNeverOvertaken_data();
  void writeInTheBackgroundIsNeverOvertaken();
  void discardRemovesTheJournal_data();
  void discardRemovesTheJournal();
  void unreadableJournalIsSetAsideAndReported_data();
  void unreadableJournalIsSetAsideAndReported();
  void anotherAccountsJournalIsNotApplied();

 private:
  // New windows on the same session and journal, as the next start makes them.
  void start();
  void connect();
  // The journal's file names in the folder, the journal aside.
  QStringList journalFiles() const;
  // Ends the run as a crash would: the windows go without any question.
  void endWithoutAsking();
  // A settings file for a child process: this service, the review before a
  // store turned off.
  QString writeChildSettings() const;

  // The windows with their dialogs and no settings file; the book is
  // pointed at the emulator directly.
  testsupport::WindowFixture fixture_;
  testsupport::Emulator* emulator_ = nullptr;  // the fixture's
  TApprovingPrompts prompts_;
  TMainFormCont* window_ = nullptr;  // the fixture's
  QString journalPath_;
  QString sessionPath_;
  modal::TWatchdog watchdog_;
};

void TestJournalKeeper::initTestCase() {
  emulator_ = &fixture_.emulator();
  prompts_.emulator = emulator_;
  InstallDesktopPrompts(&prompts_);
}

void TestJournalKeeper::cleanupTestCase() {
  InstallDesktopPrompts(nullptr);
}

void TestJournalKeeper::init() {
  watchdog_.restart();
  QVERIFY(fixture_.beginWithoutSettings());
  emulator_->load(serviceBook());
  journalPath_ = fixture_.path(QStringLiteral("data/journal"));
  sessionPath_ = fixture_.sessionPath();
  start();
}

void TestJournalKeeper::cleanup() {
  window_ = nullptr;
  fixture_.end();
}

void TestJournalKeeper::start() {
  window_ = &fixture_.open(testsupport::WindowFixture::Dialogs::included);
  emulator_->configure(window_->Contacts());
  window_->EnableJournal(journalPath_);
}

void TestJournalKeeper::connect() {
  window_->ConnectBtn->click();
  QCOMPARE(window_->ConnectBtn->text(), QStringLiteral("&Refresh"));
}

void TestJournalKeeper::endWithoutAsking() {
  window_ = nullptr;
  fixture_.close();
}

QString TestJournalKeeper::writeChildSettings() const {
  const QString path = fixture_.path(QStringLiteral("settings.ini"));
  QSettings settings(path, QSettings::IniFormat);
  testsupport::WriteServiceSettings(settings, *emulator_);
  settings.setValue(QLatin1String(SettingsKey::ReviewBeforeStore), false);
  return path;
}

QStringList TestJournalKeeper::journalFiles() const {
  return QDir(QFileInfo(journalPath_).absolutePath()).entryList(QDir::Files, QDir::Name);
}

// ---- a killed session

void TestJournalKeeper::killedSessionIsOfferedBackWholeAndApplied() {
  // A session the other process renews without asking.
  connect();
  endWithoutAsking();
  const QString settingsPath = writeChildSettings();

  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral(JOURNAL_APP_CHILD), {settingsPath, sessionPath_, journalPath_});
  QVERIFY(child.waitForStarted(10000));
  QByteArray said;
  while (!said.contains("journal written") && child.state() == QProcess::Running) {
    child.waitForReadyRead(30000);
    said += child.readAllStandardOutput();
  }
  QVERIFY2(said.contains("journal written"), said.constData());
  child.kill();  // SIGKILL: no destructor, no question
  QVERIFY(child.waitForFinished(10000));
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);

  // What the killed process left: groups new, renamed, deleted; contacts
  // new, changed (Ann, and Ann and Dee leaving the deleted group), deleted.
  const TJournal left = ReadJournalFile(journalPath_);
  QCOMPARE(left.Count(csNew), 2);
  QCOMPARE(left.Count(csModified), 3);
  QCOMPARE(left.Count(csDeleted), 2);

  start();
  QString offer;
  ClickInNextBox("KeepJournalBtn", &offer);
  window_->OfferJournal();
  QVERIFY2(offer.contains(QStringLiteral("7 changes")), qPrintable(offer));
  QVERIFY2(offer.contains(QStringLiteral("2 new, 3 changed, 2 deleted")), qPrintable(offer));
  QVERIFY2(offer.contains(QStringLiteral("made on")) || offer.contains(QStringLiteral("between")),
           qPrintable(offer));
  // Nothing is applied before the download.
  QCOMPARE(window_->Contacts().ContactCount(), 0);
  QVERIFY(QFile::exists(journalPath_));

  connect();
  const TYContacts& book = window_->Contacts();
  TYGroup* friends = groupByName(book, QStringLiteral("Friends"));
  QVERIFY(friends);
  QCOMPARE(friends->ChangeState, csNew);
  QCOMPARE(groupById(book, "10")->Name, QStringLiteral("Kin"));
  QCOMPARE(groupById(book, "10")->ChangeState, csModified);
  QCOMPARE(groupById(book, "12")->ChangeState, csDeleted);

  TYContact* zoe = contactByName(book, QStringLiteral("Zoe"));
  QVERIFY(zoe);
  QCOMPARE(zoe->ChangeState, csNew);
  QCOMPARE(zoe->EMail, QStringLiteral("zoe@example.org"));
  QCOMPARE(zoe->Birthday, EncodeDate(1982, 6, 15));
  QCOMPARE(zoe->Notes, QStringLiteral("first line\r\nsecond line"));
  QCOMPARE(zoe->UserFieldCount(), 1);
  QVERIFY(zoe->InGroup(*friends));
  QVERIFY(zoe->InGroup(*groupById(book, "11")));

  TYContact* ann = contactById(book, "100");
  QCOMPARE(ann->ChangeState, csModified);
  QCOMPARE(ann->City, QStringLiteral("London"));
  QCOMPARE(ann->Birthday, EncodeDate(1815, 12, 10));
  QCOMPARE(ann->UserFieldCount(), 1);
  QVERIFY(ann->InGroup(*friends));
  QVERIFY(!ann->InGroup(*groupById(book, "10")));
  QVERIFY(!ann->InGroup(*groupById(book, "12")));
  QCOMPARE(ann->Original->Phone, QStringLiteral("+49 30 1"));
  QCOMPARE(contactById(book, "101")->ChangeState, csDeleted);
  QCOMPARE(contactById(book, "102")->ChangeState, csUnchanged);
  QVERIFY(window_->StoreBtn->isEnabled());

  // The journal now describes the book as applied.
  QCOMPARE(ReadJournalFile(journalPath_).Count(), 7);

  // A store that leaves nothing pending takes the journal away.
  modal::SendNextReview({}, true);
  window_->StoreBtn->click();
  QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
  QVERIFY(!QFile::exists(journalPath_));
}

// ---- killed during a store

// The service has the whole upload and applies it, but the session that sent
// it is killed before the answer: the journal it leaves says that a store was
// under way, the next start says so, and after Keep and Connect the store's
// check finds the contact on the service and settles it instead of creating
// it a second time: nothing is sent.
void TestJournalKeeper::killedDuringTheUploadIsNotStoredTwice() {
  connect();
  endWithoutAsking();
  const QString settingsPath = writeChildSettings();
  // The service holds the upload a while before it applies it: long enough
  // for the child to be killed first, even on a busy machine.
  emulator_->fault(
      QJsonObject{{QStringLiteral("path"), QString::fromLatin1(emulator_->apiPath("contacts"))},
                  {QStringLiteral("method"), QStringLiteral("PUT")},
                  {QStringLiteral("kind"), QStringLiteral("delay")},
                  {QStringLiteral("seconds"), 5}});

  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral(JOURNAL_APP_CHILD),
              {settingsPath, sessionPath_, journalPath_, QStringLiteral("store")});
  QVERIFY(child.waitForStarted(10000));
  QByteArray said;
  while (!said.contains("storing") && child.state() == QProcess::Running) {
    child.waitForReadyRead(30000);
    said += child.readAllStandardOutput();
  }
  QVERIFY2(said.contains("storing"), said.constData());
  // The service takes the fault once it has received the whole upload.
  auto pendingFaults = [this] {
    return QJsonDocument::fromJson(emulator_->adminCall("GET", "/admin/faults"))
        .object()[QLatin1String("faults")]
        .toArray()
        .size();
  };
  QTRY_COMPARE_WITH_TIMEOUT(pendingFaults(), 0, 20000);
  child.kill();  // SIGKILL while the service works on the upload
  QVERIFY(child.waitForFinished(10000));
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);
  QTRY_COMPARE_WITH_TIMEOUT(copiesOnService(*emulator_, QStringLiteral("Zoe")), 1, 20000);
  const TJournal left = ReadJournalFile(journalPath_);
  emulator_->clearRequests();

  start();
  QString offer;
  ClickInNextBox("KeepJournalBtn", &offer);
  window_->OfferJournal();
  connect();
  QVERIFY(left.StoreOutcomeUnknown);
  QCOMPARE(left.Count(csNew), 1);
  QVERIFY2(offer.contains(QStringLiteral("A store was under way")), qPrintable(offer));
  // The merge after Connect finds Zoe on the service and settles her:
  // nothing is left to store, and the journal goes.
  QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
  QVERIFY(!window_->Contacts().Service.storeOutcomeUnknown);
  QVERIFY(!window_->StoreBtn->isEnabled());
  QVERIFY(!QFile::exists(journalPath_));
  const QString status = window_->statusBar()->currentMessage();
  QVERIFY2(status.contains(QStringLiteral("holds the changes from an earlier session already")),
           qPrintable(status));
  QCOMPARE(copiesOnService(*emulator_, QStringLiteral("Zoe")), 1);
  QCOMPARE(uploadsOnService(*emulator_), 0);
}

void TestJournalKeeper::journalSaysAStoreIsUnderWayUntilItEnds_data() {
  QTest::addColumn<QString>("fault");  // of the upload
  QTest::addColumn<int>("messages");   // boxes after the store
  QTest::addColumn<bool>("kept");      // a journal is left
  QTest::addColumn<bool>("unknown");   // ... that says the outcome is unknown
  QTest::newRow("stored") << QString() << 0 << false << false;
  QTest::newRow("refused by the service") << QStringLiteral("status") << 1 << true << false;
  QTest::newRow("answer lost") << QStringLiteral("close") << 2 << true << true;
}

// The journal on disk says that a store is under way when the upload goes
// out, and, once the store has ended, what is left and whether its outcome
// is known.
void TestJournalKeeper::journalSaysAStoreIsUnderWayUntilItEnds() {
  QFETCH(QString, fault);
  QFETCH(int, messages);
  QFETCH(bool, kept);
  QFETCH(bool, unknown);
  connect();
  TYContact* added = window_->Contacts().AddContact();
  added->SetFirstName(QStringLiteral("Zoe"));
  window_->Journal()->WriteNow();
  window_->StoreBtn->setEnabled(true);
  QVERIFY(!ReadJournalFile(journalPath_).StoreOutcomeUnknown);

  bool markedWhenSent = false;
  TYContacts& book = window_->Contacts();
  book.Service.onUploadStarting = [windowHook = book.Service.onUploadStarting, this,
                                   &markedWhenSent](const TYContacts& sending) {
    windowHook(sending);
    markedWhenSent = ReadJournalFile(journalPath_).StoreOutcomeUnknown;
  };
  if (!fault.isEmpty())
    emulator_->fault(
        QJsonObject{{QStringLiteral("path"), QString::fromLatin1(emulator_->apiPath("contacts"))},
                    {QStringLiteral("method"), QStringLiteral("PUT")},
                    {QStringLiteral("kind"), fault},
                    {QStringLiteral("status"), 400}});
  modal::SendNextReview([messages] { AcceptMessages(messages); });
  window_->StoreBtn->click();

  QVERIFY(markedWhenSent);
  QCOMPARE(QFile::exists(journalPath_), kept);
  if (kept) {
    const TJournal journal = ReadJournalFile(journalPath_);
    QCOMPARE(journal.StoreOutcomeUnknown, unknown);
    QCOMPARE(journal.Count(csNew), 1);
  }
}

// ---- merged with what the service changed meanwhile

void TestJournalKeeper::mergedWithTheServiceAndDecided_data() {
  QTest::addColumn<QString>("here");      // Ann: "phone" +49 30 555, "city" London, "delete"
  QTest::addColumn<QString>("answer");    // in the window: "mine", "theirs", "cancel"; "" none
  QTest::addColumn<QString>("conflict");  // the conflict's field as the window shows it
  QTest::addColumn<QString>("annPhone");  // on the service at the end; empty: Ann gone
  QTest::addColumn<bool>("annInLondon");  // on the service at the end
  // Meanwhile, on the service, Ann's phone becomes +49 30 999.
  QTest::newRow("another field changed there: merged")
      << QStringLiteral("city") << QString() << QString() << QStringLiteral("+49 30 999") << true;
  QTest::newRow("same field, other value: mine")
      << QStringLiteral("phone") << QStringLiteral("mine") << QStringLiteral("Phone")
      << QStringLiteral("+49 30 555") << false;
  QTest::newRow("same field, other value: the service's")
      << QStringLiteral("phone") << QStringLiteral("theirs") << QStringLiteral("Phone")
      << QStringLiteral("+49 30 999") << false;
  QTest::newRow("deleted here, changed there: mine")
      << QStringLiteral("delete") << QStringLiteral("mine") << QString() << QString() << false;
  QTest::newRow("deleted here, changed there: the service's")
      << QStringLiteral("delete") << QStringLiteral("theirs") << QString()
      << QStringLiteral("+49 30 999") << false;
  QTest::newRow("cancelled, offered again after the next Refresh")
      << QStringLiteral("phone") << QStringLiteral("cancel") << QStringLiteral("Phone")
      << QStringLiteral("+49 30 555") << false;
}

// The journal merges field by field into the download after a restart, as
// Refresh does: conflicts go through the review window; what the service
// holds after the next store shows what was kept.
void TestJournalKeeper::mergedWithTheServiceAndDecided() {
  QFETCH(QString, here);
  QFETCH(QString, answer);
  QFETCH(QString, conflict);
  QFETCH(QString, annPhone);
  QFETCH(bool, annInLondon);
  connect();
  TYContact* ann = contactById(window_->Contacts(), "100");
  if (here == QLatin1String("phone"))
    ann->SetPhone(QStringLiteral("+49 30 555"));
  else if (here == QLatin1String("city"))
    ann->SetCity(QStringLiteral("London"));
  else
    ann->MarkDeleted();
  contactById(window_->Contacts(), "102")->SetCity(QStringLiteral("Paris"));
  window_->Journal()->WriteNow();
  const QByteArray journalBytes = testsupport::readAll(journalPath_);
  endWithoutAsking();
  emulator_->load(serviceBook("+49 30 999"));

  start();
  QString offer;
  ClickInNextBox("KeepJournalBtn", &offer);
  window_->OfferJournal();

  // Answers the window the merge opens, and says what it showed.
  QStringList row;
  bool okBeforeChoice = true;
  auto answerWindow = [&](bool send, int choice) {
    row.clear();
    modal::AnswerNextReview(send, [&row, &okBeforeChoice, choice](TReviewWindow* review) {
      if (review->ConflictsGR->rowCount() != 1) return;
      for (int column = 0; column < 4; ++column)
        row << review->ConflictsGR->item(0, column)->text();
      okBeforeChoice = review->SendBtn->isEnabled();
      if (choice >= 0)
        Child<QPushButton>(review, choice == 0 ? "KeepAllMineBtn" : "TakeAllServiceBtn")->click();
    });
  };
  if (answer == QLatin1String("cancel")) {
    answerWindow(false, -1);
    connect();
    QCOMPARE(row.value(1), conflict);
    // Nothing applied, nothing lost: the book is the service's, the journal
    // on disk as it was.
    QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
    QCOMPARE(testsupport::readAll(journalPath_), journalBytes);
    QVERIFY(window_->Journal()->Waiting());
    const QString said = window_->statusBar()->currentMessage();
    QVERIFY2(said.contains(QStringLiteral("offered again")), qPrintable(said));
    // A change made meanwhile and discarded at the Refresh takes only
    // itself away; the download then offers the journal again.
    contactById(window_->Contacts(), "103")->SetCity(QStringLiteral("Rome"));
    modal::AnswerNext([&](QWidget* widget) {
      answerWindow(true, 0);
      widget->findChild<QAbstractButton*>(QStringLiteral("DiscardChangesBtn"))->click();
    });
    answer = QStringLiteral("mine");
  } else if (!answer.isEmpty()) {
    answerWindow(true, answer == QLatin1String("mine") ? 0 : 1);
  }
  connect();
  QVERIFY(!window_->Journal()->Waiting());
  if (!answer.isEmpty()) {
    QVERIFY(!okBeforeChoice);
    QCOMPARE(row.size(), 4);
    if (conflict.isEmpty()) {
      QVERIFY2(row[0].contains(QStringLiteral("Ann Alpha")), qPrintable(row.join(u'|')));
    } else {
      QCOMPARE(row, (QStringList{QStringLiteral("Ann Alpha"), conflict,
                                 QStringLiteral("+49 30 555"), QStringLiteral("+49 30 999")}));
    }
  }
  // The change without a conflict is applied either way.
  QCOMPARE(contactById(window_->Contacts(), "102")->City, QStringLiteral("Paris"));

  modal::SendNextReview({}, true);
  window_->StoreBtn->click();
  QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
  const QString annOnService = serviceFieldsText(*emulator_, "100");
  if (annPhone.isEmpty()) {
    QVERIFY2(annOnService.isEmpty(), qPrintable(annOnService));
  } else {
    QVERIFY2(annOnService.contains(annPhone), qPrintable(annOnService));
  }
  QCOMPARE(annOnService.contains(QStringLiteral("London")), annInLondon);
  QVERIFY(serviceFieldsText(*emulator_, "102").contains(QStringLiteral("Paris")));
  QVERIFY(!serviceFieldsText(*emulator_, "103").contains(QStringLiteral("Rome")));
}

// ---- writing and removing

void TestJournalKeeper::journalFollowsChangesAfterAPauseAndGoesWithTheStore() {
  connect();
  QSignalSpy written(window_->Journal(), &TJournalKeeper::Written);
  // Three deletions in a row, as the window's own commands: one write, after
  // the pause.
  for (const char* name : {"Ann Alpha", "Bob Beta", "Cy Cole"}) {
    listlines::clickLine(window_->ContactsLB, QString::fromLatin1(name));
    window_->ConDeleteBtn->click();
  }
  QVERIFY(!QFile::exists(journalPath_));
  QTRY_COMPARE(written.count(), 1);
  QTest::qWait(TJournalKeeper::kPauseMs * 2);
  QCOMPARE(written.count(), 1);
  const TJournal journal = ReadJournalFile(journalPath_);
  QCOMPARE(journal.Count(csDeleted), 3);
  QCOMPARE(journal.Count(), 3);
  QCOMPARE(QFile::permissions(journalPath_) & ~(QFile::ReadUser | QFile::WriteUser),
           QFile::ReadOwner | QFile::WriteOwner);

  // A store that leaves nothing pending removes it at once.
  modal::SendNextReview({}, true);
  window_->StoreBtn->click();
  QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
  QVERIFY(!QFile::exists(journalPath_));
}

void TestJournalKeeper::contactEditorKeepsTheJournalCurrent() {
  connect();
  // No write of the Connect's own is left waiting.
  window_->Journal()->Flush();
  listlines::clickLine(window_->ContactsLB, QStringLiteral("Ann Alpha"));
  QString whileOpen;
  modal::AnswerNext([&](QWidget* editor) {
    // A user field reaches the record at once: the journal follows while
    // the editor is still open.
    modal::AnswerNext([](QWidget* fieldDialog) {
      Child<QLineEdit>(fieldDialog, "NameEd")->setText(QStringLiteral("Pet"));
      Child<QLineEdit>(fieldDialog, "ValueEd")->setText(QStringLiteral("Cat"));
      Child<QPushButton>(fieldDialog, "OKBtn")->click();
    });
    Child<QPushButton>(editor, "Button1")->click();
    QTRY_VERIFY(QFile::exists(journalPath_));
    const TJournal journal = ReadJournalFile(journalPath_);
    if (journal.Contacts.size() == 1 && journal.Contacts[0].Record->UserFieldCount() == 1)
      whileOpen = journal.Contacts[0].Record->GetUserField(0).Value;
    Child<QLineEdit>(editor, "FNameEd")->setText(QStringLiteral("Annie"));
    Child<QPushButton>(editor, "OKBtn")->click();
  });
  window_->ConEditBtn->click();
  QCOMPARE(whileOpen, QStringLiteral("Cat"));
  // OK writes at once, without the pause.
  const TJournal journal = ReadJournalFile(journalPath_);
  QCOMPARE(journal.Contacts.size(), size_t(1));
  QCOMPARE(journal.Contacts[0].Record->FirstName, QStringLiteral("Annie"));
}

// The write after the pause goes to the disk in the background; a slow disk
// keeps it under way while the window goes on. What the window does
// meanwhile lands after it: a newer journal, the journal's removal; and a
// window that ends meanwhile leaves the journal whole.
void TestJournalKeeper::writeInTheBackgroundIsNeverOvertaken_data() {
  QTest::addColumn<QString>("then");
  QTest::newRow("written at once") << QStringLiteral("write");
  QTest::newRow("discarded") << QStringLiteral("discard");
  QTest::newRow("the window ends") << QStringLiteral("end");
}

void TestJournalKeeper::writeInTheBackgroundIsNeverOvertaken() {
  QFETCH(QString, then);
  connect();
  window_->Journal()->Flush();
  // The first write to reach its commit waits there: a slow disk.
  std::atomic<int> commits{0};
  JournalBeforeCommitHook = [&commits] {
    if (commits++ == 0) QThread::msleep(400);
  };
  struct Unhook {
    ~Unhook() { JournalBeforeCommitHook = nullptr; }
  } unhook;
  contactById(window_->Contacts(), "100")->SetCity(QStringLiteral("London"));
  window_->Journal()->RecordChanged();
  QTRY_VERIFY(commits.load() == 1);
  if (then == QLatin1String("write")) {
    contactById(window_->Contacts(), "101")->SetCity(QStringLiteral("Paris"));
    window_->Journal()->WriteNow();
    QCOMPARE(ReadJournalFile(journalPath_).Count(), 2);
  } else if (then == QLatin1String("discard")) {
    window_->Journal()->Discard();
    QVERIFY(!QFile::exists(journalPath_));
  } else {
    endWithoutAsking();
    QCOMPARE(ReadJournalFile(journalPath_).Count(), 1);
    return;
  }
  // Nothing of the slow write lands later.
  QTest::qWait(500);
  if (then == QLatin1String("write"))
    QCOMPARE(ReadJournalFile(journalPath_).Count(), 2);
  else
    QVERIFY(!QFile::exists(journalPath_));
}

void TestJournalKeeper::discardRemovesTheJournal_data() {
  QTest::addColumn<QString>("where");
  QTest::newRow("at start") << QStringLiteral("start");
  QTest::newRow("refresh") << QStringLiteral("refresh");
  QTest::newRow("close") << QStringLiteral("close");
}

void TestJournalKeeper::discardRemovesTheJournal() {
  QFETCH(QString, where);
  connect();
  contactById(window_->Contacts(), "100")->SetCity(QStringLiteral("London"));
  window_->Journal()->WriteNow();
  QVERIFY(QFile::exists(journalPath_));
  QString text;
  if (where == QLatin1String("start")) {
    endWithoutAsking();
    start();
    ClickInNextBox("DiscardJournalBtn", &text);
    window_->OfferJournal();
    // One change is spoken of as one.
    QVERIFY2(text.contains(QStringLiteral("One change")) &&
                 text.contains(QStringLiteral("It was made on ")) &&
                 !text.contains(QStringLiteral("They")),
             qPrintable(text));
    QVERIFY(!QFile::exists(journalPath_));
    connect();
    QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
  } else {
    modal::AnswerNext([&where](QWidget* widget) {
      // Refresh asks to keep or discard; closing asks to discard.
      if (where == QLatin1String("refresh"))
        widget->findChild<QAbstractButton*>(QStringLiteral("DiscardChangesBtn"))->click();
      else
        static_cast<QMessageBox*>(widget)->button(QMessageBox::Yes)->click();
    });
    if (where == QLatin1String("refresh"))
      window_->ConnectBtn->click();
    else
      window_->close();
    QVERIFY(!QFile::exists(journalPath_));
  }
  QCOMPARE(journalFiles(), QStringList());
}

// ---- journals that are not applied

void TestJournalKeeper::unreadableJournalIsSetAsideAndReported_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("not ours") << QByteArray("[Session]\nToken=abc\n");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("cut short") << QByteArray("PLCJRNL\n\x01\0\0\0", 12);
}

void TestJournalKeeper::unreadableJournalIsSetAsideAndReported() {
  QFETCH(QByteArray, content);
  QDir().mkpath(QFileInfo(journalPath_).absolutePath());
  {
    QFile file(journalPath_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QString text;
  ClickInNextBox("", &text);
  window_->OfferJournal();
  QVERIFY2(text.contains(QStringLiteral("cannot be read")), qPrintable(text));
  const QStringList files = journalFiles();
  QCOMPARE(files.size(), 1);
  QVERIFY2(files[0].startsWith(QStringLiteral("journal.damaged-")), qPrintable(files[0]));
  QVERIFY2(text.contains(files[0]), qPrintable(text));
  QFile aside(QFileInfo(journalPath_).absolutePath() + QLatin1Char('/') + files[0]);
  QVERIFY(aside.open(QIODevice::ReadOnly));
  QCOMPARE(aside.readAll(), content);

  // New changes get a new journal.
  connect();
  contactById(window_->Contacts(), "100")->SetCity(QStringLiteral("London"));
  window_->Journal()->WriteNow();
  QCOMPARE(ReadJournalFile(journalPath_).Count(), 1);
}

void TestJournalKeeper::anotherAccountsJournalIsNotApplied() {
  connect();
  contactById(window_->Contacts(), "100")->SetCity(QStringLiteral("London"));
  window_->Contacts().UserGuid = "SOMEONEELSE";
  window_->Journal()->WriteNow();
  endWithoutAsking();

  start();
  QString text;
  ClickInNextBox("KeepJournalBtn", &text);
  window_->OfferJournal();
  ClickInNextBox("", &text);
  connect();
  QVERIFY2(text.contains(QStringLiteral("another account")), qPrintable(text));
  QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
  const QStringList files = journalFiles();
  QCOMPARE(files.size(), 1);
  QVERIFY2(files[0].startsWith(QStringLiteral("journal.other-account-")), qPrintable(files[0]));
}

QTEST_MAIN(TestJournalKeeper)
#include "test_journal_keeper.moc"
