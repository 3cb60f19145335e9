#pragma once
// The contact editor: creates a contact or edits one, on four pages
// ("Personal", "Business", "User fields", "Notes"). The main window sets
// Contacts, Group and Contact (none to create one) before each showing.
//
// A new contact is created when the editor is shown and is marked deleted
// when the editor closes any way but OK. Page fields reach the record only on
// OK; user fields change the record at once, through the user-field dialog.
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "datetime.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TEditUserFieldFrm;
class TYContact;
class TYContacts;
class TYGroup;

namespace Ui {
class EditContForm;
}

class TEditContForm : public QDialog {
  Q_OBJECT

 public:
  explicit TEditContForm(QWidget* parent = nullptr);
  ~TEditContForm() override;

  // Fills the dialog (FormShow, which creates the record for a new contact),
  // then shows it modally.
  int exec() override;

  TYContact* Contact = nullptr;
  TYGroup* Group = nullptr;
  TYContacts* Contacts = nullptr;

  // Whether the user fields of Contact were changed since the dialog was
  // last shown. Those changes stay on the record however the dialog closes.
  bool UserFieldsChanged() const { return userFieldsChanged_; }

  // The birthday picker: its value is 0 (no birthday) while its box is
  // unchecked, otherwise the day it shows.
  TDateTime BirthdayValue() const;
  void SetBirthdayValue(TDateTime value);

 signals:
  // A user field of Contact was added, changed or deleted: the record has
  // changed already, while the dialog is still open.
  void UserFieldsEdited();

 public slots:
  void FormShow();
  void OKBtnClick();
  void BirthdayTPClick();
  void Button1Click();  // user field "Add..."
  void Button2Click();  // user field "Edit..."
  void Button3Click();  // user field "Delete"
  void UserFieldsGRDblClick();
  void RefreshUserFields();

 protected:
  // Every way of closing (OK, Cancel, Esc, the close box) ends here.
  void done(int result) override;

 private:
  struct TextField {
    // The setter is the field's own, from the contact's field table.
    TextField(QLineEdit* lineEdit, QString TYContact::*member);
    QLineEdit* edit;
    QString TYContact::*field;
    void (TYContact::*setter)(const QString&);
  };

  void FormClose(int result);
  TEditUserFieldFrm* userFieldDialog();
  // The user field of the grid's current row; -1 for the empty row or none.
  int currentUserField() const;
  void editUserField(int index);
  QString notesText() const;
  QString memoText() const;

  std::unique_ptr<Ui::EditContForm> m_ui;
  std::vector<TextField> personalFields_;  // the "Personal" rows before the birthday
  std::vector<TextField> businessFields_;
  QCheckBox* birthdayBox_;
  QDateEdit* birthdayEdit_;
  QTableWidget* userFieldsGrid_;
  QPlainTextEdit* notesMemo_;
  TEditUserFieldFrm* ownUserFieldDialog_ = nullptr;

  bool newContact_ = false;  // shown to create Contact
  bool userFieldsChanged_ = false;
  TDateTime birthdayShown_ = 0;   // the value the picker was last given
  QDate birthdayPickerDate_;      // the day the picker showed right after it was given
  TDateTime birthdayOpened_ = 0;  // the contact's birthday when the dialog was shown
  QString notesShown_;            // the contact's notes when the dialog was shown
  QString notesMemoText_;         // the memo's text right after it was filled with them
};
