#include "edit_cont_form.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <limits>

#include "command_guard.h"
#include "contact_fields.h"
#include "edit_user_field_frm.h"
#include "globals.h"
#include "model.h"
#include "plain_message.h"
// The generated form names its parameter after the window's object name,
// which is also the name of the window's global (globals.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_edit_cont_form.h"
#pragma GCC diagnostic pop

namespace {
constexpr int kNameColumnWidth = 146;
constexpr int kValueColumnWidth = 225;
// The room above and below a user-field row's text: the rows follow the
// font, so no text is clipped at a larger font.
constexpr int kRowPadding = 2;

// The user's short date format with the whole year: a two-digit year cannot
// tell 1925 from 2025.
QString birthdayFormat(const QLocale& locale) {
  QString format = locale.dateFormat(QLocale::ShortFormat);
  if (!format.contains(QLatin1String("yyyy")))
    format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return format;
}

QDate dateOf(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  return QDate(year, month, day);
}

QTableWidgetItem* gridCell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// A text of the record and the line edit that shows it.
struct TEditorRow {
  QLineEdit* Ui::EditContForm::*edit;
  QString TYContact::*field;
};
using U = Ui::EditContForm;
using C = TYContact;

// In the order of the pages' rows; the birthday comes between the two lists.
// The notes have the memo of their own page.
constexpr TEditorRow kPersonalRows[] = {
    {&U::FNameEd, &C::FirstName}, {&U::LNameEd, &C::LastName},  {&U::MNameEd, &C::MiddleName},
    {&U::MobileEd, &C::Mobile},   {&U::PhoneEd, &C::Phone},     {&U::EMailEd, &C::EMail},
    {&U::AddressEd, &C::Address}, {&U::CityEd, &C::City},       {&U::StateEd, &C::State},
    {&U::PostalEd, &C::Postal},   {&U::CountryEd, &C::Country}, {&U::ICQEd, &C::ICQ},
    {&U::MSNEd, &C::MSN},         {&U::WebPageEd, &C::WebPage},
};
constexpr TEditorRow kBusinessRows[] = {
    {&U::CompanyEd, &C::Company},       {&U::JobTitleEd, &C::JobTitle},
    {&U::BusFaxEd, &C::BusFax},         {&U::BusPhoneEd, &C::BusPhone},
    {&U::BusEMailEd, &C::BusEMail},     {&U::BusWebPageEd, &C::BusWebPage},
    {&U::BusAddressEd, &C::BusAddress}, {&U::BusCityEd, &C::BusCity},
    {&U::BusStateEd, &C::BusState},     {&U::BusPostalEd, &C::BusPostal},
    {&U::BusCountryEd, &C::BusCountry}, {&U::BusMobileEd, &C::BusMobile},
};

// How many controls of the two pages show the field; the notes' memo counts.
constexpr int controlsOf(QString TYContact::*field) {
  int count = field == &C::Notes ? 1 : 0;
  for (const TEditorRow& row : kPersonalRows) count += row.field == field ? 1 : 0;
  for (const TEditorRow& row : kBusinessRows) count += row.field == field ? 1 : 0;
  return count;
}
// A text the user edits (one with a setter of its own) has exactly one
// control; the others (the name's prefix, suffix and spoken forms) have none.
constexpr bool eachEditedTextHasOneControl() {
  for (const TContactTextField& text : kContactTextFields)
    if (controlsOf(text.member) != (text.setter ? 1 : 0)) return false;
  return true;
}
// A text added to the field table with a setter needs its row here (and its
// control in the form).
static_assert(eachEditedTextHasOneControl(),
              "each text of kContactTextFields with a setter needs exactly one control in the "
              "editor, and a text without one none");
}  // namespace

TEditContForm::TextField::TextField(QLineEdit* lineEdit, QString TYContact::*member)
    : edit(lineEdit),
      field(member),
      setter(kContactTextFields[size_t(TextFieldIndex(member))].setter) {}

TEditContForm::TEditContForm(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::EditContForm>()) {
  m_ui->setupUi(this);
  Ui::EditContForm& u = *m_ui;

  for (const TEditorRow& row : kPersonalRows) personalFields_.emplace_back(u.*row.edit, row.field);
  for (const TEditorRow& row : kBusinessRows) businessFields_.emplace_back(u.*row.edit, row.field);
  // A line edit cuts longer texts at 32767 characters by default; a field the
  // user does not touch must go back to the record exactly as it came.
  for (const auto* list : {&personalFields_, &businessFields_})
    for (const TextField& f : *list) f.edit->setMaxLength(std::numeric_limits<int>::max());

  birthdayBox_ = u.BirthdayCB;
  birthdayEdit_ = u.BirthdayTP;
  // The earliest day a date editor can show, rather than its default of
  // 14 September 1752: older birthdays are shown as they are.
  birthdayEdit_->setMinimumDate(QDate(100, 1, 1));
  birthdayEdit_->setDisplayFormat(birthdayFormat(QLocale()));
  userFieldsGrid_ = u.UserFieldsGR;
  notesMemo_ = u.NotesMM;

  userFieldsGrid_->setColumnCount(2);
  userFieldsGrid_->setHorizontalHeaderLabels({tr("Field name"), tr("Field value")});
  userFieldsGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  const QFontMetrics metrics(userFieldsGrid_->font());
  userFieldsGrid_->setColumnWidth(0, kNameColumnWidth);
  userFieldsGrid_->setColumnWidth(1, kValueColumnWidth);
  const int rowHeight = metrics.height() + 2 * kRowPadding;
  userFieldsGrid_->verticalHeader()->setMinimumSectionSize(rowHeight);
  userFieldsGrid_->verticalHeader()->setDefaultSectionSize(rowHeight);
  userFieldsGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  ConnectCommand(u.OKBtn, &QPushButton::clicked, this, &TEditContForm::OKBtnClick);
  connect(u.CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(birthdayBox_, &QCheckBox::clicked, this, &TEditContForm::BirthdayTPClick);
  ConnectCommand(u.Button1, &QPushButton::clicked, this, &TEditContForm::Button1Click);
  ConnectCommand(u.Button2, &QPushButton::clicked, this, &TEditContForm::Button2Click);
  ConnectCommand(u.Button3, &QPushButton::clicked, this, &TEditContForm::Button3Click);
  connect(userFieldsGrid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    userFieldsGrid_->setCurrentCell(row, column);
    UserFieldsGRDblClick();
  });
}

TEditContForm::~TEditContForm() = default;

int TEditContForm::exec() {
  if (!Contact && !Contacts) return QDialog::Rejected;  // nothing to edit, nowhere to create
  FormShow();
  return QDialog::exec();
}

void TEditContForm::FormShow() {
  userFieldsChanged_ = false;
  if (Contact) {
    newContact_ = false;
    setWindowTitle(tr("Edit contact"));
    for (const TextField& f : personalFields_) f.edit->setText(Contact->*f.field);
    SetBirthdayValue(Contact->Birthday);
    for (const TextField& f : businessFields_) f.edit->setText(Contact->*f.field);
    notesShown_ = Contact->Notes;
  } else {
    setWindowTitle(tr("Create contact"));
    for (const TextField& f : personalFields_) f.edit->clear();
    SetBirthdayValue(0);
    for (const TextField& f : businessFields_) f.edit->clear();
    notesShown_.clear();
    if (!Contacts) return;
    Contact = Contacts->AddContact();
    newContact_ = true;
  }
  for (const auto* list : {&personalFields_, &businessFields_})
    for (const TextField& f : *list) f.edit->setCursorPosition(0);
  notesMemo_->setPlainText(notesShown_);
  notesMemoText_ = memoText();
  birthdayOpened_ = birthdayShown_;
  RefreshUserFields();
  m_ui->PageControl1->setCurrentIndex(0);
  m_ui->FNameEd->setFocus();
}

void TEditContForm::OKBtnClick() {
  if (!Contact) {
    reject();
    return;
  }
  if (IsBlank(m_ui->FNameEd->text()) && IsBlank(m_ui->LNameEd->text())) {
    ShowPlainMessage(this, tr("Please enter at least one name"));
    return;
  }
  const TDateTime birthday = BirthdayValue();
  for (const TextField& f : personalFields_) (Contact->*f.setter)(f.edit->text());
  Contact->SetBirthday(birthday);
  for (const TextField& f : businessFields_) (Contact->*f.setter)(f.edit->text());
  Contact->SetNotes(notesText());
  if (Group) Contact->AddToGroup(*Group);
  accept();
}

QString TEditContForm::notesText() const {
  // The memo turns "\r\n", "\r" and some separators into "\n" and, when asked
  // for plain text, no-break spaces into spaces: notes still as shown are
  // taken back as the record held them, edited ones without the folding.
  const QString text = memoText();
  return text == notesMemoText_ ? notesShown_ : text;
}

QString TEditContForm::memoText() const {
  QString text = notesMemo_->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return text;
}

void TEditContForm::done(int result) {
  FormClose(result);
  QDialog::done(result);
}

void TEditContForm::FormClose(int result) {
  // A contact made for the form and not kept leaves the book again: it was
  // never anybody's change.
  if (newContact_ && result != QDialog::Accepted && Contact && Contacts) {
    Contacts->RevertContact(Contact);
    Contact = nullptr;
  }
  newContact_ = false;
}

TDateTime TEditContForm::BirthdayValue() const {
  if (!birthdayBox_->isChecked()) return 0;
  const QDate shown = birthdayEdit_->date();
  // A day the user left as it was keeps the exact value given, time of day
  // included, also when the picker cannot show that day and shows its first
  // or last day instead.
  if (birthdayShown_ != 0 && shown == birthdayPickerDate_) return birthdayShown_;
  return EncodeDate(shown.year(), shown.month(), shown.day());
}

void TEditContForm::SetBirthdayValue(TDateTime value) {
  birthdayShown_ = value;
  birthdayBox_->setChecked(value != 0);
  const QDate date = dateOf(value);
  if (date < birthdayEdit_->minimumDate())
    birthdayEdit_->setDate(birthdayEdit_->minimumDate());
  else if (date > birthdayEdit_->maximumDate())
    birthdayEdit_->setDate(birthdayEdit_->maximumDate());
  else
    birthdayEdit_->setDate(date);
  birthdayPickerDate_ = birthdayEdit_->date();
  birthdayEdit_->setEnabled(value != 0);
}

void TEditContForm::BirthdayTPClick() {
  if (!birthdayBox_->isChecked()) {
    SetBirthdayValue(0);
    return;
  }
  // Checked again while showing no date: start from the birthday the contact
  // had when the dialog opened, or else from today.
  if (birthdayShown_ == 0)
    SetBirthdayValue(birthdayOpened_ != 0 ? birthdayOpened_ : std::floor(NowDateTime()));
}

void TEditContForm::RefreshUserFields() {
  userFieldsGrid_->clearContents();
  const int count = Contact ? Contact->UserFieldCount() : 0;
  userFieldsGrid_->setRowCount(std::max(count, 1));
  if (count == 0) {
    userFieldsGrid_->setItem(0, 0, gridCell(QString()));
    userFieldsGrid_->setItem(0, 1, gridCell(QString()));
  }
  for (int i = 0; i < count; ++i) {
    const TYUserField field = Contact->GetUserField(i);
    userFieldsGrid_->setItem(i, 0, gridCell(field.Name));
    userFieldsGrid_->setItem(i, 1, gridCell(field.Value));
  }
  userFieldsGrid_->setCurrentCell(0, 0);
}

TEditUserFieldFrm* TEditContForm::userFieldDialog() {
  if (EditUserFieldFrm) return EditUserFieldFrm;
  if (!ownUserFieldDialog_) ownUserFieldDialog_ = new TEditUserFieldFrm(this);
  return ownUserFieldDialog_;
}

int TEditContForm::currentUserField() const {
  const int row = userFieldsGrid_->currentRow();
  if (!Contact || row < 0 || row >= Contact->UserFieldCount()) return -1;
  const QTableWidgetItem* name = userFieldsGrid_->item(row, 0);
  const QTableWidgetItem* value = userFieldsGrid_->item(row, 1);
  if ((!name || IsBlank(name->text())) && (!value || IsBlank(value->text()))) return -1;
  return row;
}

void TEditContForm::Button1Click() {
  if (!Contact) return;
  const int fieldsBefore = Contact->UserFieldCount();
  const bool done = RunCommand(this, [this] {
    TEditUserFieldFrm* dialog = userFieldDialog();
    dialog->setWindowTitle(tr("Add field"));
    dialog->NameEd->clear();
    dialog->ValueEd->clear();
    if (dialog->exec() != QDialog::Accepted) return;
    if (Contact->AddUserField(dialog->NameEd->text(), dialog->ValueEd->text()) >= 0) {
      userFieldsChanged_ = true;
      emit UserFieldsEdited();
      RefreshUserFields();
      userFieldsGrid_->setFocus();
    }
  });
  // A field may have reached the record before the error: the grid shows
  // what the record holds.
  if (!done && Contact->UserFieldCount() != fieldsBefore) {
    userFieldsChanged_ = true;
    emit UserFieldsEdited();
    RefreshUserFields();
  }
}

void TEditContForm::Button2Click() {
  const int index = currentUserField();
  if (index >= 0) editUserField(index);
}

void TEditContForm::UserFieldsGRDblClick() {
  Button2Click();
}

void TEditContForm::editUserField(int index) {
  RunCommand(this, [this, index] {
    const TYUserField field = Contact->GetUserField(index);
    TEditUserFieldFrm* dialog = userFieldDialog();
    dialog->setWindowTitle(tr("Edit field"));
    dialog->NameEd->setText(field.Name);
    dialog->ValueEd->setText(field.Value);
    if (dialog->exec() != QDialog::Accepted) return;
    Contact->SetUserField(index, dialog->NameEd->text(), dialog->ValueEd->text());
    userFieldsChanged_ = true;
    emit UserFieldsEdited();
    RefreshUserFields();
    userFieldsGrid_->setFocus();
  });
}

void TEditContForm::Button3Click() {
  const int index = currentUserField();
  if (index < 0) return;
  RunCommand(this, [this, index] {
    Contact->DeleteUserField(index);
    userFieldsChanged_ = true;
    emit UserFieldsEdited();
    RefreshUserFields();
    userFieldsGrid_->setFocus();
  });
}
