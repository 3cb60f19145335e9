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
#include "restore_flow.h"
#include "settings.h"
#include "store_flow.h"
#include "vcard_commands.h"
// The generated form names its parameter after the window's object name,
// which is also the name of the window's global (globals.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_main_window.h"
#pragma GCC diagnostic pop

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
  TWindowSide& side = *this;
  storeFlow_ = std::make_unique<TStoreFlow>(side);
  restoreFlow_ = std::make_unique<TRestoreFlow>(side, *storeFlow_);
  vCardCommands_ = std::make_unique<TVCardCommands>(side);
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
  // Shown once the window is: a message given to a status bar not yet shown
  // leaves the counts' label showing beneath it.
  if (SessionStore->secretPlace() == TSecretPlace::FileNoService ||
      SessionStore->secretPlace() == TSecretPlace::FileRefused)
    QTimer::singleShot(0, this, [this, text = SessionStore->secretPlaceText()] {
      statusBar()->showMessage(text, 20000);
    });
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
        storeFlow_->refreshKeepingChanges(proxyHost, proxyPort);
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
  // replaces them. The worker, which holds the new records, also takes their
  // lines' texts and order, so that the window only shows them.
  TLineEntries entries;
  // What the lines kept of the records that go is let go on the worker too.
  TLineEntries former = ContactsLB->takeEntries();
  const TNetworkCommand::Outcome outcome = RunNetworkCommand([&](TYContacts& book) {
    former = TLineEntries();
    if (!book.Download()) return false;
    entries.prepare(ContactRecords(book));
    return true;
  });
  if (outcome.error) std::rethrow_exception(outcome.error);
  // Cancelled: as after a failed download.
  if (outcome.cancelled || !outcome.result) return;
  // The worker's order too: the fill below looks no record up.
  ContactsLB->takePrepared(std::move(entries));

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
