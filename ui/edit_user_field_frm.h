#pragma once
// The small dialog that takes the name and the value of one user field of a
// contact. The caller sets the caption ("Add field" or "Edit field") and the
// two edits before it shows the dialog, and reads the edits after an OK.
#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class EditUserFieldFrm;
}

class TEditUserFieldFrm : public QDialog {
  Q_OBJECT

 public:
  explicit TEditUserFieldFrm(QWidget* parent = nullptr);
  ~TEditUserFieldFrm() override;

  QLineEdit* NameEd;
  QLineEdit* ValueEd;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 public slots:
  // Puts the focus on the name edit; runs whenever the dialog is shown.
  void FormShow();
  // Closes with OK unless the name or the value is blank; then it says so
  // and stays open. The texts are left as typed.
  void OKBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::EditUserFieldFrm> m_ui;
};
