/*
 * Takes the name and value of one user field in a modal dialog; the caller fills both edits and
 * the caption, and reads them back after OK. OK accepts only when neither text is blank.
 */
#include "edit_user_field_frm.h"

#include <QPushButton>
#include <limits>

#include "command_guard.h"
#include "model.h"
#include "plain_message.h"
#include "ui_edit_user_field_frm.h"

TEditUserFieldFrm::TEditUserFieldFrm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::EditUserFieldFrm>()) {
  m_ui->setupUi(this);
  NameEd = m_ui->NameEd;
  ValueEd = m_ui->ValueEd;
  OKBtn = m_ui->OKBtn;
  CancelBtn = m_ui->CancelBtn;
  // A line edit cuts longer texts at 32767 characters by default; a field
  // must come back exactly as it went in.
  NameEd->setMaxLength(std::numeric_limits<int>::max());
  ValueEd->setMaxLength(std::numeric_limits<int>::max());
  ConnectCommand(OKBtn, &QPushButton::clicked, this, &TEditUserFieldFrm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TEditUserFieldFrm::~TEditUserFieldFrm() = default;

void TEditUserFieldFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs after the base show handling, so each showing of a reused dialog starts at the name edit.
  FormShow();
}

void TEditUserFieldFrm::FormShow() {
  NameEd->setFocus();
}

void TEditUserFieldFrm::OKBtnClick() {
  if (IsBlank(NameEd->text()) || IsBlank(ValueEd->text())) {
    ShowPlainMessage(this, tr("Name and value can not be empty!"));
    return;
  }
  accept();
}
