// The four dialogs on their own: the user-field dialog, the group editor, the
// group selection and the contact editor, driven as a user would (controls
// found by object name, modal dialogs answered from a timer).
#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <stdexcept>

#include "clock.h"
#include "datetime.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "edit_user_field_frm.h"
#include "globals.h"
#include "modal_answer.h"
#include "model.h"
#include "sel_group_form.h"

using modal::Child;

namespace {
// The texts of a contact, each reached through its control in the editor.
struct TFieldControl {
  // Object name of the line edit that the editor shows this text in, looked up with Child. Every
  // name in the table ends in two letters that downloadedContact cuts off to build the field's
  // text.
  const char* control;
  // Pointer to the QString member of TYContact that the control shows, so one loop can read or
  // write any field through contact->*field.
  QString TYContact::*field;
};

// The 26 line-edit fields of a contact. Notes (the NotesMM memo) and the birthday (a check box and
// a date picker) are not listed here; the tests check them one by one.
const TFieldControl kFieldControls[] = {
    {"FNameEd", &TYContact::FirstName},
    {"LNameEd", &TYContact::LastName},
    {"MNameEd", &TYContact::MiddleName},
    {"MobileEd", &TYContact::Mobile},
    {"PhoneEd", &TYContact::Phone},
    {"EMailEd", &TYContact::EMail},
    {"AddressEd", &TYContact::Address},
    {"CityEd", &TYContact::City},
    {"StateEd", &TYContact::State},
    {"PostalEd", &TYContact::Postal},
    {"CountryEd", &TYContact::Country},
    {"ICQEd", &TYContact::ICQ},
    {"MSNEd", &TYContact::MSN},
    {"WebPageEd", &TYContact::WebPage},
    {"CompanyEd", &TYContact::Company},
    {"JobTitleEd", &TYContact::JobTitle},
    {"BusFaxEd", &TYContact::BusFax},
    {"BusPhoneEd", &TYContact::BusPhone},
    {"BusEMailEd", &TYContact::BusEMail},
    {"BusWebPageEd", &TYContact::BusWebPage},
    {"BusAddressEd", &TYContact::BusAddress},
    {"BusCityEd", &TYContact::BusCity},
    {"BusStateEd", &TYContact::BusState},
    {"BusPostalEd", &TYContact::BusPostal},
    {"BusCountryEd", &TYContact::BusCountry},
    {"BusMobileEd", &TYContact::BusMobile},
};

// A contact as a download leaves it: unchanged, with every text set.
TYContact* downloadedContact(TYContacts& book, const QString& tag) {
  // The record comes from the book itself, so ContactCount and GetContact in the tests count it
  // among the book's contacts.
  TYContact* c = book.AddContact();
  // Each text is the tag plus the control name without its last two letters. For example, tag
  // "old-" with "FNameEd" gives "old-FName". No two fields hold the same text, so a control wired
  // to the wrong field shows up.
  for (const TFieldControl& f : kFieldControls)
    c->*f.field = tag + QString::fromLatin1(f.control).chopped(2);
  // Notes has no entry in the table, so it gets its own tagged text, which the editor tests read
  // through NotesMM.
  c->Notes = tag + QStringLiteral("notes");
  // Prefix, suffix and the two sound fields have no control in the table.
  // editorShowsAndStoresEveryField checks that an editor OK leaves them exactly as set here.
  c->Prefix = QStringLiteral("Dr.");
  c->Suffix = QStringLiteral("Jr.");
  c->FirstNameSound = QStringLiteral("fns");
  c->LastNameSound = QStringLiteral("lns");
  // Set after all the assignments above, so the record ends in csUnchanged whatever they or
  // AddContact left. A later csModified can then only come from the dialog.
  c->ChangeState = csUnchanged;
  return c;
}

// The group counterpart of downloadedContact: a named group in csUnchanged, so a rename and an
// edit that changes nothing can be told apart by the state.
TYGroup* downloadedGroup(TYContacts& book, const QString& name) {
  TYGroup* g = book.AddGroup();
  g->Name = name;
  g->ChangeState = csUnchanged;
  return g;
}

// One entry per column. A cell with no item gives a null QString, so the empty row of a grid reads
// as two null strings, which is the `empty` row userFieldGrid compares against.
QStringList gridRow(const QTableWidget* grid, int row) {
  QStringList cells;
  for (int column = 0; column < grid->columnCount(); ++column) {
    const QTableWidgetItem* item = grid->item(row, column);
    cells << (item ? item->text() : QString());
  }
  return cells;
}

// Every row top to bottom, in the order the grid shows them. This lets a check compare what is on
// screen with the record's order.
QList<QStringList> gridRows(const QTableWidget* grid) {
  QList<QStringList> rows;
  for (int row = 0; row < grid->rowCount(); ++row) rows << gridRow(grid, row);
  return rows;
}

// Stands for today's date in a table of birthdays; no day count of a date is
// this low (days before 1899-12-30 count below zero).
constexpr TDateTime kToday = -1e9;

// Presses the named button with click(), which emits clicked as a mouse press would. The
// AnswerNext callbacks call it while the dialog's own exec loop is running.
void clickButton(QWidget* dialog, const char* name) {
  Child<QPushButton>(dialog, name)->click();
}

// A clock that cannot be read: every record operation that stamps a time
// raises, as any operation of the client may.
class TFailingClock : public TClock {
 public:
  // Throwing here makes the operation that stamps a time fail at that point.
  // errorInACommandKeepsTheDialogOpen uses this while creating a group and while adding a user
  // field.
  QDateTime currentUtc() const override { throw std::runtime_error("The clock cannot be read"); }
};

// Installs a clock while it lives.
class TInstalledClock {
 public:
  // Installs the clock for the lifetime of this object. The tests create one inside a try block so
  // the failing clock affects only the click within it.
  explicit TInstalledClock(const TClock* clock) { TClock::install(clock); }
  // Installing nullptr on scope exit also runs when the click throws, so no later step of the test
  // reads the failing clock.
  ~TInstalledClock() { TClock::install(nullptr); }
  // Copying is deleted because each copy's destructor would uninstall the clock again while the
  // original still expects it to be installed.
  TInstalledClock(const TInstalledClock&) = delete;
  TInstalledClock& operator=(const TInstalledClock&) = delete;
};
}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT

 private slots:
  // Each test function and each data row gets a new book and a new user-field dialog, so no row
  // sees groups, contacts or text left by another.
  void init() {
    book_ = std::make_unique<TYContacts>();
    fieldDialog_ = std::make_unique<TEditUserFieldFrm>();
    // The global EditUserFieldFrm points at this test's dialog. Cleanup sets the global to nullptr
    // before freeing the dialog, so the global never refers to a freed dialog.
    EditUserFieldFrm = fieldDialog_.get();
  }
  void cleanup() {
    EditUserFieldFrm = nullptr;
    fieldDialog_.reset();
    // Freed last, after the dialog, so the contacts and groups a test added live as long as
    // anything that was given them.
    book_.reset();
  }

  // Each _data function declares the columns that the test function of the same name reads with
  // QFETCH. QtTest runs the test once per row, with init and cleanup around each run.
  void userFieldDialog_data();
  void userFieldDialog();
  void groupEditor_data();
  void groupEditor();
  void groupSelection_data();
  void groupSelection();
  void editorShowsAndStoresEveryField();
  void editorOkWithoutChangesKeepsRecord();
  void newContactClosed_data();
  void newContactClosed();
  void nameRule_data();
  void nameRule();
  void birthday_data();
  void birthday();
  void userFieldGrid();
  void enterPressesTheFocusedButton_data();
  void enterPressesTheFocusedButton();
  void errorInACommandKeepsTheDialogOpen_data();
  void errorInACommandKeepsTheDialogOpen();

 private:
  std::unique_ptr<TYContacts> book_;
  std::unique_ptr<TEditUserFieldFrm> fieldDialog_;
};

// ------------------------------------------------------------ user-field dialog

void TestDialogs::userFieldDialog_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("accepted");
  // Leading and trailing blanks and a tab are accepted. The texts are compared unchanged after
  // exec, so the dialog must not trim what it keeps.
  QTest::newRow("both set, blanks kept")
      << QStringLiteral(" Hobby ") << QStringLiteral("  chess\t") << true;
  QTest::newRow("empty name") << QString() << QStringLiteral("v") << false;
  QTest::newRow("empty value") << QStringLiteral("n") << QString() << false;
  QTest::newRow("name of blanks") << QStringLiteral(" \t ") << QStringLiteral("v") << false;
  // QChar(1) and QChar(31) count as blank for the rule, so a value made only of control characters
  // is refused just like an empty one.
  QTest::newRow("value of control characters")
      << QStringLiteral("n") << QString(QChar(1)) + QChar(31) << false;
  // A no-break space alone is expected to be accepted as a non-empty value, and the name with
  // non-ASCII letters must pass through unchanged.
  QTest::newRow("non-ASCII") << QStringLiteral("Größe") << QStringLiteral("\u00a0") << true;
}

void TestDialogs::userFieldDialog() {
  QFETCH(QString, name);
  QFETCH(QString, value);
  QFETCH(bool, accepted);
  modal::TWatchdog watchdog;
  TEditUserFieldFrm& dialog = *fieldDialog_;
  dialog.NameEd->setText(name);
  dialog.ValueEd->setText(value);

  modal::TMessage message;
  bool stayedOpen = false;
  QWidget* focused = nullptr;
  // The callback runs once the dialog that exec below opens is showing. It has to close the dialog
  // itself, because exec returns only then.
  modal::AnswerNext([&](QWidget* top) {
    focused = top->focusWidget();
    // Registered before OK is pressed, because the refusal box opens modally inside the click and
    // has to be answered there. Its text, title, icon and format end up in message.
    if (!accepted) modal::AcceptNextMessage(&message);
    clickButton(top, "OKBtn");
    // Read right after the click. An accepted OK has already hidden the dialog; a refused one
    // leaves it visible.
    stayedOpen = top->isVisible();
    if (stayedOpen) clickButton(top, "CancelBtn");
  });
  const int result = dialog.exec();

  // Focus must be on the name field when the dialog opens, before anything is typed.
  QCOMPARE(focused, dialog.NameEd);
  QCOMPARE(result, accepted ? QDialog::Accepted : QDialog::Rejected);
  QCOMPARE(stayedOpen, !accepted);
  if (!accepted) {
    QCOMPARE(message.text, QStringLiteral("Name and value can not be empty!"));
    QCOMPARE(message.title, QStringLiteral("Pellucard"));
    QCOMPARE(message.icon, QMessageBox::NoIcon);
    QCOMPARE(message.format, Qt::PlainText);
  }
  // The texts still match exactly what was set, blanks included, whether OK was accepted or
  // refused.
  QCOMPARE(dialog.NameEd->text(), name);
  QCOMPARE(dialog.ValueEd->text(), value);
}

// ------------------------------------------------------------ group editor

void TestDialogs::groupEditor_data() {
  QTest::addColumn<bool>("existing");  // edit the group "Old" rather than create one
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("pressOk");
  QTest::addColumn<bool>("refused");
  QTest::addColumn<int>("groupCount");  // afterwards
  QTest::addColumn<QString>("name");    // of the edited or created group afterwards
  // The group's ChangeState afterwards as an int; -1 when no group should result from the run.
  QTest::addColumn<int>("state");

  // Creating adds a second group after Old, named exactly as typed (blanks included) and in csNew.
  QTest::newRow("create, blanks kept") << false << QStringLiteral("  Team ") << true << false << 2
                                       << QStringLiteral("  Team ") << int(csNew);
  QTest::newRow("create, cancel") << false << QStringLiteral("Team") << false << false << 1
                                  << QString() << -1;
  QTest::newRow("create, blank name refused")
      << false << QStringLiteral(" \t") << true << true << 1 << QString() << -1;
  QTest::newRow("rename") << true << QStringLiteral("New") << true << false << 1
                          << QStringLiteral("New") << int(csModified);
  // OK with the same name is accepted but must leave the group csUnchanged. Only an actual change
  // of name marks it csModified.
  QTest::newRow("rename to the same name") << true << QStringLiteral("Old") << true << false << 1
                                           << QStringLiteral("Old") << int(csUnchanged);
  QTest::newRow("rename, cancel") << true << QStringLiteral("New") << false << false << 1
                                  << QStringLiteral("Old") << int(csUnchanged);
  // An empty name is refused on rename as well. The group keeps "Old" and stays csUnchanged.
  QTest::newRow("rename to empty refused")
      << true << QString() << true << true << 1 << QStringLiteral("Old") << int(csUnchanged);
}

void TestDialogs::groupEditor() {
  QFETCH(bool, existing);
  QFETCH(QString, typed);
  QFETCH(bool, pressOk);
  QFETCH(bool, refused);
  QFETCH(int, groupCount);
  QFETCH(QString, name);
  QFETCH(int, state);
  modal::TWatchdog watchdog;
  // Old is added first, so a newly created group lands at index 1 and a renamed one stays at index
  // 0.
  TYGroup* old = downloadedGroup(*book_, QStringLiteral("Old"));

  TEditGroupForm editor;
  editor.Contacts = book_.get();
  // nullptr selects create mode. The caption and what the name field shows at open both depend on
  // this choice.
  editor.Group = existing ? old : nullptr;
  // Stale text from an earlier use. The shownName check requires the editor to replace it when it
  // opens: with the group's name, or with nothing when creating.
  editor.NameEd->setText(QStringLiteral("left over from before"));

  QString caption, shownName;
  modal::TMessage message;
  bool stayedOpen = false;
  modal::AnswerNext([&](QWidget* top) {
    caption = top->windowTitle();
    shownName = editor.NameEd->text();
    editor.NameEd->setText(typed);
    if (refused) modal::AcceptNextMessage(&message);
    clickButton(top, pressOk ? "OKBtn" : "CancelBtn");
    stayedOpen = top->isVisible();
    if (stayedOpen) clickButton(top, "CancelBtn");
  });
  const int result = editor.exec();

  QCOMPARE(caption, existing ? QStringLiteral("Edit group") : QStringLiteral("Create group"));
  QCOMPARE(shownName, existing ? QStringLiteral("Old") : QString());
  QCOMPARE(stayedOpen, refused);
  QCOMPARE(result, pressOk && !refused ? QDialog::Accepted : QDialog::Rejected);
  QCOMPARE(message.text, refused ? QStringLiteral("Please enter the name") : QString());
  QCOMPARE(book_->GroupCount(), groupCount);
  // No group is expected, so Group must still be what the editor was given: Old for a cancelled
  // rename, nullptr for a cancelled or refused create.
  if (state < 0) {
    QCOMPARE(editor.Group, existing ? old : nullptr);
  } else {
    QVERIFY(editor.Group);
    // The edited or created group is the last one in the book: index 0 (Old itself) on rename,
    // index 1 on create.
    QCOMPARE(editor.Group, book_->GetGroup(book_->GroupCount() - 1));
    QCOMPARE(editor.Group->Name, name);
    QCOMPARE(int(editor.Group->ChangeState), state);
  }
  // Old's own name after the run, for example "New" after a rename, or "Old" after Cancel or a
  // refused empty name.
  if (existing) QCOMPARE(old->Name, name.isNull() ? QStringLiteral("Old") : name);
}

// ------------------------------------------------------------ group selection

void TestDialogs::groupSelection_data() {
  QTest::addColumn<int>("groups");  // lines in the list
  QTest::addColumn<QString>("action");
  QTest::addColumn<int>("pickedLine");  // -1: no group taken
  QTest::newRow("OK without selection") << 3 << QStringLiteral("ok") << -1;
  // A double click below the last line hits no item. It must count as no selection and be refused
  // like OK without one.
  QTest::newRow("double click beside the lines") << 3 << QStringLiteral("dblclick-empty") << -1;
  QTest::newRow("empty list, OK") << 0 << QStringLiteral("ok") << -1;
  QTest::newRow("select then OK") << 3 << QStringLiteral("select-ok") << 2;
  QTest::newRow("double click on a line") << 3 << QStringLiteral("dblclick-line") << 1;
}

void TestDialogs::groupSelection() {
  QFETCH(int, groups);
  QFETCH(QString, action);
  QFETCH(int, pickedLine);
  modal::TWatchdog watchdog;
  TSelGroupForm dialog;
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Select a group"));
  // A stale line is added and selected, then cleared. ClearGroups must leave neither the line nor
  // a selection behind, as the three checks after the loop require.
  dialog.AddGroupLine(downloadedGroup(*book_, QStringLiteral("stale")));
  dialog.SelGroupLB->setCurrentRow(0);
  dialog.ClearGroups();
  for (int i = 0; i < groups; ++i)
    dialog.AddGroupLine(downloadedGroup(*book_, QStringLiteral("G%1").arg(i)));
  QCOMPARE(dialog.SelGroupLB->count(), groups);
  QVERIFY(dialog.SelGroupLB->selectedItems().isEmpty());
  QCOMPARE(dialog.SelectedGroup(), nullptr);

  // Every row that picks no line expects the refusal box, and the dialog to stay open until
  // Cancel.
  const bool refused = pickedLine < 0;
  modal::TMessage message;
  bool stayedOpen = false;
  modal::AnswerNext([&](QWidget* top) {
    QListWidget* list = dialog.SelGroupLB;
    if (refused) modal::AcceptNextMessage(&message);
    if (action == QLatin1String("ok")) {
      clickButton(top, "OKBtn");
    } else if (action == QLatin1String("select-ok")) {
      list->setCurrentRow(pickedLine);
      clickButton(top, "OKBtn");
    } else if (action == QLatin1String("dblclick-line")) {
      // Double-clicking the centre of a line selects it and accepts the dialog in one gesture,
      // with no OK press.
      modal::DoubleClick(list->viewport(), list->visualItemRect(list->item(pickedLine)).center());
    } else if (action == QLatin1String("dblclick-empty")) {
      // A point near the bottom-left corner of the viewport, chosen to miss every line.
      modal::DoubleClick(list->viewport(), QPoint(5, list->viewport()->height() - 5));
    }
    stayedOpen = top->isVisible();
    if (stayedOpen) clickButton(top, "CancelBtn");
  });
  const int result = dialog.exec();

  QCOMPARE(stayedOpen, refused);
  if (refused) {
    QCOMPARE(message.text, QStringLiteral("Please select a group"));
    QCOMPARE(message.title, QStringLiteral("Pellucard"));
    QCOMPARE(result, QDialog::Rejected);
  } else {
    QCOMPARE(result, QDialog::Accepted);
    QVERIFY(dialog.SelectedGroup());
    QCOMPARE(dialog.SelectedGroup()->Name, QStringLiteral("G%1").arg(pickedLine));
  }
}

// ------------------------------------------------------------ contact editor

void TestDialogs::editorShowsAndStoresEveryField() {
  modal::TWatchdog watchdog;
  TYContact* contact = downloadedContact(*book_, QStringLiteral("old-"));
  contact->Birthday = EncodeDate(1975, 3, 5);
  TEditContForm editor;
  editor.Contacts = book_.get();
  editor.Contact = contact;
  // Left on the fourth page by an earlier use. The check inside the callback requires the editor
  // to open on the first page again.
  Child<QTabWidget>(&editor, "PageControl1")->setCurrentIndex(3);  // left there by an earlier use

  QStringList wrongControls;
  modal::AnswerNext([&](QWidget* top) {
    QCOMPARE(top->windowTitle(), QStringLiteral("Edit contact"));
    QCOMPARE(Child<QTabWidget>(top, "PageControl1")->currentIndex(), 0);
    QCOMPARE(top->focusWidget(), Child<QWidget>(top, "FNameEd"));
    for (const TFieldControl& f : kFieldControls) {
      auto* edit = Child<QLineEdit>(top, f.control);
      // A missing control is counted as wrong, and so is one that shows another field's text. Both
      // are collected so one failure names every miswired field.
      if (!edit || edit->text() != contact->*f.field)
        wrongControls << QString::fromLatin1(f.control);
      // The new text starts with a blank, so the store is also checked to keep blanks rather than
      // trim them.
      if (edit) edit->setText(QStringLiteral(" new ") + QString::fromLatin1(f.control));
    }
    QCOMPARE(Child<QPlainTextEdit>(top, "NotesMM")->toPlainText(), QStringLiteral("old-notes"));
    Child<QPlainTextEdit>(top, "NotesMM")->setPlainText(QStringLiteral("line 1\nline 2"));
    QVERIFY(Child<QCheckBox>(top, "BirthdayCB")->isChecked());
    QCOMPARE(Child<QDateEdit>(top, "BirthdayTP")->date(), QDate(1975, 3, 5));
    // Moves the birthday by a year, a month and a day, so a store that kept the old date or mixed
    // up date parts would fail the later check.
    Child<QDateEdit>(top, "BirthdayTP")->setDate(QDate(1976, 4, 6));
    clickButton(top, "OKBtn");
  });
  QCOMPARE(editor.exec(), QDialog::Accepted);

  QCOMPARE(wrongControls, QStringList());
  for (const TFieldControl& f : kFieldControls)
    QCOMPARE(contact->*f.field, QStringLiteral(" new ") + QString::fromLatin1(f.control));
  QCOMPARE(contact->Notes, QStringLiteral("line 1\nline 2"));
  QCOMPARE(contact->Birthday, EncodeDate(1976, 4, 6));
  // These fields have no control in the editor. They must survive an OK that stored every other
  // field.
  QCOMPARE(contact->Prefix, QStringLiteral("Dr."));
  QCOMPARE(contact->Suffix, QStringLiteral("Jr."));
  QCOMPARE(contact->FirstNameSound, QStringLiteral("fns"));
  QCOMPARE(contact->LastNameSound, QStringLiteral("lns"));
  QCOMPARE(contact->ChangeState, csModified);
  QCOMPARE(book_->ContactCount(), 1);
}

void TestDialogs::editorOkWithoutChangesKeepsRecord() {
  // Texts a line edit or a memo would alter on the way: long, with line
  // breaks, with no-break spaces; a birthday with a time of day.
  modal::TWatchdog watchdog;
  TYContact* contact = downloadedContact(*book_, QStringLiteral("x"));
  contact->FirstName = QStringLiteral("  spaced  ");
  // 40000 characters is more than QLineEdit's default maximum length of 32767. An OK without
  // typing must not write a shortened text back.
  contact->Address = QString(40000, QLatin1Char('a'));
  // Carriage returns, a no-break space and a line separator all in one string. An untouched memo
  // must give Notes back exactly as it was.
  contact->Notes = QStringLiteral("one\r\ntwo\rthree\u00a0four\u2028");
  // 0.25 of a day is 06:00. The date picker holds no time, so writing its date back would lose the
  // quarter day.
  contact->Birthday = EncodeDate(1980, 1, 2) + 0.25;
  contact->UserFields.push_back(
      std::make_unique<TYUserField>(TYUserField{QStringLiteral("k"), QStringLiteral("v")}));
  // Saved so the check after OK can show that no new time was stamped on a record that did not
  // change.
  const TDateTime updated = contact->Updated;

  TEditContForm editor;
  editor.Contacts = book_.get();
  editor.Contact = contact;
  modal::AnswerNext([](QWidget* top) { clickButton(top, "OKBtn"); });
  QCOMPARE(editor.exec(), QDialog::Accepted);

  QCOMPARE(contact->ChangeState, csUnchanged);
  QCOMPARE(contact->Updated, updated);
  QCOMPARE(contact->Address.size(), 40000);
  QCOMPARE(contact->Notes, QStringLiteral("one\r\ntwo\rthree\u00a0four\u2028"));
  QCOMPARE(contact->Birthday, EncodeDate(1980, 1, 2) + 0.25);
  QCOMPARE(editor.UserFieldsChanged(), false);

  // Edited notes keep their no-break spaces.
  modal::AnswerNext([](QWidget* top) {
    auto* memo = Child<QPlainTextEdit>(top, "NotesMM");
    // A no-break space typed into the memo must reach Notes as U+00A0, and the edit must mark the
    // record csModified.
    memo->setPlainText(QStringLiteral("a\u00a0b\nc"));
    clickButton(top, "OKBtn");
  });
  QCOMPARE(editor.exec(), QDialog::Accepted);
  QCOMPARE(contact->Notes, QStringLiteral("a\u00a0b\nc"));
  QCOMPARE(contact->ChangeState, csModified);
}

void TestDialogs::newContactClosed_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("result");
  QTest::newRow("OK") << QStringLiteral("ok") << int(QDialog::Accepted);
  QTest::newRow("Cancel") << QStringLiteral("cancel") << int(QDialog::Rejected);
  QTest::newRow("Esc") << QStringLiteral("esc") << int(QDialog::Rejected);
  QTest::newRow("close box") << QStringLiteral("close") << int(QDialog::Rejected);
}

void TestDialogs::newContactClosed() {
  QFETCH(QString, how);
  QFETCH(int, result);
  modal::TWatchdog watchdog;
  TYContact* existing = downloadedContact(*book_, QStringLiteral("e"));
  TEditContForm editor;
  editor.Contacts = book_.get();

  // An earlier edit of an existing contact, cancelled, leaves it alone.
  editor.Contact = existing;
  modal::AnswerNext([](QWidget* top) { clickButton(top, "CancelBtn"); });
  QCOMPARE(editor.exec(), QDialog::Rejected);
  QCOMPARE(existing->ChangeState, csUnchanged);

  // With nullptr the next exec makes a contact for the form. Every way of closing it other than OK
  // must take that contact out of the book again.
  editor.Contact = nullptr;
  QString caption;
  QStringList filledControls;
  modal::AnswerNext([&](QWidget* top) {
    caption = top->windowTitle();
    // Any control that holds text when the form opens is listed. The form must start empty even
    // though it showed a filled contact just before.
    for (const TFieldControl& f : kFieldControls)
      if (!Child<QLineEdit>(top, f.control)->text().isEmpty())
        filledControls << QString::fromLatin1(f.control);
    if (!Child<QPlainTextEdit>(top, "NotesMM")->toPlainText().isEmpty())
      filledControls << QStringLiteral("NotesMM");
    if (Child<QCheckBox>(top, "BirthdayCB")->isChecked())
      filledControls << QStringLiteral("BirthdayCB");
    Child<QLineEdit>(top, "FNameEd")->setText(QStringLiteral("New"));
    if (how == QLatin1String("ok")) clickButton(top, "OKBtn");
    if (how == QLatin1String("cancel")) clickButton(top, "CancelBtn");
    if (how == QLatin1String("esc")) QTest::keyClick(top, Qt::Key_Escape);
    // close() plays the part of the window's close box and must end exec with Rejected, just as
    // Esc and Cancel do.
    if (how == QLatin1String("close")) top->close();
  });
  QCOMPARE(editor.exec(), result);

  QCOMPARE(caption, QStringLiteral("Create contact"));
  QCOMPARE(filledControls, QStringList());
  if (result == QDialog::Accepted) {
    QCOMPARE(book_->ContactCount(), 2);
    // The new contact comes after the existing one, at index 1, and the editor's Contact points at
    // it.
    QCOMPARE(editor.Contact, book_->GetContact(1));
    QCOMPARE(editor.Contact->ChangeState, csNew);
    QCOMPARE(editor.Contact->FirstName, QStringLiteral("New"));
  } else {
    // The contact made for the form leaves the book: nothing is pending.
    QCOMPARE(book_->ContactCount(), 1);
    // After a reject the editor's Contact is reset to nullptr, so no pointer to the removed record
    // is left behind.
    QCOMPARE(editor.Contact, nullptr);
    QCOMPARE(book_->PendingChangeCount(), 0);
  }
  QCOMPARE(existing->ChangeState, csUnchanged);
}

void TestDialogs::nameRule_data() {
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("middle");
  QTest::addColumn<bool>("accepted");
  // A middle name alone is not enough, because the rule looks only at the first and last names.
  QTest::newRow("middle name only") << QString() << QString() << QStringLiteral("Mid") << false;
  QTest::newRow("blanks and controls")
      << QStringLiteral(" \t") << QString(QChar(2)) << QString() << false;
  // One letter in the first name is enough. A last name made only of blanks is accepted and kept
  // as typed.
  QTest::newRow("one letter, last name of blanks")
      << QStringLiteral("A") << QStringLiteral("   ") << QString() << true;
  QTest::newRow("last name only") << QString() << QStringLiteral("Bo") << QString() << true;
  QTest::newRow("blanks kept") << QStringLiteral("  Ann ") << QStringLiteral(" Lee\t")
                               << QStringLiteral(" M ") << true;
}

void TestDialogs::nameRule() {
  QFETCH(QString, first);
  QFETCH(QString, last);
  QFETCH(QString, middle);
  QFETCH(bool, accepted);
  modal::TWatchdog watchdog;
  TEditContForm editor;
  editor.Contacts = book_.get();

  modal::TMessage message;
  bool stayedOpen = false;
  QString firstAfterRefusal;
  modal::AnswerNext([&](QWidget* top) {
    Child<QLineEdit>(top, "FNameEd")->setText(first);
    Child<QLineEdit>(top, "LNameEd")->setText(last);
    Child<QLineEdit>(top, "MNameEd")->setText(middle);
    if (!accepted) modal::AcceptNextMessage(&message);
    clickButton(top, "OKBtn");
    stayedOpen = top->isVisible();
    if (stayedOpen) {
      firstAfterRefusal = Child<QLineEdit>(top, "FNameEd")->text();
      clickButton(top, "CancelBtn");
    }
  });
  const int result = editor.exec();

  QCOMPARE(result, accepted ? QDialog::Accepted : QDialog::Rejected);
  QCOMPARE(stayedOpen, !accepted);
  TYContact* contact = editor.Contact;
  // A refused form leaves Contact as nullptr, because the contact made for it has been removed.
  QCOMPARE(contact != nullptr, accepted);
  if (accepted) {
    QCOMPARE(contact->FirstName, first);
    QCOMPARE(contact->LastName, last);
    QCOMPARE(contact->MiddleName, middle);
    // For example, first "Ann" and last "Lee" give TrimBlanks("Ann Lee"). With a blank last name
    // the single joining space is what gets trimmed.
    QCOMPARE(contact->DisplayName(), TrimBlanks(first + QLatin1Char(' ') + last));
  } else {
    QCOMPARE(message.text, QStringLiteral("Please enter at least one name"));
    QCOMPARE(message.title, QStringLiteral("Pellucard"));
    QCOMPARE(firstAfterRefusal, first);  // the dialog kept what was typed
    // The refusal changed nothing, and the contact made for the form is gone.
    QCOMPARE(book_->ContactCount(), 0);
  }
}

void TestDialogs::birthday_data() {
  QTest::addColumn<TDateTime>("stored");
  QTest::addColumn<QString>("action");
  QTest::addColumn<TDateTime>("expected");
  // What the picker shows when the form opens. An invalid QDate means the picker's own range
  // decides, so the date is not compared.
  QTest::addColumn<QDate>("shown");  // by the picker at the start; invalid: not checked
  const TDateTime day = EncodeDate(1975, 3, 5);
  // A TDateTime of 0 is this day, so an empty birthday (stored as 0.0) puts it in the picker.
  const QDate epoch(1899, 12, 30);
  // 0.0 means no birthday. Unchecked at open, left alone, it must come back as 0.0 with the record
  // unchanged.
  QTest::newRow("none, untouched") << 0.0 << QString() << 0.0 << epoch;
  QTest::newRow("none, checked and picked")
      << 0.0 << QStringLiteral("check 1980-07-01") << EncodeDate(1980, 7, 1) << epoch;
  // Checking the box without picking a day stores today. The kToday placeholder is turned into a
  // real value when the row runs.
  QTest::newRow("none, checked: today") << 0.0 << QStringLiteral("check") << kToday << epoch;
  QTest::newRow("set, untouched") << day << QString() << day << QDate(1975, 3, 5);
  QTest::newRow("set, unchecked") << day << QStringLiteral("uncheck") << 0.0 << QDate(1975, 3, 5);
  // Unchecking and then checking again brings back the stored day. Since the value ends where it
  // began, the record stays csUnchanged.
  QTest::newRow("set, unchecked and checked again")
      << day << QStringLiteral("uncheck check") << day << QDate(1975, 3, 5);
  QTest::newRow("set, other day") << day << QStringLiteral("pick 1901-02-03")
                                  << EncodeDate(1901, 2, 3) << QDate(1975, 3, 5);
  // Days a date editor does not reach by default, or at all: an untouched
  // birthday goes back exactly as it came.
  QTest::newRow("before 14 September 1752, untouched")
      << EncodeDate(1700, 6, 15) << QString() << EncodeDate(1700, 6, 15) << QDate(1700, 6, 15);
  // Both the year 50 and the quarter day must survive an untouched OK, even though the picker may
  // not be able to show that date.
  QTest::newRow("in the year 50 with a time of day, untouched")
      << EncodeDate(50, 1, 2) + 0.25 << QString() << EncodeDate(50, 1, 2) + 0.25 << QDate();
  QTest::newRow("after the year 9999, untouched")
      << EncodeDate(12000, 1, 1) << QString() << EncodeDate(12000, 1, 1) << QDate();
  // A date the picker reaches only by widening its range. Picking another day must still store it
  // normally.
  QTest::newRow("before 1752, other day")
      << EncodeDate(1700, 6, 15) << QStringLiteral("pick 1980-07-01") << EncodeDate(1980, 7, 1)
      << QDate(1700, 6, 15);
}

void TestDialogs::birthday() {
  QFETCH(TDateTime, stored);
  QFETCH(QString, action);
  QFETCH(TDateTime, expected);
  QFETCH(QDate, shown);
  // floor drops the time of day from NowDateTime. For example, 45000.6 gives day 45000, the date
  // checking the box is expected to store.
  if (expected == kToday) expected = std::floor(NowDateTime());
  modal::TWatchdog watchdog;
  TYContact* contact = downloadedContact(*book_, QStringLiteral("b"));
  contact->Birthday = stored;
  TEditContForm editor;
  editor.Contacts = book_.get();
  editor.Contact = contact;

  bool checkedAtOpen = false, enabledAtOpen = false;
  QDate dateAtOpen, dateWhenUnchecked;
  modal::AnswerNext([&](QWidget* top) {
    auto* box = Child<QCheckBox>(top, "BirthdayCB");
    auto* picker = Child<QDateEdit>(top, "BirthdayTP");
    checkedAtOpen = box->isChecked();
    enabledAtOpen = picker->isEnabled();
    dateAtOpen = picker->date();
    // Steps are separated by spaces, so "uncheck check" runs as two steps in order. Empty pieces
    // are skipped.
    for (const QString& step : action.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // "check" and "uncheck" do not parse as ISO dates, so only steps such as "1980-07-01" give a
      // valid date.
      const QDate date = QDate::fromString(step, Qt::ISODate);
      if (step == QLatin1String("check") || step == QLatin1String("uncheck")) {
        QTest::mouseClick(box, Qt::LeftButton);
        // The picker's date is recorded each time a click leaves the box unchecked, so the last
        // unchecking is the one compared.
        if (!box->isChecked()) dateWhenUnchecked = picker->date();
      } else if (date.isValid()) {
        // The picker is disabled while the box is unchecked (enabledAtOpen follows stored != 0),
        // so the box is ticked before a day is set.
        if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
        picker->setDate(date);
      }
    }
    clickButton(top, "OKBtn");
  });
  QCOMPARE(editor.exec(), QDialog::Accepted);

  QCOMPARE(checkedAtOpen, stored != 0);
  QCOMPARE(enabledAtOpen, stored != 0);
  if (shown.isValid()) QCOMPARE(dateAtOpen, shown);
  // Unchecking resets the picker to 1899-12-30, the day of the value 0.
  if (action.contains(QLatin1String("uncheck"))) QCOMPARE(dateWhenUnchecked, QDate(1899, 12, 30));
  QCOMPARE(contact->Birthday, expected);
  // A birthday that ends where it began, for example after uncheck then check, must leave the
  // record csUnchanged.
  QCOMPARE(contact->ChangeState, expected == stored ? csUnchanged : csModified);
}

void TestDialogs::userFieldGrid() {
  modal::TWatchdog watchdog;
  TYContact* contact = downloadedContact(*book_, QStringLiteral("u"));
  TEditContForm editor;
  editor.Contacts = book_.get();
  editor.Contact = contact;
  // The row an empty grid shows: two cells without text.
  const QStringList empty{QString(), QString()};

  QList<QStringList> atOpen, afterAdds, afterEdit, afterDelete;
  int opensOnEmptyRow = 0;
  QString addCaption, addName, editCaption, editName, editValue;
  modal::AnswerNext([&](QWidget* top) {
    auto* grid = Child<QTableWidget>(top, "UserFieldsGR");
    // The third page holds the user-field grid and its buttons.
    Child<QTabWidget>(top, "PageControl1")->setCurrentIndex(2);
    atOpen = gridRows(grid);

    // "Edit..." and "Delete" on the empty row do nothing.
    modal::AnswerNext(
        [&](QWidget* unexpected) {
          // Counts any dialog that Edit... or Delete opens on the empty row. It is registered as
          // optional, so no dialog showing at all is allowed, and the count must stay 0.
          ++opensOnEmptyRow;
          static_cast<QDialog*>(unexpected)->reject();
        },
        300, /*optional=*/true);
    grid->setCurrentCell(0, 0);
    clickButton(top, "Button2");
    clickButton(top, "Button3");
    // 400 ms is longer than the 300 given to the optional answer, so that wait is over before the
    // state is checked.
    QTest::qWait(400);
    QCOMPARE(contact->ChangeState, csUnchanged);

    // Two fields through "Add...": the grid follows the record's order.
    for (const auto& [name, value] :
         {std::pair{QStringLiteral("Zeta"), QStringLiteral("last")},
          std::pair{QStringLiteral("Alpha"), QStringLiteral(" first ")}}) {
      // The name and value are copied into the callback, which runs only when Button1 opens the
      // field dialog below.
      modal::AnswerNext([&, name = name, value = value](QWidget* fieldDialog) {
        addCaption = fieldDialog->windowTitle();
        addName = Child<QLineEdit>(fieldDialog, "NameEd")->text();
        Child<QLineEdit>(fieldDialog, "NameEd")->setText(name);
        Child<QLineEdit>(fieldDialog, "ValueEd")->setText(value);
        clickButton(fieldDialog, "OKBtn");
      });
      // Button1 is Add.... Zeta is added first and Alpha second, so the row order afterwards shows
      // that the grid follows the record.
      clickButton(top, "Button1");
    }
    afterAdds = gridRows(grid);

    // A double click on the second row edits "Zeta".
    modal::AnswerNext([&](QWidget* fieldDialog) {
      editCaption = fieldDialog->windowTitle();
      editName = Child<QLineEdit>(fieldDialog, "NameEd")->text();
      editValue = Child<QLineEdit>(fieldDialog, "ValueEd")->text();
      Child<QLineEdit>(fieldDialog, "ValueEd")->setText(QStringLiteral("changed"));
      clickButton(fieldDialog, "OKBtn");
    });
    // Row 1 is Zeta once Alpha sorts before it. Double-clicking its value cell opens the field
    // dialog to edit that field.
    const QRect cell = grid->visualItemRect(grid->item(1, 1));
    modal::DoubleClick(grid->viewport(), cell.center());
    afterEdit = gridRows(grid);

    // "Delete" removes the current row's field at once.
    grid->setCurrentCell(0, 1);
    // Row 0 is Alpha, so Delete removes Alpha without any dialog, leaving only Zeta.
    clickButton(top, "Button3");
    afterDelete = gridRows(grid);
    // Cancel closes the editor, but the user-field changes made above are already on the record.
    clickButton(top, "CancelBtn");
  });
  QCOMPARE(editor.exec(), QDialog::Rejected);

  QCOMPARE(atOpen, QList<QStringList>{empty});
  QCOMPARE(opensOnEmptyRow, 0);
  QCOMPARE(addCaption, QStringLiteral("Add field"));
  // The Add dialog opens with an empty name, even though it is the same dialog that was just used.
  QCOMPARE(addName, QString());  // emptied for each use
  QCOMPARE(afterAdds, (QList<QStringList>{{QStringLiteral("Alpha"), QStringLiteral(" first ")},
                                          {QStringLiteral("Zeta"), QStringLiteral("last")}}));
  QCOMPARE(editCaption, QStringLiteral("Edit field"));
  QCOMPARE(editName, QStringLiteral("Zeta"));
  QCOMPARE(editValue, QStringLiteral("last"));
  QCOMPARE(afterEdit, (QList<QStringList>{{QStringLiteral("Alpha"), QStringLiteral(" first ")},
                                          {QStringLiteral("Zeta"), QStringLiteral("changed")}}));
  QCOMPARE(afterDelete, (QList<QStringList>{{QStringLiteral("Zeta"), QStringLiteral("changed")}}));
  // The changes were made on the record at once and stay after Cancel.
  QCOMPARE(contact->UserFieldCount(), 1);
  // The one field left is Zeta, whose value was changed to "changed" by the edit.
  QCOMPARE(contact->GetUserField(0).Value, QStringLiteral("changed"));
  QCOMPARE(contact->ChangeState, csModified);
  QVERIFY(editor.UserFieldsChanged());

  // Grid shape: two header cells, the given widths, whole-row selection.
  auto* grid = Child<QTableWidget>(&editor, "UserFieldsGR");
  QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Field name"));
  QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Field value"));
  // Column widths are fixed in pixels, not derived from the font.
  QCOMPARE(grid->columnWidth(0), 146);
  QCOMPARE(grid->columnWidth(1), 225);
  // Rows follow the font: taller than its line, whatever its size.
  QVERIFY(grid->rowHeight(0) > QFontMetrics(grid->font()).height());
  QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
}

// ------------------------------------------------------------ every dialog

// Enter on a focused button presses that button, in every dialog; the default
// button ("OK") takes Enter only from the other controls.
void TestDialogs::enterPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("dialogKind");  // "field", "group", "select", "contact"
  QTest::addColumn<QByteArray>("button");
  // The dialog's exec result: 0 for Rejected, 1 for Accepted, and -1 when the button does not
  // close the dialog.
  QTest::addColumn<int>("result");      // of the dialog; -1: it stays open
  QTest::addColumn<QString>("opened");  // caption of the dialog the button opens
  QTest::newRow("user field, Cancel") << "field" << QByteArray("CancelBtn") << 0 << QString();
  QTest::newRow("user field, OK") << "field" << QByteArray("OKBtn") << 1 << QString();
  QTest::newRow("group editor, Cancel") << "group" << QByteArray("CancelBtn") << 0 << QString();
  QTest::newRow("group editor, OK") << "group" << QByteArray("OKBtn") << 1 << QString();
  QTest::newRow("group selection, Cancel") << "select" << QByteArray("CancelBtn") << 0 << QString();
  QTest::newRow("group selection, OK") << "select" << QByteArray("OKBtn") << 1 << QString();
  QTest::newRow("contact editor, Cancel") << "contact" << QByteArray("CancelBtn") << 0 << QString();
  QTest::newRow("contact editor, OK") << "contact" << QByteArray("OKBtn") << 1 << QString();
  QTest::newRow("contact editor, user field Add...")
      << "contact" << QByteArray("Button1") << -1 << QStringLiteral("Add field");
  QTest::newRow("contact editor, user field Edit...")
      << "contact" << QByteArray("Button2") << -1 << QStringLiteral("Edit field");
  // Delete on the focused row opens no dialog and removes the contact's only user field.
  QTest::newRow("contact editor, user field Delete")
      << "contact" << QByteArray("Button3") << -1 << QString();
}

void TestDialogs::enterPressesTheFocusedButton() {
  QFETCH(QString, dialogKind);
  QFETCH(QByteArray, button);
  QFETCH(int, result);
  QFETCH(QString, opened);
  modal::TWatchdog watchdog;

  // Each dialog with input that OK would accept.
  std::unique_ptr<QDialog> owned;
  QDialog* dialog = nullptr;
  TYContact* contact = nullptr;
  std::function<void()> fill;
  if (dialogKind == QLatin1String("field")) {
    // The user-field dialog keeps texts set before exec (userFieldDialog relies on this), so it
    // needs no fill step.
    dialog = fieldDialog_.get();
    fieldDialog_->NameEd->setText(QStringLiteral("Hobby"));
    fieldDialog_->ValueEd->setText(QStringLiteral("chess"));
  } else if (dialogKind == QLatin1String("group")) {
    auto editor = std::make_unique<TEditGroupForm>();
    editor->Contacts = book_.get();
    // Filled only once the dialog is showing, because the group editor replaces its name field
    // when it opens, as groupEditor checks.
    fill = [e = editor.get()] { e->NameEd->setText(QStringLiteral("Team")); };
    owned = std::move(editor);
  } else if (dialogKind == QLatin1String("select")) {
    auto selection = std::make_unique<TSelGroupForm>();
    selection->AddGroupLine(downloadedGroup(*book_, QStringLiteral("Family")));
    fill = [s = selection.get()] { s->SelGroupLB->setCurrentRow(0); };
    owned = std::move(selection);
  } else {
    auto editor = std::make_unique<TEditContForm>();
    contact = downloadedContact(*book_, QStringLiteral("e"));
    contact->UserFields.push_back(std::make_unique<TYUserField>(
        TYUserField{QStringLiteral("Hobby"), QStringLiteral("chess")}));
    editor->Contacts = book_.get();
    editor->Contact = contact;
    // The user-field page and a current cell at row 0, so Edit... and Delete have a field to act
    // on.
    fill = [e = editor.get()] {
      Child<QTabWidget>(e, "PageControl1")->setCurrentIndex(2);
      Child<QTableWidget>(e, "UserFieldsGR")->setCurrentCell(0, 0);
    };
    owned = std::move(editor);
  }
  if (!dialog) dialog = owned.get();

  // A dialog that the button opens is answered with Cancel; this timer lives
  // only as long as the test.
  QString openedCaption;
  // Every 5 ms it looks for a second modal dialog and answers it with Cancel, so a button that
  // opens a dialog does not block the key press.
  QTimer nested;
  nested.setInterval(5);
  connect(&nested, &QTimer::timeout, &nested, [&] {
    QWidget* top = QApplication::activeModalWidget();
    // top != dialog picks out only a dialog the button opened, never the dialog under test.
    if (top && top != dialog && top->isVisible()) {
      nested.stop();
      openedCaption = top->windowTitle();
      // Rejecting the opened dialog cancels the Add or Edit, so the contact keeps its one field.
      if (auto* other = qobject_cast<QDialog*>(top)) other->reject();
    }
  });

  bool stayedOpen = false;
  QWidget* focusedBeforeEnter = nullptr;
  modal::AnswerNext([&](QWidget* top) {
    if (fill) fill();
    auto* target = Child<QPushButton>(top, button.constData());
    target->setFocus();
    focusedBeforeEnter = top->focusWidget();
    // Started just before the key press, so only a dialog opened by Enter is seen and answered.
    nested.start();
    // Return is sent to the focused button itself. Whether the button or the default OK reacts
    // decides which of them acts.
    QTest::keyClick(target, Qt::Key_Return);
    // For Add... and Edit... this waits up to 2 s for the opened dialog to be answered before the
    // editor is inspected.
    if (!opened.isEmpty()) QTRY_VERIFY_WITH_TIMEOUT(!openedCaption.isEmpty(), 2000);
    // Stopped before Cancel is pressed below, so the timer never mistakes anything for a dialog
    // the button opened.
    nested.stop();
    stayedOpen = top->isVisible();
    if (stayedOpen) clickButton(top, "CancelBtn");
  });
  const int closedWith = dialog->exec();

  // Focus was on the button when Enter was pressed, so the outcome reflects that button and not
  // another control.
  QCOMPARE(focusedBeforeEnter, Child<QWidget>(dialog, button.constData()));
  QCOMPARE(stayedOpen, result < 0);
  if (result >= 0) QCOMPARE(closedWith, result);
  QCOMPARE(openedCaption, opened);
  // contact is set whenever the button is Button3, because only the contact editor has that
  // button.
  if (button == "Button3") QCOMPARE(contact->UserFieldCount(), 0);
  if (contact && button != "Button3") QCOMPARE(contact->UserFieldCount(), 1);
}

// A command that raises ends in the error box of the application, and the
// dialog stays open as it was.
void TestDialogs::errorInACommandKeepsTheDialogOpen_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("group editor, OK creating a group") << QStringLiteral("create group");
  QTest::newRow("contact editor, user field Add...") << QStringLiteral("add user field");
}

void TestDialogs::errorInACommandKeepsTheDialogOpen() {
  QFETCH(QString, command);
  modal::TWatchdog watchdog;
  // The clock exists for the whole test but is installed only within the try blocks, around the
  // one click that should fail.
  const TFailingClock failingClock;
  modal::TMessage message;
  bool escaped = false, stayedOpen = false;
  QString nameAfter;
  QList<QStringList> gridAfter;

  if (command == QLatin1String("create group")) {
    const int groups = book_->GroupCount();
    TEditGroupForm editor;
    editor.Contacts = book_.get();
    modal::AnswerNext([&](QWidget* top) {
      editor.NameEd->setText(QStringLiteral("Team"));
      // The error box opens inside the click and is answered there, with its text, title and icon
      // recorded in message.
      modal::AcceptNextMessage(&message);
      try {
        // Installed only for this click, so the editor opened and filled in with a readable clock.
        TInstalledClock installed(&failingClock);
        clickButton(top, "OKBtn");
      } catch (const std::exception&) {
        // Set only if the exception leaves the click. The final check requires the application's
        // error box to handle it instead.
        escaped = true;
      }
      stayedOpen = top->isVisible();
      nameAfter = editor.NameEd->text();
      if (stayedOpen) clickButton(top, "CancelBtn");
    });
    QCOMPARE(editor.exec(), QDialog::Rejected);
    // The failed creation leaves no group in the editor and none in the book.
    QCOMPARE(editor.Group, nullptr);
    QCOMPARE(book_->GroupCount(), groups);
    QCOMPARE(nameAfter, QStringLiteral("Team"));
  } else {
    TYContact* contact = downloadedContact(*book_, QStringLiteral("x"));
    TEditContForm editor;
    editor.Contacts = book_.get();
    editor.Contact = contact;
    modal::AnswerNext([&](QWidget* top) {
      editor.findChild<QLineEdit*>(QStringLiteral("FNameEd"))->setText(QStringLiteral("typed"));
      modal::AnswerNext([&](QWidget* fieldDialog) {
        Child<QLineEdit>(fieldDialog, "NameEd")->setText(QStringLiteral("Hobby"));
        Child<QLineEdit>(fieldDialog, "ValueEd")->setText(QStringLiteral("chess"));
        // Answered inside the field dialog's callback, because the error comes when that dialog's
        // OK adds the field and a time is stamped.
        modal::AcceptNextMessage(&message);
        clickButton(fieldDialog, "OKBtn");
      });
      try {
        TInstalledClock installed(&failingClock);
        clickButton(top, "Button1");
      } catch (const std::exception&) {
        escaped = true;
      }
      stayedOpen = top->isVisible();
      nameAfter = editor.findChild<QLineEdit*>(QStringLiteral("FNameEd"))->text();
      gridAfter = gridRows(Child<QTableWidget>(top, "UserFieldsGR"));
      if (stayedOpen) clickButton(top, "CancelBtn");
    });
    QCOMPARE(editor.exec(), QDialog::Rejected);
    QCOMPARE(nameAfter, QStringLiteral("typed"));
    QCOMPARE(contact->FirstName, QStringLiteral("xFName"));  // page fields wait for OK
    // The grid shows what the record holds.
    QList<QStringList> fields;
    for (int i = 0; i < contact->UserFieldCount(); ++i)
      fields << QStringList{contact->GetUserField(i).Name, contact->GetUserField(i).Value};
    // A record with no fields shows one empty row, so an empty field list is compared as that row.
    if (fields.isEmpty()) fields << QStringList{QString(), QString()};
    QCOMPARE(gridAfter, fields);
  }
  QVERIFY(!escaped);
  QVERIFY(stayedOpen);
  // The exception's own text reaches the error box unchanged, shown with the critical icon.
  QCOMPARE(message.text, QStringLiteral("The clock cannot be read"));
  QCOMPARE(message.title, QStringLiteral("Pellucard"));
  QCOMPARE(message.icon, QMessageBox::Critical);
}

// Builds the test's main function, which creates the application and runs each slot in declaration
// order.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
