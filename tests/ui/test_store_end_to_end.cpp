// Editing and storing against the local contacts service, as a user does it:
// Connect, create a group and a contact with every field, change memberships,
// edit, delete, "Store changes"; then the service's stored book is compared
// with the one before, change by change, and a refresh must show the same
// book. A store the service refuses must leave everything pending.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <pugixml.hpp>

#include "approving_prompts.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "edit_user_field_frm.h"
#include "emulator.h"
#include "file_checks.h"
#include "globals.h"
#include "list_lines.h"
#include "main_window.h"
#include "merge_window.h"
#include "modal_answer.h"
#include "model.h"
#include "prompts.h"
#include "review_window.h"
#include "sel_group_form.h"
#include "session_file.h"
#include "snapshot_window.h"
#include "window_fixture.h"

using modal::Child;

namespace {

const QString kAll = QStringLiteral("All contacts (not a group)");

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

// Whether any request changed the service's book (anything but a GET).
bool sentAnything(const QJsonArray& requests) {
  for (const QJsonValue& request : requests)
    if (request.toObject().value(QStringLiteral("method")).toString() != QLatin1String("GET"))
      return true;
  return false;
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

// The operations of a change document, one text each ("group add REFID..",
// "contact update 101", "addTo 101 10"), sorted.
QStringList documentOperations(const pugi::xml_document& document) {
  auto text = [](pugi::xml_node node, const char* name) {
    return QString::fromUtf8(node.child_value(name));
  };
  QStringList operations;
  for (pugi::xml_node child : document.document_element().children()) {
    const bool group = QString::fromUtf8(child.name()) == QLatin1String("categories");
    const QString op = text(child, "op");
    const QString key = op == QLatin1String("add")               ? text(child, "refid")
                        : group && op == QLatin1String("update") ? text(child.child("old"), "id")
                                                                 : text(child, "id");
    operations << (group ? QStringLiteral("group ") : QStringLiteral("contact ")) + op +
                      QLatin1Char(' ') + key;
    if (group) continue;
    for (pugi::xml_node membership : child.children("categories")) {
      const QString groupId =
          membership.child("id") ? text(membership, "id") : text(membership, "refid");
      operations << text(membership, "op") + QLatin1Char(' ') + key + QLatin1Char(' ') + groupId;
    }
  }
  operations.sort();
  return operations;
}

// The same for a review; dropped records are listed apart.
QStringList reviewOperations(const TChangeReview& review, QStringList* dropped) {
  QStringList operations;
  for (const TReviewEntry& e : review.entries) {
    const QString groupId = e.group ? QString::fromLatin1(e.group->Id) : QString();
    const QString contactId = e.contact ? QString::fromLatin1(e.contact->Id) : QString();
    switch (e.kind) {
      case TReviewKind::groupCreated:
        operations << QStringLiteral("group add ") + groupId;
        break;
      case TReviewKind::groupRenamed:
        operations << QStringLiteral("group update ") + groupId;
        break;
      case TReviewKind::groupDeleted:
        operations << QStringLiteral("group remove ") + groupId;
        break;
      case TReviewKind::contactCreated:
        operations << QStringLiteral("contact add ") + contactId;
        break;
      case TReviewKind::contactChanged:
        operations << QStringLiteral("contact update ") + contactId;
        break;
      case TReviewKind::contactDeleted:
        operations << QStringLiteral("contact remove ") + contactId;
        break;
      case TReviewKind::membershipAdded:
        operations << QStringLiteral("addTo %1 %2").arg(contactId, QString::fromLatin1(e.groupId));
        break;
      case TReviewKind::membershipRemoved:
        operations
            << QStringLiteral("removeFrom %1 %2").arg(contactId, QString::fromLatin1(e.groupId));
        break;
      case TReviewKind::dropped:
        *dropped << e.name;
        break;
    }
  }
  operations.sort();
  return operations;
}

// The lines under a line of the review's tree, each as "column 0|1|2".
QStringList childRows(const QTreeWidgetItem* parent) {
  QStringList rows;
  for (int i = 0; parent && i < parent->childCount(); ++i) {
    const QTreeWidgetItem* row = parent->child(i);
    rows << row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
  }
  return rows;
}

QTreeWidgetItem* findChildLine(QTreeWidgetItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == text) return parent->child(i);
  return nullptr;
}

QTreeWidgetItem* findHeading(QTreeWidget* tree, const QString& text) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == text) return tree->topLevelItem(i);
  return nullptr;
}

TYGroup* groupById(TYContacts& book, const char* id) {
  for (const auto& g : book.GroupList)
    if (g->Id == id) return g.get();
  return nullptr;
}

TYContact* contactById(TYContacts& book, const char* id) {
  for (const auto& c : book.ContactList)
    if (c->Id == id) return c.get();
  return nullptr;
}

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
  void reviewListsWhatTheDocumentHoldsAndCancelSendsNothing();
  void reviewShowsEachChangedFieldBeforeAndAfter();
  void revertBringsEachStateBack_data();
  void revertBringsEachStateBack();
  void reviewSettingAndDeletionGuard_data();
  void reviewSettingAndDeletionGuard();
  void snapshotBeforeStoreIsRestoredThroughTheReview_data();
  void snapshotBeforeStoreIsRestoredThroughTheReview();
  void snapshotThatCannotBeWrittenAsksBeforeTheStore_data();
  void snapshotThatCannotBeWrittenAsksBeforeTheStore();
  void checkKeepsWhatTheServiceChanged();
  void conflictIsDecidedInTheReview_data();
  void conflictIsDecidedInTheReview();
  void cancelAfterTheCheckChangesNothing();
  void refreshKeepsChangesAndShowsConflicts();
  void mergedDuplicatesAreStoredAsOneContact();
  void deletionUndoneWithTheKeysIsNotStored();

 private:
  void connect();
  // Opens the windows over the data folder, the book pointed at the emulator.
  void open();
  // The windows again, reading these settings.
  void reopen(const QList<std::pair<const char*, QVariant>>& values);
  void addGroup(const QString& groupName);
  void addContactWithEveryField();
  void addToGroup(const QString& contactLine, const QString& groupName);
  // Another device changes a contact of the service's book.
  void changeOnService(const char* id, const std::function<void(QJsonArray& fields)>& change);
  // Ann with the middle name "Lou" on both sides; then, on the service, a
  // new e-mail address and a company; here, her middle name "Louise".
  void annChangedOnBothSides();

  // The window with its dialogs, without a settings file until reopen()
  // writes one; the book is pointed at the emulator directly.
  testsupport::WindowFixture fixture_;
  testsupport::Emulator* emulator_ = nullptr;  // the fixture's
  TApprovingPrompts prompts_;
  TMainFormCont* window_ = nullptr;  // the fixture's
};

void TestStoreEndToEnd::initTestCase() {
  emulator_ = &fixture_.emulator();
  prompts_.emulator = emulator_;
  InstallDesktopPrompts(&prompts_);
}

void TestStoreEndToEnd::cleanupTestCase() {
  InstallDesktopPrompts(nullptr);
}

void TestStoreEndToEnd::init() {
  prompts_.cancel = false;
  QVERIFY(fixture_.beginWithoutSettings());  // clears the emulator's faults
  emulator_->load(startingBook());
  open();
}

void TestStoreEndToEnd::cleanup() {
  window_ = nullptr;
  fixture_.end();
}

void TestStoreEndToEnd::open() {
  window_ = &fixture_.open(testsupport::WindowFixture::Dialogs::included);
  emulator_->configure(window_->Contacts());
  QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestStoreEndToEnd::reopen(const QList<std::pair<const char*, QVariant>>& values) {
  fixture_.close();
  for (const auto& [key, value] : values)
    fixture_.settings().setValue(QString::fromLatin1(key), value);
  open();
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
  QTest::newRow("the service refuses the upload (400)") << true;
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
                    {QStringLiteral("status"), 400}});
    modal::SendNextReview([&message] { modal::AcceptNextMessage(&message); }, true);
  } else {
    w.Contacts().Token.clear();  // a new authorization, which the user cancels
    prompts_.cancel = true;
    // The check before the store signs in first: no review opens.
  }
  w.StoreBtn->click();

  if (serviceError) {
    QCOMPARE(message.title, QStringLiteral("Pellucard"));
    QCOMPARE(message.icon, QMessageBox::Critical);
    QVERIFY2(message.text.contains(QLatin1String("400")), qPrintable(message.text));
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
  // A refusal by the service; the check before a store would have found the
  // removed contact first (a conflict, see the merge tests).
  reopen({{"Store/CheckServiceFirst", false}});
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
  const TSessionFile file(fixture_.sessionPath());
  QCOMPARE(file.readString("Session", "Token"), book.Token);
  QCOMPARE(file.readString("Session", "TokenSecret"), book.TokenSecret);
  QCOMPARE(file.readString("Session", "SessionHandle"), book.SessionHandle);
}

// Every operation of the change document is one line of the review, and no
// other; a group and a contact created and deleted again are listed as
// dropped. Cancel sends nothing and changes nothing.
void TestStoreEndToEnd::reviewListsWhatTheDocumentHoldsAndCancelSendsNothing() {
  modal::TWatchdog watchdog(60000);
  TMainFormCont& w = *window_;
  connect();
  TYContacts& book = w.Contacts();
  TYGroup* neighbours = book.AddGroup();
  neighbours->SetName(QStringLiteral("Neighbours"));
  groupById(book, "11")->SetName(QStringLiteral("Office"));
  groupById(book, "12")->Delete();  // Ann and Dee leave it
  TYContact* zoe = book.AddContact();
  zoe->SetFirstName(QStringLiteral("Zoe"));
  zoe->AddToGroup(*neighbours);
  zoe->AddToGroup(*groupById(book, "11"));
  TYContact* bob = contactById(book, "101");
  bob->SetCompany(QStringLiteral("New Co"));
  bob->RemoveFromGroup(*groupById(book, "11"));
  contactById(book, "102")->MarkDeleted();
  TYContact* temp = book.AddContact();
  temp->SetFirstName(QStringLiteral("Temp"));
  temp->MarkDeleted();
  TYGroup* tempGroup = book.AddGroup();
  tempGroup->SetName(QStringLiteral("Scratch"));
  tempGroup->Delete();
  w.FillGroups();
  w.FillContacts(nullptr);
  w.StoreBtn->setEnabled(true);

  const QStringList expectedOperations = documentOperations(*book.WriteChangeDocument());
  QCOMPARE(expectedOperations.size(), 13);
  const QStringList bookBefore = dumpBook(book);
  const QJsonObject serviceBefore = emulator_->state();
  emulator_->clearRequests();

  QStringList operations, dropped, headings;
  QString counts;
  bool guarded = false;
  modal::AnswerNextReview(false, [&](TReviewWindow* review) {
    operations = reviewOperations(review->review(), &dropped);
    counts = review->CountsLbl->text();
    guarded = review->massDeletion();
    for (int i = 0; i < review->ChangesTree->topLevelItemCount(); ++i)
      headings << review->ChangesTree->topLevelItem(i)->text(0);
  });
  w.StoreBtn->click();

  QCOMPARE(operations, expectedOperations);
  dropped.sort();
  QCOMPARE(dropped, (QStringList{QStringLiteral("Scratch"), QStringLiteral("Temp")}));
  QCOMPARE(counts, QStringLiteral("13 changes to send: 1 group created, 1 group renamed, 1 group "
                                  "deleted, 1 contact created, 3 contacts changed, 1 contact "
                                  "deleted, 2 memberships added, 3 memberships removed, 2 "
                                  "records dropped without sending"));
  QCOMPARE(headings,
           (QStringList{
               QStringLiteral("Groups created (1)"), QStringLiteral("Groups renamed (1)"),
               QStringLiteral("Groups deleted (1)"), QStringLiteral("Contacts created (1)"),
               QStringLiteral("Contacts changed (3)"), QStringLiteral("Contacts deleted (1)"),
               QStringLiteral("Memberships added (2)"), QStringLiteral("Memberships removed (3)"),
               QStringLiteral("Created and deleted again, not sent (2)")}));
  // One deletion of five stored contacts is more than 10 %.
  QVERIFY(guarded);

  // Cancel: nothing was sent (the check before the store only reads),
  // nothing changed anywhere.
  QVERIFY2(!sentAnything(emulator_->requests()),
           QJsonDocument(emulator_->requests()).toJson().constData());
  QCOMPARE(emulator_->state(), serviceBefore);
  QCOMPARE(dumpBook(book), bookBefore);
  QVERIFY(w.StoreBtn->isEnabled());
}

// The snapshot is written beside the window; when it cannot be, the store
// waits for the user's answer: No sends nothing and leaves the lists as
// they were, usable at once; Yes stores without it.
void TestStoreEndToEnd::snapshotThatCannotBeWrittenAsksBeforeTheStore_data() {
  QTest::addColumn<bool>("storeAnyway");
  QTest::newRow("not stored") << false;
  QTest::newRow("stored anyway") << true;
}

void TestStoreEndToEnd::snapshotThatCannotBeWrittenAsksBeforeTheStore() {
  QFETCH(bool, storeAnyway);
  modal::TWatchdog watchdog(60000);
  // A file where the snapshots' folder belongs.
  const QString folder = SnapshotFolder();
  QDir(folder).removeRecursively();
  QFile::remove(folder);
  QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
  QFile blocker(folder);
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  struct Unblock {
    QString path;
    ~Unblock() { QFile::remove(path); }
  } unblock{folder};

  TMainFormCont& w = *window_;
  connect();
  TYContacts& book = w.Contacts();
  contactById(book, "101")->SetCompany(QStringLiteral("New Co"));
  w.FillContacts(nullptr);
  w.StoreBtn->setEnabled(true);
  emulator_->clearRequests();
  QString asked;
  modal::SendNextReview(
      [&asked, storeAnyway] {
        modal::AnswerNext([&asked, storeAnyway](QWidget* widget) {
          auto* box = qobject_cast<QMessageBox*>(widget);
          if (!box) {
            if (auto* dialog = qobject_cast<QDialog*>(widget)) dialog->reject();
            return;
          }
          asked = box->text();
          box->button(storeAnyway ? QMessageBox::Yes : QMessageBox::No)->click();
        });
      },
      true);
  w.StoreBtn->click();
  QVERIFY2(asked.contains(QStringLiteral("Store anyway?")), qPrintable(asked));
  QCOMPARE(book.PendingChangeCount(), storeAnyway ? 0 : 1);
  QCOMPARE(sentAnything(emulator_->requests()), storeAnyway);
  // The lines lead to their records again.
  QVERIFY(w.ContactsLB->count() > 0);
  for (int row = 0; row < w.ContactsLB->count(); ++row) QVERIFY(w.ContactsLB->record(row));
}

// A changed contact lists each changed field with the value the service
// holds and the new one: texts, birthday, user fields and groups by name.
void TestStoreEndToEnd::reviewShowsEachChangedFieldBeforeAndAfter() {
  modal::TWatchdog watchdog(60000);
  TMainFormCont& w = *window_;
  connect();
  TYContacts& book = w.Contacts();
  TYContact* ann = contactById(book, "100");
  ann->SetPhone(QStringLiteral("+49 30 9"));
  ann->SetCompany(QStringLiteral("New Co"));
  ann->SetBirthday(EncodeDate(1980, 2, 29));
  ann->SetUserField(0, QStringLiteral("Hobby"), QStringLiteral("go"));
  ann->AddUserField(QStringLiteral("Pet"), QStringLiteral("Cat"));
  ann->RemoveFromGroup(*groupById(book, "12"));
  // Changed and changed back: not listed.
  ann->SetFirstName(QStringLiteral("Anna"));
  ann->SetFirstName(QStringLiteral("Ann"));
  w.StoreBtn->setEnabled(true);

  QStringList fields, removed;
  modal::AnswerNextReview(false, [&](TReviewWindow* review) {
    QTreeWidget* tree = review->ChangesTree;
    fields = childRows(findChildLine(findHeading(tree, QStringLiteral("Contacts changed (1)")),
                                     QStringLiteral("Ann Alpha")));
    removed = childRows(findHeading(tree, QStringLiteral("Memberships removed (1)")));
  });
  w.StoreBtn->click();

  QCOMPARE(fields,
           (QStringList{QStringLiteral("Phone|+49 30 1|+49 30 9"),
                        QStringLiteral("Company||New Co"), QStringLiteral("Birthday||1980-02-29"),
                        QStringLiteral("User field \u201cHobby\u201d|chess|go"),
                        QStringLiteral("User field \u201cPet\u201d||Cat"),
                        QStringLiteral("Groups|Club, Family|Family")}));
  QCOMPARE(removed, QStringList{QStringLiteral("Ann Alpha|Club|")});
}

void TestStoreEndToEnd::revertBringsEachStateBack_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("line");  // the line to revert, in its list after the change
  QTest::addColumn<bool>("group");
  QTest::newRow("changed contact") << "changeContact"
                                   << "Bob Beta" << false;
  QTest::newRow("deleted contact") << "deleteContact"
                                   << "Cy Cole" << false;
  QTest::newRow("new contact") << "newContact"
                               << "Zoe Zeta" << false;
  QTest::newRow("renamed group") << "renameGroup"
                                 << "Office" << true;
  QTest::newRow("deleted group, its members come back") << "deleteGroup"
                                                        << "Club" << true;
  QTest::newRow("new group, its member settles") << "newGroup"
                                                 << "Neighbours" << true;
}

// "Revert changes" on a record of each state brings the book back to what
// the service holds: the lists, the status bar, "Store changes" and the
// command itself follow.
void TestStoreEndToEnd::revertBringsEachStateBack() {
  QFETCH(QString, change);
  QFETCH(QString, line);
  QFETCH(bool, group);
  modal::TWatchdog watchdog(60000);
  TMainFormCont& w = *window_;
  connect();
  w.ShowDeletedAct->trigger();  // deleted records stay listed, to be reverted
  TYContacts& book = w.Contacts();
  const QStringList bookBefore = dumpBook(book);
  const QStringList groupLines = lineTexts(w.GroupsLB);
  const QStringList contactLines = lineTexts(w.ContactsLB);
  const QString statusBefore = w.StatusLbl->text();

  if (change == QLatin1String("changeContact")) {
    contactById(book, "101")->SetCompany(QStringLiteral("New Co"));
  } else if (change == QLatin1String("deleteContact")) {
    contactById(book, "102")->MarkDeleted();
  } else if (change == QLatin1String("newContact")) {
    TYContact* zoe = book.AddContact();
    zoe->SetFirstName(QStringLiteral("Zoe"));
    zoe->SetLastName(QStringLiteral("Zeta"));
    zoe->AddToGroup(*groupById(book, "10"));
  } else if (change == QLatin1String("renameGroup")) {
    groupById(book, "11")->SetName(QStringLiteral("Office"));
  } else if (change == QLatin1String("deleteGroup")) {
    groupById(book, "12")->Delete();
  } else {
    TYGroup* neighbours = book.AddGroup();
    neighbours->SetName(QStringLiteral("Neighbours"));
    contactById(book, "101")->AddToGroup(*neighbours);
  }
  w.FillGroups();
  w.FillContacts(nullptr);
  w.StoreBtn->setEnabled(true);
  w.UpdateStatusBar();
  QVERIFY(book.PendingChangeCount() > 0);

  if (group) {
    clickLine(w.GroupsLB, line);
    QVERIFY(!w.ConRevertAct->isEnabled());
    QVERIFY(w.GrRevertAct->isEnabled());
    w.GrRevertAct->trigger();
    QVERIFY(!w.GrRevertAct->isEnabled());
  } else {
    clickLine(w.ContactsLB, line);
    QVERIFY(w.ConRevertAct->isEnabled());
    // A deleted contact can be reverted only.
    QCOMPARE(w.ConEditBtn->isEnabled(), change != QLatin1String("deleteContact"));
    w.ConRevertAct->trigger();
    QVERIFY(!w.ConRevertAct->isEnabled());
  }

  QCOMPARE(dumpBook(book), bookBefore);
  QCOMPARE(book.PendingChangeCount(), 0);
  QVERIFY(!w.StoreBtn->isEnabled());
  QCOMPARE(w.StatusLbl->text(), statusBefore);
  QCOMPARE(lineTexts(w.GroupsLB), groupLines);
  if (!group) QCOMPARE(lineTexts(w.ContactsLB), contactLines);
}

void TestStoreEndToEnd::reviewSettingAndDeletionGuard_data() {
  QTest::addColumn<bool>("review");
  QTest::addColumn<int>("percent");
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("deletions");  // of the five stored contacts
  QTest::addColumn<bool>("window");    // the review window opens
  QTest::addColumn<bool>("warning");   // ... with the mass-deletion warning
  QTest::newRow("review on, under the guard") << true << 40 << 1000 << 1 << true << false;
  QTest::newRow("review off, nothing deleted") << false << 10 << 50 << 0 << false << false;
  QTest::newRow("review off, default guard, 1 of 5 (20 %)")
      << false << 10 << 50 << 1 << true << true;
  QTest::newRow("percent: below (1 of 5 at 40 %)") << false << 40 << 1000 << 1 << false << false;
  QTest::newRow("percent: at (2 of 5 at 40 %)") << false << 40 << 1000 << 2 << false << false;
  QTest::newRow("percent: above (3 of 5 at 40 %)") << false << 40 << 1000 << 3 << true << true;
  QTest::newRow("count: below (1, count 2)") << false << 100 << 2 << 1 << false << false;
  QTest::newRow("count: at (2, count 2)") << false << 100 << 2 << 2 << false << false;
  QTest::newRow("count: above (3, count 2)") << false << 100 << 2 << 3 << true << true;
}

// With the review turned off a store sends at once, unless it deletes more
// contacts than the guard allows: then the review opens anyway, warns, and
// "Send" waits for the number of deletions.
void TestStoreEndToEnd::reviewSettingAndDeletionGuard() {
  QFETCH(bool, review);
  QFETCH(int, percent);
  QFETCH(int, count);
  QFETCH(int, deletions);
  QFETCH(bool, window);
  QFETCH(bool, warning);
  modal::TWatchdog watchdog(20000);
  reopen({{"Store/ReviewBeforeStore", review},
          {"Store/MassDeletionPercent", percent},
          {"Store/MassDeletionCount", count}});
  TMainFormCont& w = *window_;
  connect();
  TYContacts& book = w.Contacts();
  contactById(book, "104")->SetCompany(QStringLiteral("Echo Co"));
  const char* const deletedIds[] = {"100", "101", "102"};
  for (int i = 0; i < deletions; ++i) contactById(book, deletedIds[i])->MarkDeleted();
  w.FillContacts(nullptr);
  w.StoreBtn->setEnabled(true);

  bool opened = false, warned = false, sendBefore = true, sendWrong = true, sendRight = false;
  QString warningText;
  if (window) {
    modal::AnswerNextReview(true, [&](TReviewWindow* r) {
      opened = true;
      warned = r->MassDeletionLbl->isVisible() && r->ConfirmDeletionsEd->isVisible();
      warningText = r->MassDeletionLbl->text();
      sendBefore = r->SendBtn->isEnabled();
      r->ConfirmDeletionsEd->setText(QString::number(deletions + 1));
      sendWrong = r->SendBtn->isEnabled();
      r->ConfirmDeletionsEd->setText(QString::number(deletions));
      sendRight = r->SendBtn->isEnabled();
    });
  }
  w.StoreBtn->click();

  QCOMPARE(opened, window);
  QCOMPARE(warned, warning);
  if (warning) {
    QVERIFY2(warningText.contains(QStringLiteral("deletes %1 of the 5 contacts").arg(deletions)),
             qPrintable(warningText));
    QVERIFY(!sendBefore);
    QVERIFY(!sendWrong);
    QVERIFY(sendRight);
  }
  // The store went through: the service holds the rest, and the status bar
  // says that it took every change.
  QVERIFY(!w.StoreBtn->isEnabled());
  QCOMPARE(w.statusBar()->currentMessage(),
           deletions == 0
               ? QStringLiteral("Stored: the service accepted the change.")
               : QStringLiteral("Stored: the service accepted all %1 changes.").arg(deletions + 1));
  QCOMPARE(emulator_->state().value(QStringLiteral("contacts")).toArray().size(), 5 - deletions);
}

namespace {

// The service's book as comparable text: group names, and each contact's
// fields and groups by name; ids left out, so that re-created records compare.
QStringList serviceBook(const QJsonObject& state) {
  QStringList out;
  QHash<QString, QString> groupNames;
  for (const QJsonValue& g : state.value(QStringLiteral("groups")).toArray()) {
    const QJsonObject group = g.toObject();
    groupNames.insert(group.value(QStringLiteral("id")).toString(),
                      group.value(QStringLiteral("name")).toString());
    out << QStringLiteral("group ") + group.value(QStringLiteral("name")).toString();
  }
  for (const QJsonValue& c : state.value(QStringLiteral("contacts")).toArray()) {
    QStringList groups;
    for (const QString& id : stringsOf(c.toObject().value(QStringLiteral("categories"))))
      groups << groupNames.value(id);
    groups.sort();
    out << canonicalFields(c.toObject()).join(u'|') + QStringLiteral(" in ") + groups.join(u',');
  }
  out.sort();
  return out;
}

// Chooses the snapshot at row in the snapshot window, then answers the
// review that follows.
void chooseSnapshot(int row, bool send) {
  modal::AnswerNext([=](QWidget* window) {
    auto* list = Child<QTreeWidget>(window, "SnapshotList");
    list->setCurrentItem(list->topLevelItem(row < 0 ? list->topLevelItemCount() - 1 : row));
    modal::AnswerNextReview(send);
    clickButton(window, "RestoreBtn");
  });
}

}  // namespace

// A store keeps the book as downloaded before it sends; restoring that
// snapshot shows the way back in the review and, sent, brings the service
// back, the deleted contact re-created. Cancelled, nothing is sent and
// nothing stays pending.
void TestStoreEndToEnd::snapshotBeforeStoreIsRestoredThroughTheReview_data() {
  QTest::addColumn<bool>("check");
  QTest::newRow("checked before each store") << true;
  QTest::newRow("not checked") << false;
}

void TestStoreEndToEnd::snapshotBeforeStoreIsRestoredThroughTheReview() {
  QFETCH(bool, check);
  modal::TWatchdog watchdog(60000);
  QDir(SnapshotFolder()).removeRecursively();
  // Without the check, the second store downloads for its own snapshot.
  if (!check) reopen({{"Store/CheckServiceFirst", false}});
  TMainFormCont& w = *window_;
  connect();
  TYContacts& book = w.Contacts();
  const QStringList original = serviceBook(emulator_->state());

  groupById(book, "11")->SetName(QStringLiteral("Office"));
  contactById(book, "102")->MarkDeleted();
  contactById(book, "101")->SetCompany(QStringLiteral("New Co"));
  w.FillGroups();
  w.FillContacts(nullptr);
  w.StoreBtn->setEnabled(true);
  modal::SendNextReview({}, true);
  w.StoreBtn->click();
  QCOMPARE(book.PendingChangeCount(), 0);
  const QStringList changed = serviceBook(emulator_->state());
  QVERIFY(changed != original);
  const QList<TSnapshotInfo> snapshots = ListSnapshots(SnapshotFolder(), SnapshotAccount(book));
  QCOMPARE(snapshots.size(), 1);
  QCOMPARE(snapshots.first().Contacts, 5);
  QCOMPARE(testsupport::modeBits(snapshots.first().Path), 0600);

  // Cancelled in the review: nothing sent, nothing pending.
  emulator_->clearRequests();
  chooseSnapshot(0, false);
  w.RestoreSnapshotAct->trigger();
  QCOMPARE(book.PendingChangeCount(), 0);
  QVERIFY(!w.StoreBtn->isEnabled());
  QVERIFY(!sentAnything(emulator_->requests()));
  QCOMPARE(serviceBook(emulator_->state()), changed);

  // Sent: the service holds the snapshot's book again.
  chooseSnapshot(0, true);
  w.RestoreSnapshotAct->trigger();
  QCOMPARE(book.PendingChangeCount(), 0);
  QCOMPARE(serviceBook(emulator_->state()), original);
  QVERIFY(lineTexts(w.ContactsLB).contains(QStringLiteral("Cy Cole")));
  // Each store keeps its own snapshot, of the book as the service held it
  // just before: restoring the first never reaches past the second.
  const QList<TSnapshotInfo> both = ListSnapshots(SnapshotFolder(), SnapshotAccount(book));
  QCOMPARE(both.size(), 2);
  QCOMPARE(both.first().Contacts, 4);
  QCOMPARE(both.last().Contacts, 5);
}

// ---------------------------------------------------------------- the check

void TestStoreEndToEnd::changeOnService(const char* id,
                                        const std::function<void(QJsonArray& fields)>& change) {
  QJsonObject state = emulator_->state();
  QJsonArray contacts = state.value(QStringLiteral("contacts")).toArray();
  for (qsizetype i = 0; i < contacts.size(); ++i) {
    QJsonObject contact = contacts[i].toObject();
    if (contact.value(QStringLiteral("id")).toString() != QLatin1String(id)) continue;
    QJsonArray fields = contact.value(QStringLiteral("fields")).toArray();
    change(fields);
    contact.insert(QStringLiteral("fields"), fields);
    contacts[i] = contact;
  }
  state.insert(QStringLiteral("contacts"), contacts);
  emulator_->load(state);
}

namespace {

void setField(QJsonArray& fields, const char* type, const QJsonValue& value) {
  for (qsizetype i = 0; i < fields.size(); ++i) {
    QJsonObject f = fields[i].toObject();
    if (f.value(QStringLiteral("type")).toString() != QLatin1String(type)) continue;
    f.insert(QStringLiteral("value"), value);
    fields[i] = f;
    return;
  }
}

void setMiddleName(QJsonArray& fields, const char* middle) {
  for (qsizetype i = 0; i < fields.size(); ++i) {
    QJsonObject f = fields[i].toObject();
    if (f.value(QStringLiteral("type")).toString() != QLatin1String("name")) continue;
    QJsonObject value = f.value(QStringLiteral("value")).toObject();
    value.insert(QStringLiteral("middleName"), QString::fromLatin1(middle));
    f.insert(QStringLiteral("value"), value);
    fields[i] = f;
  }
}

// The fields of one contact of the service's book, as comparable texts.
QStringList serviceFields(const QJsonObject& state, const char* id) {
  return canonicalFields(
      byId(state.value(QStringLiteral("contacts")).toArray(), QString::fromLatin1(id)));
}

}  // namespace

void TestStoreEndToEnd::annChangedOnBothSides() {
  changeOnService("100", [](QJsonArray& fields) { setMiddleName(fields, "Lou"); });
  connect();
  changeOnService("100", [](QJsonArray& fields) {
    setField(fields, "email", QStringLiteral("ann@new.example"));
    fields.append(field("90", "company", QStringLiteral("Acme")));
  });
  clickLine(window_->ContactsLB, QStringLiteral("Ann Alpha"));
  modal::AnswerNext([](QWidget* editor) {
    Child<QLineEdit>(editor, "MNameEd")->setText(QStringLiteral("Louise"));
    clickButton(editor, "OKBtn");
  });
  window_->ConEditBtn->click();
}

// The case of a new user: changed elsewhere (e-mail, company) and here
// (middle name only). The store checks first: the review lists only the
// middle name, says what it keeps from the service, and the service ends
// with all three changes; nothing of the other device is undone.
void TestStoreEndToEnd::checkKeepsWhatTheServiceChanged() {
  modal::TWatchdog watchdog(60000);
  annChangedOnBothSides();
  QString merged;
  QStringList annFields;
  modal::AnswerNextReview(true, [&](TReviewWindow* review) {
    merged = review->MergeLbl->isVisible() ? review->MergeLbl->text() : QString();
    QVERIFY(!review->ConflictsGR->isVisible());
    for (const TReviewEntry& entry : review->review().entries)
      for (const TFieldChange& change : entry.fields)
        annFields << QStringLiteral("%1: %2 -> %3").arg(change.field, change.before, change.after);
  });
  window_->StoreBtn->click();
  QCOMPARE(merged, QStringLiteral("Ann Alpha: e-mail and company kept as changed on the service"));
  QCOMPARE(annFields, QStringList{QStringLiteral("MiddleName: Lou -> Louise")});

  const QStringList fields = serviceFields(emulator_->state(), "100");
  QVERIFY2(fields.contains(QStringLiteral("email|||ann@new.example")),
           qPrintable(fields.join(u'\n')));
  QVERIFY2(fields.contains(QStringLiteral("company|||Acme")), qPrintable(fields.join(u'\n')));
  QVERIFY2(
      fields.contains(QStringLiteral("name|||familyName=Alpha;givenName=Ann;middleName=Louise;")),
      qPrintable(fields.join(u'\n')));
  QVERIFY(fields.contains(QStringLiteral("phone|PAGER||0170 555")));
  QCOMPARE(fields.filter(QStringLiteral("email|")).size(), 1);
  QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
  QVERIFY(!window_->StoreBtn->isEnabled());
}

void TestStoreEndToEnd::conflictIsDecidedInTheReview_data() {
  QTest::addColumn<bool>("mine");
  QTest::addColumn<QString>("company");
  QTest::newRow("Mine") << true << QStringLiteral("Here Co");
  QTest::newRow("The service's") << false << QStringLiteral("There Co");
}

// One field changed on both sides to different values: the review lists
// it with both values, Send waits for a choice, and the choice is what the
// service ends with.
void TestStoreEndToEnd::conflictIsDecidedInTheReview() {
  QFETCH(bool, mine);
  QFETCH(QString, company);
  modal::TWatchdog watchdog(60000);
  connect();
  changeOnService(
      "101", [](QJsonArray& fields) { setField(fields, "company", QStringLiteral("There Co")); });
  clickLine(window_->ContactsLB, QStringLiteral("Bob Beta"));
  modal::AnswerNext([](QWidget* editor) {
    Child<QLineEdit>(editor, "CompanyEd")->setText(QStringLiteral("Here Co"));
    clickButton(editor, "OKBtn");
  });
  window_->ConEditBtn->click();

  QStringList row;
  bool sendBeforeChoice = true, sendAfterChoice = false;
  QStringList bobFields;
  modal::AnswerNextReview(true, [&](TReviewWindow* review) {
    QCOMPARE(review->ConflictsGR->rowCount(), 1);
    for (int column = 0; column < 4; ++column) row << review->ConflictsGR->item(0, column)->text();
    sendBeforeChoice = review->SendBtn->isEnabled();
    Child<QComboBox>(review, "KeepCB0")->setCurrentIndex(mine ? 0 : 1);
    sendAfterChoice = review->SendBtn->isEnabled();
    for (const TReviewEntry& entry : review->review().entries)
      for (const TFieldChange& change : entry.fields)
        bobFields << QStringLiteral("%1: %2 -> %3").arg(change.field, change.before, change.after);
  });
  window_->StoreBtn->click();
  QCOMPARE(row, (QStringList{QStringLiteral("Bob Beta"), QStringLiteral("Company"),
                             QStringLiteral("Here Co"), QStringLiteral("There Co")}));
  QVERIFY(!sendBeforeChoice);
  QVERIFY(sendAfterChoice);
  // The review shows what goes out after the choice: the service's value
  // taken sends nothing.
  QCOMPARE(bobFields,
           mine ? QStringList{QStringLiteral("Company: There Co -> Here Co")} : QStringList{});
  QVERIFY(
      serviceFields(emulator_->state(), "101").contains(QStringLiteral("company|||") + company));
  QCOMPARE(contactById(window_->Contacts(), "101")->Company, company);
  QCOMPARE(window_->Contacts().PendingChangeCount(), 0);
}

// Cancel in the review after the check: the records are as they were
// before the check, and the service holds what the other device left.
void TestStoreEndToEnd::cancelAfterTheCheckChangesNothing() {
  modal::TWatchdog watchdog(60000);
  annChangedOnBothSides();
  TYContacts& book = window_->Contacts();
  const QStringList bookBefore = dumpBook(book);
  const QStringList linesBefore = lineTexts(window_->ContactsLB);
  const QJsonObject serviceBefore = emulator_->state();
  emulator_->clearRequests();
  modal::AnswerNextReview(false);
  window_->StoreBtn->click();
  QCOMPARE(dumpBook(book), bookBefore);
  QCOMPARE(lineTexts(window_->ContactsLB), linesBefore);
  QCOMPARE(contactById(book, "100")->Original->EMail, QStringLiteral("ann@example.org"));
  QVERIFY(window_->StoreBtn->isEnabled());
  QVERIFY(!sentAnything(emulator_->requests()));
  QCOMPARE(emulator_->state(), serviceBefore);
}

// Refresh with pending changes, "Keep my changes": the changes are merged
// into the fresh book, a field changed on both sides is shown for a choice,
// and nothing is sent until the user stores.
void TestStoreEndToEnd::refreshKeepsChangesAndShowsConflicts() {
  modal::TWatchdog watchdog(60000);
  connect();
  changeOnService(
      "101", [](QJsonArray& fields) { setField(fields, "company", QStringLiteral("There Co")); });
  clickLine(window_->ContactsLB, QStringLiteral("Bob Beta"));
  modal::AnswerNext([](QWidget* editor) {
    Child<QLineEdit>(editor, "CompanyEd")->setText(QStringLiteral("Here Co"));
    clickButton(editor, "OKBtn");
  });
  window_->ConEditBtn->click();
  clickLine(window_->ContactsLB, QStringLiteral("Eve Echo"));
  window_->ConDeleteBtn->click();
  emulator_->clearRequests();

  QStringList row;
  modal::AnswerNext([&](QWidget* widget) {
    widget->findChild<QAbstractButton*>(QStringLiteral("KeepChangesBtn"))->click();
    modal::AnswerNextReview(true, [&](TReviewWindow* review) {
      QCOMPARE(review->ConflictsGR->rowCount(), 1);
      for (int column = 0; column < 4; ++column)
        row << review->ConflictsGR->item(0, column)->text();
      Child<QComboBox>(review, "KeepCB0")->setCurrentIndex(0);
    });
  });
  window_->ConnectBtn->click();
  QCOMPARE(row, (QStringList{QStringLiteral("Bob Beta"), QStringLiteral("Company"),
                             QStringLiteral("Here Co"), QStringLiteral("There Co")}));
  TYContacts& book = window_->Contacts();
  TYContact* bob = contactById(book, "101");
  QCOMPARE(bob->ChangeState, csModified);
  QCOMPARE(bob->Company, QStringLiteral("Here Co"));
  QCOMPARE(bob->Original->Company, QStringLiteral("There Co"));
  QCOMPARE(contactById(book, "104")->ChangeState, csDeleted);
  QVERIFY(window_->StoreBtn->isEnabled());
  QVERIFY(!sentAnything(emulator_->requests()));

  modal::SendNextReview({}, true);
  window_->StoreBtn->click();
  const QJsonObject after = emulator_->state();
  QVERIFY(serviceFields(after, "101").contains(QStringLiteral("company|||Here Co")));
  QVERIFY(
      !idsOf(after.value(QStringLiteral("contacts")).toArray()).contains(QStringLiteral("104")));
}

// Ann twice on the service: the copy has her e-mail address in other
// letters, a mobile, a home phone of its own, a company, notes and the group
// Work. Contact > "Find duplicates..." lists the two with why, the merge
// window keeps Ann's home phone and lists nothing as left out, the review
// shows Ann changed and her copy deleted, and after the store the service
// holds one Ann with every value: the copy's home phone as a user field.
void TestStoreEndToEnd::mergedDuplicatesAreStoredAsOneContact() {
  modal::TWatchdog watchdog(60000);
  QJsonObject state = emulator_->state();
  QJsonArray contacts = state.value(QStringLiteral("contacts")).toArray();
  contacts.append(contactJson("105",
                              {field("20", "name", name("Ann", "Alpha")),
                               field("21", "email", QStringLiteral("ANN@example.org")),
                               field("22", "phone", QStringLiteral("0171 1234567"), "MOBILE"),
                               field("23", "phone", QStringLiteral("+49 30 777777"), "HOME"),
                               field("24", "company", QStringLiteral("Acme")),
                               field("25", "notes", QStringLiteral("Met at the fair."))},
                              {QStringLiteral("11")}));
  state.insert(QStringLiteral("contacts"), contacts);
  emulator_->load(state);
  connect();
  TMainFormCont& w = *window_;

  QStringList groupsShown, leftOut, userFields;
  modal::AnswerNext([&](QWidget* dialog) {
    auto* list = Child<QListWidget>(dialog, "DuplicatesLB");
    for (int i = 0; i < list->count(); ++i) groupsShown << list->item(i)->text();
    modal::AnswerNext([&](QWidget* merge) {
      auto* form = qobject_cast<TMergeContactsForm*>(merge);
      QVERIFY(form);
      for (int i = 0; i < form->LeftOutLB->count(); ++i)
        leftOut << form->LeftOutLB->item(i)->text();
      for (int i = 0; i < form->UserFieldsLB->count(); ++i)
        userFields << form->UserFieldsLB->item(i)->text();
      form->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    Child<QPushButton>(dialog, "MergeBtn")->click();
    qobject_cast<QDialog*>(dialog)->reject();
  });
  w.FindDuplicatesAct->trigger();
  QCOMPARE(groupsShown, QStringList{QStringLiteral(
                            "Ann Alpha, Ann Alpha \u2014 the same e-mail address, the same name")});
  QCOMPARE(leftOut, QStringList());
  QCOMPARE(userFields, QStringList{QStringLiteral("Phone: +49 30 777777")});
  QVERIFY(w.StoreBtn->isEnabled());

  QStringList reviewed;
  modal::AnswerNextReview(
      true,
      [&](TReviewWindow* review) {
        for (const TReviewEntry& entry : review->review().entries)
          if (entry.kind == TReviewKind::contactChanged ||
              entry.kind == TReviewKind::contactDeleted)
            reviewed << QStringLiteral("%1 %2").arg(int(entry.kind)).arg(entry.name);
      },
      {}, /*confirmDeletions=*/true);
  w.StoreBtn->click();
  reviewed.sort();
  QCOMPARE(reviewed,
           (QStringList{QStringLiteral("%1 Ann Alpha").arg(int(TReviewKind::contactChanged)),
                        QStringLiteral("%1 Ann Alpha").arg(int(TReviewKind::contactDeleted))}));

  const QJsonObject after = emulator_->state();
  const QJsonArray stored = after.value(QStringLiteral("contacts")).toArray();
  QCOMPARE(stored.size(), 5);
  QVERIFY(byId(stored, QStringLiteral("105")).isEmpty());
  const QStringList fields = serviceFields(after, "100");
  for (const char* expected :
       {"email|||ann@example.org", "phone|HOME||+49 30 1", "phone|PAGER||0170 555",
        "phone|MOBILE||0171 1234567", "custom||Hobby|chess", "company|||Acme",
        "notes|||Met at the fair.", "custom||Phone|+49 30 777777"})
    QVERIFY2(
        fields.contains(QString::fromUtf8(expected)),
        qPrintable(QString::fromUtf8(expected) + QStringLiteral(" in\n") + fields.join(u'\n')));
  QCOMPARE(fields.filter(QStringLiteral("email|")).size(), 1);
  QCOMPARE(
      sorted(stringsOf(byId(stored, QStringLiteral("100")).value(QStringLiteral("categories")))),
      (QStringList{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12")}));
  QCOMPARE(w.Contacts().PendingChangeCount(), 0);
}

// Cy deleted with Del and the deletion taken back with Ctrl+Z before the
// store: the service still holds Cy, and stores the group made before. The
// store starts a new history: neither the group nor the deletion can be
// undone or redone afterwards.
void TestStoreEndToEnd::deletionUndoneWithTheKeysIsNotStored() {
  modal::TWatchdog watchdog(60000);
  TMainFormCont& w = *window_;
  connect();
  QVERIFY(!w.UndoAct->isEnabled());
  addGroup(QStringLiteral("Neighbours"));
  const auto windowKey = [&w](QWidget* to, QKeyCombination key) {
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    to->setFocus();
    QTest::keyClick(to, key.key(), key.keyboardModifiers());
  };
  clickLine(w.ContactsLB, QStringLiteral("Cy Cole"));
  windowKey(w.ContactsLB, QKeyCombination(Qt::Key_Delete));
  QCOMPARE(contactById(w.Contacts(), "102")->ChangeState, csDeleted);
  QVERIFY(!lineTexts(w.ContactsLB).contains(QStringLiteral("Cy Cole")));
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo delete of Cy Cole"));

  windowKey(&w, Qt::CTRL | Qt::Key_Z);
  QCOMPARE(contactById(w.Contacts(), "102")->ChangeState, csUnchanged);
  QVERIFY(lineTexts(w.ContactsLB).contains(QStringLiteral("Cy Cole")));
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo creation of group Neighbours"));
  QCOMPARE(w.RedoAct->text(), QStringLiteral("&Redo delete of Cy Cole"));

  modal::SendNextReview();
  w.StoreBtn->click();
  QCOMPARE(w.Contacts().PendingChangeCount(), 0);
  const QJsonObject after = emulator_->state();
  QVERIFY(
      !byId(after.value(QStringLiteral("contacts")).toArray(), QStringLiteral("102")).isEmpty());
  QCOMPARE(after.value(QStringLiteral("contacts")).toArray().size(), 5);
  QStringList groupNames;
  for (const QJsonValue& g : after.value(QStringLiteral("groups")).toArray())
    groupNames << g.toObject().value(QStringLiteral("name")).toString();
  QVERIFY2(groupNames.contains(QStringLiteral("Neighbours")), qPrintable(groupNames.join(u',')));
  QVERIFY(!w.UndoAct->isEnabled());
  QVERIFY(!w.RedoAct->isEnabled());
  QCOMPARE(w.UndoAct->text(), QStringLiteral("&Undo"));
}

QTEST_MAIN(TestStoreEndToEnd)
#include "test_store_end_to_end.moc"
