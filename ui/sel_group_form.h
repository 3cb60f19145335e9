#pragma once
// The group selection dialog: the caller fills SelGroupLB with groups, shows
// the dialog, and after an OK takes SelectedGroup(). OK, and a double click,
// close the dialog only while a line is selected.
#include <QDialog>
#include <memory>

class QListWidget;
class QPushButton;
class TYGroup;

namespace Ui {
class SelGroupForm;
}

class TSelGroupForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSelGroupForm(QWidget* parent = nullptr);
  ~TSelGroupForm() override;

  // Removes every line.
  void ClearGroups();
  // Appends a line showing the group's Name and carrying the group. No line
  // is selected afterwards.
  void AddGroupLine(TYGroup* group);
  // The group of the selected line; nullptr when none is selected.
  TYGroup* SelectedGroup() const;
  // The group a line carries.
  TYGroup* GroupOfLine(int row) const;

  QListWidget* SelGroupLB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 public slots:
  void OKBtnClick();
  void SelGroupLBDblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::SelGroupForm> m_ui;
};
