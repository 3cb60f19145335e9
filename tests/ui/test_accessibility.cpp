// Every window as assistive technology and the keyboard meet it: each control
// that takes the focus has a name that QAccessible reports, each label with a
// mnemonic hands the focus to its buddy, no two controls of a window share a
// mnemonic, and Tab walks the controls in the order the layout shows them.
// The windows are checked in English and with the German translation, whose
// texts bring their own mnemonics.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <memory>

#include "app_windows.h"
#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "edit_user_field_frm.h"
#include "globals.h"
#include "main_window.h"
#include "model.h"
#include "progress_window.h"
#include "qt_prompts.h"
#include "review_window.h"
#include "sel_group_form.h"
#include "snapshot_window.h"
#include "translations.h"
#include "vcard.h"
#include "vcard_forms.h"

namespace {

// A control the user reaches with Tab. Parts of a compound control (the text
// field inside a spin box or date editor) are reached through their control.
bool takesTabFocus(const QWidget* widget) {
  if (!(widget->focusPolicy() & Qt::TabFocus)) return false;
  if (widget->focusProxy()) return false;
  return !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget());
}

QString accessibleName(QWidget* widget) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (!iface) return {};
  return iface->text(QAccessible::Name).remove(QLatin1Char('&')).trimmed();
}

QString describe(const QWidget* widget) {
  return QStringLiteral("%1 (%2)").arg(widget->objectName(),
                                       QLatin1String(widget->metaObject()->className()));
}

// The letter after a single '&', lower case; empty without one.
QString mnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// The rectangle of a widget in its window's coordinates.
QRect inWindow(const QWidget* widget) {
  return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Whether Tab going from a to b goes against the layout: back to the left
// within a row, or up without moving into a column further right.
bool goesBack(const QRect& a, const QRect& b) {
  const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
  if (sameRow) return b.right() < a.left();
  const bool above = b.bottom() <= a.top();
  return above && b.left() < a.right();
}

// The windows this test walks: the application's, then those a command
// makes for its moment.
const char* const kWindowNames[] = {"MainFormCont",       "EditContForm",     "EditGroupForm",
                                    "SelGroupForm",       "EditUserFieldFrm", "ProgressWindow",
                                    "CodePrompt",         "ReviewWindow",     "SnapshotWindow",
                                    "ExportContactsForm", "ImportSummaryForm"};

// A book with one change of each kind the review shows, one of them a
// deletion, so that a guard of none brings up the confirmation field too.
void fillForReview(TYContacts& book) {
  TYGroup* family = book.AddGroup();
  family->Id = "g1";
  family->Name = QStringLiteral("Family");
  family->ChangeState = csUnchanged;
  for (const char* name : {"Ann", "Bob"}) {
    TYContact* c = book.AddContact();
    c->Id = QByteArray("c-") + name;
    c->FirstName = QString::fromLatin1(name);
    c->ChangeState = csUnchanged;
  }
  book.GetContact(0)->SetFirstName(QStringLiteral("Anna"));
  book.GetContact(1)->MarkDeleted();
  TYContact* made = book.AddContact();
  made->SetFirstName(QStringLiteral("Dee"));
  made->AddToGroup(*family);
}

}  // namespace

class TestAccessibility : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void everyFocusableControlIsNamed_data();
  void everyFocusableControlIsNamed();
  void mnemonicsReachTheirControls_data() { everyFocusableControlIsNamed_data(); }
  void mnemonicsReachTheirControls();
  void tabOrderFollowsTheLayout_data() { everyFocusableControlIsNamed_data(); }
  void tabOrderFollowsTheLayout();
  void textFitsAtLargeFonts_data();
  void textFitsAtLargeFonts();

 private:
  // The window of the current row, shown and active; owned by the fixture.
  QWidget* window();

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TAppWindows> windows_;
  std::unique_ptr<QWidget> extra_;
  std::unique_ptr<TYContacts> book_;
  std::unique_ptr<TTranslations> translations_;
  QFont appFont_;
};

void TestAccessibility::init() {
  const QByteArray tag =
      QTest::currentDataTag() ? QByteArray(QTest::currentDataTag()) : QByteArray();
  const QString language = tag.contains("/de") ? QStringLiteral("de") : QString();
  // "/x2": the windows are made with a font twice the size, as at 200 %.
  appFont_ = QApplication::font();
  if (tag.endsWith("/x2")) {
    QFont large = appFont_;
    large.setPointSizeF(appFont_.pointSizeF() * 2);
    QApplication::setFont(large);
  }
  if (!language.isEmpty()) {
    translations_ = std::make_unique<TTranslations>(QStringList{language});
    QCOMPARE(translations_->language(), language);
  }
  dir_ = std::make_unique<QTemporaryDir>();
  windows_ =
      std::make_unique<TAppWindows>(nullptr, dir_->filePath(QStringLiteral("LastSession.ini")));
}

void TestAccessibility::cleanup() {
  extra_.reset();
  book_.reset();
  windows_.reset();
  dir_.reset();
  translations_.reset();
  QApplication::setFont(appFont_);
}

void TestAccessibility::everyFocusableControlIsNamed_data() {
  QTest::addColumn<QString>("windowName");
  for (const char* language : {"en", "de"})
    for (const char* name : kWindowNames)
      QTest::addRow("%s/%s", name, language) << QString::fromLatin1(name);
}

QWidget* TestAccessibility::window() {
  QFETCH(QString, windowName);
  QWidget* window = nullptr;
  if (windowName == QLatin1String("MainFormCont")) {
    window = &windows_->mainForm();
    // The proxy fields take part once "Use proxy" is checked.
    MainFormCont->CheckBox1->setChecked(true);
  } else if (windowName == QLatin1String("EditContForm")) {
    window = EditContForm;
  } else if (windowName == QLatin1String("EditGroupForm")) {
    window = EditGroupForm;
  } else if (windowName == QLatin1String("SelGroupForm")) {
    window = SelGroupForm;
  } else if (windowName == QLatin1String("EditUserFieldFrm")) {
    window = EditUserFieldFrm;
  } else if (windowName == QLatin1String("ProgressWindow")) {
    extra_ = std::make_unique<TProgressWindow>();
    window = extra_.get();
  } else if (windowName == QLatin1String("CodePrompt")) {
    extra_ = std::make_unique<TCodePrompt>("https://login.example/authorize?oauth_token=t");
    window = extra_.get();
  } else if (windowName == QLatin1String("ReviewWindow")) {
    book_ = std::make_unique<TYContacts>();
    fillForReview(*book_);
    auto review = std::make_unique<TReviewWindow>(*book_, TDeletionGuard{0, 0});
    // Without the confirmation field the row would leave it unchecked.
    if (!review->massDeletion()) return nullptr;
    extra_ = std::move(review);
    window = extra_.get();
  } else if (windowName == QLatin1String("SnapshotWindow")) {
    const QDateTime downloaded(QDate(2026, 3, 5), QTime(9, 30), QTimeZone::utc());
    extra_ = std::make_unique<TSnapshotWindow>(QList<TSnapshotInfo>{
        {QStringLiteral("/nowhere/1.snapshot"), downloaded, downloaded, 1, 3, {}},
        {QStringLiteral("/nowhere/0.snapshot"), downloaded.addDays(-1), downloaded, 1, 2, {}}});
    window = extra_.get();
  } else if (windowName == QLatin1String("ExportContactsForm")) {
    // Every scope can be chosen: a group shown and contacts selected.
    extra_ = std::make_unique<TExportContactsForm>(nullptr, 3, QStringLiteral("Family"), 1, 1);
    window = extra_.get();
  } else if (windowName == QLatin1String("ImportSummaryForm")) {
    // A look-alike (the check box is on) and a card that cannot be read (the list shows).
    const TVCardFile file = ReadVCards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;Dee;;;\r\n"
        "END:VCARD\r\nstray line\r\n");
    extra_ = std::make_unique<TImportSummaryForm>(nullptr, QStringLiteral("cards.vcf"), file, 1);
    window = extra_.get();
  }
  if (!window) return nullptr;
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return nullptr;
  return window;
}

void TestAccessibility::everyFocusableControlIsNamed() {
  QWidget* top = window();
  QVERIFY(top);
  QStringList unnamed;
  int checked = 0;
  for (QWidget* widget : top->findChildren<QWidget*>()) {
    if (!takesTabFocus(widget)) continue;
    ++checked;
    if (accessibleName(widget).isEmpty()) unnamed << describe(widget);
  }
  QVERIFY(checked > 0);
  QVERIFY2(unnamed.isEmpty(),
           qPrintable(QStringLiteral("no accessible name: ") + unnamed.join(QStringLiteral(", "))));
}

void TestAccessibility::mnemonicsReachTheirControls() {
  QWidget* top = window();
  QVERIFY(top);
  // Who answers each Alt+letter: labels (for their buddies), buttons, menus.
  QMultiMap<QString, QString> owners;
  QList<QLabel*> labels;
  for (QLabel* label : top->findChildren<QLabel*>()) {
    const QString key = mnemonicOf(label->text());
    if (key.isEmpty()) continue;
    QVERIFY2(label->buddy(), qPrintable(QStringLiteral("label without buddy: ") + describe(label)));
    owners.insert(key, label->objectName());
    labels << label;
  }
  for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
    const QString key = mnemonicOf(button->text());
    if (!key.isEmpty() && button->isVisibleTo(top)) owners.insert(key, button->objectName());
  }
  if (auto* main = qobject_cast<QMainWindow*>(top))
    for (QAction* menu : main->menuBar()->actions())
      if (!mnemonicOf(menu->text()).isEmpty())
        owners.insert(mnemonicOf(menu->text()), menu->text());
  for (const QString& key : owners.uniqueKeys())
    QVERIFY2(owners.count(key) == 1,
             qPrintable(QStringLiteral("Alt+%1 is taken by %2")
                            .arg(key, QStringList(owners.values(key)).join(QStringLiteral(", ")))));

  // Alt+letter of a label puts the focus on its buddy, as the user expects.
  for (QLabel* label : labels) {
    QWidget* buddy = label->buddy();
    if (!buddy->isEnabled() || !buddy->isVisibleTo(top)) continue;
    top->setFocus();
    QTest::keyClick(top, mnemonicOf(label->text()).at(0).toLatin1(), Qt::AltModifier);
    QVERIFY2(
        buddy->hasFocus() || buddy->isAncestorOf(QApplication::focusWidget()),
        qPrintable(QStringLiteral("%1 does not reach %2").arg(label->text(), describe(buddy))));
  }
}

void TestAccessibility::tabOrderFollowsTheLayout() {
  QWidget* top = window();
  QVERIFY(top);
  // A window with pages is walked page by page: Tab reaches the shown page only.
  auto* pages = top->findChild<QTabWidget*>();
  const int pageCount = pages ? pages->count() : 1;
  for (int page = 0; page < pageCount; ++page) {
    if (pages) {
      pages->setCurrentIndex(page);
      QApplication::processEvents();
    }
    QList<QWidget*> chain;
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain())
      if (w->window() == top && takesTabFocus(w) && w->isVisibleTo(top)) chain << w;
    QVERIFY(!chain.isEmpty());
    for (qsizetype i = 1; i < chain.size(); ++i)
      QVERIFY2(!goesBack(inWindow(chain[i - 1]), inWindow(chain[i])),
               qPrintable(QStringLiteral("Tab from %1 goes back to %2 (page %3)")
                              .arg(describe(chain[i - 1]), describe(chain[i]))
                              .arg(page)));
  }
}

void TestAccessibility::textFitsAtLargeFonts_data() {
  QTest::addColumn<QString>("windowName");
  for (const char* scale : {"x1", "x2"})
    for (const char* name : kWindowNames)
      QTest::addRow("%s/de/%s", name, scale) << QString::fromLatin1(name);
}

void TestAccessibility::textFitsAtLargeFonts() {
  QWidget* top = window();
  QVERIFY(top);
  // In German, whose texts are the longer ones, every caption gets the room
  // it asks for.
  auto* pages = top->findChild<QTabWidget*>();
  for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
    if (pages) pages->setCurrentIndex(page);
    QApplication::processEvents();
    QStringList clipped;
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(top) || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
        continue;
      const QSize wanted = w->minimumSizeHint();
      if (w->width() < wanted.width() || w->height() < wanted.height())
        clipped << QStringLiteral("%1 %2x%3 < %4x%5")
                       .arg(describe(w))
                       .arg(w->width())
                       .arg(w->height())
                       .arg(wanted.width())
                       .arg(wanted.height());
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(", "))));
  }
  // The user-field grid's rows follow its font.
  if (auto* grid = top->findChild<QTableWidget*>(QStringLiteral("UserFieldsGR"))) {
    EditContForm->Contact = nullptr;
    EditContForm->RefreshUserFields();
    QVERIFY(grid->rowCount() > 0);
    QVERIFY2(grid->rowHeight(0) > QFontMetrics(grid->font()).height(),
             qPrintable(QString::number(grid->rowHeight(0))));
  }
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
