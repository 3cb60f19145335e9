// The German translation as a German user meets it: every caption of the
// windows is German, while what the service and the files fix (group names,
// setting keys, the session file's keys) stays exactly as it is; dates follow
// the user's locale.
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "app_windows.h"
#include "contact_list.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "edit_user_field_frm.h"
#include "errors.h"
#include "globals.h"
#include "main_window.h"
#include "model.h"
#include "review_window.h"
#include "sel_group_form.h"
#include "settings.h"
#include "snapshot_window.h"
#include "translations.h"
#include "vcard.h"
#include "vcard_forms.h"

namespace {

// The captions of the windows, by the control (or menu command) they belong
// to: window titles, labels, buttons, group boxes, pages, menus, accessible
// names and descriptions.
// The windows a command makes for its moment (review before a store,
// snapshots, vCard export and import), filled as a user meets them: every
// kind of change in the review, a card that cannot be read in the import.
std::vector<std::unique_ptr<QWidget>> commandWindows(TYContacts& book) {
  TYGroup* family = book.AddGroup();
  family->Id = "g1";
  family->Name = QStringLiteral("Family");
  family->ChangeState = csUnchanged;
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    TYContact* c = book.AddContact();
    c->Id = QByteArray("c-") + name;
    c->FirstName = QString::fromLatin1(name);
    c->ChangeState = csUnchanged;
  }
  book.GetGroup(0)->SetName(QStringLiteral("Kin"));
  book.GetContact(0)->SetFirstName(QStringLiteral("Anna"));
  book.GetContact(1)->MarkDeleted();
  book.AddGroup()->SetName(QStringLiteral("Club"));
  TYContact* made = book.AddContact();
  made->SetFirstName(QStringLiteral("Dee"));
  made->AddToGroup(*family);

  std::vector<std::unique_ptr<QWidget>> windows;
  // A guard of none: the review asks for the number of deletions too.
  auto review = std::make_unique<TReviewWindow>(book, TDeletionGuard{0, 0});
  review->ChangesTree->expandAll();
  windows.push_back(std::move(review));
  const QDateTime downloaded(QDate(2026, 3, 5), QTime(9, 30), QTimeZone::utc());
  windows.push_back(std::make_unique<TSnapshotWindow>(
      QList<TSnapshotInfo>{{QStringLiteral("/nowhere/1.snapshot"), downloaded, downloaded, 1, 3, {}}}));
  windows.push_back(
      std::make_unique<TExportContactsForm>(nullptr, 3, QStringLiteral("Family"), 1, 1));
  const TVCardFile file = ReadVCards(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dee\r\nN:;Dee;;;\r\n"
      "END:VCARD\r\nstray line\r\n");
  windows.push_back(
      std::make_unique<TImportSummaryForm>(nullptr, QStringLiteral("cards.vcf"), file, 1));
  return windows;
}

QMap<QString, QString> captions(const std::vector<std::unique_ptr<QWidget>>& commandWindows) {
  QMap<QString, QString> texts;
  auto put = [&texts](const QWidget* window, const QString& what, const QString& text) {
    if (!text.isEmpty()) texts.insert(window->objectName() + QLatin1Char('/') + what, text);
  };
  QList<QWidget*> windows{MainFormCont, EditContForm, EditGroupForm, SelGroupForm,
                          EditUserFieldFrm};
  for (const auto& window : commandWindows) windows << window.get();
  for (QWidget* window : windows) {
    put(window, QStringLiteral("title"), window->windowTitle());
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (qsizetype i = 0; i < children.size(); ++i) {
      QWidget* w = children[i];
      // Controls made without a name are told apart by their place.
      const QString name = w->objectName().isEmpty() ? QLatin1String(w->metaObject()->className()) +
                                                           QLatin1Char('#') + QString::number(i)
                                                     : w->objectName();
      put(window, name + QStringLiteral(".accessibleName"), w->accessibleName());
      put(window, name + QStringLiteral(".accessibleDescription"), w->accessibleDescription());
      if (auto* label = qobject_cast<QLabel*>(w)) put(window, name, label->text());
      if (auto* button = qobject_cast<QAbstractButton*>(w)) put(window, name, button->text());
      if (auto* box = qobject_cast<QGroupBox*>(w)) put(window, name, box->title());
      if (auto* pages = qobject_cast<QTabWidget*>(w))
        for (int page = 0; page < pages->count(); ++page)
          put(window, name + QLatin1Char('#') + QString::number(page), pages->tabText(page));
      if (auto* choices = qobject_cast<QComboBox*>(w))
        for (int item = 0; item < choices->count(); ++item)
          put(window, name + QLatin1Char('#') + QString::number(item), choices->itemText(item));
      // A tree's column headings and the headings of its branches.
      if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        for (int column = 0; column < tree->columnCount(); ++column)
          put(window, name + QStringLiteral(".header#") + QString::number(column),
              tree->headerItem()->text(column));
        for (int item = 0; item < tree->topLevelItemCount(); ++item)
          if (tree->topLevelItem(item)->childCount() > 0)
            put(window, name + QLatin1Char('#') + QString::number(item),
                tree->topLevelItem(item)->text(0));
      }
    }
  }
  for (QAction* menu : MainFormCont->menuBar()->actions()) {
    put(MainFormCont, menu->menu()->objectName(), menu->text());
    for (QAction* command : menu->menu()->actions())
      put(MainFormCont, command->objectName(), command->text());
  }
  return texts;
}

// Captions that read the same in both languages.
bool sameInGerman(const QString& text) {
  static const QStringList same = {
      QStringLiteral("OK"),        QStringLiteral("&Port:"),  QStringLiteral("Name:"),
      QStringLiteral("ICQ:"),      QStringLiteral("MSN:"),    QStringLiteral("Pellucard"),
      QStringLiteral("&Version:"), QStringLiteral("Version"), QStringLiteral("vCard 4.0")};
  return same.contains(text);
}

}  // namespace

class TestTranslations : public QObject {
  Q_OBJECT

 private slots:
  void cleanup();
  void everyCaptionIsGerman();
  void serviceTextsStayAsTheyAre();
  void birthdayFollowsTheLocale_data();
  void birthdayFollowsTheLocale();
  void englishNeedsNoTranslation();

 private:
  void openWindows();

  std::unique_ptr<TTranslations> translations_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TAppWindows> windows_;
};

void TestTranslations::openWindows() {
  dir_ = std::make_unique<QTemporaryDir>();
  windows_ =
      std::make_unique<TAppWindows>(nullptr, dir_->filePath(QStringLiteral("LastSession.ini")));
}

void TestTranslations::cleanup() {
  windows_.reset();
  dir_.reset();
  translations_.reset();
  QLocale::setDefault(QLocale::c());
}

void TestTranslations::everyCaptionIsGerman() {
  openWindows();
  TYContacts englishBook;
  const QMap<QString, QString> english = captions(commandWindows(englishBook));
  windows_.reset();
  translations_ = std::make_unique<TTranslations>(QStringList{QStringLiteral("de-DE")});
  QCOMPARE(translations_->language(), QStringLiteral("de"));
  openWindows();
  TYContacts germanBook;
  const QMap<QString, QString> german = captions(commandWindows(germanBook));

  QCOMPARE(german.keys(), english.keys());
  QStringList untranslated;
  for (auto it = english.cbegin(); it != english.cend(); ++it)
    if (german.value(it.key()) == it.value() && !sameInGerman(it.value()))
      untranslated << it.key() + QStringLiteral(": ") + it.value();
  QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));

  // A few as a German reader expects them.
  QCOMPARE(MainFormCont->FileMenu->title(), QStringLiteral("&Datei"));
  QCOMPARE(MainFormCont->StoreBtn->text(), QStringLiteral("Änderungen spei&chern"));
  QCOMPARE(MainFormCont->GroupBox1->title(), QStringLiteral("Kontakte"));
  QCOMPARE(MainFormCont->StatusLbl->text(),
           QStringLiteral("0 Kontakte, 0 Gruppen \u2014 keine Änderungen zu speichern"));
}

void TestTranslations::serviceTextsStayAsTheyAre() {
  translations_ = std::make_unique<TTranslations>(QStringList{QStringLiteral("de")});
  openWindows();
  TMainFormCont& window = *MainFormCont;

  // Records keep their names; the captions around them are German.
  TYGroup* group = window.Contacts().AddGroup();
  group->SetName(QStringLiteral("Friends & Family"));
  TYContact* contact = window.Contacts().AddContact();
  contact->SetFirstName(QStringLiteral("Contact"));
  contact->AddToGroup(*group);
  window.FillGroups();
  window.GroupsLB->setCurrentRow(1);
  window.FillContacts(group);
  QCOMPARE(window.GroupsLB->item(0)->text(), QStringLiteral("Alle Kontakte (keine Gruppe)"));
  QCOMPARE(window.GroupsLB->item(1)->text(), QStringLiteral("Friends & Family"));
  QCOMPARE(window.GroupBox1->title(), QStringLiteral("Kontakte (Friends && Family)"));
  QCOMPARE(window.ContactsLB->text(0), QStringLiteral("Contact"));

  // The settings' section and keys are named as the file writes them.
  const QString missing = MissingSettingsMessage(
      {QLatin1String(SettingsKey::ConsumerKey), QLatin1String(SettingsKey::ApiHost)},
      QStringLiteral("/home/user/.config/Pellucard/Pellucard.ini"));
  QVERIFY2(missing.contains(QStringLiteral("ConsumerKey, ApiHost")), qPrintable(missing));
  QVERIFY2(missing.contains(QStringLiteral("[Service]")), qPrintable(missing));
  QVERIFY2(missing.contains(QStringLiteral("Einstellungen")), qPrintable(missing));

  // A client error is German around the text that came from the service.
  QCOMPARE(QString::fromStdString(ConversionError::notInteger(QStringLiteral("12a")).what()),
           QStringLiteral("„12a“ ist keine gültige ganze Zahl"));

  // The session file's section and keys stay the service's.
  window.Contacts().Token = "token";
  windows_.reset();
  QFile session(dir_->filePath(QStringLiteral("LastSession.ini")));
  QVERIFY(session.open(QIODevice::ReadOnly));
  const QByteArray written = session.readAll();
  for (const char* key : {"[Session]", "Token=token", "TokenSecret=", "SessionHandle="})
    QVERIFY2(written.contains(key), written.constData());
}

void TestTranslations::birthdayFollowsTheLocale_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("shown");
  QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("05.03.1975");
  QTest::newRow("US English") << QStringLiteral("en_US") << QStringLiteral("3/5/1975");
  QTest::newRow("British English") << QStringLiteral("en_GB") << QStringLiteral("05/03/1975");
}

void TestTranslations::birthdayFollowsTheLocale() {
  QFETCH(QString, locale);
  QFETCH(QString, shown);
  QLocale::setDefault(QLocale(locale));
  openWindows();
  auto* picker = EditContForm->findChild<QDateEdit*>(QStringLiteral("BirthdayTP"));
  QVERIFY(picker);
  picker->setDate(QDate(1975, 3, 5));
  QCOMPARE(picker->text(), shown);
}

void TestTranslations::englishNeedsNoTranslation() {
  // English before German: the texts stay the sources'.
  translations_ = std::make_unique<TTranslations>(
      QStringList{QStringLiteral("en-GB"), QStringLiteral("de-DE")});
  QVERIFY(translations_->language().isEmpty());
  // A language without a translation gives way to the next one.
  translations_.reset();
  translations_ = std::make_unique<TTranslations>(
      QStringList{QStringLiteral("ja-JP"), QStringLiteral("de-DE")});
  QCOMPARE(translations_->language(), QStringLiteral("de"));
}

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
