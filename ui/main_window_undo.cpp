// Edit > "Undo" and "Redo": every command that changes the book before a
// store begins a step of the history (client/book/edit_history.h) with one line,
// BeginEdit; the step ends when the command is done (CommandDone). A store, a
// download and a restore start a new history.
#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

#include "contact_list.h"
#include "edit_history.h"
#include "main_window.h"
#include "model.h"
#include "record_text.h"

namespace {

// A label shown in a menu: an "&" of a name is not a mnemonic.
QString menuText(QString label) {
  return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

void TMainFormCont::BuildEditMenu() {
  UndoAct = new QAction(tr("&Undo"), this);
  UndoAct->setObjectName(QStringLiteral("UndoAct"));
  UndoAct->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
  RedoAct = new QAction(tr("&Redo"), this);
  RedoAct->setObjectName(QStringLiteral("RedoAct"));
  RedoAct->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  // No mnemonic: every letter of "Edit" belongs to a button of the window.
  EditMenu = new QMenu(tr("Edit"), this);
  EditMenu->setObjectName(QStringLiteral("EditMenu"));
  EditMenu->addActions({UndoAct, RedoAct});
  // Between File and Contact.
  menuBar()->insertMenu(ContactMenu->menuAction(), EditMenu);
  // The keys work wherever the focus is in the window, but a text field
  // takes them for its own text first.
  addActions({UndoAct, RedoAct});
  wireCommand(UndoAct, &QAction::triggered, &TMainFormCont::UndoClick);
  wireCommand(RedoAct, &QAction::triggered, &TMainFormCont::RedoClick);
  UpdateUndoCommands();
}

QString RecordName(const TYContact& contact) {
  const QString name = ContactNameText(contact);
  return name.isEmpty() ? QCoreApplication::translate("TMainFormCont", "(no name)") : name;
}

void TMainFormCont::BeginEdit(const QString& label) {
  if (history_) history_->Begin(label);
}

void TMainFormCont::RenameEdit(const QString& label) {
  if (history_) history_->Rename(label);
}

void TMainFormCont::EndEdit() {
  if (history_) history_->End();
  UpdateUndoCommands();
}

void TMainFormCont::NewHistory() {
  if (!history_) return;
  history_->Reset();
  UpdateUndoCommands();
}

void TMainFormCont::UpdateUndoCommands() {
  // While a command holds the book its commands stay off.
  if (!UndoAct || !RedoAct || !history_ || runningCommand_) return;
  UndoAct->setEnabled(history_->CanUndo());
  UndoAct->setText(history_->CanUndo() ? tr("&Undo %1").arg(menuText(history_->UndoLabel()))
                                       : tr("&Undo"));
  RedoAct->setEnabled(history_->CanRedo());
  RedoAct->setText(history_->CanRedo() ? tr("&Redo %1").arg(menuText(history_->RedoLabel()))
                                       : tr("&Redo"));
}

void TMainFormCont::UndoClick() {
  StepHistory(true);
}

void TMainFormCont::RedoClick() {
  StepHistory(false);
}

void TMainFormCont::StepHistory(bool back) {
  history_->End();
  if (!(back ? history_->CanUndo() : history_->CanRedo())) return;
  const QString label = back ? history_->UndoLabel() : history_->RedoLabel();
  // The group the list is filtered by stays chosen while it is there.
  const TYGroup* filter = GroupsHighlightMode() ? nullptr : GroupFilter();
  const QByteArray filterId = filter ? filter->Id : QByteArray();
  // The step makes and frees records: no line may keep one.
  ContactsLB->forgetRecords();
  if (back)
    history_->Undo();
  else
    history_->Redo();
  FillGroups();
  for (int row = 1; row < GroupsLB->count() && !filterId.isEmpty(); ++row) {
    if (GroupOfLine(GroupsLB->item(row))->Id != filterId) continue;
    GroupsLB->setCurrentRow(row);
    break;
  }
  GroupsLBClick();
  StoreBtn->setEnabled(HasPendingChanges());
  statusBar()->showMessage(back ? tr("Undone: %1").arg(label) : tr("Redone: %1").arg(label), 10000);
}
