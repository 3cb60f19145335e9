#pragma once
// The group editor: creates a group or gives one a new name. The main window
// sets Contacts and Group (none to create one) before each showing; after an
// OK, Group holds the created or renamed group. A new group exists only once
// the dialog has closed with OK.
#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class TYContacts;
class TYGroup;

namespace Ui {
class EditGroupForm;
}

class TEditGroupForm : public QDialog {
  Q_OBJECT

 public:
  explicit TEditGroupForm(QWidget* parent = nullptr);
  ~TEditGroupForm() override;

  // Fills the dialog from Group (FormShow), then shows it modally.
  int exec() override;

  TYGroup* Group = nullptr;
  TYContacts* Contacts = nullptr;

  QLineEdit* NameEd;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 public slots:
  void FormShow();
  void OKBtnClick();

 private:
  std::unique_ptr<Ui::EditGroupForm> m_ui;
};
