// The main window's editing commands with their dialogs: contact "Add..." and
// "Edit...", group "Add..." and "Edit...", the double clicks, "Add to
// group..." and "Remove from group...", and Edit > "Undo" and "Redo" of each.
// Records are put into the container directly, as a download leaves them;
// lines are clicked with the mouse and the dialogs answered from a timer.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app_windows.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "edit_history.h"
#include "edit_user_field_frm.h"
#include "globals.h"
#include "list_lines.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "sel_group_form.h"
#include "xml.h"

using modal::Child;

namespace {

// Text of the group list's first line; clicking it shows every contact, and expected group lines
// start with it.
const QString kAll = QStringLiteral("All contacts (not a group)");

// Builds a QStringList from UTF-8 literals, so data rows can spell expected lines briefly; an
// empty brace list gives an empty list.
QStringList S(std::initializer_list<const char*> texts) {
  QStringList list;
  for (const char* text : texts) list << QString::fromUtf8(text);
  return list;
}

using namespace listlines;

// Copies the contact's category ids in the order the record holds them, so a comparison checks
// order as well as membership; Ann, for example, gives "g2","g1".
QStringList categoriesOf(const TYContact* contact) {
  QStringList ids;
  for (const QByteArrayView id : contact->Categories) ids << QString::fromLatin1(id);
  return ids;
}

// The records as an undo must give them back: ids, states, names, company,
// memberships, user fields and whether a confirmed version is kept.
QStringList bookLines(const TYContacts& book) {
  QStringList lines;
  // Groups come first, one line each with id, name, state as a number, and the name kept in
  // Original or "-", so an undo that restores the name but drops the kept version still shows a
  // difference.
  for (const auto& g : book.GroupList)
    lines << QStringLiteral("G %1 %2 %3 %4")
                 .arg(QString::fromLatin1(g->Id), g->Name)
                 .arg(int(g->ChangeState))
                 .arg(g->Original ? g->Original->Name : QStringLiteral("-"));
  for (const auto& c : book.ContactList) {
    QStringList fields;
    for (int i = 0; i < c->UserFieldCount(); ++i)
      fields << c->GetUserField(i).Name + QLatin1Char('=') + c->GetUserField(i).Value;
    // Placeholders %3 to %8 are filled by the one multi-string arg, and categories and user fields
    // sit in brackets. Cy Cole with no company, groups or fields gives "C c-Cy <state> Cy Cole  []
    // [] -", so an emptied membership is still visible.
    lines << QStringLiteral("C %1 %2 %3 %4 %5 [%6] [%7] %8")
                 .arg(QString::fromLatin1(c->Id))
                 .arg(int(c->ChangeState))
                 .arg(c->FirstName, c->LastName, c->Company, categoriesOf(c.get()).join(u','),
                      fields.join(u','),
                      c->Original ? QStringLiteral("kept") : QStringLiteral("-"));
  }
  return lines;
}

// Every line of the contact list carries a record of the book.
bool linesCarryRecordsOf(const TMainFormCont& w) {
  // The book is reached through a non-const window only to read it; nothing here changes it.
  const TYContacts& book = const_cast<TMainFormCont&>(w).Contacts();
  // Each line's record is looked up by pointer among the book's records. A line left pointing at a
  // record that an undo or redo replaced or removed makes the check false.
  for (int row = 0; row < w.ContactsLB->count(); ++row) {
    const TYContact* record = w.ContactOfLine(row);
    if (std::none_of(book.ContactList.begin(), book.ContactList.end(),
                     [record](const auto& c) { return c.get() == record; }))
      return false;
  }
  return true;
}

// A key of the window, as the window system delivers it: the offscreen
// platform leaves no window active once a dialog has closed, where a window
// system gives the main window its activation back.
bool pressWindowKey(TMainFormCont& w, const QKeySequence& key) {
  QApplication::setActiveWindow(&w);
  // Returns false instead of failing here, so the caller's QVERIFY reports where activation was
  // lost.
  if (!QTest::qWaitForWindowActive(&w)) return false;
  // Focus goes to the contact list so the key reaches a widget of the window; only the sequence's
  // first chord is sent, and every key used here is a single chord.
  w.ContactsLB->setFocus();
  const QKeyCombination combination = key[0];
  QTest::keyClick(&w, combination.key(), combination.keyboardModifiers());
  return true;
}

}  // namespace

// Each private slot is one test, and a _data slot supplies its rows; init and cleanup run around
// every run of a test, so each row starts from the same book.
class TestEditing : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void addThenCancel_data();
  void addThenCancel();
  void addJoinsTheCurrentGroup_data();
  void addJoinsTheCurrentGroup();
  void addLeavesHighlightModeFirst_data();
  void addLeavesHighlightModeFirst();
  void editContact_data();
  void editContact();
  void groupCommands_data();
  void groupCommands();
  void groupAddInHighlightMode_data();
  void groupAddInHighlightMode();
  void addToGroup_data();
  void addToGroup();
  void removeFromGroup_data();
  void removeFromGroup();
  void undoAndRedoEachCommandWithTheKeys_data();
  void undoAndRedoEachCommandWithTheKeys();
  void menuNamesTheLastCommandAndANewOneDropsRedo();

 private:
  // Finds a contact of the window's book by first name; returns the first match, or nullptr if
  // none has that name.
  TYContact* contact(const char* first);
  // Finds a group by id, deleted ones included; returns nullptr if no group has that id.
  TYGroup* group(const char* id);

  // A fresh temporary folder per test, holding the session file path given to the windows.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TAppWindows> windows_;
  TMainFormCont* window_ = nullptr;  // of windows_
};

// A connected window over a small book. Groups: Family (g1), Work (g2), Old
// (g3, marked deleted), Club (g4). Contacts: Ann Alpha (Work, Family), Bob
// Beta (Family), Cy Cole (none), Dee Dell (every group left).
void TestEditing::init() {
  // The folder is made before the windows, because their session file path points into it.
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  windows_ =
      std::make_unique<TAppWindows>(nullptr, dir_->filePath(QStringLiteral("LastSession.ini")));
  window_ = &windows_->mainForm();

  TYContacts& book = window_->Contacts();
  // Added in this order, the visible groups take rows 1 Family, 2 Work and 3 Club, and the data
  // rows' highlight numbers rely on these rows.
  for (const auto& [id, name] : {std::pair{"g1", "Family"}, std::pair{"g2", "Work"},
                                 std::pair{"g3", "Old"}, std::pair{"g4", "Club"}}) {
    TYGroup* g = book.AddGroup();
    g->Id = id;
    g->Name = QString::fromLatin1(name);
    g->ChangeState = csUnchanged;
  }
  // Index 2 is Old (g3), the third group added; as deleted it stays in the book and counts as a
  // pending change, but the group list leaves it out.
  book.GetGroup(2)->ChangeState = csDeleted;
  struct Person {
    const char* first;
    const char* last;
    QList<QByteArray> groups;
  };
  // Ann lists Work before Family on purpose, so a test can tell the record's category order from
  // the order the group list uses.
  const Person people[] = {{"Ann", "Alpha", {"g2", "g1"}},
                           {"Bob", "Beta", {"g1"}},
                           {"Cy", "Cole", {}},
                           {"Dee", "Dell", {"g1", "g2", "g4"}}};
  for (const Person& p : people) {
    TYContact* c = book.AddContact();
    c->Id = QByteArray("c-") + p.first;
    c->FirstName = QString::fromLatin1(p.first);
    c->LastName = QString::fromLatin1(p.last);
    // Memberships are appended in the listed order, which categoriesOf later reports unchanged.
    for (const QByteArray& g : p.groups) c->Categories.Append(g);
    // State is set after the fields so every record counts as downloaded and unchanged, not as
    // new.
    c->ChangeState = csUnchanged;
  }
  // As a Connect leaves the window.
  window_->ConAddBtn->setEnabled(true);
  window_->GrAddBtn->setEnabled(true);
  // History is cleared so the setup itself cannot be undone, and Undo and Redo start disabled, as
  // the undo tests check.
  window_->History().Reset();
  window_->UpdateUndoCommands();
  window_->FillGroups();
  window_->FillContacts(nullptr);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_));
  // Old does not appear, because a deleted group gets no line.
  QCOMPARE(lineTexts(window_->GroupsLB), (QStringList{kAll} + S({"Family", "Work", "Club"})));
}

// The windows go before the folder that holds their session file path.
void TestEditing::cleanup() {
  windows_.reset();
  window_ = nullptr;
  dir_.reset();
}

// Linear search through the book, so a record marked deleted is still found and its state can be
// checked.
TYContact* TestEditing::contact(const char* first) {
  TYContacts& book = window_->Contacts();
  for (int i = 0; i < book.ContactCount(); ++i)
    if (book.GetContact(i)->FirstName == QLatin1String(first)) return book.GetContact(i);
  return nullptr;
}

TYGroup* TestEditing::group(const char* id) {
  TYContacts& book = window_->Contacts();
  for (int i = 0; i < book.GroupCount(); ++i)
    if (book.GetGroup(i)->Id == id) return book.GetGroup(i);
  return nullptr;
}

// ------------------------------------------------------------ contact "Add..."

void TestEditing::addThenCancel_data() {
  // The Store button's state before "Add...", which a cancelled add must leave as it was.
  QTest::addColumn<bool>("storeEnabled");
  QTest::newRow("nothing pending") << false;
  QTest::newRow("changes pending") << true;
}

void TestEditing::addThenCancel() {
  QFETCH(bool, storeEnabled);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  TYContacts& book = w.Contacts();
  w.StoreBtn->setEnabled(storeEnabled);
  const QStringList linesBefore = lineTexts(w.ContactsLB);
  const int countBefore = book.ContactCount();
  // Captured before the add, so the check after Cancel shows that the discarded contact added
  // nothing pending.
  const QString pendingBefore = w.PendingChangesText();  // the deleted group Old

  QByteArray madeId;
  // When the editor opens, the contact made for it is already last in the book; its id is kept so
  // the change document can be searched for it later.
  modal::AnswerNext([&](QWidget* editor) {
    madeId = book.GetContact(book.ContactCount() - 1)->Id;  // made for the form
    Child<QLineEdit>(editor, "FNameEd")->setText(QStringLiteral("Zed"));
    clickButton(editor, "CancelBtn");
  });
  // The click returns only after the answered editor has closed, so the checks below see the
  // result.
  w.ConAddBtn->click();

  QCOMPARE(lineTexts(w.ContactsLB), linesBefore);
  QCOMPARE(w.StoreBtn->isEnabled(), storeEnabled);
  // The contact made for the form is gone: no change counts, none is sent.
  QCOMPARE(book.ContactCount(), countBefore);
  QCOMPARE(w.PendingChangesText(), pendingBefore);
  // Re-clicking the first line rebuilds the contact list from the book, so a leftover record would
  // show up as an extra line.
  clickLine(w.GroupsLB, kAll);
  QCOMPARE(lineTexts(w.ContactsLB), linesBefore);
  const QByteArray document = SerializeXml(*book.WriteChangeDocument());
  // The id must be non-empty, or the search of the document would say nothing.
  QVERIFY(!madeId.isEmpty());
  QVERIFY2(!document.contains(madeId), document.constData());
}

void TestEditing::addJoinsTheCurrentGroup_data() {
  QTest::addColumn<QString>("groupLine");  // clicked before "Add..."; empty: none
  QTest::addColumn<QStringList>("categories");
  QTest::addColumn<QStringList>("lines");  // of the contact list afterwards
  // With Family current, the new contact joins g1 and appears last among Family's members, so Cy
  // Cole, who belongs to no group, is not listed.
  QTest::newRow("group line current") << QStringLiteral("Family") << S({"g1"})
                                      << S({"Ann Alpha", "Bob Beta", "Dee Dell", "New One"});
  QTest::newRow("first line current")
      << kAll << QStringList() << S({"Ann Alpha", "Bob Beta", "Cy Cole", "Dee Dell", "New One"});
  QTest::newRow("no current line")
      << QString() << QStringList()
      << S({"Ann Alpha", "Bob Beta", "Cy Cole", "Dee Dell", "New One"});
}

void TestEditing::addJoinsTheCurrentGroup() {
  QFETCH(QString, groupLine);
  QFETCH(QStringList, categories);
  QFETCH(QStringList, lines);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  // An empty row leaves the group list with no current line, and the new contact then joins no
  // group.
  if (!groupLine.isEmpty()) clickLine(w.GroupsLB, groupLine);

  QString caption;
  modal::AnswerNext([&](QWidget* editor) {
    caption = editor->windowTitle();
    Child<QLineEdit>(editor, "FNameEd")->setText(QStringLiteral("New"));
    Child<QLineEdit>(editor, "LNameEd")->setText(QStringLiteral("One"));
    clickButton(editor, "OKBtn");
  });
  w.ConAddBtn->click();

  QCOMPARE(caption, QStringLiteral("Create contact"));
  QCOMPARE(lineTexts(w.ContactsLB), lines);
  // The new contact's line is appended last, and it must carry the record the form edited, in the
  // new state.
  TYContact* added = w.ContactOfLine(w.ContactsLB->count() - 1);
  QCOMPARE(added, EditContForm->Contact);
  QCOMPARE(added->ChangeState, csNew);
  QCOMPARE(categoriesOf(added), categories);
  QVERIFY(w.StoreBtn->isEnabled());
}

void TestEditing::addLeavesHighlightModeFirst_data() {
  QTest::addColumn<QString>("groupLine");
  QTest::addColumn<QString>("contactLine");
  QTest::addColumn<bool>("highlightModeAtOpen");
  QTest::addColumn<QStringList>("linesAtOpen");
  QTest::addColumn<QStringList>("categories");
  // Clicking Ann turns on highlight mode. "Add..." must first return to Family as the plain
  // filter, which clears the current contact, and the new contact then joins g1.
  QTest::newRow("filtered by Family, contact of two groups")
      << QStringLiteral("Family") << QStringLiteral("Ann Alpha") << false
      << S({"Ann Alpha", "Bob Beta", "Dee Dell"}) << S({"g1"});
  QTest::newRow("all contacts, contact of two groups")
      << kAll << QStringLiteral("Ann Alpha") << false
      << S({"Ann Alpha", "Bob Beta", "Cy Cole", "Dee Dell"}) << QStringList();
  // Only the first line is highlighted: nothing to undo.
  QTest::newRow("all contacts, contact of no group")
      << kAll << QStringLiteral("Cy Cole") << true
      << S({"Ann Alpha", "Bob Beta", "Cy Cole", "Dee Dell"}) << QStringList();
}

void TestEditing::addLeavesHighlightModeFirst() {
  QFETCH(QString, groupLine);
  QFETCH(QString, contactLine);
  QFETCH(bool, highlightModeAtOpen);
  QFETCH(QStringList, linesAtOpen);
  QFETCH(QStringList, categories);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  clickLine(w.GroupsLB, groupLine);
  clickLine(w.ContactsLB, contactLine);
  QVERIFY(w.GroupsHighlightMode());

  // Starts as the opposite of the expected value, so an answer that never ran fails the
  // comparison.
  bool modeAtOpen = !highlightModeAtOpen;
  QList<int> selectedAtOpen;
  QStringList contactsAtOpen;
  // -2 is neither a row nor the -1 expected, so it also catches an answer that never ran.
  int currentContactAtOpen = -2;
  modal::AnswerNext([&](QWidget* editor) {
    modeAtOpen = w.GroupsHighlightMode();
    selectedAtOpen = highlightedRows(w.GroupsLB);
    contactsAtOpen = lineTexts(w.ContactsLB);
    currentContactAtOpen = w.CurrentContactRow();
    Child<QLineEdit>(editor, "FNameEd")->setText(QStringLiteral("New"));
    clickButton(editor, "OKBtn");
  });
  w.ConAddBtn->click();

  QCOMPARE(modeAtOpen, highlightModeAtOpen);
  const int groupRow = rowOf(w.GroupsLB, groupLine);
  // Selection and current row are checked only in rows where the mode was left before the editor
  // opened.
  if (!highlightModeAtOpen) {
    QCOMPARE(selectedAtOpen, QList<int>{groupRow});
    QCOMPARE(currentContactAtOpen, -1);  // the list was rebuilt
  }
  QCOMPARE(contactsAtOpen, linesAtOpen);
  QCOMPARE(categoriesOf(EditContForm->Contact), categories);
  // Only a first name was typed, so the new line reads "New" and is appended after the lines shown
  // at open.
  QCOMPARE(lineTexts(w.ContactsLB), linesAtOpen + S({"New"}));
}

// ------------------------------------------------------------ contact "Edit..."

void TestEditing::editContact_data() {
  // Words in the action choose the steps: "rename" types Bobby, "field" adds a user field,
  // "dblclick" opens by double click, and the last word chooses OK or Cancel.
  QTest::addColumn<QString>("action");
  QTest::addColumn<bool>("storeEnabled");
  QTest::addColumn<QString>("line");
  QTest::addColumn<int>("state");
  QTest::newRow("rename, OK") << QStringLiteral("rename ok") << true << QStringLiteral("Bobby Beta")
                              << int(csModified);
  QTest::newRow("no change, OK") << QStringLiteral("ok") << true << QStringLiteral("Bob Beta")
                                 << int(csUnchanged);
  QTest::newRow("rename, Cancel") << QStringLiteral("rename cancel") << false
                                  << QStringLiteral("Bob Beta") << int(csUnchanged);
  QTest::newRow("double click, rename, OK") << QStringLiteral("dblclick rename ok") << true
                                            << QStringLiteral("Bobby Beta") << int(csModified);
  // User fields change the record at once; Cancel keeps them, and they are
  // pending like any other change.
  QTest::newRow("user field added, Cancel")
      << QStringLiteral("field cancel") << true << QStringLiteral("Bob Beta") << int(csModified);
}

void TestEditing::editContact() {
  QFETCH(QString, action);
  QFETCH(bool, storeEnabled);
  QFETCH(QString, line);
  QFETCH(int, state);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  TYContact* bob = contact("Bob");
  clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
  // Kept so the checks can show the edited line stays in place, with the same record and still
  // current.
  const int row = w.CurrentContactRow();
  QVERIFY(w.ConEditBtn->isEnabled());

  QString caption, shownName;
  modal::AnswerNext([&](QWidget* editor) {
    caption = editor->windowTitle();
    shownName = Child<QLineEdit>(editor, "FNameEd")->text();
    if (action.contains(QLatin1String("rename")))
      Child<QLineEdit>(editor, "FNameEd")->setText(QStringLiteral("Bobby"));
    if (action.contains(QLatin1String("field"))) {
      // The inner answer is queued before Button1 opens the user field dialog, so it answers that
      // dialog while the editor waits.
      modal::AnswerNext([](QWidget* fieldDialog) {
        Child<QLineEdit>(fieldDialog, "NameEd")->setText(QStringLiteral("Pet"));
        Child<QLineEdit>(fieldDialog, "ValueEd")->setText(QStringLiteral("Cat"));
        clickButton(fieldDialog, "OKBtn");
      });
      clickButton(editor, "Button1");
    }
    // Only an action ending in "ok" presses OK, so "field cancel" adds the field and then cancels
    // the editor.
    clickButton(editor, action.endsWith(QLatin1String("ok")) ? "OKBtn" : "CancelBtn");
  });
  if (action.startsWith(QLatin1String("dblclick")))
    doubleClickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
  else
    w.ConEditBtn->click();

  QCOMPARE(caption, QStringLiteral("Edit contact"));
  QCOMPARE(shownName, QStringLiteral("Bob"));
  QCOMPARE(w.ContactsLB->text(row), line);
  QCOMPARE(w.ContactOfLine(row), bob);
  QCOMPARE(w.CurrentContactRow(), row);
  QCOMPARE(w.StoreBtn->isEnabled(), storeEnabled);
  QCOMPARE(int(bob->ChangeState), state);
  // Still four contacts, so editing neither added nor removed a record.
  QCOMPARE(window_->Contacts().ContactCount(), 4);
}

// ------------------------------------------------------------ groups

void TestEditing::groupCommands_data() {
  QTest::addColumn<QString>("groupLine");  // clicked first
  QTest::addColumn<QString>("command");    // "add", "edit", "dblclick"
  QTest::addColumn<QString>("typed");      // empty: the dialog is cancelled
  QTest::addColumn<QString>("caption");    // of the editor; empty: it does not open
  QTest::addColumn<QStringList>("lines");  // of the group list afterwards
  QTest::addColumn<int>("currentRow");
  QTest::addColumn<bool>("storeEnabled");

  const QStringList lines = QStringList{kAll} + S({"Family", "Work", "Club"});
  // The spaces typed around Team are kept in both the line and the name; after an add, no group
  // line is current (-1).
  QTest::newRow("add, OK") << QStringLiteral("Work") << QStringLiteral("add")
                           << QStringLiteral(" Team ") << QStringLiteral("Create group")
                           << lines + S({" Team "}) << -1 << true;
  QTest::newRow("add, Cancel") << QStringLiteral("Work") << QStringLiteral("add") << QString()
                               << QStringLiteral("Create group") << lines << -1 << false;
  QTest::newRow("edit, OK") << QStringLiteral("Work") << QStringLiteral("edit")
                            << QStringLiteral("Job") << QStringLiteral("Edit group")
                            << (QStringList{kAll} + S({"Family", "Job", "Club"})) << 2 << true;
  QTest::newRow("edit, Cancel") << QStringLiteral("Work") << QStringLiteral("edit") << QString()
                                << QStringLiteral("Edit group") << lines << 2 << false;
  QTest::newRow("double click on a group line")
      << QStringLiteral("Club") << QStringLiteral("dblclick") << QStringLiteral("Clubs")
      << QStringLiteral("Edit group") << (QStringList{kAll} + S({"Family", "Work", "Clubs"})) << 3
      << true;
  // The first line is not a group, so a double click opens no editor and nothing changes; row 0
  // stays current.
  QTest::newRow("double click on the first line")
      << kAll << QStringLiteral("dblclick") << QString() << QString() << lines << 0 << false;
}

void TestEditing::groupCommands() {
  QFETCH(QString, groupLine);
  QFETCH(QString, command);
  QFETCH(QString, typed);
  QFETCH(QString, caption);
  QFETCH(QStringList, lines);
  QFETCH(int, currentRow);
  QFETCH(bool, storeEnabled);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  TYContacts& book = w.Contacts();
  clickLine(w.GroupsLB, groupLine);
  const QStringList contactLines = lineTexts(w.ContactsLB);
  const QString contactCaption = w.GroupBox1->title();
  const int groupCount = book.GroupCount();

  QString seenCaption, shownName;
  // When no editor should open, the answer is optional with a short wait; the qWait below outlasts
  // that wait, so an editor that did open is still seen.
  modal::AnswerNext(
      [&](QWidget* editor) {
        seenCaption = editor->windowTitle();
        shownName = Child<QLineEdit>(editor, "NameEd")->text();
        if (typed.isEmpty()) {
          clickButton(editor, "CancelBtn");
          return;
        }
        Child<QLineEdit>(editor, "NameEd")->setText(typed);
        clickButton(editor, "OKBtn");
      },
      caption.isEmpty() ? 300 : 10000, /*optional=*/caption.isEmpty());
  if (command == QLatin1String("add"))
    w.GrAddBtn->click();
  else if (command == QLatin1String("edit"))
    w.GrEditBtn->click();
  else
    doubleClickLine(w.GroupsLB, groupLine);
  if (caption.isEmpty()) QTest::qWait(400);

  QCOMPARE(seenCaption, caption);
  if (caption == QLatin1String("Edit group")) QCOMPARE(shownName, groupLine);
  if (caption == QLatin1String("Create group")) QCOMPARE(shownName, QString());
  QCOMPARE(lineTexts(w.GroupsLB), lines);
  QCOMPARE(w.CurrentGroupRow(), currentRow);
  // Group "Edit..." is enabled only while a group line (row 1 or later) is current, never on the
  // first line.
  QCOMPARE(w.GrEditBtn->isEnabled(), currentRow >= 1);
  QCOMPARE(w.StoreBtn->isEnabled(), storeEnabled);
  // The contact list keeps its lines and caption.
  QCOMPARE(lineTexts(w.ContactsLB), contactLines);
  QCOMPARE(w.GroupBox1->title(), contactCaption);

  const bool created = command == QLatin1String("add") && !typed.isEmpty();
  QCOMPARE(book.GroupCount(), groupCount + (created ? 1 : 0));
  if (created) {
    // A created group is appended to the book at the old count and gets the group list's last
    // line.
    TYGroup* added = book.GetGroup(groupCount);
    QCOMPARE(added->Name, typed);
    QCOMPARE(added->ChangeState, csNew);
    QCOMPARE(TMainFormCont::GroupOfLine(w.GroupsLB->item(lines.size() - 1)), added);
  }
  if (!created && !typed.isEmpty()) {
    // After a rename the current row still points at the renamed group, now in the modified state.
    TYGroup* renamed = TMainFormCont::GroupOfLine(w.GroupsLB->item(currentRow));
    QCOMPARE(renamed->Name, typed);
    QCOMPARE(renamed->ChangeState, csModified);
  }
}

// While a contact's groups are highlighted, the group list's current line is
// only the line with the focus: group "Edit..." and "Delete" stay off, also
// after group "Add..." has removed the highlights.
void TestEditing::groupAddInHighlightMode_data() {
  QTest::addColumn<QString>("typed");  // empty: the editor is cancelled
  QTest::newRow("Add..., Cancel") << QString();
  QTest::newRow("Add..., OK") << QStringLiteral("Team");
}

void TestEditing::groupAddInHighlightMode() {
  QFETCH(QString, typed);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  // Kept to show that "Delete" leaves Work unchanged.
  TYGroup* work = group("g2");
  clickLine(w.GroupsLB, QStringLiteral("Work"));
  clickLine(w.ContactsLB, QStringLiteral("Ann Alpha"));  // in Family and Work
  QVERIFY(w.GroupsHighlightMode());
  // While Ann's groups are highlighted, Work stays the current row, and only as the line with the
  // focus.
  QCOMPARE(w.GroupsLB->currentRow(), rowOf(w.GroupsLB, QStringLiteral("Work")));

  modal::AnswerNext([&](QWidget* editor) {
    if (typed.isEmpty()) {
      clickButton(editor, "CancelBtn");
      return;
    }
    Child<QLineEdit>(editor, "NameEd")->setText(typed);
    clickButton(editor, "OKBtn");
  });
  w.GrAddBtn->click();

  QVERIFY(highlightedRows(w.GroupsLB).isEmpty());  // no line shows as selected
  QVERIFY(!w.GrEditBtn->isEnabled());
  QVERIFY(!w.GrDeleteBtn->isEnabled());
  // "Delete" does not act on the line with the focus.
  QTest::mouseClick(w.GrDeleteBtn, Qt::LeftButton);
  QCOMPARE(work->ChangeState, csUnchanged);
  QVERIFY(lineTexts(w.GroupsLB).contains(QStringLiteral("Work")));
  // Store turns on only when the editor created a group; the ignored Delete adds nothing pending.
  QCOMPARE(w.StoreBtn->isEnabled(), !typed.isEmpty());
}

// ------------------------------------------------------------ memberships

void TestEditing::addToGroup_data() {
  QTest::addColumn<QString>("deleteFirst");  // a group deleted in the window before
  QTest::addColumn<QString>("contactLine");
  QTest::addColumn<QStringList>("offered");
  QTest::addColumn<QString>("pick");  // empty: OK without a selection, then Cancel
  QTest::addColumn<QStringList>("categories");
  // Rows of the group list highlighted after the command; row 0, the first line, is in every set.
  // Bob joining Club gives Family (1) and Club (3), so {0,1,3}.
  QTest::addColumn<QList<int>>("highlights");

  QTest::newRow("member of one group")
      << QString() << QStringLiteral("Bob Beta") << S({"Work", "Club"}) << QStringLiteral("Club")
      << S({"g1", "g4"}) << QList<int>{0, 1, 3};
  // With Work deleted the list reads All, Family, Club, so Cy joining Family highlights {0,1}.
  QTest::newRow("a group deleted in the window is not offered")
      << QStringLiteral("Work") << QStringLiteral("Cy Cole") << S({"Family", "Club"})
      << QStringLiteral("Family") << S({"g1"}) << QList<int>{0, 1};
  // Dee is in every visible group, so nothing is offered; OK with no selection shows the message,
  // then Cancel closes.
  QTest::newRow("member of every group")
      << QString() << QStringLiteral("Dee Dell") << QStringList() << QString()
      << S({"g1", "g2", "g4"}) << QList<int>{0, 1, 2, 3};
}

void TestEditing::addToGroup() {
  QFETCH(QString, deleteFirst);
  QFETCH(QString, contactLine);
  QFETCH(QStringList, offered);
  QFETCH(QString, pick);
  QFETCH(QStringList, categories);
  QFETCH(QList<int>, highlights);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  // The group is deleted and the first line re-clicked, then Store is switched off, so the final
  // Store check reflects only the membership command.
  if (!deleteFirst.isEmpty()) {
    clickLine(w.GroupsLB, deleteFirst);
    w.GrDeleteBtn->click();
    clickLine(w.GroupsLB, kAll);
    w.StoreBtn->setEnabled(false);
  }
  clickLine(w.ContactsLB, contactLine);
  QVERIFY(w.ConAddGrBtn->isEnabled());

  QStringList seenOffered;
  modal::TMessage message;
  modal::AnswerNext([&](QWidget* dialog) {
    auto* list = Child<QListWidget>(dialog, "SelGroupLB");
    seenOffered = lineTexts(list);
    if (pick.isEmpty()) {
      // The message box that OK raises is answered into message; the dialog stays open, and Cancel
      // then closes it.
      modal::AcceptNextMessage(&message);
      clickButton(dialog, "OKBtn");
      clickButton(dialog, "CancelBtn");
      return;
    }
    list->setCurrentRow(rowOf(list, pick));
    clickButton(dialog, "OKBtn");
  });
  w.ConAddGrBtn->click();

  QCOMPARE(seenOffered, offered);
  QCOMPARE(message.text, pick.isEmpty() ? QStringLiteral("Please select a group") : QString());
  const TYContact* c = w.CurrentContact();
  QVERIFY(c);
  QCOMPARE(categoriesOf(c), categories);
  QCOMPARE(highlightedRows(w.GroupsLB), highlights);
  // "Remove from group..." is enabled only when the contact has a highlighted group besides row 0.
  QCOMPARE(w.ConRemGrBtn->isEnabled(), highlights.size() > 1);
  QCOMPARE(w.StoreBtn->isEnabled(), !pick.isEmpty());
  QCOMPARE(c->ChangeState, pick.isEmpty() ? csUnchanged : csModified);
}

void TestEditing::removeFromGroup_data() {
  QTest::addColumn<QString>("groupLine");  // empty: no current group line
  QTest::addColumn<QString>("pick");
  QTest::addColumn<bool>("lineRemoved");
  QTest::addColumn<QList<int>>("highlights");
  // Ann belongs to Work and Family, listed in the container's order.
  QTest::newRow("filtered, the filter group")
      << QStringLiteral("Family") << QStringLiteral("Family") << true << QList<int>{0, 2};
  // Removing Work keeps Ann in the Family view with Family (row 1) highlighted.
  QTest::newRow("filtered, another group")
      << QStringLiteral("Family") << QStringLiteral("Work") << false << QList<int>{0, 1};
  QTest::newRow("all contacts") << kAll << QStringLiteral("Family") << false << QList<int>{0, 2};
  QTest::newRow("no current group line")
      << QString() << QStringLiteral("Work") << false << QList<int>{0, 1};
}

void TestEditing::removeFromGroup() {
  QFETCH(QString, groupLine);
  QFETCH(QString, pick);
  QFETCH(bool, lineRemoved);
  QFETCH(QList<int>, highlights);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  TYContact* ann = contact("Ann");
  if (!groupLine.isEmpty()) clickLine(w.GroupsLB, groupLine);
  clickLine(w.ContactsLB, QStringLiteral("Ann Alpha"));
  QVERIFY(w.ConRemGrBtn->isEnabled());
  const QStringList linesBefore = lineTexts(w.ContactsLB);
  const QString captionBefore = w.GroupBox1->title();

  QStringList seenOffered;
  modal::AnswerNext([&](QWidget* dialog) {
    auto* list = Child<QListWidget>(dialog, "SelGroupLB");
    seenOffered = lineTexts(list);
    // A double click both picks the group and closes the dialog, with no OK press.
    doubleClickLine(list, pick);
  });
  w.ConRemGrBtn->click();

  QCOMPARE(seenOffered, S({"Family", "Work"}));
  // The picked name is mapped back to its id to check the record's membership.
  QVERIFY(!ann->InGroup(*group(pick == QLatin1String("Family") ? "g1" : "g2")));
  QCOMPARE(ann->ChangeState, csModified);
  QVERIFY(w.StoreBtn->isEnabled());
  QCOMPARE(highlightedRows(w.GroupsLB), highlights);
  QCOMPARE(w.GroupBox1->title(), captionBefore);
  QStringList expected = linesBefore;
  if (lineRemoved) expected.removeAll(QStringLiteral("Ann Alpha"));
  QCOMPARE(lineTexts(w.ContactsLB), expected);
  // When Ann's line is gone no contact is current, so the contact commands turn off, while
  // "Add..." stays on because it needs no current contact.
  QCOMPARE(w.CurrentContactRow() >= 0, !lineRemoved);
  for (QPushButton* button : {w.ConEditBtn, w.ConDeleteBtn, w.ConAddGrBtn})
    QCOMPARE(button->isEnabled(), !lineRemoved);
  QCOMPARE(w.ConRemGrBtn->isEnabled(), !lineRemoved && highlights.size() > 1);
  QVERIFY(w.ConAddBtn->isEnabled());
}

// ------------------------------------------------------------ undo and redo

void TestEditing::undoAndRedoEachCommandWithTheKeys_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("undoText");  // of Edit > Undo once the command is done
  // The two redo keys alternate across rows, so each is exercised on several commands.
  QTest::addColumn<QKeySequence>("redoKey");
  const QKeySequence ctrlShiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
  const QKeySequence ctrlY(Qt::CTRL | Qt::Key_Y);
  QTest::newRow("contact deleted") << "delete contact"
                                   << "&Undo delete of Bob Beta" << ctrlShiftZ;
  QTest::newRow("contact edited") << "edit contact"
                                  << "&Undo edit of Bob Beta" << ctrlY;
  // User fields reach the record while the editor is open; Cancel keeps them.
  QTest::newRow("user field added, editor cancelled") << "user field"
                                                      << "&Undo edit of Bob Beta" << ctrlShiftZ;
  QTest::newRow("contact created") << "new contact"
                                   << "&Undo creation of Zoe Zeta" << ctrlY;
  QTest::newRow("group created") << "new group"
                                 << "&Undo creation of group Team" << ctrlShiftZ;
  QTest::newRow("group renamed") << "rename group"
                                 << "&Undo rename of group Work" << ctrlY;
  QTest::newRow("group deleted, its members lose it") << "delete group"
                                                      << "&Undo delete of group Family" << ctrlY;
  QTest::newRow("contact added to a group") << "add to group"
                                            << "&Undo adding Bob Beta to Club" << ctrlShiftZ;
  QTest::newRow("contact removed from a group") << "remove from group"
                                                << "&Undo removing Ann Alpha from Family" << ctrlY;
  QTest::newRow("changed contact reverted") << "revert"
                                            << "&Undo revert of Bob Beta" << ctrlShiftZ;
}

// Each command that changes the book, through the window: Ctrl+Z gives the
// book back as it was (states and lines too), the redo key makes the
// command again; the menu commands name it.
void TestEditing::undoAndRedoEachCommandWithTheKeys() {
  QFETCH(QString, command);
  QFETCH(QString, undoText);
  QFETCH(QKeySequence, redoKey);
  modal::TWatchdog watchdog;
  TMainFormCont& w = *window_;
  TYContacts& book = w.Contacts();
  // Bob's company change happens before the history reset, so it cannot be undone and gives
  // "Revert" something to revert.
  if (command == QLatin1String("revert")) {
    // Changed before the store the history starts from.
    contact("Bob")->SetCompany(QStringLiteral("New Co"));
    w.History().Reset();
    w.UpdateUndoCommands();
  }
  QVERIFY(w.EditMenu->actions().contains(w.UndoAct));
  QVERIFY(w.EditMenu->actions().contains(w.RedoAct));
  QVERIFY(!w.UndoAct->isEnabled());
  QVERIFY(!w.RedoAct->isEnabled());
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo"));

  const auto answerName = [](const char* control, const char* text) {
    modal::AnswerNext([control, text](QWidget* editor) {
      Child<QLineEdit>(editor, control)->setText(QString::fromLatin1(text));
      clickButton(editor, "OKBtn");
    });
  };
  const auto pickGroup = [](const char* name) {
    modal::AnswerNext([name](QWidget* dialog) {
      doubleClickLine(Child<QListWidget>(dialog, "SelGroupLB"), QString::fromLatin1(name));
    });
  };
  // Only "rename group" and "delete group" click a group line (Work or Family) first; "new group"
  // and the two membership commands are left out by these tests.
  if (command.contains(QLatin1String("group")) && !command.contains(QLatin1String(" to ")) &&
      !command.contains(QLatin1String(" from ")) && command != QLatin1String("new group"))
    clickLine(w.GroupsLB, command == QLatin1String("rename group") ? QStringLiteral("Work")
                                                                   : QStringLiteral("Family"));
  // Removing from Family runs with Family as the filter, so undo must also bring back Ann's line
  // in the filtered list.
  if (command == QLatin1String("remove from group"))
    clickLine(w.GroupsLB, QStringLiteral("Family"));
  // Taken after the clicks and before the command, so undo is compared with the book as the
  // command found it.
  const QStringList bookBefore = bookLines(book);
  const QStringList groupsBefore = lineTexts(w.GroupsLB);

  if (command == QLatin1String("delete contact")) {
    clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
    w.ConDeleteBtn->click();
  } else if (command == QLatin1String("edit contact")) {
    clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
    answerName("FNameEd", "Bobby");
    w.ConEditBtn->click();
  } else if (command == QLatin1String("user field")) {
    clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
    modal::AnswerNext([](QWidget* editor) {
      modal::AnswerNext([](QWidget* fieldDialog) {
        Child<QLineEdit>(fieldDialog, "NameEd")->setText(QStringLiteral("Pet"));
        Child<QLineEdit>(fieldDialog, "ValueEd")->setText(QStringLiteral("Cat"));
        clickButton(fieldDialog, "OKBtn");
      });
      clickButton(editor, "Button1");
      clickButton(editor, "CancelBtn");
    });
    w.ConEditBtn->click();
  } else if (command == QLatin1String("new contact")) {
    modal::AnswerNext([](QWidget* editor) {
      Child<QLineEdit>(editor, "FNameEd")->setText(QStringLiteral("Zoe"));
      Child<QLineEdit>(editor, "LNameEd")->setText(QStringLiteral("Zeta"));
      clickButton(editor, "OKBtn");
    });
    w.ConAddBtn->click();
  } else if (command == QLatin1String("new group")) {
    answerName("NameEd", "Team");
    w.GrAddBtn->click();
  } else if (command == QLatin1String("rename group")) {
    answerName("NameEd", "Job");
    w.GrEditBtn->click();
  } else if (command == QLatin1String("delete group")) {
    w.GrDeleteBtn->click();
  } else if (command == QLatin1String("add to group")) {
    clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
    pickGroup("Club");
    w.ConAddGrBtn->click();
  } else if (command == QLatin1String("remove from group")) {
    clickLine(w.ContactsLB, QStringLiteral("Ann Alpha"));
    pickGroup("Family");
    w.ConRemGrBtn->click();
  } else if (command == QLatin1String("revert")) {
    clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
    w.ConRevertAct->trigger();
  }
  const QStringList bookAfter = bookLines(book);
  const QStringList groupsAfter = lineTexts(w.GroupsLB);
  // The command must have changed the book, or the undo comparison would prove nothing.
  QVERIFY(bookAfter != bookBefore);
  QCOMPARE(w.UndoAct->text(), undoText);
  QVERIFY(w.UndoAct->isEnabled());
  QVERIFY(!w.RedoAct->isEnabled());

  QVERIFY(pressWindowKey(w, QKeySequence(Qt::CTRL | Qt::Key_Z)));
  QCOMPARE(bookLines(book), bookBefore);
  QCOMPARE(lineTexts(w.GroupsLB), groupsBefore);
  QVERIFY(linesCarryRecordsOf(w));
  // Store stays on only while something is pending; after undoing "revert", Bob's earlier company
  // change is still pending.
  QCOMPARE(w.StoreBtn->isEnabled(), book.PendingChangeCount() > 0);
  QVERIFY(!w.UndoAct->isEnabled());
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo"));
  QVERIFY(w.RedoAct->isEnabled());
  // The redo text is the undo text with its prefix swapped: "&Undo edit of Bob Beta" becomes
  // "&Redo edit of Bob Beta".
  QString redoText = undoText;
  redoText.replace(QLatin1String("&Undo"), QLatin1String("&Redo"));
  QCOMPARE(w.RedoAct->text(), redoText);
  // mid(6) drops "&Undo ", so "&Undo edit of Bob Beta" becomes the status text "Undone: edit of
  // Bob Beta".
  QCOMPARE(w.statusBar()->currentMessage(),
           QStringLiteral("Undone: ") + undoText.mid(int(qstrlen("&Undo "))));

  QVERIFY(pressWindowKey(w, redoKey));
  // Redo must bring back exactly the book and group lines that the command first produced.
  QCOMPARE(bookLines(book), bookAfter);
  QCOMPARE(lineTexts(w.GroupsLB), groupsAfter);
  QVERIFY(linesCarryRecordsOf(w));
  QVERIFY(w.StoreBtn->isEnabled());
  QCOMPARE(w.UndoAct->text(), undoText);
  QVERIFY(!w.RedoAct->isEnabled());
}

// The menu names the last command; undone, the one before, and redo the
// undone one; a new command drops it.
void TestEditing::menuNamesTheLastCommandAndANewOneDropsRedo() {
  TMainFormCont& w = *window_;
  // Bob is deleted before Cy, so Cy's delete is the newest step in the history.
  for (const char* line : {"Bob Beta", "Cy Cole"}) {
    clickLine(w.ContactsLB, QString::fromLatin1(line));
    w.ConDeleteBtn->click();
  }
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo delete of Cy Cole"));
  // Undo reverses only the newest step: Cy comes back and Bob stays deleted.
  w.UndoAct->trigger();
  QCOMPARE(contact("Cy")->ChangeState, csUnchanged);
  QCOMPARE(contact("Bob")->ChangeState, csDeleted);
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo delete of Bob Beta"));
  QCOMPARE(w.RedoAct->text(), QStringLiteral("&Redo delete of Cy Cole"));
  // Bob has no line because he is still marked deleted.
  QCOMPARE(lineTexts(w.ContactsLB), S({"Ann Alpha", "Cy Cole", "Dee Dell"}));

  clickLine(w.ContactsLB, QStringLiteral("Ann Alpha"));
  // A new command after an undo drops the redo step for Cy.
  w.ConDeleteBtn->click();
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo delete of Ann Alpha"));
  QVERIFY(!w.RedoAct->isEnabled());
  QCOMPARE(w.RedoAct->text(), QStringLiteral("&Redo"));
  // With redo dropped, this trigger leaves Cy restored.
  w.RedoAct->trigger();
  QCOMPARE(contact("Cy")->ChangeState, csUnchanged);
}

// Creates the application object and runs each private slot in turn, with init and cleanup around
// each one.
QTEST_MAIN(TestEditing)
#include "test_editing.moc"
