#pragma once
// The main window: proxy settings, Connect/Refresh, the group list (which
// filters the contacts), the contact list (a selected contact highlights its
// groups), deletion, and the commands that open the dialogs.
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <functional>
#include <memory>
#include <vector>

#include "command_guard.h"
#include "network_command.h"
#include "window_side.h"

#include "session_store.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QPushButton;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QGroupBox;
class QKeyEvent;
class TContactList;
class TEditHistory;
class TJournalKeeper;
class TRestoreFlow;
class TStoreFlow;
class TVCardCommands;
class TYContacts;
class TYGroup;
class TYContact;

namespace Ui {
class MainFormCont;
}

// The window keeps its controls and its lists; the store, restore and
// revert, and the vCard commands are flows of their own (store_flow.h,
// restore_flow.h, vcard_commands.h) that its slots call and that see the
// window only as a TWindowSide.
class TMainFormCont : public QMainWindow, private TWindowSide {
  Q_OBJECT

 public:
  // settings: where the consumer key and secret and the hosts come from.
  // sessionPath: the session file ("LastSession.ini" in the working folder).
  explicit TMainFormCont(QSettings* settings,
                         const QString& sessionPath = QStringLiteral("LastSession.ini"),
                         QWidget* parent = nullptr);
  ~TMainFormCont() override;

  TYContacts& Contacts() { return *YContactsOwned; }
  // main_window_undo.cpp: undo and redo of the commands that changed the book
  // since the last store, download or restore.
  TEditHistory& History() { return *history_; }

  // Window operations (also used by the dialog commands); main_window_lists.cpp.
  void FillGroups() override;
  void FillContacts(TYGroup* filter) override;
  void UpdateContactButtons();
  void UpdateGroupButtons();
  // The group of the group list's current line; nullptr for the first line or none.
  TYGroup* GroupFilter() const override;
  TYContact* CurrentContact() const override;
  // Highlight mode (multiple selection) or single selection of the group list.
  void SetGroupsHighlightMode(bool highlight);
  bool GroupsHighlightMode() const override;
  int HighlightedGroupLineCount() const;

  // The current line of each list, or -1. In single selection a list's
  // current line is its selected line; in highlight mode the group list's
  // current line is the line with the focus.
  int CurrentGroupRow() const;
  int CurrentContactRow() const;
  // Removes every highlight of the group list; in single selection this
  // leaves the list without a current line. The enabling rules follow.
  void ClearGroupSelection();

  // Lines carry their record: a group line in Qt::UserRole (the first group
  // line carries none), a contact line in the contact list's own model.
  static TYGroup* GroupOfLine(const QListWidgetItem* line);
  // The record of a line of the contact list; nullptr outside its lines.
  TYContact* ContactOfLine(int row) const;
  // Appends a line for the group at the end of its list.
  QListWidgetItem* AddGroupLine(TYGroup* group);
  // A line for a new contact at its place in the list; its row, or -1 when
  // the list does not show it.
  int AddContactLine(TYContact* contact);

  // The caption of the contact box: the group filter and, while a search is
  // typed, how many of its contacts are shown.
  void UpdateContactsCaption();
  // The counts of contacts and groups and the pending changes by kind.
  void UpdateStatusBar() override;
  // "3 new, 5 changed, 1 deleted", or "no changes to store".
  QString PendingChangesText() const;

  // The enabled state of the two "Revert changes" commands.
  void UpdateRevertCommands();
  // The state and the texts of "Undo" and "Redo" (main_window_undo.cpp).
  void UpdateUndoCommands();
  // Whether deleted records are listed (View > Show deleted records).
  bool ShowsDeleted() const;

  // Whether any record is pending, whatever the state of "Store changes".
  bool HasPendingChanges() const override;
  // Asks "Discard the changes that have not been stored?"; true for Yes.
  bool AskDiscardChanges();
  // Before a Refresh with pending changes: "Keep my changes" (the default),
  // "Discard them" or "Cancel".
  enum class TKeepChanges { keep, discard, cancel };
  TKeepChanges AskKeepChanges();
  // Offers the groups that pass `offered` in the group selection; the group
  // the user chose, or nullptr.
  TYGroup* ChooseGroup(const std::function<bool(const TYGroup&)>& offered);

  // The command that talks to the service right now, or nullptr.
  TNetworkCommand* RunningCommand() const { return runningCommand_; }

  // main_window_journal.cpp: keeps the journal of pending changes at path
  // (journal_keeper.h); without it the window keeps none.
  void EnableJournal(const QString& path);
  TJournalKeeper* Journal() const { return journal_; }
  // Offers a journal an earlier run left (at start).
  void OfferJournal();

  // Controls, by the names the tests use too.
  QCheckBox* CheckBox1;
  QLineEdit* ProxyEd;
  QSpinBox* PortEd;
  QPushButton* ConnectBtn;
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QListWidget* GroupsLB;
  TContactList* ContactsLB;
  QPushButton* GrAddBtn;
  QPushButton* GrEditBtn;
  QPushButton* GrDeleteBtn;
  QPushButton* ConAddBtn;
  QPushButton* ConEditBtn;
  QPushButton* ConDeleteBtn;
  QPushButton* ConAddGrBtn;
  QPushButton* ConRemGrBtn;
  QPushButton* StoreBtn;
  QLineEdit* SearchEd;
  QSplitter* ListsSplitter;
  QLabel* StatusLbl;
  // The menus (also the lists' context menus) and their commands; each
  // command of a button is enabled exactly when its button is.
  QMenu* FileMenu;
  QMenu* ContactMenu;
  QMenu* GroupMenu;
  QMenu* ViewMenu;
  QMenu* HelpMenu;
  QAction* ConnectAct;
  QAction* StoreAct;
  QAction* QuitAct;
  QAction* ConAddAct;
  QAction* ConEditAct;
  QAction* ConDeleteAct;
  QAction* ConAddGrAct;
  QAction* ConRemGrAct;
  QAction* GrAddAct;
  QAction* GrEditAct;
  QAction* GrDeleteAct;
  QAction* FindAct;
  QAction* ClearSearchAct;
  QAction* SortByNameAct;
  QAction* AboutAct;
  QAction* RestoreSnapshotAct;
  // "Revert changes" of the current contact or group line: enabled while
  // that record has pending changes.
  QAction* ConRevertAct = nullptr;
  QAction* GrRevertAct = nullptr;
  // Lists deleted records too (marked), so that their deletion can be reverted.
  QAction* ShowDeletedAct = nullptr;
  // vCard files; enabled while contacts can be added (after a Connect).
  QAction* ImportAct;
  QAction* ExportAct;
  // Tidying the book; enabled while contacts can be added (after a Connect).
  QAction* FindDuplicatesAct = nullptr;
  QAction* MergeAct = nullptr;
  // Edit > "Undo" and "Redo", named after the command they take back or
  // make again; enabled while there is one.
  QMenu* EditMenu = nullptr;
  QAction* UndoAct = nullptr;
  QAction* RedoAct = nullptr;

 public slots:
  // main_window.cpp
  void ConnectBtnClick();
  void CheckBox1Click();
  // main_window_lists.cpp
  void GroupsLBClick();
  void ContactsLBClick();
  void ConDeleteBtnClick();
  void GrDeleteBtnClick();

  // main_window_commands.cpp: the commands that open dialogs, and the store,
  // revert and restore, which call their flows.
  void ConAddBtnClick();
  void ConEditBtnClick();
  void ContactsLBDblClick();
  void GrAddBtnClick();
  void GrEditBtnClick();
  void GroupsLBDblClick();
  void ConAddGrBtnClick();
  void ConRemGrBtnClick();
  void StoreBtnClick();
  void RestoreSnapshotClick();
  void ConRevertClick();
  void GrRevertClick();

  // main_window_menus.cpp
  void SearchEdChange();
  void FindClick();
  void ClearSearchClick();
  void SortByNameClick();
  void ShowDeletedClick();
  void QuitClick();
  void AboutClick();

  // main_window_commands.cpp: the vCard commands.
  void ImportClick();
  void ExportClick();
  // main_window_tidy.cpp
  void FindDuplicatesClick();
  void MergeClick();
  // main_window_undo.cpp
  void UndoClick();
  void RedoClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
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

  void FormCreate();
  // main_window_tidy.cpp: the contacts of the selected lines (deleted ones
  // left out), in the order of the lines; the merge window for contacts,
  // true when the user merged them.
  std::vector<TYContact*> SelectedContacts() const;
  bool MergeContacts(const std::vector<TYContact*>& contacts);
  void FormDestroy();
  // main_window_undo.cpp: the Edit menu; a command that may change the book
  // begins its step in the history before it changes a record (label: what
  // the menus call it; renamed once the record has its name); the book as it
  // is now is where undo stops (after a store, a download, a restore); the
  // step of a command that is done ends (CommandDone); a step taken back or
  // made again.
  void BuildEditMenu();
  void BeginEdit(const QString& label) override;
  void RenameEdit(const QString& label);
  void NewHistory() override;
  void EndEdit();
  void StepHistory(bool back);
  // Writes token, token secret and session handle to the session file.
  void SaveSession();
  void wireControls();
  // main_window_menus.cpp: the menu bar, the context menus, the status bar.
  void BuildMenus();
  // Wires a control's signal to a command (inside the error guard); the
  // status bar follows when the command is done.
  template <typename Sender, typename Signal>
  void wireCommand(Sender* sender, Signal signal, void (TMainFormCont::*command)());
  // Window geometry, the split of the lists, the proxy and the sort order.
  void RestoreWindowSettings();
  void SaveWindowSettings();
  // The proxy host and port for Connect; false after telling the user that
  // the host field cannot be understood.
  bool TakeProxy(QByteArray& host, int& port);
  // The enabling rules again when a list's lines or current line changed by
  // a change this window did not make itself.
  void groupLinesChanged();
  void contactLinesChanged();
  // TWindowSide, for the flows (main_window_lists.cpp).
  TYContacts& Book() override { return Contacts(); }
  QWidget* DialogParent() override { return this; }
  const QSettings* Settings() const override { return settings_; }
  void ForgetContactLines() override;
  void ThawContactLines() override;
  void FreezeContactLines() override;
  TLineEntries TakeLineEntries() override;
  void AdoptLineEntries(TLineEntries entries) override;
  void PrepareContactLines(TLineEntries entries) override;
  std::vector<TYContact*> SelectedLines() const override;
  void SelectContact(const TYContact* contact) override;
  void SelectGroup(const TYGroup* group) override;
  void SetStoreEnabled(bool enabled) override;
  void ShowStatus(const QString& text, int timeoutMs) override;
  // After every command: the status bar, and the journal after a pause.
  void CommandDone();
  // The journal at once (an editor closed with OK, a store ended).
  void JournalNow() override;
  // A write still waiting for its pause happens now (the window closes).
  void FlushJournal();
  // The user discarded the pending changes: the journal goes too.
  void DiscardJournal();
  // After a successful download: applies a journal the user kept.
  void JournalAfterDownload();
  // Runs work on a worker thread with the progress window (network_command.h).
  TNetworkCommand::Outcome RunNetworkCommand(const std::function<bool(TYContacts&)>& work) override;

  QString sessionPath_;
  int programmatic_ = 0;  // > 0 while this window changes its lists itself
  bool connecting_ = false;
  QPointer<TNetworkCommand> runningCommand_;
  bool closeWhenIdle_ = false;  // the user closed the window during a command
  int appliedGroupRow_ = -1, appliedGroupCount_ = 0;
  int appliedContactRow_ = -1, appliedContactCount_ = 0;
  QString contactsCaption_;            // "Contacts (...)" of the last fill
  TJournalKeeper* journal_ = nullptr;  // a child of the window

  std::unique_ptr<Ui::MainFormCont> m_ui;
  QSettings* settings_;
  std::unique_ptr<TYContacts> YContactsOwned;
  std::unique_ptr<TEditHistory> history_;  // of *YContactsOwned
  std::unique_ptr<TSessionStore> SessionStore;
  std::unique_ptr<TStoreFlow> storeFlow_;
  std::unique_ptr<TRestoreFlow> restoreFlow_;
  std::unique_ptr<TVCardCommands> vCardCommands_;
};

template <typename Sender, typename Signal>
void TMainFormCont::wireCommand(Sender* sender, Signal signal, void (TMainFormCont::*command)()) {
  ConnectCommand(sender, signal, this, command);
  // Connected after the command: runs when it is done, whatever its outcome.
  QObject::connect(sender, signal, this, &TMainFormCont::CommandDone);
}
