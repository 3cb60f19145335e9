// The main window driven as a user would: controls found by object name,
// lines clicked with the mouse and the keyboard, modal questions answered from
// a timer. The first group of tests works on records put into the container
// directly; the second connects to the local contacts service.
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "contact_list.h"
#include "emulator.h"
#include "file_checks.h"
#include "globals.h"
#include "http_client.h"
#include "list_lines.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "prompts.h"
#include "qt_prompts.h"
#include "service_settings.h"
#include "tinyproxy.h"

using modal::Child;

namespace {

using testsupport::modeBits;
using testsupport::readAll;

using listlines::highlightedRows;
using listlines::lineTexts;

// Collects the rows whose text appears in texts, in ascending order, so the result can be compared
// directly with highlightedRows; a text shown on several lines yields every one of those rows, and
// a text shown on none adds nothing.
QList<int> rowsOf(const QListWidget* list, const QStringList& texts) {
  QList<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (texts.contains(list->item(i)->text())) rows << i;
  return rows;
}

// A mouse click on a line, as the user makes it.
void clickLine(QListWidget* list, int row) {
  // QVERIFY only returns from this void helper on failure, so a missing row fails the test instead
  // of dereferencing a null item.
  QListWidgetItem* line = list->item(row);
  QVERIFY(line);
  // Scrolling first puts the item inside the viewport, so the centre of its visual rect is a point
  // the click can actually reach.
  list->scrollToItem(line);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(line).center());
}

// Clicks the first line whose whole text matches exactly and returns its row, or -1 without
// clicking when no line matches; callers check for -1 themselves.
int clickLine(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  if (found.isEmpty()) return -1;
  clickLine(list, list->row(found.first()));
  return list->row(found.first());
}

// A mouse click on a line of the contact list, as the user makes it.
void clickLine(TContactList* list, int row) {
  // The row must be inside the list; the model index for row 0 of the column is scrolled into view
  // before lineRect gives the point to click.
  QVERIFY(row >= 0 && row < list->count());
  list->scrollTo(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->lineRect(row).center());
}

// The list buttons and their enabled states, for one comparison.
QString buttonStates(const TMainFormCont& w) {
  // Every enabled button name, in the fixed order of the table below and separated by single
  // spaces, so one string comparison checks all nine states. With nothing enabled the result is an
  // empty string, e.g. after a group line is clicked it reads "GrEditBtn GrDeleteBtn".
  QStringList on;
  const std::pair<const char*, QPushButton*> buttons[] = {
      {"GrAddBtn", w.GrAddBtn},       {"GrEditBtn", w.GrEditBtn},
      {"GrDeleteBtn", w.GrDeleteBtn}, {"ConAddBtn", w.ConAddBtn},
      {"ConEditBtn", w.ConEditBtn},   {"ConDeleteBtn", w.ConDeleteBtn},
      {"ConAddGrBtn", w.ConAddGrBtn}, {"ConRemGrBtn", w.ConRemGrBtn},
      {"StoreBtn", w.StoreBtn}};
  for (const auto& [name, button] : buttons)
    if (button->isEnabled()) on << QString::fromLatin1(name);
  return on.join(QLatin1Char(' '));
}

// Answers the next modal message box with the given button, recording it.
void AnswerNextQuestion(QMessageBox::StandardButton answer, modal::TMessage* seen,
                        QMessageBox::StandardButtons* offered = nullptr) {
  // The lambda copies answer and the two pointers, so they must outlive the question box. Any
  // other dialog is rejected before the failure is recorded, which ends its modal loop instead of
  // leaving the test blocked; a box without the requested button is rejected as well.
  modal::AnswerNext([=](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box) {
      if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
      QTest::qFail("expected a message box", __FILE__, __LINE__);
      return;
    }
    *seen = modal::TMessage{box->windowTitle(), box->text(), box->icon(), box->textFormat()};
    if (offered) *offered = box->standardButtons();
    if (QAbstractButton* button = box->button(answer))
      button->click();
    else
      box->reject();
  });
}

// The desktop prompts of a test: the code comes from the service's admin
// interface, the browser is only recorded.
class TTestPrompts : public TDesktopPrompts {
 public:
  // Decides each code prompt: it fills the code and returns true, or returns false, which the
  // connect treats as a cancelled prompt.
  std::function<bool(QByteArray&)> answer;
  // Every URL passed to openBrowser, in order; the browser itself is never started.
  QList<QByteArray> opened;
  // How many times a verifier code was asked for, checked after a connect.
  int asked = 0;
  // Counts wrong-code notices; reset in init along with the other counters.
  int wrongCodes = 0;

  // Counts the question before answering it; with no answer installed it reports the prompt as
  // cancelled.
  bool askVerifierCode(const QByteArray&, QByteArray& code) override {
    ++asked;
    return answer ? answer(code) : false;
  }
  void showWrongCode() override { ++wrongCodes; }
  void openBrowser(const QByteArray& url) override { opened << url; }
};

// A small address book: five groups (one marked deleted) and six contacts
// (one marked deleted, one without a name).
void populate(TYContacts& book) {
  // Insertion order fixes the indexes used throughout: GetGroup(0) is Family, GetGroup(1) is Work
  // & Co, GetGroup(2) is Gone.
  const char* groups[][2] = {
      {"g1", "Family"}, {"g2", "Work & Co"}, {"g3", "Gone"}, {"g4", "Club"}, {"g5", "Neighbours"}};
  for (const auto& [id, name] : groups) {
    TYGroup* g = book.AddGroup();
    g->Id = id;
    g->Name = QString::fromUtf8(name);
    g->ChangeState = csUnchanged;
  }
  // Index 2 is "Gone", so it is left out of the group list and contact Fay, who belongs only to
  // g3, highlights no group.
  book.GetGroup(2)->ChangeState = csDeleted;
  struct Person {
    const char* first;
    const char* last;
    QList<QByteArray> groups;
    ::ChangeState state;
  };
  // Contact indexes follow this order: 0 Ann, 1 Bob, 2 unnamed, 3 Dee, 4 Eve, 5 Fay. Sorted by
  // name with the deleted Dee dropped and the unnamed one last, the lines read Ann, Bob, Eve, Fay,
  // unnamed.
  const Person people[] = {{"Ann", "Alpha", {"g1", "g2"}, csUnchanged},
                           {"Bob", "Beta", {}, csUnchanged},
                           {"", "", {"g4"}, csUnchanged},
                           {"Dee", "Deleted", {"g1"}, csDeleted},
                           {"Eve", "Echo", {"G1"}, csModified},  // ids match in any case
                           {"Fay", "Gone-Member", {"g3"}, csNew}};
  // Ids are "c-" plus first and last name, e.g. "c-AnnAlpha"; the unnamed contact gets just "c-".
  for (const Person& p : people) {
    TYContact* c = book.AddContact();
    c->Id = "c-" + QByteArray(p.first) + p.last;
    c->FirstName = QString::fromUtf8(p.first);
    c->LastName = QString::fromUtf8(p.last);
    for (const QByteArray& g : p.groups) c->Categories.Append(g);
    c->ChangeState = p.state;
  }
}

// The text of row 0 of the group list, which stands for no group filter and is highlighted for
// every contact.
const QString kAll = QStringLiteral("All contacts (not a group)");

// Turns UTF-8 literals into a QStringList, so table rows can be written as brace lists.
QStringList L(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

}  // namespace

// Each test runs with a fresh temporary folder holding the settings and session files; the
// contacts service emulator is created on first use and kept for the whole run.
class TestMainWindow : public QObject {
  Q_OBJECT

 public slots:
  // The URL handler that stands in for the web browser.
  void openUrl(const QUrl& url) { browserUrls_ << url; }

 private slots:
  // Installs the recording prompts once for the whole run, so every code prompt reaches prompts_
  // unless a test installs others.
  void initTestCase();
  // Uninstalls the prompts before the emulator goes, so no prompt is left pointing at a destroyed
  // object.
  void cleanupTestCase();
  // Fresh folder, counters and default answer before each test.
  void init();
  // Drops the settings object and the folder, and resets the emulator's faults and state.
  void cleanup();

  // Without the service.
  void startsNotConnected();
  void sessionFileAcrossARun_data();
  void sessionFileAcrossARun();
  void whereTheSecretIsKeptIsSaid_data();
  void whereTheSecretIsKeptIsSaid();
  void unusableSessionFileDoesNotStopTheWindow_data();
  void unusableSessionFileDoesNotStopTheWindow();
  void proxyCheckBoxEnablesTheProxyEdits();
  void missingSettingsAreNamed_data();
  void missingSettingsAreNamed();
  void enterRunsConnect();
  void listsShowTheRecords();
  void groupLineFiltersContacts_data();
  void groupLineFiltersContacts();
  void keyboardSelectsLinesToo();
  void contactLineHighlightsItsGroups_data();
  void contactLineHighlightsItsGroups();
  void groupLineAfterContactLineSwitchesBack();
  void deletingAContact();
  void deletingAGroup();
  void closingAsksBeforeDiscarding_data();
  void closingAsksBeforeDiscarding();
  void fillingManyContactsKeepsTheRecords();

  // Against the local contacts service.
  void connectListsGroupsAndContacts();
  void proxySettingsReachTheContainer_data();
  void proxySettingsReachTheContainer();
  void failedConnectLeavesEmptyLists_data();
  void failedConnectLeavesEmptyLists();
  void refreshAsksBeforeDiscarding_data();
  void refreshAsksBeforeDiscarding();
  void settingsFilledInLaterAreRead();
  void realRoadOfConnect();

 private:
  // Opens the main window on the current settings and session paths.
  std::unique_ptr<TMainFormCont> openWindow();
  // Writes the service section of the settings file, with or without the consumer key and the
  // hosts.
  void writeServiceSettings(bool consumer = true, bool hosts = true);
  // Clicks Connect and checks that it succeeded.
  void connectOk(TMainFormCont& window);
  // Creates the emulator on first call and returns the same one after.
  testsupport::Emulator& emulator();

  // A new temporary folder per test; resetting it removes both files with it.
  std::unique_ptr<QTemporaryDir> dir_;
  QString settingsPath_;
  QString sessionPath_;
  // Kept so the window's settings pointer stays valid for as long as the window lives.
  std::unique_ptr<QSettings> settings_;
  // Recording prompts installed for the whole run.
  TTestPrompts prompts_;
  // The local contacts service; null until a test first needs it.
  std::unique_ptr<testsupport::Emulator> emulator_;
  // URLs caught by openUrl while realRoadOfConnect has it installed as the browser.
  QList<QUrl> browserUrls_;
};

void TestMainWindow::initTestCase() {
  // Installed by pointer, so prompts_ has to live at least as long as it stays installed;
  // cleanupTestCase takes it out again.
  InstallDesktopPrompts(&prompts_);
}

void TestMainWindow::cleanupTestCase() {
  InstallDesktopPrompts(nullptr);
  // The emulator is destroyed only after the whole run, once the prompts can no longer reach it.
  emulator_.reset();
}

void TestMainWindow::init() {
  // A fresh folder per test means neither the settings nor the session file exists until a test or
  // the window writes one.
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  settingsPath_ = dir_->filePath(QStringLiteral("pellucard.ini"));
  sessionPath_ = dir_->filePath(QStringLiteral("LastSession.ini"));
  prompts_.opened.clear();
  prompts_.asked = 0;
  prompts_.wrongCodes = 0;
  // The default answer approves the request on the emulator and returns the approved code, so any
  // connect runs without a person; this is also what starts the emulator if no earlier call has.
  prompts_.answer = [this](QByteArray& code) {
    code = emulator().approve();
    return true;
  };
  browserUrls_.clear();
}

void TestMainWindow::cleanup() {
  // The QSettings object refers to a file inside dir_, so it is dropped before the folder is
  // removed.
  settings_.reset();
  dir_.reset();
  // The emulator outlives the test, so faults and recorded state are cleared here and the next
  // test starts on a clean service.
  if (emulator_) {
    emulator_->clearFaults();
    emulator_->reset();
  }
}

testsupport::Emulator& TestMainWindow::emulator() {
  // Lazy creation: the tests that never connect also never start the service.
  if (!emulator_) emulator_ = std::make_unique<testsupport::Emulator>();
  return *emulator_;
}

std::unique_ptr<TMainFormCont> TestMainWindow::openWindow() {
  // A new QSettings on every open reads what writeServiceSettings or a test wrote to the file just
  // before.
  settings_ = std::make_unique<QSettings>(settingsPath_, QSettings::IniFormat);
  auto window = std::make_unique<TMainFormCont>(settings_.get(), sessionPath_);
  window->show();
  // Only a warning: a window that is never exposed does not stop the test here, though the later
  // mouse clicks may then fail.
  if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
  return window;
}

void TestMainWindow::writeServiceSettings(bool consumer, bool hosts) {
  using Parts = testsupport::ServiceSettingParts;
  QSettings file(settingsPath_, QSettings::IniFormat);
  // The two flags combine into one Parts value, e.g. consumer only gives Parts::consumer |
  // Parts::none.
  testsupport::WriteServiceSettings(file, emulator(),
                                    Parts(int(consumer ? Parts::consumer : Parts::none) |
                                          int(hosts ? Parts::hosts : Parts::none)));
  // sync flushes to disk before the window's own QSettings reads the same file, and the status
  // check fails the test if that write did not succeed.
  file.sync();
  QCOMPARE(file.status(), QSettings::NoError);
}

void TestMainWindow::connectOk(TMainFormCont& window) {
  // The connect finishes inside the click, so the checks that follow need no waiting.
  window.ConnectBtn->click();
  // The caption changes to Refresh only after a successful connect; failedConnectLeavesEmptyLists
  // relies on it staying as it was after a failure.
  QCOMPARE(window.ConnectBtn->text(), QStringLiteral("&Refresh"));
  // More than one line means the service delivered at least one group besides the "All contacts"
  // line.
  QVERIFY(window.GroupsLB->count() > 1);
}

// ---------------------------------------------------------------------------

void TestMainWindow::startsNotConnected() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  QCOMPARE(w.windowTitle(), QStringLiteral("Pellucard"));
  // A first start opens larger than the layout needs.
  QVERIFY(w.width() > 497 && w.height() > 548);

  // The '&' in each caption marks the keyboard mnemonic, so the exact strings are compared.
  const struct {
    const char* name;
    const char* text;
  } captions[] = {{"CheckBox1", "Use pro&xy"},
                  {"Label5", "&Port:"},
                  {"ConnectBtn", "&Connect"},
                  {"GrAddBtn", "A&dd..."},
                  {"GrEditBtn", "Ed&it..."},
                  {"GrDeleteBtn", "De&lete"},
                  {"Label3", "Select group to filter contacts by group"},
                  {"SearchLbl", "&Search:"},
                  {"ConAddBtn", "&Add..."},
                  {"ConEditBtn", "&Edit..."},
                  {"ConDeleteBtn", "Dele&te"},
                  {"ConAddGrBtn", "Add to gro&up..."},
                  {"ConRemGrBtn", "Re&move from group..."},
                  {"Label4", "Select contact to highlight groups contact in"},
                  {"StoreBtn", "Store cha&nges"}};
  // Each control is found by its object name and read through the "text" property, which buttons,
  // labels and the check box all share.
  for (const auto& [name, text] : captions) {
    QWidget* control = Child<QWidget>(&w, name);
    QVERIFY2(control, name);
    const QString shown = control->property("text").toString();
    QCOMPARE(shown, QString::fromLatin1(text));
  }
  QCOMPARE(Child<QGroupBox>(&w, "GroupBox2")->title(), QStringLiteral("Groups"));
  QCOMPARE(Child<QGroupBox>(&w, "GroupBox1")->title(), QStringLiteral("Contacts"));
  // The object names and the public members must point at the same widgets, since other tests use
  // the members directly.
  QCOMPARE(Child<QListWidget>(&w, "GroupsLB"), w.GroupsLB);
  QCOMPARE(Child<TContactList>(&w, "ContactsLB"), w.ContactsLB);

  QVERIFY(!w.CheckBox1->isChecked());
  QVERIFY(!w.ProxyEd->isEnabled());
  QVERIFY(w.ProxyEd->text().isEmpty());
  QVERIFY(!w.PortEd->isEnabled());
  QCOMPARE(w.PortEd->value(), 0);
  QCOMPARE(w.PortEd->minimum(), 0);
  QCOMPARE(w.PortEd->maximum(), 65535);
  QVERIFY(w.ConnectBtn->isEnabled());
  QVERIFY(w.ConnectBtn->isDefault());
  QCOMPARE(w.GroupsLB->count(), 0);
  QCOMPARE(w.ContactsLB->count(), 0);
  QCOMPARE(w.GroupsLB->selectionMode(), QAbstractItemView::SingleSelection);
  QCOMPARE(w.ContactsLB->selectionMode(), QAbstractItemView::SingleSelection);
  // No list button is enabled before any records are shown.
  QCOMPARE(buttonStates(w), QString());
  // The globals point at this window and its container while it lives; sessionFileAcrossARun
  // checks that YContacts is null again after the window is gone.
  QCOMPARE(YContacts, &w.Contacts());
  QCOMPARE(MainFormCont, &w);

  // The arrangement: the proxy strip on top, then the groups, then the
  // contacts, "Store changes" at the bottom right; each box's buttons to the
  // right of its list.
  const auto inWindow = [&w](const QWidget* control) {
    return QRect(control->mapTo(&w, QPoint(0, 0)), control->size());
  };
  QVERIFY(inWindow(w.ConnectBtn).bottom() < inWindow(w.GroupBox2).top());
  QVERIFY(inWindow(w.GroupBox2).bottom() < inWindow(w.GroupBox1).top());
  QVERIFY(inWindow(w.GroupBox1).bottom() < inWindow(w.StoreBtn).top());
  // The search field stands above the contact list.
  QVERIFY(inWindow(w.SearchEd).bottom() < inWindow(w.ContactsLB).top());
  QVERIFY(inWindow(w.GroupBox1).contains(inWindow(w.SearchEd)));
  // The x positions are read relative to each widget's own parent, unlike the mapped rectangles
  // above.
  QVERIFY(w.GrAddBtn->x() > w.GroupsLB->x() + w.GroupsLB->width() - 1);
  QVERIFY(w.ConRemGrBtn->x() > w.ContactsLB->x() + w.ContactsLB->width() - 1);
  // The right edge of "Store changes" lies beyond three quarters of the window's width.
  QVERIFY(w.StoreBtn->mapTo(&w, QPoint(w.StoreBtn->width(), 0)).x() > w.width() * 3 / 4);
  QVERIFY(w.CheckBox1->geometry().bottom() <= w.ProxyEd->geometry().top());
  // Growing the window grows the lists.
  const QSize before = w.ContactsLB->size();
  w.resize(800, 900);
  // QTRY_VERIFY keeps polling, because the layout applies a resize only when it handles its
  // events.
  QTRY_VERIFY(w.ContactsLB->width() > before.width() && w.ContactsLB->height() > before.height());
}

void TestMainWindow::sessionFileAcrossARun_data() {
  // Each row gives the session file's contents before the run, the three values the container
  // should load, the three values set before closing, and the file expected afterwards.
  QTest::addColumn<QByteArray>("before");  // null: no file
  QTest::addColumn<QByteArrayList>("loaded");
  QTest::addColumn<QByteArrayList>("written");
  QTest::addColumn<QByteArray>("after");

  // With no file, the three keys are written even though their values are empty.
  QTest::newRow("first start creates the file with empty keys")
      << QByteArray() << QByteArrayList{"", "", ""} << QByteArrayList{"", "", ""}
      << QByteArray("[Session]\nToken=\nTokenSecret=\nSessionHandle=\n");
  // The stored value "t%3D1" must come back unchanged, and both the [Window] section and the
  // unknown key Mine survive the write.
  QTest::newRow("values read and written back, other sections kept")
      << QByteArray(
             "[Window]\nLeft=1\n\n[Session]\nToken=t%3D1\nTokenSecret=s1\nSessionHandle=h1\n"
             "Mine=kept\n")
      << QByteArrayList{"t%3D1", "s1", "h1"} << QByteArrayList{"t2", "s2", "h2"}
      << QByteArray(
             "[Window]\nLeft=1\n\n[Session]\nToken=t2\nTokenSecret=s2\nSessionHandle=h2\n"
             "Mine=kept\n");
  // A [Session] section is appended after the foreign one; that section's own Token key is not
  // read.
  QTest::newRow("a file without the section gives empty values")
      << QByteArray("[Other]\nToken=not-mine\n") << QByteArrayList{"", "", ""}
      << QByteArrayList{"a", "b", "c"}
      << QByteArray(
             "[Other]\nToken=not-mine\n\n[Session]\nToken=a\nTokenSecret=b\nSessionHandle=c\n");
}

void TestMainWindow::sessionFileAcrossARun() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArrayList, loaded);
  QFETCH(QByteArrayList, written);
  QFETCH(QByteArray, after);
  // A null before means no file at all.
  if (!before.isNull()) {
    QFile file(sessionPath_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    // Mode 0644 is set on purpose, so the final check shows the window tightens the file to 0600
    // when it writes it.
    QFile::setPermissions(
        sessionPath_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  {
    auto window = openWindow();
    TYContacts& book = window->Contacts();
    // Token, TokenSecret and SessionHandle must come back in that order.
    QCOMPARE((QByteArrayList{book.Token, book.TokenSecret, book.SessionHandle}), loaded);
    book.Token = written[0];
    book.TokenSecret = written[1];
    book.SessionHandle = written[2];
    window->close();
  }
  // The global container pointer is cleared once the window is gone.
  QCOMPARE(YContacts, nullptr);
  QCOMPARE(readAll(sessionPath_), after);
  QCOMPARE(modeBits(sessionPath_), 0600);
}

// The tests run without a session bus: the secret stays in the session file,
// and the window says so, unless the settings ask for the file.
void TestMainWindow::whereTheSecretIsKeptIsSaid_data() {
  // fileBySetting sets Session/KeepSecretInFile; said is whether the status bar is expected to
  // warn.
  QTest::addColumn<bool>("fileBySetting");
  QTest::addColumn<bool>("said");
  QTest::newRow("no keyring service") << false << true;
  QTest::newRow("the settings keep it in the file") << true << false;
}

void TestMainWindow::whereTheSecretIsKeptIsSaid() {
  QFETCH(bool, fileBySetting);
  QFETCH(bool, said);
  // The QSettings object is scoped, so its value reaches the file before the window opens and
  // reads it.
  if (fileBySetting) {
    QSettings file(settingsPath_, QSettings::IniFormat);
    file.setValue(QStringLiteral("Session/KeepSecretInFile"), true);
  }
  auto window = openWindow();
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  // Events are processed so that any message put up after showing is already in the status bar.
  QCoreApplication::processEvents();
  const QString message = window->statusBar()->currentMessage();
  QCOMPARE(message.contains(QStringLiteral("No keyring service is running")), said);
  // The message takes the status bar's place: the counts are not drawn
  // beneath it.
  QCOMPARE(window->StatusLbl->isVisible(), !said);
  // The warning gives the session file's absolute path, so the user can find where the secret is
  // kept.
  if (said)
    QVERIFY2(message.contains(QFileInfo(sessionPath_).absoluteFilePath()), qPrintable(message));
  window->Contacts().TokenSecret = "secret-value";
  window->close();
  // Destroying the window writes the session, which is then read back directly from the file.
  window.reset();
  // The secret is where the window said it is.
  QCOMPARE(TSessionFile(sessionPath_).readString("Session", "TokenSecret"),
           QByteArray("secret-value"));
}

void TestMainWindow::unusableSessionFileDoesNotStopTheWindow_data() {
  // The first row replaces the file with a folder, the second makes the folder read-only.
  QTest::addColumn<bool>("readOnlyFolder");
  // With a folder in the file's place both reading and writing fail, giving 2; in a read-only
  // folder the file is missing and only the write fails, giving 1.
  QTest::addColumn<int>("reports");  // reading and writing
  QTest::newRow("a folder in the file's place") << false << 2;
  QTest::newRow("a read-only working folder") << true << 1;
}

void TestMainWindow::unusableSessionFileDoesNotStopTheWindow() {
  QFETCH(bool, readOnlyFolder);
  QFETCH(int, reports);
  // A separate temporary folder, so its permissions can be changed without touching dir_.
  QTemporaryDir place;
  sessionPath_ = place.filePath(QStringLiteral("LastSession.ini"));
  const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  if (readOnlyFolder) {
    QVERIFY(QFile::setPermissions(place.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Some users, such as root, may write whatever the mode bits say; then the case cannot be set
    // up, and write access is restored before skipping so the folder can still be removed.
    if (::access(QFile::encodeName(place.path()).constData(), W_OK) == 0) {
      QFile::setPermissions(place.path(), writable);
      QSKIP("this user may write into read-only folders");
    }
  } else {
    // A directory with the session file's name stands where the file should be.
    QVERIFY(QDir(place.path()).mkdir(QStringLiteral("LastSession.ini")));
  }

  QStringList warnings;
  // A message handler must be a plain function pointer, so the capture-less lambda reaches the
  // local list through this static pointer.
  static QStringList* sink = nullptr;
  sink = &warnings;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Only warnings about the session file are collected; all other output is dropped while
        // this handler is installed.
        if (type == QtWarningMsg && text.contains(QStringLiteral("session file"))) *sink << text;
      });
  {
    auto window = openWindow();
    QVERIFY(window->isVisible());
    QVERIFY(window->Contacts().Token.isEmpty());
    window->Contacts().Token = "token-value";
    window->Contacts().TokenSecret = "secret-value";
    // close must succeed even though the session could not be stored.
    QVERIFY(window->close());
  }
  // The previous handler is restored before any check, so a failing comparison is reported
  // normally.
  qInstallMessageHandler(previous);
  // Write access is given back so QTemporaryDir can delete the folder.
  QFile::setPermissions(place.path(), writable);

  QCOMPARE(warnings.size(), reports);
  // Each report names the path but must never carry the token or the secret.
  for (const QString& text : warnings) {
    QVERIFY2(text.contains(sessionPath_), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("token-value")));
    QVERIFY(!text.contains(QStringLiteral("secret-value")));
  }
}

void TestMainWindow::proxyCheckBoxEnablesTheProxyEdits() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  // The point lies six pixels from the left edge, on the indicator of the check box rather than
  // its label.
  const QPoint onTheBox(6, w.CheckBox1->height() / 2);
  QTest::mouseClick(w.CheckBox1, Qt::LeftButton, Qt::NoModifier, onTheBox);
  QVERIFY(w.CheckBox1->isChecked());
  QVERIFY(w.ProxyEd->isEnabled());
  QVERIFY(w.PortEd->isEnabled());
  w.PortEd->setFocus();
  w.PortEd->selectAll();
  // Typing five nines into the spin box cannot take its value past the maximum.
  QTest::keyClicks(w.PortEd, QStringLiteral("99999"));
  QVERIFY(w.PortEd->value() <= 65535);
  // Unchecking disables both edits again.
  QTest::mouseClick(w.CheckBox1, Qt::LeftButton, Qt::NoModifier, onTheBox);
  QVERIFY(!w.ProxyEd->isEnabled());
  QVERIFY(!w.PortEd->isEnabled());
}

void TestMainWindow::missingSettingsAreNamed_data() {
  // consumer and hosts say which settings are written; named lists the keys the message must
  // mention and notNamed those it must not.
  QTest::addColumn<bool>("consumer");
  QTest::addColumn<bool>("hosts");
  QTest::addColumn<QStringList>("named");
  QTest::addColumn<QStringList>("notNamed");
  QTest::newRow("no consumer key or secret")
      << false << true << L({"ConsumerKey", "ConsumerSecret"}) << L({"LoginHost", "ApiHost"});
  QTest::newRow("no hosts") << true << false << L({"LoginHost", "ApiHost"})
                            << L({"ConsumerKey", "ConsumerSecret"});
  QTest::newRow("nothing at all") << false << false
                                  << L({"ConsumerKey", "ConsumerSecret", "LoginHost", "ApiHost"})
                                  << QStringList{};
}

void TestMainWindow::missingSettingsAreNamed() {
  QFETCH(bool, consumer);
  QFETCH(bool, hosts);
  QFETCH(QStringList, named);
  QFETCH(QStringList, notNamed);
  {
    // The scope flushes these values to the file before the window is created.
    QSettings file(settingsPath_, QSettings::IniFormat);
    if (consumer) {
      file.setValue(QStringLiteral("Service/ConsumerKey"), QStringLiteral("key"));
      // A recognisable secret, so the check below can show that the message never repeats it.
      file.setValue(QStringLiteral("Service/ConsumerSecret"), QStringLiteral("do-not-show-me"));
    }
    if (hosts) {
      file.setValue(QStringLiteral("Service/LoginHost"), QStringLiteral("127.0.0.1:1"));
      file.setValue(QStringLiteral("Service/ApiHost"), QStringLiteral("127.0.0.1:1"));
    }
  }
  auto window = openWindow();
  modal::TWatchdog watchdog;
  modal::TMessage seen;
  // Set up before the click, because the message box opens and must be answered inside the click.
  modal::AcceptNextMessage(&seen);
  window->ConnectBtn->click();

  QCOMPARE(seen.title, QStringLiteral("Pellucard"));
  for (const QString& key : named) QVERIFY2(seen.text.contains(key), qPrintable(seen.text));
  for (const QString& key : notNamed) QVERIFY2(!seen.text.contains(key), qPrintable(seen.text));
  // The message gives the settings file's path and the [Service] section to edit.
  QVERIFY2(seen.text.contains(settingsPath_), qPrintable(seen.text));
  QVERIFY(seen.text.contains(QStringLiteral("[Service]")));
  QVERIFY(!seen.text.contains(QStringLiteral("do-not-show-me")));
  QCOMPARE(seen.format, Qt::PlainText);  // it names a file path
  // Nothing else happened.
  QCOMPARE(window->ConnectBtn->text(), QStringLiteral("&Connect"));
  QCOMPARE(buttonStates(*window), QString());
  // No code prompt means the authorization was never started.
  QCOMPARE(prompts_.asked, 0);
}

void TestMainWindow::enterRunsConnect() {
  auto window = openWindow();  // no settings: Connect answers with its message
  modal::TWatchdog watchdog;
  modal::TMessage seen;
  modal::AcceptNextMessage(&seen);
  // The edit is enabled only while the box is checked, and a disabled edit cannot take focus.
  window->CheckBox1->setChecked(true);
  window->ProxyEd->setFocus();
  // Return in a line edit activates the dialog's default button, which is ConnectBtn.
  QTest::keyClick(window->ProxyEd, Qt::Key_Return);
  QVERIFY2(seen.text.contains(QStringLiteral("ConsumerKey")), qPrintable(seen.text));
}

void TestMainWindow::listsShowTheRecords() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  // Records are put into the container directly; FillGroups and FillContacts(nullptr) draw the
  // lists without any group filter.
  populate(w.Contacts());
  w.FillGroups();
  w.FillContacts(nullptr);

  // The deleted group "Gone" is left out; the rest keep their order in the container.
  QCOMPARE(lineTexts(w.GroupsLB),
           (QStringList{kAll, QStringLiteral("Family"), QStringLiteral("Work & Co"),
                        QStringLiteral("Club"), QStringLiteral("Neighbours")}));
  QCOMPARE(w.GroupsLB->currentRow(), -1);
  QCOMPARE(w.CurrentGroupRow(), -1);
  QCOMPARE(TMainFormCont::GroupOfLine(w.GroupsLB->item(0)), nullptr);
  // Row 2 maps to GetGroup(1), since row 0 holds no group.
  QCOMPARE(TMainFormCont::GroupOfLine(w.GroupsLB->item(2)), w.Contacts().GetGroup(1));
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (All contacts)"));
  // Sorted by name; the unnamed contact last, the deleted one left out.
  QCOMPARE(lineTexts(w.ContactsLB),
           L({"Ann Alpha", "Bob Beta", "Eve Echo", "Fay Gone-Member", "(no name)"}));
  QCOMPARE(w.ContactOfLine(3), w.Contacts().GetContact(5));
  QCOMPARE(w.ContactOfLine(4), w.Contacts().GetContact(2));
  QCOMPARE(w.CurrentContactRow(), -1);
  QVERIFY(w.GroupsLB->uniformItemSizes());
  QVERIFY(w.ContactsLB->uniformItemSizes());
  QCOMPARE(buttonStates(w), QString());
}

void TestMainWindow::groupLineFiltersContacts_data() {
  // Each row gives the line to click, the contacts then expected, the Contacts box title and the
  // enabled buttons.
  QTest::addColumn<QString>("group");
  QTest::addColumn<QStringList>("contacts");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("buttons");
  // Eve is a member through "G1"; Fay is not, being only in g3.
  QTest::newRow("a group") << "Family" << L({"Ann Alpha", "Eve Echo"}) << "Contacts (Family)"
                           << "GrEditBtn GrDeleteBtn";
  // A group box shows "&&" as "&".
  QTest::newRow("a name with '&'") << "Work & Co" << L({"Ann Alpha"}) << "Contacts (Work && Co)"
                                   << "GrEditBtn GrDeleteBtn";
  QTest::newRow("a group without members")
      << "Neighbours" << QStringList{} << "Contacts (Neighbours)"
      << "GrEditBtn GrDeleteBtn";
  // The first line shows every listed contact and leaves the group buttons off.
  QTest::newRow("the first line") << kAll
                                  << L({"Ann Alpha", "Bob Beta", "Eve Echo", "Fay Gone-Member",
                                        "(no name)"})
                                  << "Contacts (All contacts)"
                                  << "";
}

void TestMainWindow::groupLineFiltersContacts() {
  QFETCH(QString, group);
  QFETCH(QStringList, contacts);
  QFETCH(QString, caption);
  QFETCH(QString, buttons);
  auto window = openWindow();
  TMainFormCont& w = *window;
  populate(w.Contacts());
  w.FillGroups();
  w.FillContacts(nullptr);

  // -1 means the line's text was not found in the list.
  const int row = clickLine(w.GroupsLB, group);
  QVERIFY(row >= 0);
  QCOMPARE(w.CurrentGroupRow(), row);
  QCOMPARE(lineTexts(w.ContactsLB), contacts);
  QCOMPARE(w.GroupBox1->title(), caption);
  QCOMPARE(buttonStates(w), buttons);
  // The filter is the clicked line's group, which for row 0 is null.
  QCOMPARE(w.GroupFilter(), TMainFormCont::GroupOfLine(w.GroupsLB->item(row)));
}

void TestMainWindow::keyboardSelectsLinesToo() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  populate(w.Contacts());
  w.FillGroups();
  w.FillContacts(nullptr);

  clickLine(w.GroupsLB, 1);  // Family
  // The Down key moves from Family at row 1 to Work & Co at row 2, and filters just as a click
  // does.
  QTest::keyClick(w.GroupsLB, Qt::Key_Down);
  QCOMPARE(w.CurrentGroupRow(), 2);
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (Work && Co)"));
  QCOMPARE(lineTexts(w.ContactsLB), QStringList{QStringLiteral("Ann Alpha")});

  // Clicking row 0 first lifts the Family filter, so the contact lines are Ann, Bob, Eve, Fay and
  // the unnamed one.
  clickLine(w.GroupsLB, 0);
  clickLine(w.ContactsLB, 0);                   // Ann
  QTest::keyClick(w.ContactsLB, Qt::Key_Down);  // Bob: in no group
  QCOMPARE(w.CurrentContact(), w.Contacts().GetContact(1));
  // Only the "All contacts" line is highlighted, since Bob is in no group.
  QCOMPARE(highlightedRows(w.GroupsLB), QList<int>{0});
  QVERIFY(!w.ConRemGrBtn->isEnabled());
}

void TestMainWindow::contactLineHighlightsItsGroups_data() {
  // contactRow indexes the sorted lines: 0 Ann, 1 Bob, 2 Eve, 3 Fay, 4 the unnamed contact.
  QTest::addColumn<int>("contactRow");
  QTest::addColumn<QStringList>("highlighted");
  QTest::addColumn<bool>("removeFromGroup");
  QTest::newRow("in no group") << 1 << QStringList{kAll} << false;
  QTest::newRow("in two groups") << 0 << QStringList{kAll} + L({"Family", "Work & Co"}) << true;
  QTest::newRow("unnamed, in one group") << 4 << QStringList{kAll} + L({"Club"}) << true;
  // Fay's only group is deleted and not listed, so she highlights nothing beyond the first line.
  QTest::newRow("in a deleted group only") << 3 << QStringList{kAll} << false;
}

void TestMainWindow::contactLineHighlightsItsGroups() {
  QFETCH(int, contactRow);
  QFETCH(QStringList, highlighted);
  QFETCH(bool, removeFromGroup);
  auto window = openWindow();
  TMainFormCont& w = *window;
  populate(w.Contacts());
  w.FillGroups();
  w.FillContacts(nullptr);

  clickLine(w.ContactsLB, contactRow);
  QCOMPARE(w.CurrentContactRow(), contactRow);
  // Clicking a contact switches the group list into highlight mode, where it allows several
  // selected lines.
  QVERIFY(w.GroupsHighlightMode());
  QCOMPARE(w.GroupsLB->selectionMode(), QAbstractItemView::MultiSelection);
  QCOMPARE(highlightedRows(w.GroupsLB), rowsOf(w.GroupsLB, highlighted));
  // The count includes the "All contacts" line, e.g. 3 for Ann.
  QCOMPARE(w.HighlightedGroupLineCount(), highlighted.size());
  // "Remove from group" is enabled only when a listed group is highlighted besides the first line.
  QCOMPARE(w.ConRemGrBtn->isEnabled(), removeFromGroup);
  QVERIFY(w.ConEditBtn->isEnabled());
  QVERIFY(w.ConDeleteBtn->isEnabled());
  QVERIFY(w.ConAddGrBtn->isEnabled());
  QVERIFY(!w.GrEditBtn->isEnabled());
  // The contact list is left as it was.
  QCOMPARE(w.ContactsLB->count(), 5);
}

void TestMainWindow::groupLineAfterContactLineSwitchesBack() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  populate(w.Contacts());
  w.FillGroups();
  w.FillContacts(nullptr);

  // The list then shows Ann and Eve, so row 1 of the contacts is Eve.
  clickLine(w.GroupsLB, 1);  // Family: Ann, Eve
  QVERIFY(w.GrEditBtn->isEnabled());
  clickLine(w.ContactsLB, 1);  // Eve: Family only
  // A group line is current, yet the group buttons are off in highlight mode.
  QCOMPARE(w.GroupsLB->currentRow(), 1);
  QCOMPARE(w.CurrentGroupRow(), 1);
  // Rows 0 and 1 are All contacts and Family, Eve's only group.
  QCOMPARE(highlightedRows(w.GroupsLB), (QList<int>{0, 1}));
  QCOMPARE(buttonStates(w), QStringLiteral("ConEditBtn ConDeleteBtn ConAddGrBtn ConRemGrBtn"));
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (Family)"));

  // Clicking a highlighted group line selects it (it is not unhighlighted).
  clickLine(w.GroupsLB, 2);  // Work & Co, not highlighted
  // Clicking a group line leaves highlight mode and filters the contacts to that group again.
  QVERIFY(!w.GroupsHighlightMode());
  QCOMPARE(highlightedRows(w.GroupsLB), QList<int>{2});
  QCOMPARE(w.CurrentGroupRow(), 2);
  QCOMPARE(lineTexts(w.ContactsLB), QStringList{QStringLiteral("Ann Alpha")});
  QCOMPARE(buttonStates(w), QStringLiteral("GrEditBtn GrDeleteBtn"));

  clickLine(w.ContactsLB, 0);  // Ann: Family and Work & Co
  // Ann highlights All, Family and Work & Co.
  QCOMPARE(highlightedRows(w.GroupsLB), (QList<int>{0, 1, 2}));
  clickLine(w.GroupsLB, 1);  // highlighted already: becomes the one selected line
  QVERIFY(!w.GroupsHighlightMode());
  QCOMPARE(highlightedRows(w.GroupsLB), QList<int>{1});
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (Family)"));
  // Two lines: Family's members Ann and Eve.
  QCOMPARE(w.ContactsLB->count(), 2);
}

void TestMainWindow::deletingAContact() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  populate(w.Contacts());
  w.FillGroups();
  w.FillContacts(nullptr);
  // Kept as a pointer to check the record itself after the line is gone.
  TYContact* ann = w.Contacts().GetContact(0);

  clickLine(w.ContactsLB, 0);
  QVERIFY(w.ConRemGrBtn->isEnabled());
  // Deleting only marks the record; it stays in the container until a store.
  QTest::mouseClick(w.ConDeleteBtn, Qt::LeftButton);

  QCOMPARE(ann->ChangeState, csDeleted);
  QVERIFY(!lineTexts(w.ContactsLB).contains(QStringLiteral("Ann Alpha")));
  QCOMPARE(w.ContactsLB->count(), 4);
  // No line stays current after the delete, so all contact buttons go off and only Store stays on.
  QCOMPARE(w.CurrentContactRow(), -1);
  QCOMPARE(w.ContactsLB->selectionModel()->selectedIndexes().size(), 0);
  QCOMPARE(buttonStates(w), QStringLiteral("StoreBtn"));
  QCOMPARE(w.Contacts().ContactCount(), 6);  // the record stays until a store

  // Not listed again when the lists are rebuilt.
  w.FillGroups();
  w.FillContacts(nullptr);
  QVERIFY(!lineTexts(w.ContactsLB).contains(QStringLiteral("Ann Alpha")));
  // Row 1 is Family, whose only remaining member is Eve.
  clickLine(w.GroupsLB, 1);
  QCOMPARE(lineTexts(w.ContactsLB), QStringList{QStringLiteral("Eve Echo")});
  QVERIFY(w.StoreBtn->isEnabled());
}

void TestMainWindow::deletingAGroup() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  populate(w.Contacts());
  w.FillGroups();
  w.FillContacts(nullptr);
  TYGroup* family = w.Contacts().GetGroup(0);
  TYContact* ann = w.Contacts().GetContact(0);

  clickLine(w.GroupsLB, 1);  // Family: Ann, Eve
  // Family is row 1 and was just selected.
  QTest::mouseClick(w.GrDeleteBtn, Qt::LeftButton);

  QCOMPARE(family->ChangeState, csDeleted);
  // Deleting the group takes it out of each member's categories and marks the changed contact
  // modified.
  QVERIFY(!ann->InGroup(*family));
  QCOMPARE(ann->ChangeState, csModified);
  QCOMPARE(lineTexts(w.GroupsLB),
           (QStringList{kAll, QStringLiteral("Work & Co"), QStringLiteral("Club"),
                        QStringLiteral("Neighbours")}));
  // The selection is cleared along with the deleted line.
  QCOMPARE(w.CurrentGroupRow(), -1);
  QCOMPARE(w.GroupsLB->selectedItems().size(), 0);
  QCOMPARE(buttonStates(w), QStringLiteral("StoreBtn"));
  // The contact list is not rebuilt: it still shows the former members.
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (Family)"));
  QCOMPARE(lineTexts(w.ContactsLB),
           (QStringList{QStringLiteral("Ann Alpha"), QStringLiteral("Eve Echo")}));

  // A former member no longer highlights it.
  clickLine(w.ContactsLB, 0);                                 // Ann
  // After the delete, row 1 holds Work & Co.
  QCOMPARE(highlightedRows(w.GroupsLB), (QList<int>{0, 1}));  // All, Work & Co
  clickLine(w.ContactsLB, 1);                                 // Eve: Family was her only group
  QCOMPARE(highlightedRows(w.GroupsLB), QList<int>{0});
  QVERIFY(!w.ConRemGrBtn->isEnabled());
}

void TestMainWindow::closingAsksBeforeDiscarding_data() {
  // answer 0 means no question is expected to appear.
  QTest::addColumn<bool>("pending");
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("closed");
  QTest::newRow("nothing pending: no question") << false << 0 << true;
  QTest::newRow("pending, Yes: closes") << true << int(QMessageBox::Yes) << true;
  QTest::newRow("pending, No: stays open") << true << int(QMessageBox::No) << false;
}

void TestMainWindow::closingAsksBeforeDiscarding() {
  QFETCH(bool, pending);
  QFETCH(int, answer);
  QFETCH(bool, closed);
  auto window = openWindow();
  TMainFormCont& w = *window;
  populate(w.Contacts());
  // populate leaves Dee deleted, Eve modified and Fay new, so every record is set unchanged before
  // the case without pending changes.
  if (!pending) {
    // The question follows the records, not the button: settle every one.
    for (const auto& g : w.Contacts().GroupList) g->ChangeState = csUnchanged;
    for (const auto& c : w.Contacts().ContactList) c->ChangeState = csUnchanged;
  }
  w.FillGroups();
  w.FillContacts(nullptr);
  if (pending) {
    // Row 1 is Bob, index 1 in the container.
    clickLine(w.ContactsLB, 1);
    w.ConDeleteBtn->click();
    QVERIFY(w.StoreBtn->isEnabled());
  }
  modal::TWatchdog watchdog;
  modal::TMessage seen;
  QMessageBox::StandardButtons offered;
  // An answer is installed only when a question is expected.
  if (answer) AnswerNextQuestion(QMessageBox::StandardButton(answer), &seen, &offered);
  // close returns false when the user keeps the window open.
  QCOMPARE(w.close(), closed);
  QCOMPARE(w.isVisible(), !closed);
  if (answer) {
    QCOMPARE(seen.title, QStringLiteral("Pellucard"));
    QCOMPARE(seen.text, QStringLiteral("Discard the changes that have not been stored?"));
    QCOMPARE(offered, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.format, Qt::PlainText);
  }
  if (!closed) {
    // The changes are still there.
    QVERIFY(w.StoreBtn->isEnabled());
    // Bob is still marked deleted, so nothing was discarded.
    QCOMPARE(w.Contacts().GetContact(1)->ChangeState, csDeleted);
  }
}

void TestMainWindow::fillingManyContactsKeepsTheRecords() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  TYContacts& book = w.Contacts();
  // 25000 contacts and no groups.
  for (int i = 0; i < 25000; ++i) {
    TYContact* c = book.AddContact();
    c->FirstName = QStringLiteral("Person");
    c->LastName = QString::number(i);
    c->ChangeState = csUnchanged;
  }
  w.FillGroups();
  w.FillContacts(nullptr);
  // The checks below expect line i to hold record i, so the lines follow the numbers in the last
  // names.
  QCOMPARE(w.ContactsLB->count(), 25000);
  QCOMPARE(w.ContactOfLine(24999), book.GetContact(24999));
  QCOMPARE(w.ContactsLB->text(12345), QStringLiteral("Person 12345"));
  // Scrolling has to reach the last of 25000 lines before the click lands.
  clickLine(w.ContactsLB, 24999);
  QCOMPARE(w.CurrentContact(), book.GetContact(24999));
}

// ---------------------------------------------------------------------------

void TestMainWindow::connectListsGroupsAndContacts() {
  writeServiceSettings();
  auto window = openWindow();
  TMainFormCont& w = *window;
  // The connect goes through prompts_, which approves on the emulator.
  connectOk(w);

  // The emulator's own record of groups and contacts, used to check what the window lists.
  const QJsonObject state = emulator().state();
  TYContacts& book = w.Contacts();
  QStringList groups{kAll};
  for (int i = 0; i < book.GroupCount(); ++i) groups << book.GetGroup(i)->Name;
  QStringList serviceGroups{kAll};
  for (const QJsonValue& g : state.value(QStringLiteral("groups")).toArray())
    serviceGroups << g.toObject().value(QStringLiteral("name")).toString();
  // Group lines follow the container's order, while the comparison with the service ignores order.
  QCOMPARE(lineTexts(w.GroupsLB), groups);
  std::sort(groups.begin(), groups.end());
  std::sort(serviceGroups.begin(), serviceGroups.end());
  QCOMPARE(groups, serviceGroups);

  // Every contact once, sorted by name.
  QStringList contacts;
  // ContactLineText gives the line text of each container contact.
  for (int i = 0; i < book.ContactCount(); ++i) contacts << ContactLineText(*book.GetContact(i));
  QStringList lines = lineTexts(w.ContactsLB);
  std::sort(lines.begin(), lines.end());
  std::sort(contacts.begin(), contacts.end());
  QCOMPARE(lines, contacts);
  QCOMPARE(contacts.size(), state.value(QStringLiteral("contacts")).toArray().size());
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (All contacts)"));
  QCOMPARE(w.CurrentGroupRow(), -1);
  QCOMPARE(w.CurrentContactRow(), -1);
  // Only the add buttons are on while nothing is selected.
  QCOMPARE(buttonStates(w), QStringLiteral("GrAddBtn ConAddBtn"));
  // One browser page and one code question per connect.
  QCOMPARE(prompts_.opened.size(), 1);
  QCOMPARE(prompts_.asked, 1);

  // A group of the service filters to its members, as the service lists them.
  QHash<QString, QJsonArray> categoriesOf;
  // Maps each service contact id to its categories array, used to work out which contacts belong
  // to each group.
  for (const QJsonValue& c : state.value(QStringLiteral("contacts")).toArray())
    categoriesOf.insert(c.toObject().value(QStringLiteral("id")).toString(),
                        c.toObject().value(QStringLiteral("categories")).toArray());
  int withMembers = -1;
  QStringList members;
  // Stops at the first group row with at least one member, so the click below filters to a
  // non-empty list.
  for (int row = 1; row < w.GroupsLB->count() && withMembers < 0; ++row) {
    const QString id = QString::fromLatin1(TMainFormCont::GroupOfLine(w.GroupsLB->item(row))->Id);
    members.clear();
    for (int i = 0; i < book.ContactCount(); ++i) {
      const QString contactId = QString::fromLatin1(book.GetContact(i)->Id);
      // Every contact in the container must also be known to the service.
      QVERIFY2(categoriesOf.contains(contactId), qPrintable(contactId));
      if (categoriesOf.value(contactId).contains(QJsonValue(id)))
        members << ContactLineText(*book.GetContact(i));
    }
    if (!members.isEmpty()) withMembers = row;
  }
  // The service state must contain at least one group with members.
  QVERIFY(withMembers > 0);
  clickLine(w.GroupsLB, withMembers);
  QStringList shown = lineTexts(w.ContactsLB);
  std::sort(shown.begin(), shown.end());
  std::sort(members.begin(), members.end());
  QCOMPARE(shown, members);
}

void TestMainWindow::proxySettingsReachTheContainer_data() {
  QTest::addColumn<bool>("useProxy");
  // "<proxy>" and -1 stand for the test proxy's address, known only after the proxy starts.
  QTest::addColumn<QString>("hostEdit");  // "<proxy>": the test proxy's host
  QTest::addColumn<int>("portEdit");      // -1: the test proxy's port
  QTest::addColumn<QByteArray>("host");
  QTest::addColumn<int>("port");
  QTest::addColumn<bool>("throughProxy");
  QTest::newRow("unchecked: cleared although the edits hold values")
      << false << "<proxy>" << -1 << QByteArray() << 0 << false;
  // An empty host turns the proxy off even when checked, but the port still reaches the container
  // as typed.
  QTest::newRow("checked with an empty host: no proxy, the port as set")
      << true << "" << 8123 << QByteArray() << 8123 << false;
  QTest::newRow("checked: every request through the proxy")
      << true << "<proxy>" << -1 << QByteArray("<proxy>") << -1 << true;
}

void TestMainWindow::proxySettingsReachTheContainer() {
  QFETCH(bool, useProxy);
  QFETCH(QString, hostEdit);
  QFETCH(int, portEdit);
  QFETCH(QByteArray, host);
  QFETCH(int, port);
  QFETCH(bool, throughProxy);
  // A local proxy that records each request line it sees.
  testsupport::Tinyproxy proxy;
  if (hostEdit == QStringLiteral("<proxy>")) hostEdit = QString::fromLatin1(proxy.host());
  if (portEdit < 0) portEdit = proxy.port();
  if (host == "<proxy>") host = proxy.host();
  if (port < 0) port = proxy.port();

  writeServiceSettings();
  auto window = openWindow();
  TMainFormCont& w = *window;
  // Values left in the edits from an earlier use of the proxy.
  w.CheckBox1->setChecked(true);
  w.ProxyEd->setText(hostEdit);
  w.PortEd->setValue(portEdit);
  w.CheckBox1->setChecked(useProxy);
  // Stale values in the container show that the connect replaces them from the window's edits.
  w.Contacts().SetProxyServer("stale.invalid");
  w.Contacts().SetProxyPort(1);

  connectOk(w);
  QCOMPARE(w.Contacts().HTTP->proxyHost(), host);
  QCOMPARE(w.Contacts().HTTP->proxyPort(), port);
  const QList<QByteArray> lines = proxy.requestLines();
  // The proxy sees traffic only when it is used.
  QCOMPARE(!lines.isEmpty(), throughProxy);
  if (throughProxy) {
    const QByteArray all = lines.join('\n');
    // The login host is reached through a tunnel, while requests to the API host go through the
    // proxy as absolute-URL GETs.
    QVERIFY2(all.contains("CONNECT " + emulator().loginHost()), all.constData());
    QVERIFY2(all.contains("GET http://" + emulator().apiHost() + "/v1/user/"), all.constData());
  }
}

void TestMainWindow::failedConnectLeavesEmptyLists_data() {
  QTest::addColumn<bool>("connectedBefore");
  // "fault" makes the service fail a request, "cancel" makes the code prompt return false.
  QTest::addColumn<QString>("failure");  // "fault" or "cancel"
  QTest::addColumn<bool>("errorBox");
  QTest::newRow("service error on the groups") << false << "fault" << true;
  QTest::newRow("service error on a refresh") << true << "fault" << true;
  QTest::newRow("code prompt cancelled") << false << "cancel" << false;
  QTest::newRow("code prompt cancelled on a refresh") << true << "cancel" << false;
}

void TestMainWindow::failedConnectLeavesEmptyLists() {
  QFETCH(bool, connectedBefore);
  QFETCH(QString, failure);
  QFETCH(bool, errorBox);
  writeServiceSettings();
  auto window = openWindow();
  TMainFormCont& w = *window;
  if (connectedBefore) {
    // A successful connect first, with a contact selected, so the failure must also clear an
    // existing list and its buttons.
    connectOk(w);
    clickLine(w.ContactsLB, 0);
    QVERIFY(w.ConEditBtn->isEnabled());
  }
  if (failure == QStringLiteral("fault")) {
    // Makes the next GET of the categories path fail once with status 500.
    QJsonObject fault{
        {QStringLiteral("path"), QString::fromLatin1(emulator().apiPath("categories"))},
        {QStringLiteral("method"), QStringLiteral("GET")},
        {QStringLiteral("count"), 1},
        {QStringLiteral("kind"), QStringLiteral("status")},
        {QStringLiteral("status"), 500}};
    emulator().fault(fault);
  } else {
    // The service forgets the session, and the container renews as at the
    // start of a run: the renewal is refused, so the code is asked again.
    emulator().revokeTokens();
    w.Contacts().UserGuid.clear();
    // The prompt returns false, which the connect treats as cancelled; no message box follows.
    prompts_.answer = [](QByteArray&) { return false; };
  }

  modal::TWatchdog watchdog;
  modal::TMessage seen;
  // Only the service fault shows a message box.
  if (errorBox) modal::AcceptNextMessage(&seen);
  w.ConnectBtn->click();

  if (errorBox) {
    QCOMPARE(seen.title, QStringLiteral("Pellucard"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QVERIFY2(seen.text.contains(QStringLiteral("500")), qPrintable(seen.text));
    QCOMPARE(seen.format, Qt::PlainText);  // the service's status line
  }
  QCOMPARE(w.GroupsLB->count(), 0);
  QCOMPARE(w.ContactsLB->count(), 0);
  QCOMPARE(buttonStates(w), QString());
  // The caption keeps the state before the failure: Refresh only if a connect succeeded earlier.
  QCOMPARE(w.ConnectBtn->text(),
           connectedBefore ? QStringLiteral("&Refresh") : QStringLiteral("&Connect"));
  QVERIFY(w.ConnectBtn->isEnabled());
  // The busy cursor is taken off on the failure path as well.
  QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::refreshAsksBeforeDiscarding_data() {
  // The value is the object name of the button to click in the question box.
  QTest::addColumn<QString>("answer");
  QTest::newRow("Cancel keeps the changes, downloads nothing") << "CancelBtn";
  QTest::newRow("Discard downloads again") << "DiscardChangesBtn";
  QTest::newRow("Keep downloads and keeps the changes") << "KeepChangesBtn";
}

// A Refresh with pending changes asks whether to keep them ("Keep my
// changes", the default), discard them, or not refresh.
void TestMainWindow::refreshAsksBeforeDiscarding() {
  QFETCH(QString, answer);
  writeServiceSettings();
  auto window = openWindow();
  TMainFormCont& w = *window;
  connectOk(w);
  const QStringList before = lineTexts(w.ContactsLB);
  // The id is kept because the line disappears once the contact is deleted.
  const QByteArray firstId = w.ContactOfLine(0)->Id;
  clickLine(w.ContactsLB, 0);
  w.ConDeleteBtn->click();
  QVERIFY(w.StoreBtn->isEnabled());
  // Requests are cleared so the checks below see only those made by the refresh.
  emulator().clearRequests();

  modal::TWatchdog watchdog;
  QString text, title, defaultButton;
  modal::AnswerNext([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    QVERIFY(box);
    text = box->text();
    title = box->windowTitle();
    defaultButton = box->defaultButton() ? box->defaultButton()->objectName() : QString();
    // The button is found by its object name, as the table gives it.
    box->findChild<QAbstractButton*>(answer)->click();
  });
  w.ConnectBtn->click();
  QVERIFY2(text.startsWith(QStringLiteral("Some changes are not stored yet.")), qPrintable(text));
  QCOMPARE(title, QStringLiteral("Pellucard"));
  QCOMPARE(defaultButton, QStringLiteral("KeepChangesBtn"));

  // Looks the record up by id, since a download may have replaced the records; returns -1 when
  // none matches.
  auto state = [&w, &firstId] {
    for (const auto& c : w.Contacts().ContactList)
      if (c->Id == firstId) return int(c->ChangeState);
    return -1;
  };
  if (answer == QLatin1String("CancelBtn")) {
    // Cancel sends no request and leaves the list without the deleted line.
    QCOMPARE(emulator().requests().size(), 0);
    QCOMPARE(lineTexts(w.ContactsLB), before.mid(1));
    QCOMPARE(state(), int(csDeleted));
    QVERIFY(w.StoreBtn->isEnabled());
    QVERIFY(w.ConAddBtn->isEnabled());
  } else if (answer == QLatin1String("DiscardChangesBtn")) {
    QVERIFY(emulator().requests().size() > 0);
    QCOMPARE(lineTexts(w.ContactsLB), before);
    // The download replaced every record: nothing is left to store.
    QVERIFY(!w.StoreBtn->isEnabled());
  } else {
    // Keep downloads again but reapplies the pending delete, so the line stays hidden and Store
    // stays on.
    QVERIFY(emulator().requests().size() > 0);
    QCOMPARE(lineTexts(w.ContactsLB), before.mid(1));
    QCOMPARE(state(), int(csDeleted));
    QVERIFY(w.StoreBtn->isEnabled());
  }
}

void TestMainWindow::settingsFilledInLaterAreRead() {
  // Connect reads the settings file when clicked, not when the window opens.
  auto window = openWindow();  // an empty settings file
  modal::TWatchdog watchdog;
  modal::TMessage seen;
  modal::AcceptNextMessage(&seen);
  window->ConnectBtn->click();
  QVERIFY(seen.text.contains(QStringLiteral("ConsumerKey")));

  writeServiceSettings();  // the user fills in the file while the window is open
  connectOk(*window);
  // The key written later has reached the container.
  QCOMPARE(window->Contacts().ConsumerKey, emulator().consumerKey());
}

// The whole road: the browser opens the authorization page (caught by a URL
// handler), the user types a wrong code, then the approved one, into the
// program's own prompt; the session written at the end serves the next run
// without any prompt.
void TestMainWindow::realRoadOfConnect() {
  writeServiceSettings();
  testsupport::Emulator& emu = emulator();
  // Real prompt dialogs replace the recording ones for this test.
  TQtPrompts qtPrompts;
  InstallDesktopPrompts(&qtPrompts);
  // The handler is invoked by slot name, so openUrl has to be a slot.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
  QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
  // Its destructor runs even when a failed check returns early, which restores the URL handlers
  // and the test prompts for the tests after this one.
  struct Restore {
    TTestPrompts* prompts;
    ~Restore() {
      QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
      QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
      InstallDesktopPrompts(prompts);
    }
  } restore{&prompts_};

  QStringList seenPrompts;
  modal::TMessage wrongCode;
  // Records title, label and prefilled code as one string, types the code into CodeEd and presses
  // OK.
  auto typeCode = [&seenPrompts](QWidget* widget, const QByteArray& code) {
    auto* input = qobject_cast<TCodePrompt*>(widget);
    if (!input) {
      if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
      QTest::qFail("expected the code prompt", __FILE__, __LINE__);
      return;
    }
    seenPrompts << input->windowTitle() + QLatin1Char('|') + input->labelText() + QLatin1Char('|') +
                       input->code();
    auto* edit = input->findChild<QLineEdit*>(QStringLiteral("CodeEd"));
    QTest::keyClicks(edit, QString::fromLatin1(code));
    input->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  };

  {
    auto window = openWindow();
    modal::TWatchdog watchdog;
    // Each modal opens inside the previous one's OK click, so each handler installs the next
    // answer before clicking: first prompt, wrong-code box, second prompt.
    modal::AnswerNext([&](QWidget* first) {
      modal::AnswerNext([&](QWidget* box) {
        modal::AnswerNext([&](QWidget* second) { typeCode(second, emu.approve()); });
        auto* message = qobject_cast<QMessageBox*>(box);
        if (!message) {
          QTest::qFail("expected the wrong-code message", __FILE__, __LINE__);
          return;
        }
        wrongCode = modal::TMessage{message->windowTitle(), message->text(), message->icon(),
                                    message->textFormat()};
        message->button(QMessageBox::Ok)->click();
      });
      typeCode(first, "not-the-code");
    });
    window->ConnectBtn->click();

    // One authorization page for both code attempts.
    QCOMPARE(browserUrls_.size(), 1);
    const QUrl page = browserUrls_.first();
    QCOMPARE(page.scheme(), QStringLiteral("https"));
    // The page is served by the emulator's login host.
    QCOMPARE(QByteArray(page.authority().toLatin1()), emu.loginHost());
    QVERIFY2(page.query().contains(QStringLiteral("oauth_token=")), qPrintable(page.toString()));
    // Both prompts share this title and label, and the code field starts empty.
    const QString prompt = QStringLiteral("Pellucard|Enter your code here:|");
    QCOMPARE(seenPrompts, (QStringList{prompt, prompt}));
    QCOMPARE(wrongCode.title, QStringLiteral("Error"));
    QCOMPARE(wrongCode.text, QStringLiteral("Wrong code! Try again."));
    QCOMPARE(wrongCode.icon, QMessageBox::Critical);
    QCOMPARE(wrongCode.format, Qt::PlainText);
    QCOMPARE(window->ConnectBtn->text(), QStringLiteral("&Refresh"));
    // One line more than the service's groups: the "All contacts" line.
    QCOMPARE(window->GroupsLB->count(), emu.state()[QStringLiteral("groups")].toArray().size() + 1);
    QCOMPARE(window->ContactsLB->count(), emu.state()[QStringLiteral("contacts")].toArray().size());
  }

  // The session was written on the way out ...
  TSessionFile session(sessionPath_);
  // Leaving the block destroyed the window, which wrote all three session values.
  QVERIFY(!session.readString("Session", "Token").isEmpty());
  QVERIFY(!session.readString("Session", "TokenSecret").isEmpty());
  QVERIFY(!session.readString("Session", "SessionHandle").isEmpty());
  QCOMPARE(modeBits(sessionPath_), 0600);

  // ... and the next run renews the token without asking anybody.
  emu.clearRequests();
  browserUrls_.clear();
  {
    auto window = openWindow();
    modal::TWatchdog watchdog;
    // Without the URL handler, connectOk succeeds only if no browser page is needed.
    connectOk(*window);
  }
  QVERIFY(browserUrls_.isEmpty());
  QStringList loginPaths;
  for (const QJsonValue& r : emu.requests())
    if (r[QStringLiteral("endpoint")].toString() == QStringLiteral("login"))
      loginPaths << r[QStringLiteral("path")].toString();
  // The only login request is the token renewal at get_token.
  QCOMPARE(loginPaths, QStringList{QStringLiteral("/oauth/v2/get_token")});
}

// Creates the application object and runs every private slot in declaration order, with init and
// cleanup around each.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
