// Finding contacts in the main window: the search field, the sort order,
// lines of contacts without a name, the menus and their keys, the status
// bar, and what the window remembers between runs.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "contact_list.h"
#include "list_lines.h"
#include "main_window.h"
#include "model.h"

using listlines::clickLine;
using listlines::lineTexts;

namespace {

QStringList L(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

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
  TYGroup* friends = book.AddGroup();
  friends->Id = "g1";
  friends->Name = QStringLiteral("Friends");
  friends->ChangeState = csUnchanged;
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
    c->ChangeState = csUnchanged;
  }
}

const QStringList kAllSorted =
    L({"Acme Ltd", "Anna Öberg", "Bob Brown", "Émile Zola", "info@shop.example", "(no name)"});

}  // namespace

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
  void contactsWithoutANameAreListedMuted();
  void menuCommandsFollowTheirButtons();
  void statusBarCounts();
  void windowAndProxyRemembered();

 private:
  std::unique_ptr<TMainFormCont> openWindow(bool filled = true);
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<QSettings> settings_;
};

void TestFindContacts::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("pellucard.ini")),
                                          QSettings::IniFormat);
}

void TestFindContacts::cleanup() {
  settings_.reset();
  dir_.reset();
}

std::unique_ptr<TMainFormCont> TestFindContacts::openWindow(bool filled) {
  auto window = std::make_unique<TMainFormCont>(settings_.get(),
                                                dir_->filePath(QStringLiteral("LastSession.ini")));
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
  if (filled) {
    populate(window->Contacts());
    window->ConAddBtn->setEnabled(true);
    window->GrAddBtn->setEnabled(true);
    window->FillGroups();
    window->FillContacts(nullptr);
  }
  return window;
}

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
  QTest::newRow("one word not found") << "berlin anna" << QStringList{};
  QTest::newRow("e-mail of a contact listed under it") << "shop" << L({"info@shop.example"});
}

void TestFindContacts::typingFilters() {
  QFETCH(QString, typed);
  QFETCH(QStringList, shown);
  auto window = openWindow();
  QTest::keyClicks(window->SearchEd, typed);
  QCOMPARE(lineTexts(window->ContactsLB), shown);
  // Each line still leads to the record it shows.
  for (int row = 0; row < window->ContactsLB->count(); ++row)
    QCOMPARE(ContactLineText(*window->ContactOfLine(row)), shown[row]);
}

void TestFindContacts::searchCombinesWithTheGroupFilter() {
  auto window = openWindow();
  TMainFormCont& w = *window;
  clickLine(w.GroupsLB, QStringLiteral("Friends"));
  QCOMPARE(lineTexts(w.ContactsLB), L({"Bob Brown", "Émile Zola"}));

  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), w.SearchEd);
  QTest::keyClicks(w.SearchEd, QStringLiteral("b"));  // Bob, and Anna Öberg outside the group
  QCOMPARE(lineTexts(w.ContactsLB), L({"Bob Brown"}));
  QCOMPARE(w.GroupBox1->title(), QString::fromUtf8("Contacts (Friends) — 1 of 2"));

  clickLine(w.GroupsLB, QStringLiteral("All contacts (not a group)"));
  QCOMPARE(lineTexts(w.ContactsLB), L({"Anna Öberg", "Bob Brown"}));
  QCOMPARE(w.GroupBox1->title(), QString::fromUtf8("Contacts (All contacts) — 2 of 6"));

  w.SearchEd->setFocus();
  QTest::keyClick(w.SearchEd, Qt::Key_Escape);
  QVERIFY(w.SearchEd->text().isEmpty());
  QCOMPARE(lineTexts(w.ContactsLB), kAllSorted);
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (All contacts)"));
}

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
  QCOMPARE(w.GroupBox1->title(), QString::fromUtf8("Contacts (All contacts) — 0 of 5"));
  w.SearchEd->clear();
  QCOMPARE(lineTexts(w.ContactsLB),
           L({"Acme Ltd", "Anna Öberg", "Émile Zola", "info@shop.example", "(no name)"}));
}

void TestFindContacts::sortOrder() {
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
  w.SortByNameAct->trigger();
  QCOMPARE(lineTexts(w.ContactsLB),
           L({"Zoë", "Борис", "Eva", "Émile", "Person 10", "Андрей", "Person 9", "anna"}));
}

void TestFindContacts::contactsWithoutANameAreListedMuted() {
  auto window = openWindow();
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
  QTest::keyClick(w.GroupsLB, Qt::Key_Delete);
  QCOMPARE(w.Contacts().GetGroup(0)->ChangeState, csDeleted);
  QCOMPARE(w.Contacts().GetContact(0)->ChangeState, csModified);  // left the group
  QCOMPARE(w.Contacts().GetContact(1)->ChangeState, csUnchanged);
  QVERIFY(w.StoreAct->isEnabled());

  QCOMPARE(w.QuitAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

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
    window->resize(900, 640);
    window->ListsSplitter->setSizes({100, 400});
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
  QVERIFY(window->ProxyEd->isEnabled());
  QCOMPARE(window->ProxyEd->text(), QStringLiteral("proxy.example"));
  QCOMPARE(window->PortEd->value(), 3128);
  QVERIFY(!window->SortByNameAct->isChecked());
}

QTEST_MAIN(TestFindContacts)
#include "test_find_contacts.moc"
