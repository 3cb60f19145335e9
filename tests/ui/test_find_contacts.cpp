// Finding contacts in the main window: the search field, the sort order,
// lines of contacts without a name, the menus and their keys, the status
// bar, and what the window remembers between runs.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "approving_prompts.h"
#include "contact_list.h"
#include "emulator.h"
#include "list_lines.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "prompts.h"
#include "tinyproxy.h"
#include "window_fixture.h"

using listlines::clickButton;
using listlines::clickLine;
using listlines::lineTexts;
using modal::Child;

namespace {

// Decodes each literal as UTF-8, so expected texts with accents, Cyrillic letters or the em dash
// compare equal to the strings the window shows.
QStringList L(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

// One sample contact: an empty string leaves that field empty, and each entry of groups is a group
// id appended to the contact's Categories.
struct Person {
  const char* first;
  const char* last;
  const char* company;
  const char* email;
  const char* phone;
  const char* city;
  const char* notes;
  QList<QByteArray> groups;
};

// Six contacts, two of them in the group "Friends"; one listed under its
// company, one under its e-mail address, one without anything to show.
void populate(TYContacts& book) {
  // The id "g1" is the one listed in the groups of Émile and Bob below; marking the group
  // unchanged lets the status bar start at "no changes to store".
  TYGroup* friends = book.AddGroup();
  friends->Id = "g1";
  friends->Name = QStringLiteral("Friends");
  friends->ChangeState = csUnchanged;
  // The order matters: tests reach records by index, so GetContact(2) and ContactList[2] are Bob,
  // [0] is Émile, [1] Anna and [3] Acme Ltd.
  const Person people[] = {
      {"Émile", "Zola", "", "emile@example.org", "+33 1 23 45 67 89", "Paris", "", {"g1"}},
      {"Anna", "Öberg", "Nordic AB", "", "", "", "met at the fair", {}},
      {"Bob", "Brown", "", "bob@work.example", "0170 555-1234", "Berlin", "", {"g1"}},
      {"", "", "Acme Ltd", "acme@example.com", "", "", "", {}},
      {"", "", "", "info@shop.example", "", "", "", {}},
      {"", "", "", "", "", "", "mystery", {}}};
  for (const Person& p : people) {
    TYContact* c = book.AddContact();
    c->FirstName = QString::fromUtf8(p.first);
    c->LastName = QString::fromUtf8(p.last);
    c->Company = QString::fromUtf8(p.company);
    c->EMail = QString::fromUtf8(p.email);
    c->Mobile = QString::fromUtf8(p.phone);
    c->City = QString::fromUtf8(p.city);
    c->Notes = QString::fromUtf8(p.notes);
    for (const QByteArray& g : p.groups) c->Categories.Append(g);
    // Every record starts unchanged, so a test can check that an action changed exactly one record
    // and left the others at csUnchanged.
    c->ChangeState = csUnchanged;
  }
}

// Answers the contact editor: the names typed into it, then OK.
void AnswerContactEditor(const QString& first, const QString& last) {
  // The answer must be queued before the key or click that opens the editor; it fills the fields
  // found by their object names and presses OK.
  modal::AnswerNext([first, last](QWidget* editor) {
    Child<QLineEdit>(editor, "FNameEd")->setText(first);
    Child<QLineEdit>(editor, "LNameEd")->setText(last);
    clickButton(editor, "OKBtn");
  });
}

// The offscreen platform leaves no window active once a dialog has closed,
// where a window system gives the main window its activation back; keys
// bound to the window or to one of its lists need it.
bool Reactivate(QWidget& window) {
  // Returns false if the window did not become active within QTest's default wait, so each caller
  // wraps it in QVERIFY.
  QApplication::setActiveWindow(&window);
  return QTest::qWaitForWindowActive(&window) && QApplication::activeWindow() == &window;
}

QString Status(const char* text) {
  return QString::fromUtf8(text);
}

// The six sample contacts in name order: Acme by its company, the shop by its e-mail address, and
// the contact with only notes as "(no name)", last.
const QStringList kAllSorted =
    L({"Acme Ltd", "Anna Öberg", "Bob Brown", "Émile Zola", "info@shop.example", "(no name)"});

}  // namespace

// Each test opens its own window through fixture_; init and cleanup bracket every test with a
// fixture that starts without stored settings.
class TestFindContacts : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void typingFilters_data();
  void typingFilters();
  void searchCombinesWithTheGroupFilter();
  void deletingOnAFilteredListTouchesTheRightRecord();
  void sortOrder();
  void refilledListsKeepTheOrderOnlyOfWhatDidNotChange_data();
  void refilledListsKeepTheOrderOnlyOfWhatDidNotChange();
  void contactsWithoutANameAreListedMuted();
  void menuCommandsFollowTheirButtons();
  void statusBarCounts();
  void windowAndProxyRemembered();
  void editingOnAFilteredListKeepsTheRecordSelected_data();
  void editingOnAFilteredListKeepsTheRecordSelected();
  void newContactKeyCreatesAndSelects_data();
  void newContactKeyCreatesAndSelects();
  void proxyHostAndPort_data();
  void proxyHostAndPort();
  void keysConnectStoreAndRefreshAgainstTheService();
  void cleanupTestCase();

 private:
  // The main window (a window open before is closed first).
  TMainFormCont* openWindow(bool filled = true);
  // The main window with its dialogs, for the commands that open them.
  TMainFormCont& openAppWindows(bool filled = true);
  // The local service, started by the first test that needs it: 5 contacts
  // and 2 groups, its sample data restored on each call.
  testsupport::Emulator& emulator();

  // A settings file without the service's settings: the window keeps what
  // it remembers there; a test of the service points the book at it.
  testsupport::WindowFixture fixture_{serviceOptions()};
  // Set once the prompts are installed, so they are installed only once per run and removed in
  // cleanupTestCase.
  bool promptsInstalled_ = false;
  TApprovingPrompts prompts_;

  // These counts are what the service test expects after connecting: 5 contact lines and "2
  // groups" in the status bar.
  static testsupport::EmulatorOptions serviceOptions() {
    testsupport::EmulatorOptions options;
    options.seedContacts = 5;
    options.seedGroups = 2;
    return options;
  }
};

void TestFindContacts::init() {
  // QVERIFY stops the test here if the fixture cannot begin, before any window is opened.
  QVERIFY(fixture_.beginWithoutSettings());
  fixture_.settings();
}

void TestFindContacts::cleanup() {
  fixture_.end();
}

namespace {

// Exposure is only warned about, not verified. When filled, the sample book is put in directly,
// the add buttons are enabled by hand, and the groups are filled before the contacts.
void ShowAndFill(TMainFormCont& window, bool filled) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) qWarning("window not exposed");
  if (filled) {
    populate(window.Contacts());
    window.ConAddBtn->setEnabled(true);
    window.GrAddBtn->setEnabled(true);
    window.FillGroups();
    window.FillContacts(nullptr);
  }
}

}  // namespace

// Returns the window the fixture opened, shown and, unless filled is false, holding the six sample
// contacts.
TMainFormCont* TestFindContacts::openWindow(bool filled) {
  TMainFormCont& window = fixture_.open();
  ShowAndFill(window, filled);
  return &window;
}

TMainFormCont& TestFindContacts::openAppWindows(bool filled) {
  // Same as openWindow, but asks the fixture to include the dialogs, which editing, new-contact
  // and connect tests need.
  TMainFormCont& window = fixture_.open(testsupport::WindowFixture::Dialogs::included);
  ShowAndFill(window, filled);
  return window;
}

// Each call clears faults, restores the sample data and forgets recorded requests, so a test's
// checks on service.requests() see only its own traffic.
testsupport::Emulator& TestFindContacts::emulator() {
  testsupport::Emulator& service = fixture_.emulator();
  if (!promptsInstalled_) {
    promptsInstalled_ = true;
    prompts_.emulator = &service;
    InstallDesktopPrompts(&prompts_);
  }
  service.clearFaults();
  service.reset();
  service.clearRequests();
  return service;
}

void TestFindContacts::cleanupTestCase() {
  // Removes the prompts only if some test installed them through emulator().
  if (promptsInstalled_) InstallDesktopPrompts(nullptr);
}

// Worked phone cases: "3312345" is found in "+33 1 23 45 67 89" because only digits are compared
// (33123456789), and "0170-555 1234" matches "0170 555-1234" since both give 01705551234.
void TestFindContacts::typingFilters_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("nothing") << "" << kAllSorted;
  QTest::newRow("a name without its accent") << "emile" << L({"Émile Zola"});
  QTest::newRow("upper case, accented") << "ÖBERG" << L({"Anna Öberg"});
  QTest::newRow("part of an e-mail address") << "work.exa" << L({"Bob Brown"});
  QTest::newRow("company") << "nordic" << L({"Anna Öberg"});
  QTest::newRow("city") << "paris" << L({"Émile Zola"});
  QTest::newRow("notes") << "myst" << L({"(no name)"});
  QTest::newRow("phone digits without spaces") << "3312345" << L({"Émile Zola"});
  QTest::newRow("phone digits with other punctuation") << "0170-555 1234" << L({"Bob Brown"});
  QTest::newRow("every word must be found") << "berlin bob" << L({"Bob Brown"});
  // Berlin belongs to Bob and "anna" to Anna; no single contact has both words, so nothing is
  // listed.
  QTest::newRow("one word not found") << "berlin anna" << QStringList{};
  QTest::newRow("e-mail of a contact listed under it") << "shop" << L({"info@shop.example"});
}

void TestFindContacts::typingFilters() {
  QFETCH(QString, typed);
  QFETCH(QStringList, shown);
  auto window = openWindow();
  // keyClicks types one character at a time, so the filter is updated after each key, as a user
  // typing would see it.
  QTest::keyClicks(window->SearchEd, typed);
  QCOMPARE(lineTexts(window->ContactsLB), shown);
  // Each line still leads to the record it shows.
  for (int row = 0; row < window->ContactsLB->count(); ++row)
    QCOMPARE(ContactLineText(*window->ContactOfLine(row)), shown[row]);
}

// Friends holds Émile and Bob. "b" also matches Anna Öberg, but she is outside the group, so the
// title reads 1 of 2; switching to all contacts keeps the search and gives 2 of 6.
void TestFindContacts::searchCombinesWithTheGroupFilter() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  clickLine(w.GroupsLB, QStringLiteral("Friends"));
  QCOMPARE(lineTexts(w.ContactsLB), L({"Bob Brown", "Émile Zola"}));

  // Ctrl+F must put the focus in the search field before typing.
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), w.SearchEd);
  QTest::keyClicks(w.SearchEd, QStringLiteral("b"));  // Bob, and Anna Öberg outside the group
  QCOMPARE(lineTexts(w.ContactsLB), L({"Bob Brown"}));
  QCOMPARE(w.GroupBox1->title(), QString::fromUtf8("Contacts (Friends) — 1 of 2"));

  clickLine(w.GroupsLB, QStringLiteral("All contacts (not a group)"));
  QCOMPARE(lineTexts(w.ContactsLB), L({"Anna Öberg", "Bob Brown"}));
  QCOMPARE(w.GroupBox1->title(), QString::fromUtf8("Contacts (All contacts) — 2 of 6"));

  w.SearchEd->setFocus();
  // Escape clears the search, and the "— n of m" part of the title then disappears.
  QTest::keyClick(w.SearchEd, Qt::Key_Escape);
  QVERIFY(w.SearchEd->text().isEmpty());
  QCOMPARE(lineTexts(w.ContactsLB), kAllSorted);
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (All contacts)"));
}

// Only Bob Brown contains "bro", so he is row 0 of the filtered list but index 2 in the book;
// Delete must mark that record and no other.
void TestFindContacts::deletingOnAFilteredListTouchesTheRightRecord() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  TYContact* bob = w.Contacts().GetContact(2);
  QTest::keyClicks(w.SearchEd, QStringLiteral("bro"));
  clickLine(w.ContactsLB, QStringLiteral("Bob Brown"));
  QCOMPARE(w.CurrentContact(), bob);
  QTest::keyClick(w.ContactsLB, Qt::Key_Delete);
  QCOMPARE(bob->ChangeState, csDeleted);
  for (int i = 0; i < w.Contacts().ContactCount(); ++i)
    if (w.Contacts().GetContact(i) != bob)
      QCOMPARE(w.Contacts().GetContact(i)->ChangeState, csUnchanged);
  QCOMPARE(w.ContactsLB->count(), 0);
  // The deleted record no longer counts, so the total drops from 6 to 5 while the filtered list is
  // empty.
  QCOMPARE(w.GroupBox1->title(), QString::fromUtf8("Contacts (All contacts) — 0 of 5"));
  w.SearchEd->clear();
  QCOMPARE(lineTexts(w.ContactsLB),
           L({"Acme Ltd", "Anna Öberg", "Émile Zola", "info@shop.example", "(no name)"}));
}

void TestFindContacts::sortOrder() {
  // Starts empty so only the eight names below are listed, in this insertion order.
  auto window = openWindow(false);
  TMainFormCont& w = *window;
  const char* names[] = {"Zoë", "Борис", "Eva", "Émile", "Person 10", "Андрей", "Person 9", "anna"};
  for (const char* name : names) {
    TYContact* c = w.Contacts().AddContact();
    c->FirstName = QString::fromUtf8(name);
    c->ChangeState = csUnchanged;
  }
  w.FillGroups();
  w.FillContacts(nullptr);
  // The user's collation: accents and case second to the letters, numbers by
  // their value, Latin before Cyrillic.
  QCOMPARE(lineTexts(w.ContactsLB),
           L({"anna", "Émile", "Eva", "Person 9", "Person 10", "Zoë", "Андрей", "Борис"}));
  QVERIFY(w.SortByNameAct->isChecked());
  // Triggering the checked action turns name order off; the lines then follow the book's order,
  // which is the insertion order above.
  w.SortByNameAct->trigger();
  QCOMPARE(lineTexts(w.ContactsLB),
           L({"Zoë", "Борис", "Eva", "Émile", "Person 10", "Андрей", "Person 9", "anna"}));
}

namespace {

// The records of the lines, top to bottom.
std::vector<const TYContact*> lineRecords(const TContactLines& lines) {
  // Collects the record behind each row, so orders can be compared by identity rather than by
  // text.
  std::vector<const TYContact*> records;
  for (int row = 0; row < lines.count(); ++row) records.push_back(lines.heldRecord(row));
  return records;
}

// The order of lines that keep nothing from earlier fills.
std::vector<const TYContact*> freshOrder(const std::vector<TYContact*>& records) {
  // A new TContactLines has no history, so its order is the reference every refill must end in.
  TContactLines fresh;
  fresh.setRecords(records);
  return lineRecords(fresh);
}

// An explicit id lets a record be matched with its counterpart in another book.
TYContact* addNamed(TYContacts& book, const char* id, const char* first, const char* last) {
  TYContact* c = book.AddContact();
  c->Id = id;
  c->FirstName = QString::fromUtf8(first);
  c->LastName = QString::fromUtf8(last);
  c->ChangeState = csUnchanged;
  return c;
}

// Builds nine records: the six samples, which get ids "p0" to "p5" from their index, then a1 to
// a3, which keep their own ids at indices 6 to 8.
void fillAlike(TYContacts& book) {
  populate(book);
  // Names alike, ordered among themselves by the service's order.
  addNamed(book, "a1", "Eva", "Same");
  addNamed(book, "a2", "Eva", "Same");
  addNamed(book, "a3", "Eva", "Same");
  for (size_t i = 0; i < book.ContactList.size(); ++i)
    if (book.ContactList[i]->Id.isEmpty())
      book.ContactList[i]->Id = "p" + QByteArray::number(qsizetype(i));
}

}  // namespace

// Lines given again take the order they had for records whose fields did not
// change, and what was taken on a worker for another book's records; every
// change still ends in the order a first fill would give.
void TestFindContacts::refilledListsKeepTheOrderOnlyOfWhatDidNotChange_data() {
  // Each row names one branch of the test below.
  QTest::addColumn<QString>("change");
  QTest::newRow("a name changed") << QStringLiteral("rename");
  QTest::newRow("a contact added") << QStringLiteral("add");
  QTest::newRow("alike names in another service order") << QStringLiteral("reorder");
  QTest::newRow("a group's lines, a name changed, all lines") << QStringLiteral("group");
  QTest::newRow("a name changed while frozen, thawed, the same lines") << QStringLiteral("thaw");
  QTest::newRow("a city changed, the same lines searched") << QStringLiteral("search");
  // A named line's text is its name: its company is not checked for the
  // lines, but the search finds the new one.
  QTest::newRow("a named line's company changed, the same lines searched")
      << QStringLiteral("search company");
  QTest::newRow("another book prepared on a worker") << QStringLiteral("worker");
  // The lines of a book prepared on a worker, handed over whole to the next
  // lines given (a store's check): all of them, some of them (deleted ones
  // hidden), in the service's order, and records other than those prepared.
  QTest::newRow("another book's lines handed over") << QStringLiteral("handed");
  QTest::newRow("handed over, some left out") << QStringLiteral("handed some");
  QTest::newRow("handed over, in the service's order") << QStringLiteral("handed service");
  QTest::newRow("handed over, other records given") << QStringLiteral("handed other");
  QTest::newRow("lines let go, a name changed, the same records given")
      << QStringLiteral("forgotten");
}

void TestFindContacts::refilledListsKeepTheOrderOnlyOfWhatDidNotChange() {
  QFETCH(QString, change);
  TYContacts book;
  fillAlike(book);
  TContactLines lines;
  // A first fill must already equal the fresh order, before any change is tried.
  lines.setRecords(ContactRecords(book));
  QCOMPARE(lineRecords(lines), freshOrder(ContactRecords(book)));

  if (change == QLatin1String("rename")) {
    // From first to last, and one of the alike names out of their midst.
    book.ContactList[3]->Company = QStringLiteral("Zzz Ltd");
    // Index 7 is a2, one of the three alike "Eva Same" records; renaming it to Ada moves it ahead
    // of the other two.
    book.ContactList[7]->FirstName = QStringLiteral("Ada");
    lines.setRecords(ContactRecords(book));
  } else if (change == QLatin1String("add")) {
    // n1 joins the alike names, n2 is a new name; both must land where a fresh fill puts them.
    addNamed(book, "n1", "Eva", "Same");
    addNamed(book, "n2", "Bea", "");
    lines.setRecords(ContactRecords(book));
  } else if (change == QLatin1String("reorder")) {
    // Reverses a1..a3 to a3, a2, a1: equal names follow the book's order, so the lines must not
    // keep their earlier a1, a2, a3.
    std::reverse(book.ContactList.end() - 3, book.ContactList.end());
    lines.setRecords(ContactRecords(book));
  } else if (change == QLatin1String("group")) {
    std::vector<TYContact*> some = ContactRecords(book);
    // Drops the first four records (Émile, Anna, Bob, Acme), as when a group is shown; Émile is
    // then renamed while not listed and all records are given again.
    some.erase(some.begin(), some.begin() + 4);
    lines.setRecords(some);
    QCOMPARE(lineRecords(lines), freshOrder(some));
    book.ContactList[0]->FirstName = QStringLiteral("Zacharie");
    lines.setRecords(ContactRecords(book));
  } else if (change.startsWith(QLatin1String("search"))) {
    // Changes Émile's city (Paris to Lyon) or Anna's company (Nordic to Baltic); after a refill
    // the new text must be found and the old one not. It returns early, skipping the order check
    // at the end.
    const bool company = change.endsWith(QLatin1String("company"));
    const QString before = company ? QStringLiteral("Nordic") : QStringLiteral("Paris");
    const QString after = company ? QStringLiteral("Baltic") : QStringLiteral("Lyon");
    TYContact& record = *book.ContactList[company ? 1 : 0];
    lines.setSearchText(before);
    QCOMPARE(lines.count(), 1);
    lines.setSearchText(QString());
    (company ? record.Company : record.City) = after;
    lines.setRecords(ContactRecords(book));
    lines.setSearchText(after);
    QCOMPARE(lines.count(), 1);
    QCOMPARE(lines.heldRecord(0), &record);
    lines.setSearchText(before);
    QCOMPARE(lines.count(), 0);
    return;
  } else if (change == QLatin1String("thaw")) {
    // The name changes while the lines are frozen; thaw alone must already reorder the lines to
    // match the change.
    lines.freeze();
    book.ContactList[0]->FirstName = QStringLiteral("Zacharie");
    lines.thaw();
    QCOMPARE(lineRecords(lines), freshOrder(ContactRecords(book)));
    lines.setRecords(ContactRecords(book));
  } else if (change.startsWith(QLatin1String("handed"))) {
    TYContacts other;
    fillAlike(other);
    // The other book shares ids with this one; Zelda differs only in other's record 1, and its
    // alike names are reversed.
    for (size_t i = 0; i < other.ContactList.size(); ++i)
      other.ContactList[i]->Id = book.ContactList[i]->Id;
    other.ContactList[1]->FirstName = QStringLiteral("Zelda");
    std::reverse(other.ContactList.end() - 3, other.ContactList.end());
    lines.freeze();
    TLineEntries kept = lines.takeEntries();
    TLineEntries prepared;
    // kept is read through a pointer on the worker, so the thread is joined before the entries are
    // adopted back into the lines.
    std::thread worker(
        [&] { prepared.prepare(ContactRecords(other), ContactRecords(book), &kept); });
    worker.join();
    lines.adoptEntries(std::move(kept));
    // The book goes: nothing of it may be read any more.
    lines.forgetRecords();
    book.ContactList.clear();
    std::vector<TYContact*> given = ContactRecords(other);
    if (change.endsWith(QLatin1String("some")))
      given.erase(given.begin() + 1, given.begin() + 3);
    else if (change.endsWith(QLatin1String("other")))
      std::reverse(given.begin(), given.end());
    else if (change.endsWith(QLatin1String("service")))
      lines.setSortByName(false);
    lines.takePrepared(std::move(prepared));
    lines.setRecords(given);
    TContactLines fresh;
    // The reference uses the same sort setting, so the "service" variant is compared against
    // service order too.
    fresh.setSortByName(lines.sortByName());
    fresh.setRecords(given);
    QCOMPARE(lineRecords(lines), lineRecords(fresh));
    for (int row = 0; row < lines.count(); ++row) QCOMPARE(lines.text(row), fresh.text(row));
    // What was handed over is what the lines keep: a name changed after
    // it still moves its line.
    other.ContactList[0]->FirstName = QStringLiteral("Zacharie");
    lines.setRecords(given);
    fresh.setRecords(given);
    QCOMPARE(lineRecords(lines), lineRecords(fresh));
    return;
  } else if (change == QLatin1String("forgotten")) {
    // After the records are forgotten, a rename followed by a refill must give the fresh order,
    // not an order kept from before.
    lines.forgetRecords();
    book.ContactList[0]->FirstName = QStringLiteral("Zacharie");
    lines.setRecords(ContactRecords(book));
  } else if (change == QLatin1String("worker")) {
    // Another book with the same ids, as a download or a merge makes it: a
    // record whose fields are the same takes its entry from mine, one with
    // other fields its own; the lines still show mine until they are given
    // the new records.
    TYContacts other;
    fillAlike(other);
    for (size_t i = 0; i < other.ContactList.size(); ++i)
      other.ContactList[i]->Id = book.ContactList[i]->Id;
    other.ContactList[1]->FirstName = QStringLiteral("Zelda");
    std::reverse(other.ContactList.end() - 3, other.ContactList.end());
    // The texts shown for this book before the worker runs; they must be unchanged after the
    // prepared entries are adopted and the lines thawed.
    const std::vector<QString> mineShown = [&] {
      std::vector<QString> texts;
      for (int row = 0; row < lines.count(); ++row) texts.push_back(lines.text(row));
      return texts;
    }();
    lines.freeze();
    TLineEntries entries = lines.takeEntries();
    // Unlike the handed-over case, prepare gets no kept entries here; the thread is joined before
    // the lines are touched again.
    std::thread worker([&] { entries.prepare(ContactRecords(other), ContactRecords(book)); });
    worker.join();
    lines.adoptEntries(std::move(entries));
    lines.thaw();
    // After thaw the lines still show this book's records in their fresh order; only forgetting
    // them and giving other's records switches the lines over.
    QCOMPARE(lineRecords(lines), freshOrder(ContactRecords(book)));
    for (int row = 0; row < lines.count(); ++row) QCOMPARE(lines.text(row), mineShown[size_t(row)]);
    lines.forgetRecords();
    lines.setRecords(ContactRecords(other));
    QCOMPARE(lineRecords(lines), freshOrder(ContactRecords(other)));
    TContactLines fresh;
    fresh.setRecords(ContactRecords(other));
    for (int row = 0; row < lines.count(); ++row) QCOMPARE(lines.text(row), fresh.text(row));
    return;
  }
  // The final check for the rename, add, reorder, group, thaw and forgotten branches; the others
  // return before reaching it.
  QCOMPARE(lineRecords(lines), freshOrder(ContactRecords(book)));
}

void TestFindContacts::contactsWithoutANameAreListedMuted() {
  auto window = openWindow();
  // Per row, a record with an empty DisplayName must be shown in italics with its own foreground
  // colour; a named one must have neither.
  const QAbstractItemModel* model = window->ContactsLB->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex at = model->index(row, 0);
    const bool named = window->ContactOfLine(row)->DisplayName().size() > 0;
    QCOMPARE(at.data(Qt::FontRole).value<QFont>().italic(), !named);
    QCOMPARE(at.data(Qt::ForegroundRole).isValid(), !named);
  }
}

void TestFindContacts::menuCommandsFollowTheirButtons() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  // Each menu action paired with the button for the same command; same() fails at the first pair
  // whose enabled states differ.
  const std::pair<QAction*, QPushButton*> pairs[] = {
      {w.ConnectAct, w.ConnectBtn},     {w.StoreAct, w.StoreBtn},
      {w.ConAddAct, w.ConAddBtn},       {w.ConEditAct, w.ConEditBtn},
      {w.ConDeleteAct, w.ConDeleteBtn}, {w.ConAddGrAct, w.ConAddGrBtn},
      {w.ConRemGrAct, w.ConRemGrBtn},   {w.GrAddAct, w.GrAddBtn},
      {w.GrEditAct, w.GrEditBtn},       {w.GrDeleteAct, w.GrDeleteBtn}};
  auto same = [&] {
    for (const auto& [action, button] : pairs)
      if (action->isEnabled() != button->isEnabled()) return false;
    return true;
  };
  QVERIFY(same());
  // Émile is in Friends, so removing him from a group becomes possible, and the action must follow
  // its button.
  clickLine(w.ContactsLB, QStringLiteral("Émile Zola"));
  QVERIFY(w.ConRemGrAct->isEnabled());
  QVERIFY(same());
  clickLine(w.GroupsLB, QStringLiteral("Friends"));
  QVERIFY(w.GrDeleteAct->isEnabled());
  QVERIFY(same());
  // The menus hold the commands; the lists' context menus are those menus.
  QVERIFY(w.ContactMenu->actions().contains(w.ConRemGrAct));
  QVERIFY(w.GroupMenu->actions().contains(w.GrEditAct));
  QCOMPARE(w.ContactsLB->contextMenuPolicy(), Qt::CustomContextMenu);
  QCOMPARE(w.StoreAct->shortcut(), QKeySequence(QKeySequence::Save));
  QCOMPARE(w.ConAddAct->shortcut(), QKeySequence(QKeySequence::New));
  QCOMPARE(w.ConnectAct->shortcut(), QKeySequence(Qt::Key_F5));

  // Del on the group list deletes the group, not the contact.
  w.GroupsLB->setFocus();
  // Friends is the selected group from the click above, so it is deleted; Émile leaves it and
  // becomes modified, while Anna, in no group, stays unchanged.
  QTest::keyClick(w.GroupsLB, Qt::Key_Delete);
  QCOMPARE(w.Contacts().GetGroup(0)->ChangeState, csDeleted);
  QCOMPARE(w.Contacts().GetContact(0)->ChangeState, csModified);  // left the group
  QCOMPARE(w.Contacts().GetContact(1)->ChangeState, csUnchanged);
  QVERIFY(w.StoreAct->isEnabled());

  QCOMPARE(w.QuitAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// Deleting Acme (no groups) and then Friends gives: 5 contacts, 0 groups, 2 changed (Émile and Bob
// leave Friends), 2 deleted (Acme and the group).
void TestFindContacts::statusBarCounts() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  QCOMPARE(w.StatusLbl->text(), QString::fromUtf8("6 contacts, 1 group — no changes to store"));
  clickLine(w.ContactsLB, QStringLiteral("Acme Ltd"));
  w.ConDeleteBtn->click();
  clickLine(w.GroupsLB, QStringLiteral("Friends"));
  w.GrDeleteBtn->click();
  QCOMPARE(w.StatusLbl->text(), QString::fromUtf8("5 contacts, 0 groups — 2 changed, 2 deleted"));
}

void TestFindContacts::windowAndProxyRemembered() {
  QList<int> split;
  {
    auto window = openWindow(false);
    // The first window is closed when the second opens, so everything set here must be stored and
    // read back by the next window.
    window->resize(900, 640);
    window->ListsSplitter->setSizes({100, 400});
    // The sizes are read back after setSizes, because the splitter may adjust them; the stored
    // value is what it actually took.
    split = window->ListsSplitter->sizes();
    window->CheckBox1->setChecked(true);
    window->ProxyEd->setText(QStringLiteral("proxy.example"));
    window->PortEd->setValue(3128);
    window->SortByNameAct->trigger();
  }
  auto window = openWindow(false);
  QCOMPARE(window->size(), QSize(900, 640));
  QCOMPARE(window->ListsSplitter->sizes(), split);
  QVERIFY(window->CheckBox1->isChecked());
  // The proxy field is enabled again because the proxy check box was remembered as checked.
  QVERIFY(window->ProxyEd->isEnabled());
  QCOMPARE(window->ProxyEd->text(), QStringLiteral("proxy.example"));
  QCOMPARE(window->PortEd->value(), 3128);
  QVERIFY(!window->SortByNameAct->isChecked());
}

void TestFindContacts::editingOnAFilteredListKeepsTheRecordSelected_data() {
  // key and modifiers are stored as ints, since the column types are plain ints, and cast back in
  // the test.
  QTest::addColumn<int>("key");  // 0: the "Edit" button
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QStringList>("shown");
  QTest::addColumn<int>("selectedRow");
  // Aaron Brown sorts before Anna and goes to row 0; Bob Bauer stays after Anna at row 1. Both new
  // names still contain "b", so the line stays in the filtered list.
  QTest::newRow("F2, the line moves up") << int(Qt::Key_F2) << int(Qt::NoModifier) << "Aaron"
                                         << "Brown" << L({"Aaron Brown", "Anna Öberg"}) << 0;
  QTest::newRow("Return, the line keeps its place")
      << int(Qt::Key_Return) << int(Qt::NoModifier) << "Bob"
      << "Bauer" << L({"Anna Öberg", "Bob Bauer"}) << 1;
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "Aaron"
                                << "Brown" << L({"Aaron Brown", "Anna Öberg"}) << 0;
  QTest::newRow("Edit button") << 0 << 0 << "Aaron"
                               << "Brown" << L({"Aaron Brown", "Anna Öberg"}) << 0;
}

void TestFindContacts::editingOnAFilteredListKeepsTheRecordSelected() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QStringList, shown);
  QFETCH(int, selectedRow);
  modal::TWatchdog watchdog;
  TMainFormCont& w = openAppWindows();
  TYContact* bob = w.Contacts().GetContact(2);
  // Bob is the second line of the filtered list and the third of the full one.
  QTest::keyClicks(w.SearchEd, QStringLiteral("b"));
  QCOMPARE(lineTexts(w.ContactsLB), L({"Anna Öberg", "Bob Brown"}));
  clickLine(w.ContactsLB, QStringLiteral("Bob Brown"));
  w.ContactsLB->setFocus();

  AnswerContactEditor(first, last);
  if (key)
    QTest::keyClick(w.ContactsLB, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  else
    w.ConEditBtn->click();

  QCOMPARE(bob->FirstName, first);
  QCOMPARE(bob->LastName, last);
  QCOMPARE(bob->ChangeState, csModified);
  for (int i = 0; i < w.Contacts().ContactCount(); ++i)
    if (w.Contacts().GetContact(i) != bob)
      QCOMPARE(w.Contacts().GetContact(i)->ChangeState, csUnchanged);
  QCOMPARE(lineTexts(w.ContactsLB), shown);
  // The selected row is counted in the filtered list, not in the book.
  QCOMPARE(w.CurrentContactRow(), selectedRow);
  QCOMPARE(w.CurrentContact(), bob);
  QVERIFY(w.ConEditBtn->isEnabled());
  QCOMPARE(w.StatusLbl->text(), Status("6 contacts, 1 group — 1 changed"));
}

void TestFindContacts::newContactKeyCreatesAndSelects_data() {
  QTest::addColumn<QString>("search");
  QTest::newRow("no search") << "";
  // Carl Neu contains no "b", yet both rows expect the same outcome: the search is cleared so the
  // new contact can be shown and selected.
  QTest::newRow("a search that hides the new contact") << "b";
}

void TestFindContacts::newContactKeyCreatesAndSelects() {
  QFETCH(QString, search);
  modal::TWatchdog watchdog;
  TMainFormCont& w = openAppWindows();
  QTest::keyClicks(w.SearchEd, search);
  AnswerContactEditor(QStringLiteral("Carl"), QStringLiteral("Neu"));
  QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);

  QCOMPARE(w.Contacts().ContactCount(), 7);
  QCOMPARE(lineTexts(w.ContactsLB), L({"Acme Ltd", "Anna Öberg", "Bob Brown", "Carl Neu",
                                       "Émile Zola", "info@shop.example", "(no name)"}));
  QVERIFY(w.SearchEd->text().isEmpty());
  // Row 3 is Carl Neu's place in the full list of seven: after Bob Brown and before Émile Zola.
  QCOMPARE(w.CurrentContactRow(), 3);
  QVERIFY(w.CurrentContact());
  QCOMPARE(w.CurrentContact()->FirstName, QStringLiteral("Carl"));
  QCOMPARE(w.CurrentContact()->ChangeState, csNew);
  QVERIFY(w.StoreBtn->isEnabled());
  QCOMPARE(w.StatusLbl->text(), Status("7 contacts, 1 group — 1 new"));
}

void TestFindContacts::proxyHostAndPort_data() {
  // The placeholder is replaced at run time by the port the test proxy listens on.
  QTest::addColumn<QString>("typed");  // "<port>": the test proxy's port
  QTest::addColumn<bool>("understood");
  QTest::newRow("host:port") << "127.0.0.1:<port>" << true;
  QTest::newRow("with the scheme and a slash") << " http://127.0.0.1:<port>/" << true;
  // Cases that must be refused before anything is sent: port 99999 is above 65535, and port 0, a
  // missing or non-numeric port, a missing host, and text after an IPv6 bracket are all rejected.
  QTest::newRow("port out of range") << "127.0.0.1:99999" << false;
  QTest::newRow("port zero") << "127.0.0.1:0" << false;
  QTest::newRow("port not a number") << "127.0.0.1:http" << false;
  QTest::newRow("colon without a port") << "127.0.0.1:" << false;
  QTest::newRow("port without a host") << ":3128" << false;
  QTest::newRow("IPv6 address with text after it") << "[2001:db8::1]3128" << false;
}

void TestFindContacts::proxyHostAndPort() {
  QFETCH(QString, typed);
  QFETCH(bool, understood);
  modal::TWatchdog watchdog;
  testsupport::Tinyproxy proxy;
  typed.replace(QStringLiteral("<port>"), QString::number(proxy.port()));
  testsupport::Emulator& service = emulator();
  TMainFormCont& w = openAppWindows(false);
  service.configure(w.Contacts());
  w.CheckBox1->setChecked(true);
  w.ProxyEd->setText(typed);
  // A valid host:port must overwrite this value, so a row that is understood shows the proxy's
  // port here instead of 8080.
  w.PortEd->setValue(8080);  // replaced by the port typed with the host

  modal::TMessage seen;
  // The warning is accepted automatically; that must be set up before the click, and seen records
  // its text and icon.
  if (!understood) modal::AcceptNextMessage(&seen);
  w.ConnectBtn->click();

  if (understood) {
    // The typed text is split: the host stays in the host field and the port moves to the port
    // field; the button becoming "&Refresh" shows the connection worked.
    QCOMPARE(w.ProxyEd->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(w.PortEd->value(), proxy.port());
    QCOMPARE(w.ConnectBtn->text(), QStringLiteral("&Refresh"));
    QVERIFY(!proxy.requestLines().isEmpty());
  } else {
    QVERIFY2(seen.text.startsWith(QStringLiteral("The proxy \"%1\" is not understood.").arg(typed)),
             qPrintable(seen.text));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    // Nothing was sent, and the fields stay as typed for the user to correct.
    QVERIFY(service.requests().isEmpty());
    QCOMPARE(w.ConnectBtn->text(), QStringLiteral("&Connect"));
    QCOMPARE(w.ProxyEd->text(), typed);
    QCOMPARE(w.PortEd->value(), 8080);
    QCOMPARE(w.focusWidget(), w.ProxyEd);
  }
}

void TestFindContacts::keysConnectStoreAndRefreshAgainstTheService() {
  // A longer watchdog than the default, since this test makes several round trips to the service.
  modal::TWatchdog watchdog(60000);
  testsupport::Emulator& service = emulator();
  TMainFormCont& w = openAppWindows(false);
  service.configure(w.Contacts());

  // F5 connects while nothing is listed yet; afterwards the seeded 5 contacts and 2 groups are
  // shown.
  QTest::keyClick(&w, Qt::Key_F5);
  QCOMPARE(w.ConnectBtn->text(), QStringLiteral("&Refresh"));
  QCOMPARE(w.ContactsLB->count(), 5);
  QCOMPARE(w.StatusLbl->text(), Status("5 contacts, 2 groups — no changes to store"));

  // The progress window of the connection was the active window last: the
  // window-wide keys reach the main window once it is active again.
  QVERIFY(Reactivate(w));
  AnswerContactEditor(QStringLiteral("Carl"), QStringLiteral("Neu"));
  QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
  QCOMPARE(w.StatusLbl->text(), Status("6 contacts, 2 groups — 1 new"));
  QVERIFY(Reactivate(w));

  // Another contact edited, a third deleted.
  const int carl = listlines::rowOf(w.ContactsLB, QStringLiteral("Carl Neu"));
  // The edited line is row 0 unless Carl Neu holds it, so the new contact is never the one edited.
  const int edited = carl == 0 ? 1 : 0;
  const QString editedLine = w.ContactsLB->text(edited);
  clickLine(w.ContactsLB, editedLine);
  modal::AnswerNext([](QWidget* editor) {
    Child<QLineEdit>(editor, "CompanyEd")->setText(QStringLiteral("Changed Co"));
    clickButton(editor, "OKBtn");
  });
  QTest::keyClick(w.ContactsLB, Qt::Key_F2);
  QCOMPARE(w.StatusLbl->text(), Status("6 contacts, 2 groups — 1 new, 1 changed"));
  QVERIFY(Reactivate(w));
  QString deletedLine;
  // The loop keeps the last line that is neither Carl nor the edited one, so the contact that is
  // deleted is different from the other two.
  for (const QString& line : w.ContactsLB->texts())
    if (line != editedLine && line != QStringLiteral("Carl Neu")) deletedLine = line;
  clickLine(w.ContactsLB, deletedLine);
  QTest::keyClick(w.ContactsLB, Qt::Key_Delete);
  QCOMPARE(w.StatusLbl->text(), Status("5 contacts, 2 groups — 1 new, 1 changed, 1 deleted"));

  modal::SendNextReview({}, true);
  // Ctrl+S stores the changes; the service then holds 5 contacts: 5 seeded, plus Carl, minus the
  // one deleted.
  QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
  QVERIFY(!w.StoreBtn->isEnabled());
  QCOMPARE(w.StatusLbl->text(), Status("5 contacts, 2 groups — no changes to store"));
  QCOMPARE(service.state().value(QStringLiteral("contacts")).toArray().size(), 5);
  QVERIFY(Reactivate(w));

  // A refresh shows what the service holds now.
  service.clearRequests();
  QTest::keyClick(&w, Qt::Key_F5);
  QVERIFY(!service.requests().isEmpty());
  QVERIFY(w.ContactsLB->texts().contains(QStringLiteral("Carl Neu")));
  QVERIFY(!w.ContactsLB->texts().contains(deletedLine));
  QCOMPARE(w.StatusLbl->text(), Status("5 contacts, 2 groups — no changes to store"));
}

QTEST_MAIN(TestFindContacts)
#include "test_find_contacts.moc"
