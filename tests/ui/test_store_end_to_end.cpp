// Editing and storing against the local contacts service, as a user does it:
// Connect, create a group and a contact with every field, change memberships,
// edit, delete, "Store changes"; then the service's stored book is compared
// with the one before, change by change, and a refresh must show the same
// book. A store the service refuses must leave everything pending.
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app_windows.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "edit_user_field_frm.h"
#include "emulator.h"
#include "globals.h"
#include "list_lines.h"
#include "main_window.h"
#include "modal_answer.h"
#include "model.h"
#include "prompts.h"
#include "sel_group_form.h"
#include "session_file.h"

using modal::Child;

namespace {

const QString kAll = QStringLiteral("All contacts (not a group)");

// The prompts of the authorization: the code comes from the service's admin
// interface; no browser opens.
class TApprovingPrompts : public TDesktopPrompts {
 public:
  testsupport::Emulator* emulator = nullptr;
  bool cancel = false;  // the user cancels the prompt
  bool askVerifierCode(const QByteArray&, QByteArray& code) override {
    if (cancel) return false;
    code = emulator->approve();
    return true;
  }
  void showWrongCode() override {}
  void openBrowser(const QByteArray&) override {}
};

QJsonObject field(const char* id, const char* type, const QJsonValue& value,
                  const char* flags = nullptr, const char* title = nullptr) {
  return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                     {QStringLiteral("type"), QString::fromLatin1(type)},
                     {QStringLiteral("flags"), flags ? QJsonValue(QString::fromLatin1(flags))
                                                     : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("title"), title ? QJsonValue(QString::fromLatin1(title))
                                                     : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("value"), value}};
}

QJsonObject name(const char* given, const char* family) {
  QJsonObject parts;
  for (const char* part : {"givenName", "familyName", "middleName", "prefix", "suffix",
                           "givenNameSound", "familyNameSound"})
    parts.insert(QString::fromLatin1(part), QString());
  parts.insert(QStringLiteral("givenName"), QString::fromLatin1(given));
  parts.insert(QStringLiteral("familyName"), QString::fromLatin1(family));
  return parts;
}

QJsonObject contactJson(const char* id, const QJsonArray& fields, const QStringList& groups) {
  return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                     {QStringLiteral("created"), QStringLiteral("2008-05-01T10:00:00Z")},
                     {QStringLiteral("updated"), QStringLiteral("2008-06-01T10:00:00Z")},
                     {QStringLiteral("fields"), fields},
                     {QStringLiteral("categories"), QJsonArray::fromStringList(groups)}};
}

QJsonObject groupJson(const char* id, const char* groupName) {
  return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                     {QStringLiteral("name"), QString::fromLatin1(groupName)},
                     {QStringLiteral("created"), QStringLiteral("2008-05-01T10:00:00Z")},
                     {QStringLiteral("updated"), QStringLiteral("2008-05-01T10:00:00Z")}};
}

// The book the service starts with. Ann carries a pager number, a kind of
// entry the program does not show; it must survive an update of Ann.
QJsonObject startingBook() {
  const QJsonArray contacts{
      contactJson("100",
                  {field("1", "name", name("Ann", "Alpha")),
                   field("2", "phone", QStringLiteral("+49 30 1"), "HOME"),
                   field("3", "email", QStringLiteral("ann@example.org")),
                   field("4", "custom", QStringLiteral("chess"), nullptr, "Hobby"),
                   field("5", "phone", QStringLiteral("0170 555"), "PAGER")},
                  {QStringLiteral("10"), QStringLiteral("12")}),
      contactJson(
          "101",
          {field("6", "name", name("Bob", "Beta")), field("7", "company", QStringLiteral("Old Co")),
           field("8", "phone", QStringLiteral("+49 30 2"), "HOME")},
          {QStringLiteral("11")}),
      contactJson("102", {field("9", "name", name("Cy", "Cole"))}, {QStringLiteral("10")}),
      contactJson("103",
                  {field("10", "name", name("Dee", "Dell")),
                   field("11", "notes", QStringLiteral("single line"))},
                  {QStringLiteral("12")}),
      contactJson("104", {field("12", "name", name("Eve", "Echo"))}, {}),
  };
  const QJsonArray groups{groupJson("10", "Family"), groupJson("11", "Work"),
                          groupJson("12", "Club")};
  return QJsonObject{{QStringLiteral("groups"), groups}, {QStringLiteral("contacts"), contacts}};
}

// A field of the service's book as one comparable text: type, flags, title
// and value (structured values as their non-empty parts); the id left out.
QString canonicalField(const QJsonObject& f) {
  QString flags;
  const QJsonValue flagValue = f.value(QStringLiteral("flags"));
  if (flagValue.isString()) flags = flagValue.toString();
  if (flagValue.isArray()) flags = flagValue.toVariant().toStringList().join(QLatin1Char(','));
  const QJsonValue value = f.value(QStringLiteral("value"));
  QString text;
  if (value.isObject()) {
    const QJsonObject parts = value.toObject();
    QStringList keys = parts.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
      const QString part = parts.value(key).toVariant().toString();
      if (!part.isEmpty()) text += key + QLatin1Char('=') + part + QLatin1Char(';');
    }
  } else {
    text = value.toVariant().toString();
  }
  return f.value(QStringLiteral("type")).toString() + QLatin1Char('|') + flags + QLatin1Char('|') +
         f.value(QStringLiteral("title")).toString() + QLatin1Char('|') + text;
}

QStringList canonicalFields(const QJsonObject& contact) {
  QStringList fields;
  for (const QJsonValue& f : contact.value(QStringLiteral("fields")).toArray())
    fields << canonicalField(f.toObject());
  fields.sort();
  return fields;
}

QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

QStringList idsOf(const QJsonArray& records) {
  QStringList ids;
  for (const QJsonValue& r : records) ids << r.toObject().value(QStringLiteral("id")).toString();
  return ids;
}

QJsonObject byId(const QJsonArray& records, const QString& id) {
  for (const QJsonValue& r : records)
    if (r.toObject().value(QStringLiteral("id")).toString() == id) return r.toObject();
  return {};
}

QStringList stringsOf(const QJsonValue& array) {
  return array.toVariant().toStringList();
}

using namespace listlines;

// The whole content of the local book as text, record by record.
QStringList dumpBook(const TYContacts& book) {
  QStringList lines;
  for (const auto& g : book.GroupList)
    lines << QStringLiteral("G %1 %2 %3")
                 .arg(QString::fromLatin1(g->Id), g->Name)
                 .arg(int(g->ChangeState));
  for (const auto& c : book.ContactList) {
    QStringList parts{QString::fromLatin1(c->Id), QString::number(int(c->ChangeState))};
    for (const QString* text :
         {&c->FirstName,  &c->LastName,   &c->MiddleName, &c->Mobile,   &c->Phone,    &c->EMail,
          &c->Address,    &c->City,       &c->State,      &c->Postal,   &c->Country,  &c->ICQ,
          &c->MSN,        &c->WebPage,    &c->Company,    &c->JobTitle, &c->BusFax,   &c->BusPhone,
          &c->BusEMail,   &c->BusWebPage, &c->BusAddress, &c->BusCity,  &c->BusState, &c->BusPostal,
          &c->BusCountry, &c->BusMobile,  &c->Notes})
      parts << *text;
    parts << QString::number(c->Birthday, 'f', 6);
    QStringList groups;
    for (const QByteArrayView id : c->Categories) groups << QString::fromLatin1(id);
    parts << groups.join(QLatin1Char(','));
    for (int i = 0; i < c->UserFieldCount(); ++i)
      parts << c->GetUserField(i).Name + QLatin1Char('=') + c->GetUserField(i).Value;
    lines << QStringLiteral("C ") + parts.join(QLatin1Char('|'));
  }
  return lines;
}

// What the user types for the new contact, by control, and where the
// service must hold it afterwards.
struct TTyped {
  const char* control;
  const char* text;
};
const TTyped kNewContact[] = {
    {"FNameEd", "Zoe"},
    {"LNameEd", "Zeta"},
    {"MNameEd", "Mid"},
    {"MobileEd", "+49 170 1"},
    {"PhoneEd", "+49 30 5"},
    {"EMailEd", "zoe@example.org"},
    {"AddressEd", "Main St 1"},
    {"CityEd", "Berlin"},
    {"StateEd", "BE"},
    {"PostalEd", "10115"},
    {"CountryEd", "DE"},
    {"ICQEd", "12345"},
    {"MSNEd", "zoe@chat.example.net"},
    {"WebPageEd", "http://zoe.example.org"},
    {"CompanyEd", "Zeta GmbH"},
    {"JobTitleEd", "Engineer"},
    {"BusFaxEd", "+49 30 7"},
    {"BusPhoneEd", "+49 30 8"},
    {"BusEMailEd", "zoe@zeta.example"},
    {"BusWebPageEd", "http://zeta.example"},
    {"BusAddressEd", "Work St 2"},
    {"BusCityEd", "Hamburg"},
    {"BusStateEd", "HH"},
    {"BusPostalEd", "20095"},
    {"BusCountryEd", "DE"},
    {"BusMobileEd", "+49 171 2"},
};
const QStringList kNewContactFields = sorted({
    QStringLiteral("name|||familyName=Zeta;givenName=Zoe;middleName=Mid;"),
    QStringLiteral("phone|MOBILE||+49 170 1"),
    QStringLiteral("phone|HOME||+49 30 5"),
    QStringLiteral("email|||zoe@example.org"),
    QStringLiteral("address|HOME||city=Berlin;country=DE;postalCode=10115;stateOrProvince=BE;"
                   "street=Main St 1;"),
    QStringLiteral("otherid|ICQ||12345"),
    QStringLiteral("otherid|MSN||zoe@chat.example.net"),
    QStringLiteral("link|PERSONAL||http://zoe.example.org"),
    QStringLiteral("birthday|||day=15;month=6;year=1982;"),
    QStringLiteral("company|||Zeta GmbH"),
    QStringLiteral("jobTitle|||Engineer"),
    QStringLiteral("phone|FAX||+49 30 7"),
    QStringLiteral("phone|WORK||+49 30 8"),
    QStringLiteral("custom||BusinessEMail|zoe@zeta.example"),
    QStringLiteral("custom||BusinessWebPage|http://zeta.example"),
    QStringLiteral("address|WORK||city=Hamburg;country=DE;postalCode=20095;stateOrProvince=HH;"
                   "street=Work St 2;"),
    QStringLiteral("phone|EXTERNAL||+49 171 2"),
    QStringLiteral("notes|||first line\nsecond line"),
    QStringLiteral("custom||Pet|Cat"),
    QStringLiteral("custom||Colour|green"),
});

}  // namespace

class TestStoreEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void editingAndStoringReachTheService();
  void refusedStoreKeepsEverythingPending_data();
  void refusedStoreKeepsEverythingPending();
  void partlyRefusedStoreIsReportedAndKeptPending();
  void newTokenIsWrittenAtOnce();

 private:
  void connect();
  void addGroup(const QString& groupName);
  void addContactWithEveryField();
  void addToGroup(const QString& contactLine, const QString& groupName);

  std::unique_ptr<testsupport::Emulator> emulator_;
  TApprovingPrompts prompts_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TAppWindows> windows_;
  TMainFormCont* window_ = nullptr;  // of windows_
};

void TestStoreEndToEnd::initTestCase() {
  emulator_ = std::make_unique<testsupport::Emulator>();
  prompts_.emulator = emulator_.get();
  InstallDesktopPrompts(&prompts_);
}

void TestStoreEndToEnd::cleanupTestCase() {
  InstallDesktopPrompts(nullptr);
  emulator_.reset();
}

void TestStoreEndToEnd::init() {
  prompts_.cancel = false;
  emulator_->clearFaults();
  emulator_->load(startingBook());
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  windows_ =
      std::make_unique<TAppWindows>(nullptr, dir_->filePath(QStringLiteral("LastSession.ini")));
  window_ = &windows_->mainForm();
  emulator_->configure(window_->Contacts());
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestStoreEndToEnd::cleanup() {
  windows_.reset();
  window_ = nullptr;
  dir_.reset();
  emulator_->clearFaults();
}

void TestStoreEndToEnd::connect() {
  window_->ConnectBtn->click();
  QCOMPARE(window_->ConnectBtn->text(), QStringLiteral("&Refresh"));
  QCOMPARE(lineTexts(window_->GroupsLB),
           (QStringList{kAll, QStringLiteral("Family"), QStringLiteral("Work"),
                        QStringLiteral("Club")}));
}

void TestStoreEndToEnd::addGroup(const QString& groupName) {
  modal::AnswerNext([&](QWidget* editor) {
    Child<QLineEdit>(editor, "NameEd")->setText(groupName);
    clickButton(editor, "OKBtn");
  });
  window_->GrAddBtn->click();
  QCOMPARE(window_->GroupsLB->item(window_->GroupsLB->count() - 1)->text(), groupName);
}

void TestStoreEndToEnd::addContactWithEveryField() {
  modal::AnswerNext([](QWidget* editor) {
    for (const TTyped& t : kNewContact)
      Child<QLineEdit>(editor, t.control)->setText(QString::fromUtf8(t.text));
    QTest::mouseClick(Child<QCheckBox>(editor, "BirthdayCB"), Qt::LeftButton);
    Child<QDateEdit>(editor, "BirthdayTP")->setDate(QDate(1982, 6, 15));
    Child<QPlainTextEdit>(editor, "NotesMM")
        ->setPlainText(QStringLiteral("first line\nsecond line"));
    for (const auto& [fieldName, fieldValue] :
         {std::pair{"Pet", "Cat"}, std::pair{"Colour", "green"}}) {
      modal::AnswerNext([fieldName = fieldName, fieldValue = fieldValue](QWidget* fieldDialog) {
        Child<QLineEdit>(fieldDialog, "NameEd")->setText(QString::fromLatin1(fieldName));
        Child<QLineEdit>(fieldDialog, "ValueEd")->setText(QString::fromLatin1(fieldValue));
        clickButton(fieldDialog, "OKBtn");
      });
      clickButton(editor, "Button1");
    }
    clickButton(editor, "OKBtn");
  });
  window_->ConAddBtn->click();
  QCOMPARE(window_->ContactsLB->text(window_->ContactsLB->count() - 1), QStringLiteral("Zoe Zeta"));
}

void TestStoreEndToEnd::addToGroup(const QString& contactLine, const QString& groupName) {
  clickLine(window_->ContactsLB, contactLine);
  modal::AnswerNext([&](QWidget* dialog) {
    auto* list = Child<QListWidget>(dialog, "SelGroupLB");
    list->setCurrentRow(rowOf(list, groupName));
    clickButton(dialog, "OKBtn");
  });
  window_->ConAddGrBtn->click();
}

void TestStoreEndToEnd::editingAndStoringReachTheService() {
  modal::TWatchdog watchdog(60000);
  TMainFormCont& w = *window_;
  connect();
  const QJsonObject before = emulator_->state();

  addGroup(QStringLiteral("Neighbours"));
  addContactWithEveryField();
  addToGroup(QStringLiteral("Zoe Zeta"), QStringLiteral("Neighbours"));
  addToGroup(QStringLiteral("Zoe Zeta"), QStringLiteral("Work"));

  // Edit Bob: another company and home phone.
  clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
  modal::AnswerNext([](QWidget* editor) {
    Child<QLineEdit>(editor, "CompanyEd")->setText(QStringLiteral("New Co"));
    Child<QLineEdit>(editor, "PhoneEd")->setText(QStringLiteral("+49 30 99"));
    clickButton(editor, "OKBtn");
  });
  w.ConEditBtn->click();

  // Delete Cy, then the group Club (Ann and Dee leave it).
  clickLine(w.ContactsLB, QStringLiteral("Cy Cole"));
  w.ConDeleteBtn->click();
  clickLine(w.GroupsLB, QStringLiteral("Club"));
  w.GrDeleteBtn->click();
  QVERIFY(w.StoreBtn->isEnabled());
  clickLine(w.GroupsLB, QStringLiteral("Work"));
  QCOMPARE(lineTexts(w.ContactsLB),
           (QStringList{QStringLiteral("Bob Beta"), QStringLiteral("Zoe Zeta")}));

  // One deletion of five stored contacts is more than 10 %: the number is
  // confirmed.
  modal::SendNextReview({}, true);
  w.StoreBtn->click();

  // The window shows the reconciled book.
  QVERIFY(!w.StoreBtn->isEnabled());
  const QStringList groupLines{kAll, QStringLiteral("Family"), QStringLiteral("Work"),
                               QStringLiteral("Neighbours")};
  const QStringList contactLines{QStringLiteral("Ann Alpha"), QStringLiteral("Bob Beta"),
                                 QStringLiteral("Dee Dell"), QStringLiteral("Eve Echo"),
                                 QStringLiteral("Zoe Zeta")};
  QCOMPARE(lineTexts(w.GroupsLB), groupLines);
  QCOMPARE(w.CurrentGroupRow(), -1);
  QCOMPARE(lineTexts(w.ContactsLB), contactLines);
  QCOMPARE(w.GroupBox1->title(), QStringLiteral("Contacts (All contacts)"));
  for (const auto& c : w.Contacts().ContactList) QCOMPARE(c->ChangeState, csUnchanged);
  for (const auto& g : w.Contacts().GroupList) QCOMPARE(g->ChangeState, csUnchanged);

  // The service holds exactly these changes.
  const QJsonObject after = emulator_->state();
  QCOMPARE(after.value(QStringLiteral("revision")).toInt(),
           before.value(QStringLiteral("revision")).toInt() + 1);
  const QJsonArray groupsBefore = before.value(QStringLiteral("groups")).toArray();
  const QJsonArray groupsAfter = after.value(QStringLiteral("groups")).toArray();
  QCOMPARE(groupsAfter.size(), 3);
  QCOMPARE(groupsAfter[0], groupsBefore[0]);
  QCOMPARE(groupsAfter[1], groupsBefore[1]);
  const QJsonObject neighbours = groupsAfter[2].toObject();
  QCOMPARE(neighbours.value(QStringLiteral("name")).toString(), QStringLiteral("Neighbours"));
  const QString neighboursId = neighbours.value(QStringLiteral("id")).toString();

  const QJsonArray contactsBefore = before.value(QStringLiteral("contacts")).toArray();
  const QJsonArray contactsAfter = after.value(QStringLiteral("contacts")).toArray();
  QStringList ids = idsOf(contactsAfter);
  QCOMPARE(ids.size(), 5);
  const QString zoeId = ids.takeLast();
  QCOMPARE(ids, (QStringList{QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("103"),
                             QStringLiteral("104")}));

  // Untouched: Eve, to the letter.
  QCOMPARE(byId(contactsAfter, QStringLiteral("104")), byId(contactsBefore, QStringLiteral("104")));
  // Left the deleted group only: Ann (her pager number kept) and Dee.
  for (const char* id : {"100", "103"}) {
    const QJsonObject was = byId(contactsBefore, QString::fromLatin1(id));
    const QJsonObject is = byId(contactsAfter, QString::fromLatin1(id));
    QCOMPARE(canonicalFields(is), canonicalFields(was));
    QStringList groups = stringsOf(was.value(QStringLiteral("categories")));
    groups.removeAll(QStringLiteral("12"));
    QCOMPARE(stringsOf(is.value(QStringLiteral("categories"))), groups);
  }
  // Bob: the two edited fields.
  {
    QStringList expected = canonicalFields(byId(contactsBefore, QStringLiteral("101")));
    expected.replace(expected.indexOf(QStringLiteral("company|||Old Co")),
                     QStringLiteral("company|||New Co"));
    expected.replace(expected.indexOf(QStringLiteral("phone|HOME||+49 30 2")),
                     QStringLiteral("phone|HOME||+49 30 99"));
    expected.sort();
    const QJsonObject bob = byId(contactsAfter, QStringLiteral("101"));
    QCOMPARE(canonicalFields(bob), expected);
    QCOMPARE(stringsOf(bob.value(QStringLiteral("categories"))), QStringList{QStringLiteral("11")});
  }
  // Zoe: every field, two user fields, the birthday, two groups.
  {
    const QJsonObject zoe = byId(contactsAfter, zoeId);
    QCOMPARE(canonicalFields(zoe), kNewContactFields);
    QCOMPARE(sorted(stringsOf(zoe.value(QStringLiteral("categories")))),
             sorted({neighboursId, QStringLiteral("11")}));
  }

  // The local records took the service's ids.
  const TYContact* zoeRecord = w.ContactOfLine(4);
  QCOMPARE(QString::fromLatin1(zoeRecord->Id), zoeId);
  QCOMPARE(zoeRecord->Birthday, EncodeDate(1982, 6, 15));
  QCOMPARE(zoeRecord->UserFieldCount(), 2);

  // A refresh shows the same book.
  const QStringList stored = dumpBook(w.Contacts());
  w.ConnectBtn->click();
  QCOMPARE(lineTexts(w.GroupsLB), groupLines);
  QCOMPARE(lineTexts(w.ContactsLB), contactLines);
  QCOMPARE(dumpBook(w.Contacts()), stored);
  QVERIFY(!w.StoreBtn->isEnabled());
}

void TestStoreEndToEnd::refusedStoreKeepsEverythingPending_data() {
  QTest::addColumn<bool>("serviceError");  // else the authorization is refused
  QTest::newRow("the service answers 500") << true;
  QTest::newRow("the user cancels the verifier prompt") << false;
}

void TestStoreEndToEnd::refusedStoreKeepsEverythingPending() {
  QFETCH(bool, serviceError);
  modal::TWatchdog watchdog(60000);
  TMainFormCont& w = *window_;
  connect();
  addGroup(QStringLiteral("Neighbours"));
  clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
  modal::AnswerNext([](QWidget* editor) {
    Child<QLineEdit>(editor, "CompanyEd")->setText(QStringLiteral("New Co"));
    clickButton(editor, "OKBtn");
  });
  w.ConEditBtn->click();
  clickLine(w.ContactsLB, QStringLiteral("Cy Cole"));
  w.ConDeleteBtn->click();

  const QJsonObject before = emulator_->state();
  const QStringList bookBefore = dumpBook(w.Contacts());
  const QStringList groupLines = lineTexts(w.GroupsLB);
  const QStringList contactLines = lineTexts(w.ContactsLB);
  modal::TMessage message;
  if (serviceError) {
    emulator_->fault(
        QJsonObject{{QStringLiteral("path"), QString::fromLatin1(emulator_->apiPath("contacts"))},
                    {QStringLiteral("method"), QStringLiteral("PUT")},
                    {QStringLiteral("kind"), QStringLiteral("status")},
                    {QStringLiteral("status"), 500}});
    modal::SendNextReview([&message] { modal::AcceptNextMessage(&message); }, true);
  } else {
    w.Contacts().Token.clear();  // a new authorization, which the user cancels
    prompts_.cancel = true;
    modal::SendNextReview({}, true);
  }
  w.StoreBtn->click();

  if (serviceError) {
    QCOMPARE(message.title, QStringLiteral("Pellucard"));
    QCOMPARE(message.icon, QMessageBox::Critical);
    QVERIFY2(message.text.contains(QLatin1String("500")), qPrintable(message.text));
  }
  QVERIFY(w.StoreBtn->isEnabled());
  QCOMPARE(dumpBook(w.Contacts()), bookBefore);
  QCOMPARE(lineTexts(w.GroupsLB), groupLines);
  QCOMPARE(lineTexts(w.ContactsLB), contactLines);
  QCOMPARE(emulator_->state(), before);

  // The changes are still pending: the next store sends them.
  prompts_.cancel = false;
  modal::SendNextReview({}, true);
  w.StoreBtn->click();
  QVERIFY(!w.StoreBtn->isEnabled());
  const QJsonObject after = emulator_->state();
  const QJsonArray contacts = after.value(QStringLiteral("contacts")).toArray();
  QVERIFY(!idsOf(contacts).contains(QStringLiteral("102")));
  QVERIFY(canonicalFields(byId(contacts, QStringLiteral("101")))
              .contains(QStringLiteral("company|||New Co")));
  QCOMPARE(after.value(QStringLiteral("groups")).toArray().size(), 4);
}

// One store, one change the service accepts and one it refuses (Bob was
// removed on the service meanwhile): the accepted one is settled, the refused
// one stays pending and listed, the user is told, "Store changes" stays
// enabled and leaving asks before the change is dropped.
void TestStoreEndToEnd::partlyRefusedStoreIsReportedAndKeptPending() {
  modal::TWatchdog watchdog(60000);
  TMainFormCont& w = *window_;
  connect();
  QJsonObject serviceBook = emulator_->state();
  QJsonArray contacts = serviceBook.value(QStringLiteral("contacts")).toArray();
  for (qsizetype i = 0; i < contacts.size(); ++i)
    if (contacts[i].toObject().value(QStringLiteral("id")).toString() == QLatin1String("101"))
      contacts.removeAt(i--);
  serviceBook.insert(QStringLiteral("contacts"), contacts);
  emulator_->load(serviceBook);

  for (const auto& [line, company] :
       {std::pair{"Bob Beta", "Gone Co"}, std::pair{"Ann Alpha", "Kept Co"}}) {
    clickLine(w.ContactsLB, QString::fromLatin1(line));
    modal::AnswerNext([company = company](QWidget* editor) {
      Child<QLineEdit>(editor, "CompanyEd")->setText(QString::fromLatin1(company));
      clickButton(editor, "OKBtn");
    });
    w.ConEditBtn->click();
  }
  const QStringList contactLines = lineTexts(w.ContactsLB);

  modal::TMessage message;
  QString informative, report;
  modal::SendNextReview([&] {
    modal::AnswerNext([&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      QVERIFY(box);
      message = modal::TMessage{box->windowTitle(), box->text(), box->icon(), box->textFormat()};
      informative = box->informativeText();
      report = box->detailedText();
      box->button(QMessageBox::Ok)->click();
    });
  });
  w.StoreBtn->click();
  QCOMPARE(message.title, QStringLiteral("Pellucard"));
  QCOMPARE(message.icon, QMessageBox::Warning);
  QCOMPARE(message.text,
           QStringLiteral("The service did not accept 1 change. It is kept and will be sent "
                          "again with the next store."));
  // Per record: Bob refused and still pending, Ann accepted.
  QVERIFY2(informative.endsWith(QLatin1String(":\nContact changed: Bob Beta")),
           qPrintable(informative));
  QCOMPARE(report, QStringLiteral("Not accepted, still pending:\n"
                                  "  Contact changed: Bob Beta\n"
                                  "\n"
                                  "Accepted by the service:\n"
                                  "  Contact changed: Ann Alpha\n"));
  QVERIFY(w.StoreBtn->isEnabled());
  QCOMPARE(lineTexts(w.ContactsLB), contactLines);

  // The list marks the refused contact, and only it.
  auto toolTipOf = [&w](const QString& line) {
    return w.ContactsLB->model()
        ->index(rowOf(w.ContactsLB, line), 0)
        .data(Qt::ToolTipRole)
        .toString();
  };
  QVERIFY2(toolTipOf(QStringLiteral("Bob Beta")).contains(QLatin1String("did not accept")),
           qPrintable(toolTipOf(QStringLiteral("Bob Beta"))));
  QCOMPARE(toolTipOf(QStringLiteral("Ann Alpha")), QString());

  TYContacts& book = w.Contacts();
  QCOMPARE(book.PendingChangeCount(), 1);
  for (const auto& c : book.ContactList) {
    if (c->Id == "101") {
      QCOMPARE(c->ChangeState, csModified);
      QCOMPARE(c->Company, QStringLiteral("Gone Co"));
    } else {
      QCOMPARE(c->ChangeState, csUnchanged);
    }
  }
  const QJsonArray stored = emulator_->state().value(QStringLiteral("contacts")).toArray();
  QVERIFY(canonicalFields(byId(stored, QStringLiteral("100")))
              .contains(QStringLiteral("company|||Kept Co")));
  QVERIFY(!idsOf(stored).contains(QStringLiteral("101")));

  // Leaving with the refused change pending asks first; "No" stays.
  modal::AnswerNext([](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Discard the changes that have not been stored?"));
    box->button(QMessageBox::No)->click();
  });
  QVERIFY(!w.close());
  QVERIFY(w.isVisible());

  // Reverting the refused change ends the mark and leaves nothing to store.
  clickLine(w.ContactsLB, QStringLiteral("Bob Beta"));
  QVERIFY(w.ConRevertAct->isEnabled());
  w.ConRevertAct->trigger();
  QCOMPARE(book.PendingChangeCount(), 0);
  QCOMPARE(toolTipOf(QStringLiteral("Bob Beta")), QString());
  QVERIFY(!w.StoreBtn->isEnabled());
  QVERIFY(!w.ConRevertAct->isEnabled());
}

// A sign-in writes the new token to the session file at once, not only when
// the window closes: a crash afterwards must not lose it.
void TestStoreEndToEnd::newTokenIsWrittenAtOnce() {
  connect();
  const TYContacts& book = window_->Contacts();
  QVERIFY(!book.Token.isEmpty());
  const TSessionFile file(dir_->filePath(QStringLiteral("LastSession.ini")));
  QCOMPARE(file.readString("Session", "Token"), book.Token);
  QCOMPARE(file.readString("Session", "TokenSecret"), book.TokenSecret);
  QCOMPARE(file.readString("Session", "SessionHandle"), book.SessionHandle);
}

QTEST_MAIN(TestStoreEndToEnd)
#include "test_store_end_to_end.moc"
