// The File menu's "Export contacts..." and "Import contacts...": which
// contacts an export writes and in which version, and what an import shows
// and adds (look-alikes skipped or not, unreadable cards listed, new groups
// made, "Store changes" enabled, nothing added on Cancel). The file dialogs
// and the two forms are answered from a timer.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <memory>

#include "contact_list.h"
#include "list_lines.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "vcard.h"
#include "vcard_forms.h"
#include "window_fixture.h"

using modal::Child;
using namespace listlines;

namespace {

// Builds QStrings from UTF-8 literals, so texts such as the em dash in the summary's caption
// compare correctly.
QString U(const char* text) {
  return QString::fromUtf8(text);
}

// Answers the file dialog that opens next with path; then() runs just before,
// to schedule the answer to the dialog that follows.
void answerFileDialog(const QString& path, const std::function<void()>& then = {}) {
  modal::AnswerNext([path, then](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    // Any other window fails the test and is closed, so its modal loop ends instead of waiting for
    // an answer that never comes.
    if (!dialog) {
      QTest::qFail("expected a file dialog", __FILE__, __LINE__);
      widget->close();
      return;
    }
    dialog->selectFile(path);
    if (then) then();
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept()
  });
}

void clickOk(QWidget* dialog) {
  // Every form answered here is expected to carry a QDialogButtonBox named "Buttons".
  Child<QDialogButtonBox>(dialog, "Buttons")->button(QDialogButtonBox::Ok)->click();
}

QStringList firstNames(const TVCardFile& file) {
  QStringList names;
  // Names come back in the file's card order, so the comparisons with the expected lists also
  // check the order the export wrote.
  for (const TVCard& card : file.cards) names << card.text(&TYContact::FirstName);
  return names;
}

}  // namespace

class TestVCardCommands : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void menuCommands();
  void exportScope_data();
  void exportScope();
  void exportCancelled();
  void exportProposesAFileName_data();
  void exportProposesAFileName();
  void import_data();
  void import();
  void importCancelled();
  void importListsSkippedLines();

 private:
  QString writeFile(const char* name, const QByteArray& bytes);

  // Each test opens a fresh fixture in init() and ends it in cleanup(); window_ points into it and
  // is cleared before it ends.
  testsupport::WindowFixture fixture_;  // no settings file, no emulator
  TMainFormCont* window_ = nullptr;
};

// A connected window over a small book. Groups: Family (g1), Work (g2).
// Contacts: Ann Alpha (Family, ann@example.org), Bob Beta (Family, Work,
// mobile +49 171 2), Cy Cole (none), Dee Dell (deleted).
void TestVCardCommands::init() {
  QVERIFY(fixture_.beginWithoutSettings());
  window_ = &fixture_.open(testsupport::WindowFixture::Dialogs::included);
  TYContacts& book = window_->Contacts();
  // Ids and csUnchanged make these groups count as already stored; Family is index 0 and Work
  // index 1, which the import test relies on.
  for (const auto& [id, name] : {std::pair{"g1", "Family"}, std::pair{"g2", "Work"}}) {
    TYGroup* g = book.AddGroup();
    g->Id = id;
    g->Name = QString::fromLatin1(name);
    g->ChangeState = csUnchanged;
  }
  struct Person {
    const char* first;
    const char* last;
    QList<QByteArray> groups;
  };
  const Person people[] = {{"Ann", "Alpha", {"g1"}},
                           {"Bob", "Beta", {"g1", "g2"}},
                           {"Cy", "Cole", {}},
                           {"Dee", "Dell", {"g1"}}};
  for (const Person& p : people) {
    TYContact* c = book.AddContact();
    c->Id = QByteArray("c-") + p.first;
    c->FirstName = QString::fromLatin1(p.first);
    c->LastName = QString::fromLatin1(p.last);
    // Categories holds group ids, which is how a contact belongs to Family or Work.
    for (const QByteArray& g : p.groups) c->Categories.Append(g);
    // csUnchanged everywhere means nothing waits to be stored, so "Store changes" only turns on
    // when a command adds something.
    c->ChangeState = csUnchanged;
  }
  book.GetContact(0)->EMail = U("ann@example.org");
  book.GetContact(1)->Mobile = U("+49 171 2");
  // Dee is still in Family but deleted, so no export writes her and the contact list does not show
  // her.
  book.GetContact(3)->ChangeState = csDeleted;
  // The import and export commands follow ConAddBtn's enabled state (see menuCommands), so the
  // book counts as loaded from here on.
  window_->ConAddBtn->setEnabled(true);
  window_->GrAddBtn->setEnabled(true);
  window_->FillGroups();
  window_->FillContacts(nullptr);
  // Later checks such as isVisible() on a dialog's controls assume a shown main window.
  QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestVCardCommands::cleanup() {
  window_ = nullptr;
  fixture_.end();
}

QString TestVCardCommands::writeFile(const char* name, const QByteArray& bytes) {
  const QString path = fixture_.path(QLatin1String(name));
  QFile file(path);
  // An empty path means the file could not be written; callers check for it before triggering a
  // command.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// Both commands stand in the File menu and wait for a book, as "New contact" does.
void TestVCardCommands::menuCommands() {
  TMainFormCont& w = *window_;
  QVERIFY(w.FileMenu->actions().contains(w.ImportAct));
  QVERIFY(w.FileMenu->actions().contains(w.ExportAct));
  QVERIFY(w.ImportAct->isEnabled());
  // Turning the button off takes both commands with it, and turning it on brings them back.
  w.ConAddBtn->setEnabled(false);
  QVERIFY(!w.ImportAct->isEnabled());
  QVERIFY(!w.ExportAct->isEnabled());
  w.ConAddBtn->setEnabled(true);
  QVERIFY(w.ExportAct->isEnabled());
}

void TestVCardCommands::exportScope_data() {
  QTest::addColumn<QString>("scope");  // the radio button chosen
  QTest::addColumn<int>("version");    // index in VersionCB
  QTest::addColumn<QStringList>("expected");
  // Dee is deleted, so "all" gives three cards; Family gives Ann and Bob; index 0 writes 3.0 and
  // index 1 writes 4.0.
  QTest::newRow("all, 3.0") << U("AllRB") << 0 << QStringList{U("Ann"), U("Bob"), U("Cy")};
  QTest::newRow("all, 4.0") << U("AllRB") << 1 << QStringList{U("Ann"), U("Bob"), U("Cy")};
  QTest::newRow("the group shown") << U("GroupRB") << 0 << QStringList{U("Ann"), U("Bob")};
  QTest::newRow("the selected contact") << U("SelectedRB") << 1 << QStringList{U("Bob")};
}

void TestVCardCommands::exportScope() {
  QFETCH(QString, scope);
  QFETCH(int, version);
  QFETCH(QStringList, expected);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  // With a group shown the GroupRB choice is offered; SelectedRB is offered only after a contact
  // has been clicked, as checked below.
  clickLine(w.GroupsLB, U("Family"));
  if (scope == U("SelectedRB")) clickLine(w.ContactsLB, U("Bob Beta"));
  const QString path = fixture_.path(U("out.vcf"));

  bool groupOffered = false, selectedOffered = false;
  // The offered choices are read before anything is changed. The file dialog's answer must be
  // queued before OK is clicked, since that dialog opens as soon as the form closes.
  modal::AnswerNext([&](QWidget* form) {
    groupOffered = Child<QRadioButton>(form, "GroupRB")->isEnabled();
    selectedOffered = Child<QRadioButton>(form, "SelectedRB")->isEnabled();
    Child<QRadioButton>(form, scope.toLatin1().constData())->setChecked(true);
    Child<QComboBox>(form, "VersionCB")->setCurrentIndex(version);
    answerFileDialog(path);
    clickOk(form);
  });
  // trigger() returns only after the form and the file dialog have been answered and the file is
  // written.
  w.ExportAct->trigger();

  QVERIFY(groupOffered);
  QCOMPARE(selectedOffered, scope == U("SelectedRB"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QVERIFY(bytes.contains(version == 1 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n"));
  const TVCardFile read = ReadVCards(bytes);
  // Reading the written file back must raise no faults, whichever version was chosen.
  QVERIFY(read.faults.empty());
  QCOMPARE(firstNames(read), expected);
}

void TestVCardCommands::exportCancelled() {
  modal::TWatchdog watchdog;
  const QString path = fixture_.path(U("never.vcf"));
  modal::AnswerNext([&](QWidget* form) {
    // Queued before OK for the same reason as in exportScope: the save dialog opens as soon as the
    // form closes, and here it is rejected.
    modal::AnswerNext([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    clickOk(form);
  });
  window_->ExportAct->trigger();
  // The form was confirmed with its defaults, so only the rejected save dialog stands between the
  // command and a written file.
  QVERIFY(!QFile::exists(path));
}

void TestVCardCommands::exportProposesAFileName_data() {
  QTest::addColumn<bool>("documentsFolder");  // whether the home folder has one
  QTest::newRow("in the documents folder") << true;
  QTest::newRow("in the home folder without one") << false;
}

// The save dialog proposes contacts.vcf in the documents folder, or in the
// home folder when there is none (never a folder's name as the file name).
void TestVCardCommands::exportProposesAFileName() {
  QFETCH(bool, documentsFolder);
  modal::TWatchdog watchdog;
  const QString home = fixture_.path(U("home"));
  // XDG_CONFIG_HOME is pointed at this empty .config below, so the real user's folder settings
  // stay out of the lookup.
  QVERIFY(QDir().mkpath(home + U("/.config")));
  if (documentsFolder) QVERIFY(QDir().mkpath(home + U("/Documents")));
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  // The guard puts the environment back even when a QVERIFY or QCOMPARE leaves the test early.
  const auto restore = qScopeGuard([&] {
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", oldConfig);
  });
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + U("/.config")));

  QStringList proposed;
  modal::AnswerNext([&](QWidget* form) {
    modal::AnswerNext([&](QWidget* widget) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      // Anything but a file dialog leaves proposed empty, which the comparison below reports.
      if (dialog) proposed = dialog->selectedFiles();
      qobject_cast<QDialog*>(widget)->reject();
    });
    clickOk(form);
  });
  window_->ExportAct->trigger();
  const QString folder = documentsFolder ? home + U("/Documents") : home;
  QCOMPARE(proposed, QStringList{folder + U("/contacts.vcf")});
}

void TestVCardCommands::import_data() {
  QTest::addColumn<bool>("skip");
  QTest::addColumn<QStringList>("lines");  // the contact list afterwards
  // With skipping only Eve is added; without it the two look-alikes come in as well, which is why
  // Ann Alpha and Bob Beta each show twice.
  QTest::newRow("look-alikes skipped")
      << true << QStringList{U("Ann Alpha"), U("Bob Beta"), U("Cy Cole"), U("Eve Ekker")};
  QTest::newRow("look-alikes added")
      << false << QStringList{U("Ann Alpha"), U("Ann Alpha"), U("Bob Beta"),
                              U("Bob Beta"),  U("Cy Cole"),   U("Eve Ekker")};
}

// A file of five cards: Eve (new, in Family and the new group Chess), a card
// with Ann's e-mail address, one with Bob's name and mobile number, and two
// that cannot be read (lines 15 and 18).
void TestVCardCommands::import() {
  QFETCH(bool, skip);
  QFETCH(QStringList, lines);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  TYContacts& book = w.Contacts();
  const QString path =
      writeFile("in.vcf",
                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ekker;Eve\r\nCATEGORIES:Family,Chess\r\n"
                "END:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Alpha;Ann\r\nEMAIL:ANN@example.org\r\n"
                "END:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Beta;Bob\r\nTEL;TYPE=CELL:+49 1712\r\n"
                "this line is broken\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:9.9\r\nN:Nine;Ninja\r\nEND:VCARD\r\n"
                "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Beta;Bob\r\nTEL;CELL:+49 171 2\r\nEND:VCARD\r\n");
  QVERIFY(!path.isEmpty());
  const int contactsBefore = book.ContactCount();

  QString readText, lookAlikeText;
  QStringList faults;
  bool skipOffered = false;
  // The summary opens after the file dialog has closed.
  answerFileDialog(path, [&] {
    // Queued from within the file dialog's answer, so it is in place when the summary opens.
    modal::AnswerNext([&](QWidget* summary) {
      readText = Child<QLabel>(summary, "ReadLbl")->text();
      lookAlikeText = Child<QLabel>(summary, "LookAlikeLbl")->text();
      auto* faultList = Child<QListWidget>(summary, "FaultsLB");
      for (int i = 0; i < faultList->count(); ++i) faults << faultList->item(i)->text();
      // The state before it is changed, to check that skipping look-alikes is what the summary
      // proposes.
      skipOffered = Child<QCheckBox>(summary, "SkipCB")->isChecked();
      Child<QCheckBox>(summary, "SkipCB")->setChecked(skip);
      clickOk(summary);
    });
  });
  w.ImportAct->trigger();

  QCOMPARE(readText, U("in.vcf — cards read: 3"));
  QVERIFY2(lookAlikeText.startsWith(U("Cards that look like")) && lookAlikeText.endsWith(U(": 2")),
           qPrintable(lookAlikeText));
  QVERIFY(skipOffered);
  QCOMPARE(faults.size(), 2);
  QVERIFY2(faults[0].startsWith(U("Line 15: ")), qPrintable(faults[0]));
  QVERIFY2(faults[1].startsWith(U("Line 18: ")) && faults[1].contains(U("9.9")),
           qPrintable(faults[1]));

  // Skipping adds only Eve (1); not skipping adds Eve and both look-alikes (3).
  QCOMPARE(book.ContactCount(), contactsBefore + (skip ? 1 : 3));
  for (int i = contactsBefore; i < book.ContactCount(); ++i)
    QCOMPARE(book.GetContact(i)->ChangeState, csNew);
  QCOMPARE(lineTexts(w.ContactsLB), lines);
  // Family is matched to the existing group by its name, while Chess is new and appended after
  // Work, at index 2.
  QCOMPARE(lineTexts(w.GroupsLB),
           (QStringList{U("All contacts (not a group)"), U("Family"), U("Work"), U("Chess")}));
  // Eve is the first card of the file and comes first among the added contacts in both rows.
  TYContact* eve = book.GetContact(contactsBefore);
  QCOMPARE(eve->FirstName, U("Eve"));
  QVERIFY(eve->InGroup(*book.GetGroup(0)));
  QVERIFY(eve->InGroup(*book.GetGroup(2)));
  QCOMPARE(book.GetGroup(2)->ChangeState, csNew);
  // New contacts and a new group are now waiting to be stored.
  QVERIFY(w.StoreBtn->isEnabled());
}

void TestVCardCommands::importCancelled() {
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  const QString path = writeFile(
      "in.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ekker;Eve\r\nCATEGORIES:Chess\r\nEND:VCARD\r\n");
  const int contactsBefore = w.Contacts().ContactCount();
  const int groupsBefore = w.Contacts().GroupCount();
  answerFileDialog(path, [] {
    modal::AnswerNext([](QWidget* summary) { qobject_cast<QDialog*>(summary)->reject(); });
  });
  w.ImportAct->trigger();
  QCOMPARE(w.Contacts().ContactCount(), contactsBefore);
  QCOMPARE(w.Contacts().GroupCount(), groupsBefore);
  // init() left the book without changes, so the button stays off only if the cancel added
  // nothing.
  QVERIFY(!w.StoreBtn->isEnabled());
}

// A card whose picture goes on in lines without an indent is added all the
// same; the summary says which lines were skipped.
void TestVCardCommands::importListsSkippedLines() {
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  const QString path = writeFile("in.vcf",
                                 "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Ekker;Eve\r\n"
                                 "PHOTO;ENCODING=BASE64;TYPE=JPEG:AAAA\r\nBBBB\r\nCC==\r\n\r\n"
                                 "TEL;CELL:+49 171 5\r\nEND:VCARD\r\n");
  QVERIFY(!path.isEmpty());
  const int contactsBefore = w.Contacts().ContactCount();
  QString readText;
  QStringList skipped;
  // Starts true so that a summary that never gets answered fails the check below.
  bool faultsShown = true;
  answerFileDialog(path, [&] {
    modal::AnswerNext([&](QWidget* summary) {
      readText = Child<QLabel>(summary, "ReadLbl")->text();
      faultsShown = Child<QListWidget>(summary, "FaultsLB")->isVisible();
      auto* list = Child<QListWidget>(summary, "SkippedLB");
      for (int i = 0; i < list->count(); ++i) skipped << list->item(i)->text();
      clickOk(summary);
    });
  });
  w.ImportAct->trigger();

  QCOMPARE(readText, U("in.vcf — cards read: 1"));
  // The card itself reads without a fault, so the fault list stays hidden and only the skipped
  // lines are listed.
  QVERIFY(!faultsShown);
  QCOMPARE(skipped.size(), 1);
  QVERIFY2(skipped[0].startsWith(U("Line 5: ")) && skipped[0].endsWith(U(": 2.")),
           qPrintable(skipped[0]));
  QCOMPARE(w.Contacts().ContactCount(), contactsBefore + 1);
  QCOMPARE(w.Contacts().GetContact(contactsBefore)->Mobile, U("+49 171 5"));
}

QTEST_MAIN(TestVCardCommands)
#include "test_vcard_commands.moc"
