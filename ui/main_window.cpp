#include "main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "command_guard.h"
#include "contact_list.h"
#include "edit_history.h"
#include "globals.h"
#include "group_line.h"
#include "model.h"
#include "record_marks.h"
#include "settings.h"
// The generated form names its parameter after the window's object name,
// which is also the name of the window's global (globals.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_main_window.h"
#pragma GCC diagnostic pop

namespace {

QString allContactsLine() {
  return QCoreApplication::translate("TMainFormCont", "All contacts (not a group)");
}

// Marks the lists as changed by the window itself while it lives.
class TProgrammatic {
 public:
  explicit TProgrammatic(int& depth) : depth_(depth) { ++depth_; }
  ~TProgrammatic() { --depth_; }
  TProgrammatic(const TProgrammatic&) = delete;
  TProgrammatic& operator=(const TProgrammatic&) = delete;

 private:
  int& depth_;
};

// Suspends painting of a list while it is rebuilt.
class TListBatch {
 public:
  explicit TListBatch(QWidget* list) : list_(list) { list_->setUpdatesEnabled(false); }
  ~TListBatch() { list_->setUpdatesEnabled(true); }
  TListBatch(const TListBatch&) = delete;
  TListBatch& operator=(const TListBatch&) = delete;

 private:
  QWidget* list_;
};

int selectedRow(const QAbstractItemView* list) {
  const QModelIndexList rows = list->selectionModel()->selectedIndexes();
  return rows.isEmpty() ? -1 : rows.first().row();
}

QListWidgetItem* lineFor(const QString& text, TYGroup* group) {
  auto line = std::make_unique<QListWidgetItem>(text);
  SetGroupOfItem(*line, Qt::UserRole, group);
  return line.release();  // the list takes it
}

// A group line's mark: its state, a change the service refused, struck out
// when deleted (listed only while deleted records are shown).
void markGroupLine(QListWidgetItem& line, const TYGroup& group) {
  line.setIcon(RecordStateIcon(group.ChangeState, group.StoreRefused));
  line.setToolTip(RecordStateText(group.ChangeState, group.StoreRefused));
  QFont font = line.font();
  font.setStrikeOut(group.ChangeState == csDeleted);
  line.setFont(font);
}

}  // namespace

TMainFormCont::TMainFormCont(QSettings* settings, const QString& sessionPath, QWidget* parent)
    : QMainWindow(parent),
      sessionPath_(sessionPath),
      m_ui(std::make_unique<Ui::MainFormCont>()),
      settings_(settings) {
  m_ui->setupUi(this);
  CheckBox1 = m_ui->CheckBox1;
  ProxyEd = m_ui->ProxyEd;
  PortEd = m_ui->PortEd;
  ConnectBtn = m_ui->ConnectBtn;
  GroupBox1 = m_ui->GroupBox1;
  GroupBox2 = m_ui->GroupBox2;
  GroupsLB = m_ui->GroupsLB;
  ContactsLB = m_ui->ContactsLB;
  GrAddBtn = m_ui->GrAddBtn;
  GrEditBtn = m_ui->GrEditBtn;
  GrDeleteBtn = m_ui->GrDeleteBtn;
  ConAddBtn = m_ui->ConAddBtn;
  ConEditBtn = m_ui->ConEditBtn;
  ConDeleteBtn = m_ui->ConDeleteBtn;
  ConAddGrBtn = m_ui->ConAddGrBtn;
  ConRemGrBtn = m_ui->ConRemGrBtn;
  StoreBtn = m_ui->StoreBtn;
  SearchEd = m_ui->SearchEd;
  ListsSplitter = m_ui->ListsSplitter;
  ListsSplitter->setStretchFactor(0, 2);
  ListsSplitter->setStretchFactor(1, 3);
  StatusLbl = new QLabel(this);
  StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
  statusBar()->addWidget(StatusLbl, 1);

  GroupsLB->setSelectionMode(QAbstractItemView::SingleSelection);
  ContactsLB->setSelectionMode(QAbstractItemView::SingleSelection);
  GroupsLB->setUniformItemSizes(true);
  ContactsLB->setUniformItemSizes(true);
  // The button columns of both boxes and "Store changes" below them line up.
  QPushButton* const column[] = {GrAddBtn,     GrEditBtn,   GrDeleteBtn, ConAddBtn, ConEditBtn,
                                 ConDeleteBtn, ConAddGrBtn, ConRemGrBtn, StoreBtn};
  int columnWidth = 0;
  for (const QPushButton* button : column)
    columnWidth = std::max(columnWidth, button->sizeHint().width());
  for (QPushButton* button : column) button->setMinimumWidth(columnWidth);
  setWindowTitle(AppTitle());
  // A first start opens roomier than the layout needs; later starts as left.
  resize(760, 720);

  MainFormCont = this;
  FormCreate();
  BuildMenus();
  wireControls();
  RestoreWindowSettings();
  UpdateStatusBar();
}

TMainFormCont::~TMainFormCont() {
  SaveWindowSettings();
  FlushJournal();
  FormDestroy();
  // The child widgets outlive this part of the window; their last signals
  // must not reach it.
  for (QAbstractItemView* list :
       {static_cast<QAbstractItemView*>(GroupsLB), static_cast<QAbstractItemView*>(ContactsLB)}) {
    list->model()->disconnect(this);
    list->disconnect(this);
  }
  if (MainFormCont == this) MainFormCont = nullptr;
}

void TMainFormCont::wireControls() {
  wireCommand(ConnectBtn, &QPushButton::clicked, &TMainFormCont::ConnectBtnClick);
  connect(CheckBox1, &QCheckBox::toggled, this, &TMainFormCont::CheckBox1Click);
  wireCommand(GrAddBtn, &QPushButton::clicked, &TMainFormCont::GrAddBtnClick);
  wireCommand(GrEditBtn, &QPushButton::clicked, &TMainFormCont::GrEditBtnClick);
  wireCommand(GrDeleteBtn, &QPushButton::clicked, &TMainFormCont::GrDeleteBtnClick);
  wireCommand(ConAddBtn, &QPushButton::clicked, &TMainFormCont::ConAddBtnClick);
  wireCommand(ConEditBtn, &QPushButton::clicked, &TMainFormCont::ConEditBtnClick);
  wireCommand(ConDeleteBtn, &QPushButton::clicked, &TMainFormCont::ConDeleteBtnClick);
  wireCommand(ConAddGrBtn, &QPushButton::clicked, &TMainFormCont::ConAddGrBtnClick);
  wireCommand(ConRemGrBtn, &QPushButton::clicked, &TMainFormCont::ConRemGrBtnClick);
  wireCommand(StoreBtn, &QPushButton::clicked, &TMainFormCont::StoreBtnClick);

  // A line selected by the user, with the mouse or the keyboard.
  ConnectCommand(m_ui->GroupsLB, &TListBox::lineSelected, this, &TMainFormCont::GroupsLBClick);
  connect(ContactsLB, &TContactList::lineSelected, this, [this] {
    RunCommand(this, [this] {
      if (CurrentContactRow() >= 0)
        ContactsLBClick();
      else
        UpdateContactButtons();
    });
  });
  wireCommand(GroupsLB, &QListWidget::itemDoubleClicked, &TMainFormCont::GroupsLBDblClick);
  wireCommand(ContactsLB, &TContactList::lineDoubleClicked, &TMainFormCont::ContactsLBDblClick);
  wireCommand(SearchEd, &QLineEdit::textChanged, &TMainFormCont::SearchEdChange);

  // Lines or current lines changed by other commands: the enabling rules again.
  connect(GroupsLB, &QListWidget::itemSelectionChanged, this, &TMainFormCont::groupLinesChanged);
  connect(GroupsLB, &QListWidget::currentRowChanged, this, &TMainFormCont::groupLinesChanged);
  connect(ContactsLB, &TContactList::selectionOrCurrentChanged, this,
          &TMainFormCont::contactLinesChanged);
  for (QAbstractItemView* list :
       {static_cast<QAbstractItemView*>(GroupsLB), static_cast<QAbstractItemView*>(ContactsLB)}) {
    auto changed =
        list == GroupsLB ? &TMainFormCont::groupLinesChanged : &TMainFormCont::contactLinesChanged;
    connect(list->model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(list->model(), &QAbstractItemModel::rowsRemoved, this, changed);
    connect(list->model(), &QAbstractItemModel::modelReset, this, changed);
  }
}

// ---- start and end ----

void TMainFormCont::FormCreate() {
  YContactsOwned = std::make_unique<TYContacts>();
  YContacts = YContactsOwned.get();
  history_ = std::make_unique<TEditHistory>(*YContactsOwned);
  if (settings_) ApplyServiceSettings(ReadServiceSettings(*settings_), *YContactsOwned);
  SessionStore = std::make_unique<TSessionStore>(sessionPath_,
                                                 !settings_ || SecretInKeyringAllowed(*settings_));
  const TSavedSession saved = SessionStore->load();
  YContactsOwned->Token = saved.Token;
  YContactsOwned->TokenSecret = saved.TokenSecret;
  YContactsOwned->SessionHandle = saved.SessionHandle;
  // A new token is written at once: a crash must not lose it.
  YContactsOwned->Service.onSessionChanged = [this](TYContacts&) { SaveSession(); };
  // Once, where the keyring could not be used although it was meant to be.
  if (SessionStore->secretPlace() == TSecretPlace::FileNoService ||
      SessionStore->secretPlace() == TSecretPlace::FileRefused)
    statusBar()->showMessage(SessionStore->secretPlaceText(), 20000);
}

void TMainFormCont::SaveSession() {
  SessionStore->save(
      {YContactsOwned->Token, YContactsOwned->TokenSecret, YContactsOwned->SessionHandle});
}

void TMainFormCont::FormDestroy() {
  if (!YContactsOwned) return;
  YContactsOwned->Service.onSessionChanged = nullptr;
  SaveSession();
  SessionStore.reset();
  {
    // No line may outlive the record it carries.
    TProgrammatic self(programmatic_);
    GroupsLB->clear();
    ContactsLB->clear();
  }
  if (YContacts == YContactsOwned.get()) YContacts = nullptr;
  history_.reset();
  YContactsOwned.reset();
}

void TMainFormCont::closeEvent(QCloseEvent* event) {
  if (runningCommand_) {
    // The book belongs to the command: it ends first, then the window closes.
    event->ignore();
    if (ShowMessage(this, QMessageBox::Question, AppTitle(),
                    tr("Pellucard is still talking to the service. Cancel that and "
                       "close the window?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes) {
      if (runningCommand_) {
        closeWhenIdle_ = true;
        runningCommand_->cancel();
      } else {
        // The command ended while the question was open.
        QTimer::singleShot(0, this, &QWidget::close);
      }
    }
    return;
  }
  if (HasPendingChanges() && !AskDiscardChanges()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TMainFormCont::keyPressEvent(QKeyEvent* event) {
  // Enter clicks the focused button, otherwise the window's default button
  // ("Connect"), as in a dialog.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    if (focusWidget() == SearchEd) {
      // From the search to its first line, not to "Connect".
      ContactsLB->setFocus();
      if (ContactsLB->count() > 0 && CurrentContactRow() < 0) {
        ContactsLB->setCurrentRow(0);
        RunCommand(this, [this] { ContactsLBClick(); });
      }
      event->accept();
      return;
    }
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    QPushButton* target = focused ? focused : ConnectBtn;
    if (target->isEnabled()) {
      target->click();
      event->accept();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}

TNetworkCommand::Outcome TMainFormCont::RunNetworkCommand(
    const std::function<bool(TYContacts&)>& work) {
  if (TNetworkCommand::anyRunning()) {
    TNetworkCommand::Outcome refused;
    refused.refused = true;
    return refused;
  }
  TNetworkCommand command(this, *YContactsOwned);
  runningCommand_ = &command;
  closeWhenIdle_ = false;
  // The lines show what they held; no record is read until the command ends.
  ContactsLB->freeze();
  TNetworkCommand::Outcome outcome = command.run(work);
  runningCommand_ = nullptr;
  // A command that failed or was cancelled changed no record the lines hold
  // (a download or a store takes effect whole or not at all); after one that
  // succeeded the caller fills the lists anew.
  if (outcome.error || outcome.cancelled || outcome.refused || !outcome.result) ContactsLB->thaw();
  if (closeWhenIdle_) {
    closeWhenIdle_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
  return outcome;
}

bool TMainFormCont::HasPendingChanges() const {
  return YContactsOwned && YContactsOwned->PendingChangeCount() > 0;
}

bool TMainFormCont::AskDiscardChanges() {
  const bool discard =
      ShowMessage(this, QMessageBox::Question, AppTitle(),
                  tr("Discard the changes that have not been stored?"),
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  if (discard) DiscardJournal();
  return discard;
}

// ---- lines and records ----

TYGroup* TMainFormCont::GroupOfLine(const QListWidgetItem* line) {
  return GroupOfItem(line, Qt::UserRole);
}

TYContact* TMainFormCont::ContactOfLine(int row) const {
  return ContactsLB->record(row);
}

QListWidgetItem* TMainFormCont::AddGroupLine(TYGroup* group) {
  QListWidgetItem* line = lineFor(group->Name, group);
  markGroupLine(*line, *group);
  GroupsLB->addItem(line);
  return line;
}

int TMainFormCont::AddContactLine(TYContact* contact) {
  const int row = ContactsLB->insertRecord(contact);
  UpdateContactsCaption();
  return row;
}

int TMainFormCont::CurrentGroupRow() const {
  return GroupsHighlightMode() ? GroupsLB->currentRow() : selectedRow(GroupsLB);
}

int TMainFormCont::CurrentContactRow() const {
  return selectedRow(ContactsLB);
}

TYGroup* TMainFormCont::GroupFilter() const {
  const int row = CurrentGroupRow();
  return row >= 1 ? GroupOfLine(GroupsLB->item(row)) : nullptr;
}

TYContact* TMainFormCont::CurrentContact() const {
  const int row = CurrentContactRow();
  return ContactOfLine(row);
}

// ---- group list modes ----

bool TMainFormCont::GroupsHighlightMode() const {
  return GroupsLB->selectionMode() == QAbstractItemView::MultiSelection;
}

void TMainFormCont::SetGroupsHighlightMode(bool highlight) {
  if (highlight == GroupsHighlightMode()) return;
  TProgrammatic self(programmatic_);
  QItemSelectionModel* selection = GroupsLB->selectionModel();
  const int current = CurrentGroupRow();
  const QModelIndex currentIndex =
      current >= 0 ? GroupsLB->model()->index(current, 0) : QModelIndex();
  if (highlight) {
    // The selected line stays highlighted and stays the current line.
    GroupsLB->setSelectionMode(QAbstractItemView::MultiSelection);
    if (currentIndex.isValid())
      selection->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    else
      selection->clearCurrentIndex();
  } else {
    // The current line becomes the one selected line.
    GroupsLB->setSelectionMode(QAbstractItemView::SingleSelection);
    if (currentIndex.isValid())
      selection->setCurrentIndex(currentIndex, QItemSelectionModel::ClearAndSelect);
    else
      selection->clear();
  }
}

int TMainFormCont::HighlightedGroupLineCount() const {
  if (!GroupsHighlightMode()) return 0;
  return static_cast<int>(GroupsLB->selectionModel()->selectedIndexes().size());
}

void TMainFormCont::ClearGroupSelection() {
  {
    TProgrammatic self(programmatic_);
    if (GroupsHighlightMode())
      GroupsLB->selectionModel()->clearSelection();
    else
      GroupsLB->selectionModel()->clear();
  }
  UpdateGroupButtons();
  UpdateContactButtons();
}

// ---- window operations ----

void TMainFormCont::FillGroups() {
  TYContacts& contacts = *YContactsOwned;
  {
    TProgrammatic self(programmatic_);
    TListBatch batch(GroupsLB);
    GroupsLB->clear();
    GroupsLB->addItem(lineFor(allContactsLine(), nullptr));
    for (int i = 0; i < contacts.GroupCount(); ++i) {
      TYGroup* group = contacts.GetGroup(i);
      if (group->ChangeState != csDeleted || ShowsDeleted()) AddGroupLine(group);
    }
    GroupsLB->selectionModel()->clear();
  }
  UpdateGroupButtons();
}

void TMainFormCont::FillContacts(TYGroup* filter) {
  const int groupRow = CurrentGroupRow();
  // A group box takes "&" for a mnemonic; a group's name is shown as it is.
  const QString shownName = groupRow >= 1 ? GroupsLB->item(groupRow)->text().replace(
                                                QLatin1Char('&'), QStringLiteral("&&"))
                                          : QString();
  contactsCaption_ =
      groupRow >= 1 ? tr("Contacts (%1)").arg(shownName) : tr("Contacts (All contacts)");
  TYContacts& contacts = *YContactsOwned;
  {
    TProgrammatic self(programmatic_);
    std::vector<TYContact*> records;
    records.reserve(size_t(contacts.ContactCount()));
    for (int i = 0; i < contacts.ContactCount(); ++i) {
      TYContact* contact = contacts.GetContact(i);
      if (contact->ChangeState == csDeleted && !ShowsDeleted()) continue;
      if (filter && !contact->InGroup(*filter)) continue;
      records.push_back(contact);
    }
    ContactsLB->setRecords(records);
    ContactsLB->selectionModel()->clear();
  }
  UpdateContactsCaption();
  UpdateContactButtons();
  UpdateStatusBar();
}

void TMainFormCont::UpdateContactsCaption() {
  QString caption = contactsCaption_.isEmpty() ? tr("Contacts") : contactsCaption_;
  if (!contactsCaption_.isEmpty() && !ContactsLB->searchText().trimmed().isEmpty()) {
    const QLocale locale;
    caption +=
        tr(" \u2014 %1 of %2")
            .arg(locale.toString(ContactsLB->count()), locale.toString(ContactsLB->totalCount()));
  }
  GroupBox1->setTitle(caption);
}

void TMainFormCont::UpdateContactButtons() {
  // A deleted contact (listed while deleted records are shown) can only be
  // reverted.
  const TYContact* current = CurrentContact();
  const bool hasLine = current && current->ChangeState != csDeleted;
  ConEditBtn->setEnabled(hasLine);
  ConDeleteBtn->setEnabled(hasLine);
  ConAddGrBtn->setEnabled(hasLine);
  ConRemGrBtn->setEnabled(hasLine && HighlightedGroupLineCount() > 1);
  appliedContactRow_ = CurrentContactRow();
  appliedContactCount_ = ContactsLB->count();
  UpdateRevertCommands();
}

void TMainFormCont::UpdateGroupButtons() {
  // In highlight mode the current line is only the line with the focus; the
  // highlighted lines are the selected contact's groups. "Edit..." and
  // "Delete" act on a group line the user sees selected, so they wait for a
  // click on the group list, which ends highlight mode.
  const TYGroup* group = GroupFilter();
  const bool groupLine = !GroupsHighlightMode() && CurrentGroupRow() >= 1 &&
                         !(group && group->ChangeState == csDeleted);
  GrEditBtn->setEnabled(groupLine);
  GrDeleteBtn->setEnabled(groupLine);
  appliedGroupRow_ = CurrentGroupRow();
  appliedGroupCount_ = GroupsLB->count();
  UpdateRevertCommands();
}

void TMainFormCont::UpdateRevertCommands() {
  if (!ConRevertAct || !GrRevertAct || !YContactsOwned || runningCommand_) return;
  const TYContact* contact = CurrentContact();
  ConRevertAct->setEnabled(contact && contact->ChangeState != csUnchanged);
  const TYGroup* group = GroupsHighlightMode() ? nullptr : GroupFilter();
  GrRevertAct->setEnabled(group && group->ChangeState != csUnchanged);
}

void TMainFormCont::groupLinesChanged() {
  // While a command holds the book, no line's record is read.
  if (programmatic_ > 0 || runningCommand_) return;
  if (CurrentGroupRow() != appliedGroupRow_ || GroupsLB->count() != appliedGroupCount_)
    UpdateGroupButtons();
}

void TMainFormCont::contactLinesChanged() {
  if (programmatic_ > 0 || runningCommand_) return;
  if (CurrentContactRow() != appliedContactRow_ || ContactsLB->count() != appliedContactCount_)
    UpdateContactButtons();
}

// ---- handlers ----

void TMainFormCont::ConnectBtnClick() {
  if (connecting_) return;  // a second click while the first still runs
  TYContacts& contacts = *YContactsOwned;
  QStringList missing = MissingServiceSettings(contacts);
  if (!missing.isEmpty() && settings_) {
    // The user may have filled in the file since the start.
    settings_->sync();
    ApplyServiceSettings(ReadServiceSettings(*settings_), contacts);
    missing = MissingServiceSettings(contacts);
  }
  if (!missing.isEmpty()) {
    ShowMessage(this, QMessageBox::Warning, AppTitle(),
                MissingSettingsMessage(missing, settings_ ? settings_->fileName() : QString()));
    return;
  }
  QByteArray proxyHost;
  int proxyPort = 0;
  if (!TakeProxy(proxyHost, proxyPort)) return;
  // A download replaces every record: changes not yet stored are kept on
  // top of it (merged), discarded, or the Refresh does not happen.
  if (HasPendingChanges()) {
    switch (AskKeepChanges()) {
      case TKeepChanges::keep:
        RefreshKeepingChanges(proxyHost, proxyPort);
        return;
      case TKeepChanges::discard:
        DiscardJournal();
        break;
      case TKeepChanges::cancel:
        return;
    }
  }

  connecting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{connecting_};

  ConAddBtn->setEnabled(false);
  GrAddBtn->setEnabled(false);
  {
    TProgrammatic self(programmatic_);
    GroupsLB->clear();
    // The download replaces the records.
    ContactsLB->forgetRecords();
  }
  UpdateGroupButtons();
  UpdateContactButtons();
  QCoreApplication::processEvents();

  contacts.SetProxyServer(proxyHost);
  contacts.SetProxyPort(proxyPort);
  // The lists are empty, so no line refers to a record while the worker
  // replaces them.
  const TNetworkCommand::Outcome outcome =
      RunNetworkCommand([](TYContacts& book) { return book.Download(); });
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Cancelled: as after a failed download.
  if (outcome.cancelled || !outcome.result) return;

  ConAddBtn->setEnabled(true);
  GrAddBtn->setEnabled(true);
  FillGroups();
  FillContacts(nullptr);
  ConnectBtn->setText(tr("&Refresh"));
  // The download replaced every record: nothing is left to store.
  StoreBtn->setEnabled(false);
  JournalAfterDownload();
  NewHistory();
}

void TMainFormCont::CheckBox1Click() {
  ProxyEd->setEnabled(CheckBox1->isChecked());
  PortEd->setEnabled(ProxyEd->isEnabled());
}

void TMainFormCont::GroupsLBClick() {
  SetGroupsHighlightMode(false);
  UpdateGroupButtons();
  FillContacts(GroupFilter());
}

void TMainFormCont::ContactsLBClick() {
  SetGroupsHighlightMode(true);
  GrEditBtn->setEnabled(false);
  GrDeleteBtn->setEnabled(false);
  const TYContact* contact = CurrentContact();
  {
    TProgrammatic self(programmatic_);
    QItemSelectionModel* selection = GroupsLB->selectionModel();
    const int remembered = GroupsLB->currentRow();
    const QAbstractItemModel* model = GroupsLB->model();
    QItemSelection highlights;
    if (GroupsLB->count() > 0) highlights.select(model->index(0, 0), model->index(0, 0));
    for (int row = 1; row < GroupsLB->count(); ++row) {
      const TYGroup* group = GroupOfLine(GroupsLB->item(row));
      if (contact && group && contact->InGroup(*group))
        highlights.select(model->index(row, 0), model->index(row, 0));
    }
    selection->select(highlights, QItemSelectionModel::ClearAndSelect);
    if (remembered >= 0)
      selection->setCurrentIndex(model->index(remembered, 0), QItemSelectionModel::NoUpdate);
    else
      selection->clearCurrentIndex();
    appliedGroupRow_ = CurrentGroupRow();
    appliedGroupCount_ = GroupsLB->count();
  }
  UpdateContactButtons();
}

void TMainFormCont::ConDeleteBtnClick() {
  const int row = CurrentContactRow();
  if (row < 0) return;
  TYContact* contact = ContactOfLine(row);
  if (contact->ChangeState == csDeleted) return;
  BeginEdit(tr("delete of %1").arg(RecordName(*contact)));
  contact->MarkDeleted();
  {
    TProgrammatic self(programmatic_);
    if (ShowsDeleted())
      ContactsLB->refreshRecord(contact);
    else
      ContactsLB->removeLine(row);
    ContactsLB->selectionModel()->clear();
  }
  UpdateContactsCaption();
  StoreBtn->setEnabled(true);
  UpdateContactButtons();
}

void TMainFormCont::GrDeleteBtnClick() {
  const int row = CurrentGroupRow();
  if (row < 1) return;
  TYGroup* group = GroupOfLine(GroupsLB->item(row));
  if (!group || group->ChangeState == csDeleted) return;
  BeginEdit(tr("delete of group %1").arg(group->Name));
  group->Delete();
  {
    TProgrammatic self(programmatic_);
    if (ShowsDeleted())
      markGroupLine(*GroupsLB->item(row), *group);
    else
      std::unique_ptr<QListWidgetItem>(GroupsLB->takeItem(row));
    if (GroupsHighlightMode())
      GroupsLB->selectionModel()->clearCurrentIndex();
    else
      GroupsLB->selectionModel()->clear();
  }
  StoreBtn->setEnabled(true);
  UpdateGroupButtons();
  // A highlighted line may have gone with the group.
  UpdateContactButtons();
}
