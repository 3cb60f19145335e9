/*
 * Edits one group's name in a modal dialog: exec fills the name edit from Group, or clears it when
 * Group is null, before showing it. A missing group is created in Contacts only when OK is pressed
 * with a non-blank name, so a cancelled dialog leaves the book untouched.
 */
#include "edit_group_form.h"

#include <QPushButton>
#include <limits>

#include "command_guard.h"
#include "model.h"
#include "plain_message.h"
#include "ui_edit_group_form.h"

TEditGroupForm::TEditGroupForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::EditGroupForm>()) {
  m_ui->setupUi(this);
  NameEd = m_ui->NameEd;
  OKBtn = m_ui->OKBtn;
  CancelBtn = m_ui->CancelBtn;
  // Lifts the default 32767-character cut, so a long name comes back whole.
  NameEd->setMaxLength(std::numeric_limits<int>::max());
  ConnectCommand(OKBtn, &QPushButton::clicked, this, &TEditGroupForm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TEditGroupForm::~TEditGroupForm() = default;

int TEditGroupForm::exec() {
  FormShow();
  return QDialog::exec();
}

void TEditGroupForm::FormShow() {
  if (Group) {
    NameEd->setText(Group->Name);
    setWindowTitle(tr("Edit group"));
  } else {
    NameEd->clear();
    setWindowTitle(tr("Create group"));
  }
  NameEd->setFocus();
}

void TEditGroupForm::OKBtnClick() {
  if (IsBlank(NameEd->text())) {
    ShowPlainMessage(this, tr("Please enter the name"));
    return;
  }
  if (!Group) {
    if (!Contacts) return;  // nothing to create the group in
    Group = Contacts->AddGroup();
  }
  Group->SetName(NameEd->text());
  accept();
}
