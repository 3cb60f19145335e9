/*
 * Offers a list of groups in a dialog, each line carrying its group pointer in the item's data,
 * and accepts only while a line is selected. The OK button, a double click on a line and a double
 * click on the empty area below the lines all end in OKBtnClick. When nothing is selected,
 * OKBtnClick shows a message and keeps the dialog open. After accept, the caller reads
 * SelectedGroup.
 */
#include "sel_group_form.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include "command_guard.h"
#include "group_line.h"
#include "model.h"
#include "plain_message.h"
#include "ui_sel_group_form.h"

namespace {
// The role under which AddGroupLine stores each group and GroupOfLine reads it back; both must use
// the same role.
constexpr int kGroupRole = Qt::UserRole;
}

TSelGroupForm::TSelGroupForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SelGroupForm>()) {
  m_ui->setupUi(this);
  SelGroupLB = m_ui->SelGroupLB;
  OKBtn = m_ui->OKBtn;
  CancelBtn = m_ui->CancelBtn;
  ConnectCommand(OKBtn, &QPushButton::clicked, this, &TSelGroupForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  ConnectCommand(SelGroupLB, &QListWidget::itemDoubleClicked, this,
                 &TSelGroupForm::SelGroupLBDblClick);
  // A double click beside the lines reaches no item; it still acts as OK.
  SelGroupLB->viewport()->installEventFilter(this);
}

TSelGroupForm::~TSelGroupForm() = default;

void TSelGroupForm::ClearGroups() {
  SelGroupLB->clear();
}

void TSelGroupForm::AddGroupLine(TYGroup* group) {
  auto* item = new QListWidgetItem(group->Name);
  SetGroupOfItem(*item, kGroupRole, group);
  SelGroupLB->addItem(item);
  // With the selection cleared after each add, the user must pick a line before OK can close the
  // dialog.
  SelGroupLB->clearSelection();
}

TYGroup* TSelGroupForm::GroupOfLine(int row) const {
  const QListWidgetItem* item = SelGroupLB->item(row);
  return GroupOfItem(item, kGroupRole);
}

TYGroup* TSelGroupForm::SelectedGroup() const {
  const QList<QListWidgetItem*> selected = SelGroupLB->selectedItems();
  if (selected.isEmpty()) return nullptr;
  // Only the first selected item counts; its row leads back to the group that line carries.
  return GroupOfLine(SelGroupLB->row(selected.first()));
}

void TSelGroupForm::OKBtnClick() {
  if (!SelectedGroup()) {
    ShowPlainMessage(this, tr("Please select a group"));
    return;
  }
  accept();
}

void TSelGroupForm::SelGroupLBDblClick() {
  OKBtnClick();
}

bool TSelGroupForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SelGroupLB->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A double click on a line is left to itemDoubleClicked, so each double click is handled once;
    // returning true stops this one here.
    if (!SelGroupLB->itemAt(mouse->position().toPoint())) {
      SelGroupLBDblClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
