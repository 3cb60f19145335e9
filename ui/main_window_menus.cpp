// The main window's menu bar and context menus, the search field, the status
// bar, and what the window remembers between runs (its geometry, the split
// of the lists, the proxy and the sort order).
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <array>

#include "command_guard.h"
#include "contact_list.h"
#include "main_window.h"
#include "model.h"

namespace {

// Keys of the remembered window state; the part before the slash is a QSettings group, so the
// window values and the proxy values are stored apart.
const QString kGeometryKey = QStringLiteral("Window/Geometry");
const QString kSplitterKey = QStringLiteral("Window/Splitter");
const QString kSortKey = QStringLiteral("Window/SortContactsByName");
const QString kUseProxyKey = QStringLiteral("Proxy/Use");
const QString kProxyHostKey = QStringLiteral("Proxy/Host");
const QString kProxyPortKey = QStringLiteral("Proxy/Port");

// Keeps a menu command's enabled state equal to its button's.
class TButtonMirror : public QObject {
 public:
  // clicks: the command is the button's; otherwise the action only follows
  // the button's enabled state and has a command of its own.
  TButtonMirror(QPushButton* button, QAction* action, bool clicks = true)
      : QObject(action), action_(action) {
    // The event filter only sees later changes, so the action takes the button's present state
    // here.
    action->setEnabled(button->isEnabled());
    // As the action's child, the mirror is destroyed with the action. As the button's event
    // filter, it sees every EnabledChange of the button.
    button->installEventFilter(this);
    // The command is the button's: it runs exactly as a click would.
    if (clicks)
      QObject::connect(action, &QAction::triggered, button, [button] {
        // The command goes through click(), so the button's clicked handlers run just as they do
        // for a mouse click.
        if (button->isEnabled()) button->click();
      });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // EnabledChange also comes when a disabled parent disables the button; isEnabled() gives that
    // effective state, and the action copies it.
    if (event->type() == QEvent::EnabledChange)
      action_->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
    // Returning false lets the button handle the event as usual; the mirror only watches.
    return false;
  }

 private:
  QAction* action_;
};

// Creates an action owned by parent, named from a Latin-1 literal. With the default context its
// keys work anywhere in the window, while Qt::WidgetShortcut limits them to a focused widget that
// the action was added to.
QAction* makeAction(QObject* parent, const char* name, const QString& text,
                    const QList<QKeySequence>& keys = {},
                    Qt::ShortcutContext context = Qt::WindowShortcut) {
  auto* action = new QAction(text, parent);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcuts(keys);
  action->setShortcutContext(context);
  return action;
}

// The action is enabled like the button and, when triggered, clicks it. The action is returned so
// that creation and pairing fit in one expression.
QAction* mirror(QAction* action, QPushButton* button) {
  new TButtonMirror(button, action);
  return action;
}

// How many records of the lists are in each change state, in one pass over
// them (tens of thousands of records, one cache line each).
struct TStateCounts {
  // One counter for each change state, indexed by the state's value, from 0 up to csDeleted.
  std::array<int, csDeleted + 1> of{};
  int operator[](::ChangeState state) const { return of[size_t(state)]; }
  // Records whose state lies beyond csDeleted are skipped, so the index never leaves the array.
  void add(const auto& records) {
    for (const auto& record : records)
      if (record->ChangeState <= csDeleted) ++of[size_t(record->ChangeState)];
  }
};

TStateCounts countStates(const auto& records) {
  TStateCounts counts;
  counts.add(records);
  return counts;
}

}  // namespace

// Creates the commands and pairs most of them with the button carrying the same command. It fills
// the File, Contact, Group, View and Help menus and wires the remaining commands to their
// handlers.
void TMainFormCont::BuildMenus() {
  // Commands of the contact list and the group list act on the list that has
  // the focus: their keys belong to that list.
  ConnectAct =
      mirror(makeAction(this, "ConnectAct", tr("&Connect / Refresh"), {QKeySequence(Qt::Key_F5)}),
             ConnectBtn);
  StoreAct =
      mirror(makeAction(this, "StoreAct", tr("&Store changes"), {QKeySequence::Save}), StoreBtn);
  QuitAct = makeAction(this, "QuitAct", tr("&Quit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)});
  ConAddAct =
      mirror(makeAction(this, "ConAddAct", tr("&New contact..."), {QKeySequence::New}), ConAddBtn);
  // Return, the keypad's Enter and F2 all edit, but only while the contact list has the focus. F2
  // is also Rename group, and the widget context keeps the two apart.
  ConEditAct = mirror(makeAction(this, "ConEditAct", tr("&Edit contact..."),
                                 {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_F2),
                                  QKeySequence(Qt::Key_Enter)},
                                 Qt::WidgetShortcut),
                      ConEditBtn);
  // Delete is also Delete group; each fires only in the list it is added to.
  ConDeleteAct = mirror(makeAction(this, "ConDeleteAct", tr("&Delete contact"),
                                   {QKeySequence(Qt::Key_Delete)}, Qt::WidgetShortcut),
                        ConDeleteBtn);
  ConAddGrAct = mirror(makeAction(this, "ConAddGrAct", tr("&Add to group...")), ConAddGrBtn);
  ConRemGrAct = mirror(makeAction(this, "ConRemGrAct", tr("&Remove from group...")), ConRemGrBtn);
  GrAddAct = mirror(makeAction(this, "GrAddAct", tr("&New group...")), GrAddBtn);
  GrEditAct = mirror(makeAction(this, "GrEditAct", tr("&Rename group..."),
                                {QKeySequence(Qt::Key_F2)}, Qt::WidgetShortcut),
                     GrEditBtn);
  GrDeleteAct = mirror(makeAction(this, "GrDeleteAct", tr("&Delete group"),
                                  {QKeySequence(Qt::Key_Delete)}, Qt::WidgetShortcut),
                       GrDeleteBtn);
  FindAct = makeAction(this, "FindAct", tr("&Find contacts"), {QKeySequence::Find});
  // Escape clears the search only while the search field has the focus.
  ClearSearchAct = makeAction(this, "ClearSearchAct", tr("Clear the search"),
                              {QKeySequence(Qt::Key_Escape)}, Qt::WidgetShortcut);
  SortByNameAct = makeAction(this, "SortByNameAct", tr("&Sort contacts by name"));
  SortByNameAct->setCheckable(true);
  // The check mark starts from the list's own sort setting.
  SortByNameAct->setChecked(ContactsLB->sortByName());
  AboutAct = makeAction(this, "AboutAct", tr("&About Pellucard"));
  RestoreSnapshotAct = makeAction(this, "RestoreSnapshotAct", tr("&Restore from snapshot..."));
  ConRevertAct = makeAction(this, "ConRevertAct", tr("Re&vert changes"));
  ConRevertAct->setToolTip(
      tr("Bring the contact back to what the service holds; a new contact "
         "is removed"));
  GrRevertAct = makeAction(this, "GrRevertAct", tr("Re&vert changes"));
  GrRevertAct->setToolTip(
      tr("Bring the group back to what the service holds; a new group is removed"));
  ShowDeletedAct = makeAction(this, "ShowDeletedAct", tr("Show &deleted records"));
  ShowDeletedAct->setCheckable(true);
  // Import adds contacts and export writes the book's: both once there is a book.
  ImportAct = makeAction(this, "ImportAct", tr("&Import contacts..."));
  // Without clicks, the action keeps its own handler, wired below, and only borrows the New
  // contact button's enabled state. Import, export, duplicates and merge thus become available
  // exactly when adding a contact does.
  new TButtonMirror(ConAddBtn, ImportAct, false);
  ExportAct = makeAction(this, "ExportAct", tr("&Export contacts..."));
  new TButtonMirror(ConAddBtn, ExportAct, false);
  FindDuplicatesAct = makeAction(this, "FindDuplicatesAct", tr("&Find duplicates..."));
  new TButtonMirror(ConAddBtn, FindDuplicatesAct, false);
  MergeAct = makeAction(this, "MergeAct", tr("&Merge contacts..."));
  new TButtonMirror(ConAddBtn, MergeAct, false);

  FileMenu = menuBar()->addMenu(tr("&File"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  FileMenu->addActions({ConnectAct, StoreAct});
  FileMenu->addSeparator();
  FileMenu->addActions({ImportAct, ExportAct});
  FileMenu->addAction(RestoreSnapshotAct);
  FileMenu->addSeparator();
  FileMenu->addAction(QuitAct);
  // The Contact menu also serves as the contact list's context menu below, so an action added here
  // appears in both places; the same holds for the Group menu.
  ContactMenu = menuBar()->addMenu(tr("C&ontact"));
  ContactMenu->setObjectName(QStringLiteral("ContactMenu"));
  ContactMenu->addActions({ConAddAct, ConEditAct, ConDeleteAct});
  ContactMenu->addSeparator();
  ContactMenu->addActions({ConAddGrAct, ConRemGrAct});
  ContactMenu->addSeparator();
  ContactMenu->addActions({FindDuplicatesAct, MergeAct});
  ContactMenu->addSeparator();
  ContactMenu->addAction(ConRevertAct);
  GroupMenu = menuBar()->addMenu(tr("&Group"));
  GroupMenu->setObjectName(QStringLiteral("GroupMenu"));
  GroupMenu->addActions({GrAddAct, GrEditAct, GrDeleteAct});
  GroupMenu->addSeparator();
  GroupMenu->addAction(GrRevertAct);
  ViewMenu = menuBar()->addMenu(tr("&View"));
  ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
  ViewMenu->addActions({FindAct, SortByNameAct, ShowDeletedAct});
  HelpMenu = menuBar()->addMenu(tr("&Help"));
  HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
  HelpMenu->addAction(AboutAct);

  // The list-bound keys reach their list; the window-wide ones the window.
  ContactsLB->addActions({ConEditAct, ConDeleteAct});
  // Widget-context keys only work on a widget that the action is added to, so each list gets its
  // own edit and delete commands.
  GroupsLB->addActions({GrEditAct, GrDeleteAct});
  SearchEd->addAction(ClearSearchAct);
  // Find and Quit are added to the window itself so that their keys work wherever the focus is
  // within it.
  addActions({FindAct, QuitAct});

  ContactsLB->setContextMenuPolicy(Qt::CustomContextMenu);
  // The list reports the click in its viewport's coordinates, so the viewport maps the point to
  // the screen for the popup.
  connect(ContactsLB, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ContactMenu->popup(ContactsLB->viewport()->mapToGlobal(at));
  });
  GroupsLB->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupsLB, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { GroupMenu->popup(GroupsLB->viewport()->mapToGlobal(at)); });

  wireCommand(QuitAct, &QAction::triggered, &TMainFormCont::QuitClick);
  wireCommand(AboutAct, &QAction::triggered, &TMainFormCont::AboutClick);
  wireCommand(RestoreSnapshotAct, &QAction::triggered, &TMainFormCont::RestoreSnapshotClick);
  wireCommand(FindAct, &QAction::triggered, &TMainFormCont::FindClick);
  wireCommand(ClearSearchAct, &QAction::triggered, &TMainFormCont::ClearSearchClick);
  wireCommand(SortByNameAct, &QAction::triggered, &TMainFormCont::SortByNameClick);
  wireCommand(ConRevertAct, &QAction::triggered, &TMainFormCont::ConRevertClick);
  wireCommand(GrRevertAct, &QAction::triggered, &TMainFormCont::GrRevertClick);
  wireCommand(ShowDeletedAct, &QAction::triggered, &TMainFormCont::ShowDeletedClick);
  // Run once both revert actions exist, so they have a state from the start.
  UpdateRevertCommands();
  wireCommand(ImportAct, &QAction::triggered, &TMainFormCont::ImportClick);
  wireCommand(ExportAct, &QAction::triggered, &TMainFormCont::ExportClick);
  wireCommand(FindDuplicatesAct, &QAction::triggered, &TMainFormCont::FindDuplicatesClick);
  wireCommand(MergeAct, &QAction::triggered, &TMainFormCont::MergeClick);
  // Must come after ContactMenu is created, because the Edit menu is inserted in front of it.
  BuildEditMenu();
}

// ---- commands ----

void TMainFormCont::SearchEdChange() {
  // The filter changes first, so the caption and the buttons then reflect the filtered list.
  ContactsLB->setSearchText(SearchEd->text());
  UpdateContactsCaption();
  UpdateContactButtons();
}

void TMainFormCont::FindClick() {
  // Selecting all the text lets new typing replace the old search.
  SearchEd->setFocus(Qt::ShortcutFocusReason);
  SearchEd->selectAll();
}

void TMainFormCont::ClearSearchClick() {
  SearchEd->clear();
}

void TMainFormCont::SortByNameClick() {
  // By the time triggered arrives the check mark has already toggled, and the list follows it.
  ContactsLB->setSortByName(SortByNameAct->isChecked());
  UpdateContactButtons();
}

void TMainFormCont::ShowDeletedClick() {
  // Both lists are refilled, so records marked deleted appear or vanish with the new check state.
  FillGroups();
  FillContacts(nullptr);
}

bool TMainFormCont::ShowsDeleted() const {
  // False until BuildMenus has made the action, so code that runs earlier sees deleted records as
  // hidden.
  return ShowDeletedAct && ShowDeletedAct->isChecked();
}

void TMainFormCont::QuitClick() {
  close();
}

void TMainFormCont::AboutClick() {
  ShowMessage(this, QMessageBox::Information, tr("About Pellucard"),
              tr("Pellucard %1\n\nEdits the address book you keep on a contacts web "
                 "service: its groups, its contacts and their fields.")
                  .arg(QCoreApplication::applicationVersion()));
}

// ---- status bar ----

namespace {

// The status bar's words for the pending changes.
QString pendingText(const TStateCounts& contacts, const TStateCounts& groups) {
  const auto count = [&](::ChangeState state) { return contacts[state] + groups[state]; };
  const int added = count(csNew), changed = count(csModified), deleted = count(csDeleted);
  // With all three counts at zero, the fixed text replaces the list.
  if (added + changed + deleted == 0) return TMainFormCont::tr("no changes to store");
  const QLocale locale;
  QStringList parts;
  // Zero counts are left out, and the numbers use the locale's digit grouping: 2 new and 1 deleted
  // give "2 new, 1 deleted".
  if (added) parts << TMainFormCont::tr("%1 new").arg(locale.toString(added));
  if (changed) parts << TMainFormCont::tr("%1 changed").arg(locale.toString(changed));
  if (deleted) parts << TMainFormCont::tr("%1 deleted").arg(locale.toString(deleted));
  return parts.join(QStringLiteral(", "));
}

}  // namespace

QString TMainFormCont::PendingChangesText() const {
  // A book must be held, because the pointer is dereferenced directly.
  const TYContacts& book = *YContactsOwned;
  return pendingText(countStates(book.ContactList), countStates(book.GroupList));
}

void TMainFormCont::UpdateStatusBar() {
  // The counts wait for the command that holds the book.
  if (!YContactsOwned || runningCommand_) return;
  // Each list is counted once; the counts serve both the totals and the pending text.
  const TYContacts& book = *YContactsOwned;
  const TStateCounts contactStates = countStates(book.ContactList);
  const TStateCounts groupStates = countStates(book.GroupList);
  // Records marked deleted drop out of the totals: 120 with 3 marked deleted show as 117. A total
  // of exactly 1 takes the singular word.
  const int contacts = book.ContactCount() - contactStates[csDeleted];
  const int groups = book.GroupCount() - groupStates[csDeleted];
  const QLocale locale;
  StatusLbl->setText(tr("%1 %2, %3 %4 \u2014 %5")
                         .arg(locale.toString(contacts),
                              contacts == 1 ? tr("contact") : tr("contacts"),
                              locale.toString(groups), groups == 1 ? tr("group") : tr("groups"),
                              pendingText(contactStates, groupStates)));
  // The marks of pending records follow.
  ContactsLB->viewport()->update();
  // The revert commands are refreshed along with the counts.
  UpdateRevertCommands();
}

// ---- remembered between runs ----

void TMainFormCont::RestoreWindowSettings() {
  // Without a settings store nothing is restored, and the widgets keep the state they were built
  // with.
  if (!settings_) return;
  QSettings& s = *settings_;
  const QByteArray geometry = s.value(kGeometryKey).toByteArray();
  // An empty value means nothing was saved yet, so the default size stays.
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  const QByteArray split = s.value(kSplitterKey).toByteArray();
  if (!split.isEmpty()) ListsSplitter->restoreState(split);
  // Sorting by name is the default when nothing was saved. setChecked emits no triggered, so the
  // list is also set directly.
  const bool byName = s.value(kSortKey, true).toBool();
  SortByNameAct->setChecked(byName);
  ContactsLB->setSortByName(byName);
  CheckBox1->setChecked(s.value(kUseProxyKey, false).toBool());
  // setChecked emits no clicked signal, so the checkbox's handler is called by hand for the
  // restored state.
  CheckBox1Click();
  ProxyEd->setText(s.value(kProxyHostKey).toString());
  PortEd->setValue(s.value(kProxyPortKey, 0).toInt());
}

void TMainFormCont::SaveWindowSettings() {
  if (!settings_) return;
  QSettings& s = *settings_;
  s.setValue(kGeometryKey, saveGeometry());
  s.setValue(kSplitterKey, ListsSplitter->saveState());
  s.setValue(kSortKey, SortByNameAct->isChecked());
  s.setValue(kUseProxyKey, CheckBox1->isChecked());
  s.setValue(kProxyHostKey, ProxyEd->text());
  s.setValue(kProxyPortKey, PortEd->value());
  // sync writes the values to storage now, without waiting for QSettings to do it later.
  s.sync();
}

// ---- proxy ----

bool TMainFormCont::TakeProxy(QByteArray& host, int& port) {
  // The outputs are cleared first, so a disabled proxy or a rejected entry leaves an empty host
  // and port 0.
  host.clear();
  port = 0;
  // A disabled proxy is not an error: the method returns true with an empty host.
  if (!CheckBox1->isChecked()) return true;
  QString text = ProxyEd->text().trimmed();
  if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) text = text.mid(7);
  if (text.endsWith(QLatin1Char('/'))) text.chop(1);
  QString hostPart = text;
  QString portPart;
  if (text.startsWith(QLatin1Char('['))) {
    // "[IPv6 address]" or "[IPv6 address]:port".
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    // The text after the closing bracket, which must be empty or begin with a colon.
    const QString rest = close < 0 ? QString() : text.mid(close + 1);
    if (close < 0 || (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))) {
      hostPart.clear();
      // The placeholder x never parses as a number, so the port check below rejects the entry and
      // shows the warning.
      portPart = QStringLiteral("x");  // not understood
    } else {
      // For "[::1]:3128", close is 4, which gives the host "::1" and the port text "3128". "[::1]"
      // alone gives no port text, and the port field is then used.
      hostPart = text.mid(1, close - 1);
      portPart = rest.mid(1);
      if (rest == QLatin1String(":")) portPart = QStringLiteral("x");
    }
  } else if (text.count(QLatin1Char(':')) == 1) {
    // "host:port"; more colons make an IPv6 address without a port.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // For "host:8080", the colon at index 4 splits the text into "host" and "8080".
    hostPart = text.left(colon);
    portPart = text.mid(colon + 1);
    if (portPart.isEmpty()) portPart = QStringLiteral("x");
  }
  // Only a port written into the text is checked here. Otherwise the host is taken as written, and
  // the port comes from the port field.
  if (!portPart.isEmpty()) {
    bool number = false;
    const int value = portPart.toInt(&number);
    // The port must parse within 1 to 65535 and the host must not be empty, so ":80" is rejected
    // as well.
    if (!number || value < 1 || value > 65535 || hostPart.isEmpty()) {
      ShowMessage(this, QMessageBox::Warning, AppTitle(),
                  tr("The proxy \"%1\" is not understood. Write the proxy's host "
                     "name or address in the field under \"Use proxy\" (for example "
                     "proxy.example.org, 192.0.2.1 or [2001:db8::1]) and its port, "
                     "1 to 65535, in the \"Port\" field, or both as host:port.")
                      .arg(ProxyEd->text()));
      // The focus moves to the field so the entry can be corrected, and false tells the caller not
      // to go on.
      ProxyEd->setFocus();
      return false;
    }
    // Understood: the fields show the two parts.
    ProxyEd->setText(text.startsWith(QLatin1Char('[')) ? QStringLiteral("[%1]").arg(hostPart)
                                                       : hostPart);
    PortEd->setValue(value);
  }
  host = hostPart.toUtf8();
  // The port always comes from the port field, which at this point holds any port parsed from the
  // text.
  port = PortEd->value();
  return true;
}
