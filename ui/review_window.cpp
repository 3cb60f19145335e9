/*
 * Shows the changes a store would send and decides whether the user may send them. The constructor
 * builds the widgets from a TChangeReview and a TDeletionGuard; updateMassDeletion runs before the
 * default button is chosen, because that choice reads massDeletion_. fillTree lists the entries
 * under one heading per kind, in kKinds order. showMerge attaches a TMerge and gives each conflict
 * a combo box; takeChoices writes the choices back into that merge and emits DecisionsChanged.
 * updateSendBtn enables Send only when every conflict is decided and any required deletion count
 * has been typed.
 */
#include "review_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "command_guard.h"
#include "contact_fields.h"
#include "merge.h"
#include "model.h"

namespace {

// More entries than this and the tree opens collapsed: expanding every line
// of a very long review costs more than a person reads.
constexpr int kExpandLimit = 500;

// The strings are only marked for extraction by QT_TRANSLATE_N_NOOP; tr translates them where they
// are used, with the count filling %n.
struct TKindTexts {
  TReviewKind kind;
  const char* heading;  // translated with %n
  // For the counts line, one and several; translated with %n.
  const char* one;
  const char* several;
};

// In the order the window lists them.
constexpr TKindTexts kKinds[] = {
    {TReviewKind::groupCreated, QT_TRANSLATE_N_NOOP("TReviewWindow", "Groups created (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n group created"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n groups created")},
    {TReviewKind::groupRenamed, QT_TRANSLATE_N_NOOP("TReviewWindow", "Groups renamed (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n group renamed"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n groups renamed")},
    {TReviewKind::groupDeleted, QT_TRANSLATE_N_NOOP("TReviewWindow", "Groups deleted (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n group deleted"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n groups deleted")},
    {TReviewKind::contactCreated, QT_TRANSLATE_N_NOOP("TReviewWindow", "Contacts created (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n contact created"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n contacts created")},
    {TReviewKind::contactChanged, QT_TRANSLATE_N_NOOP("TReviewWindow", "Contacts changed (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n contact changed"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n contacts changed")},
    {TReviewKind::contactDeleted, QT_TRANSLATE_N_NOOP("TReviewWindow", "Contacts deleted (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n contact deleted"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n contacts deleted")},
    {TReviewKind::membershipAdded, QT_TRANSLATE_N_NOOP("TReviewWindow", "Memberships added (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n membership added"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n memberships added")},
    {TReviewKind::membershipRemoved,
     QT_TRANSLATE_N_NOOP("TReviewWindow", "Memberships removed (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n membership removed"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n memberships removed")},
    {TReviewKind::dropped,
     QT_TRANSLATE_N_NOOP("TReviewWindow", "Created and deleted again, not sent (%n)"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n record dropped without sending"),
     QT_TRANSLATE_N_NOOP("TReviewWindow", "%n records dropped without sending")},
};

// A value on one line of the tree: line breaks shown as a symbol.
QString oneLine(const QString& text) {
  // "\r\n" is replaced first so that a CRLF break becomes one symbol rather than two. Example:
  // "a\r\nb" becomes "a", the symbol, "b", each separated by a space.
  QString line = text;
  line.replace(QLatin1String("\r\n"), QStringLiteral(" \u21b5 "));
  line.replace(QLatin1Char('\n'), QStringLiteral(" \u21b5 "));
  line.replace(QLatin1Char('\r'), QStringLiteral(" \u21b5 "));
  return line;
}

}  // namespace

// The review is built from the book at construction time and moved into the window, which keeps
// its own copy.
TReviewWindow::TReviewWindow(const TYContacts& book, const TDeletionGuard& guard, QWidget* parent)
    : TReviewWindow(BuildChangeReview(book), guard, parent) {}

// The steps are ordered: the deletion widgets must exist before updateMassDeletion sets their text
// and visibility, and massDeletion_ must be set before the focus and default button are chosen at
// the end.
TReviewWindow::TReviewWindow(TChangeReview review, const TDeletionGuard& guard, QWidget* parent)
    : QDialog(parent), review_(std::move(review)), guard_(guard) {
  setObjectName(QStringLiteral("ReviewWindow"));
  setWindowTitle(tr("Review changes - %1").arg(AppTitle()));
  setModal(true);
  setAccessibleName(tr("Review changes"));

  MassDeletionLbl = new QLabel(this);
  MassDeletionLbl->setObjectName(QStringLiteral("MassDeletionLbl"));
  MassDeletionLbl->setTextFormat(Qt::PlainText);
  MassDeletionLbl->setWordWrap(true);
  MassDeletionLbl->setAccessibleName(tr("Warning"));
  MassDeletionLbl->setStyleSheet(
      QStringLiteral("QLabel { background: #fde2e1; color: #8a1111; border: 1px solid #c03030;"
                     " padding: 6px; font-weight: bold; }"));
  ConfirmDeletionsEd = new QLineEdit(this);
  ConfirmDeletionsEd->setObjectName(QStringLiteral("ConfirmDeletionsEd"));
  ConfirmDeletionsEd->setAccessibleName(tr("Number of contacts to delete"));
  // This sets massDeletion_; updateSendBtn below and the default-button choice both depend on it.
  updateMassDeletion();

  CountsLbl = new QLabel(this);
  CountsLbl->setObjectName(QStringLiteral("CountsLbl"));
  CountsLbl->setTextFormat(Qt::PlainText);
  CountsLbl->setWordWrap(true);
  CountsLbl->setAccessibleName(tr("Counts"));
  CountsLbl->setText(CountsText(review_));

  ChangesTree = new QTreeWidget(this);
  ChangesTree->setObjectName(QStringLiteral("ChangesTree"));
  ChangesTree->setAccessibleName(tr("Changes to send"));
  ChangesTree->setColumnCount(3);
  ChangesTree->setHeaderLabels({tr("Change"), tr("Before"), tr("After")});
  ChangesTree->setUniformRowHeights(true);
  ChangesTree->setAlternatingRowColors(true);
  // Columns keep the widths that fillTree sets, and the user can drag them.
  ChangesTree->header()->setSectionResizeMode(QHeaderView::Interactive);
  fillTree();

  auto* buttons = new QDialogButtonBox(this);
  SendBtn = buttons->addButton(tr("&Send"), QDialogButtonBox::AcceptRole);
  SendBtn->setObjectName(QStringLiteral("SendBtn"));
  SendBtn->setAccessibleName(tr("Send"));
  CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setAccessibleName(tr("Cancel"));
  connect(SendBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ConfirmDeletionsEd, &QLineEdit::textChanged, this, &TReviewWindow::updateSendBtn);
  // With no merge attached and no mass deletion, this enables Send. Otherwise Send stays disabled
  // until the typed number matches.
  updateSendBtn();

  MergeLbl = new QLabel(this);
  MergeLbl->setObjectName(QStringLiteral("MergeLbl"));
  MergeLbl->setTextFormat(Qt::PlainText);
  MergeLbl->setWordWrap(true);
  MergeLbl->setAccessibleName(tr("Changes made on the service"));
  MergeLbl->hide();
  // Column 4 holds no item: showMerge puts a QComboBox there, and setAll and takeChoices cast the
  // cell widget to one.
  ConflictsGR = new QTableWidget(0, 5, this);
  ConflictsGR->setObjectName(QStringLiteral("ConflictsGR"));
  ConflictsGR->setAccessibleName(tr("Fields changed on both sides"));
  ConflictsGR->setHorizontalHeaderLabels(
      {tr("Record"), tr("Field"), tr("Mine"), tr("The service's"), tr("Keep")});
  ConflictsGR->verticalHeader()->hide();
  ConflictsGR->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ConflictsGR->setSelectionMode(QAbstractItemView::NoSelection);
  ConflictsGR->hide();
  KeepAllMineBtn = new QPushButton(tr("Keep &mine for all"), this);
  KeepAllMineBtn->setObjectName(QStringLiteral("KeepAllMineBtn"));
  TakeAllServiceBtn = new QPushButton(tr("Take the se&rvice's for all"), this);
  TakeAllServiceBtn->setObjectName(QStringLiteral("TakeAllServiceBtn"));
  KeepAllMineBtn->hide();
  TakeAllServiceBtn->hide();
  // Each combo box's signals are blocked so that takeChoices runs once after all rows are set, not
  // once per row. Index 0 means "Mine" and 1 means "The service's".
  auto setAll = [this](int index) {
    for (int row = 0; row < ConflictsGR->rowCount(); ++row) {
      auto* choice = static_cast<QComboBox*>(ConflictsGR->cellWidget(row, 4));
      const QSignalBlocker quiet(choice);
      choice->setCurrentIndex(index);
    }
    takeChoices();
  };
  connect(KeepAllMineBtn, &QPushButton::clicked, this, [setAll] { setAll(0); });
  connect(TakeAllServiceBtn, &QPushButton::clicked, this, [setAll] { setAll(1); });
  auto* allRow = new QHBoxLayout;
  allRow->addStretch(1);
  allRow->addWidget(KeepAllMineBtn);
  allRow->addWidget(TakeAllServiceBtn);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MassDeletionLbl);
  layout->addWidget(ConfirmDeletionsEd);
  layout->addWidget(MergeLbl);
  layout->addWidget(ConflictsGR);
  layout->addLayout(allRow);
  layout->addWidget(CountsLbl);
  layout->addWidget(ChangesTree, 1);
  layout->addWidget(buttons);
  resize(640, 480);
  // A mass deletion is confirmed first; otherwise Enter sends.
  if (massDeletion_) {
    ConfirmDeletionsEd->setFocus();
    // Making Cancel the default keeps Enter from sending while the deletion count is being typed.
    SendBtn->setDefault(false);
    CancelBtn->setDefault(true);
  } else {
    SendBtn->setDefault(true);
    SendBtn->setFocus();
  }
}

TReviewWindow::~TReviewWindow() = default;

// The accessible name drops the mnemonic marker, so "&Upload" is read out as "Upload". The copy is
// needed because remove changes the string in place.
void TReviewWindow::setAcceptText(const QString& text) {
  SendBtn->setText(text);
  SendBtn->setAccessibleName(QString(text).remove(QLatin1Char('&')));
}

// The deletion and stored-contact counts are formatted in the current locale, so 1234 may read
// "1,234". The label text is only set when the guard is exceeded; otherwise both widgets are
// hidden.
void TReviewWindow::updateMassDeletion() {
  massDeletion_ = ExceedsDeletionGuard(review_, guard_);
  const int deletions = review_.count(TReviewKind::contactDeleted);
  const QLocale locale;
  if (massDeletion_) {
    MassDeletionLbl->setText(
        tr("This store deletes %1 of the %2 contacts the service holds. Deleted contacts "
           "cannot be brought back from the service. To send, type the number of contacts "
           "to delete (%1) below.")
            .arg(locale.toString(deletions), locale.toString(review_.storedContacts)));
    ConfirmDeletionsEd->setPlaceholderText(tr("Number of contacts to delete"));
  }
  MassDeletionLbl->setVisible(massDeletion_);
  ConfirmDeletionsEd->setVisible(massDeletion_);
}

// An undecided conflict disables Send before the deletion check is reached. For 1234 deletions,
// both "1234" and the locale form, such as "1,234", are accepted, with surrounding spaces ignored.
void TReviewWindow::updateSendBtn() {
  if (merge_ && !merge_->AllDecided()) {
    SendBtn->setEnabled(false);
    return;
  }
  if (!massDeletion_) {
    SendBtn->setEnabled(true);
    return;
  }
  // The number as digits, with or without the locale's group separators.
  const QString typed = ConfirmDeletionsEd->text().trimmed();
  const int deletions = review_.count(TReviewKind::contactDeleted);
  SendBtn->setEnabled(typed == QString::number(deletions) ||
                      typed == QLocale().toString(deletions));
}

// One part is added per kind that has entries, in kKinds order. So 3 contacts changed and 1 group
// created read "1 group created, 3 contacts changed". The singular or plural source string is
// chosen here by count == 1, and tr still receives the count for %n.
QString TReviewWindow::CountsText(const TChangeReview& review) {
  QStringList parts;
  for (const TKindTexts& kind : kKinds) {
    const int count = review.count(kind.kind);
    if (count > 0) parts << tr(count == 1 ? kind.one : kind.several, nullptr, count);
  }
  if (parts.isEmpty()) return tr("Nothing to send: the store sends an empty change list.");
  const int operations = review.operationCount();
  const QString total = operations == 1 ? tr("%n change to send", nullptr, operations)
                                        : tr("%n changes to send", nullptr, operations);
  return total + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

// Text fields are looked up in the field table by name. An unknown name trips the assertion in
// debug builds and, without assertions, shows the raw field name.
QString TReviewWindow::FieldLabel(const TFieldChange& change) {
  switch (change.kind) {
    case TFieldChange::Kind::birthday:
      return tr("Birthday");
    case TFieldChange::Kind::groups:
      return tr("Groups");
    case TFieldChange::Kind::userField:
      return tr("User field \u201c%1\u201d").arg(change.field);
    case TFieldChange::Kind::text:
      break;
  }
  const TContactTextField* field = FindTextField(change.field);
  // The client names only the fields of its table.
  Q_ASSERT_X(field, "FieldLabel", "a text field the field table does not know");
  return field ? tr(field->label) : change.field;
}

// Each kind is a separate pass over all entries, so lines stay in entry order under their heading.
// Headings are always expanded. Entry lines are expanded only when the whole review has at most
// kExpandLimit entries. Repainting is suspended while the items are added.
void TReviewWindow::fillTree() {
  const bool expand = int(review_.entries.size()) <= kExpandLimit;
  const QString noName = tr("(no name)");
  ChangesTree->setUpdatesEnabled(false);
  for (const TKindTexts& kind : kKinds) {
    const int count = review_.count(kind.kind);
    if (count == 0) continue;
    auto* heading = new QTreeWidgetItem(ChangesTree, {tr(kind.heading, nullptr, count)});
    QFont bold = heading->font(0);
    bold.setBold(true);
    heading->setFont(0, bold);
    heading->setFirstColumnSpanned(true);
    for (const TReviewEntry& entry : review_.entries) {
      if (entry.kind != kind.kind) continue;
      const QString name = entry.name.isEmpty() ? noName : entry.name;
      auto* line = new QTreeWidgetItem(heading);
      switch (entry.kind) {
        case TReviewKind::groupRenamed:
          line->setText(0, name);
          line->setText(1, entry.previousName);
          line->setText(2, entry.name);
          break;
        case TReviewKind::membershipAdded:
          line->setText(0, name);
          line->setText(2, entry.groupName);
          break;
        case TReviewKind::membershipRemoved:
          line->setText(0, name);
          line->setText(1, entry.groupName);
          break;
        case TReviewKind::dropped:
          // A dropped entry can be a group or a contact, so groups get the prefix that tells them
          // apart.
          line->setText(0, entry.group ? tr("Group %1").arg(name) : name);
          break;
        default:
          line->setText(0, name);
          break;
      }
      // A changed contact whose earlier version is unknown gets a note child in place of a
      // reliable Before column.
      if (entry.kind == TReviewKind::contactChanged && !entry.knownBefore) {
        auto* field = new QTreeWidgetItem(line, {tr("The version before is not known.")});
        field->setFirstColumnSpanned(true);
      }
      for (const TFieldChange& change : entry.fields) {
        auto* field = new QTreeWidgetItem(
            line, {FieldLabel(change), oneLine(change.before), oneLine(change.after)});
        // The tooltips keep the original line breaks that oneLine replaced in the cell text.
        field->setToolTip(1, change.before);
        field->setToolTip(2, change.after);
      }
      if (expand) line->setExpanded(true);
    }
    heading->setExpanded(true);
  }
  ChangesTree->setUpdatesEnabled(true);
  ChangesTree->resizeColumnToContents(0);
  // Column 0 fits its contents plus 16 pixels of padding, capped at 260. Column 1 is fixed at 170.
  ChangesTree->setColumnWidth(0, std::min(ChangesTree->columnWidth(0) + 16, 260));
  ChangesTree->setColumnWidth(1, 170);
}

namespace {

// "e-mail and company": the labels of the fields a merge kept, in the
// window's words.
QString keptFieldsText(const TMergedRecord& record) {
  // Birthday and Groups get their own kinds so that FieldLabel names them. Other names go through
  // FieldLabel as the change's kind stands. Labels are lowercased to sit inside a sentence, and
  // user fields follow. Three labels join as "e-mail, company and birthday"; a single label is
  // returned alone.
  QStringList labels;
  for (const QString& field : record.fields) {
    TFieldChange change;
    change.field = field;
    if (field == QLatin1String("Birthday")) change.kind = TFieldChange::Kind::birthday;
    if (field == QLatin1String("Groups")) change.kind = TFieldChange::Kind::groups;
    labels << TReviewWindow::FieldLabel(change).toLower();
  }
  for (const QString& title : record.userFields)
    labels << TReviewWindow::tr("user field \u201c%1\u201d").arg(title);
  if (labels.size() == 1) return labels.first();
  const QString last = labels.takeLast();
  return TReviewWindow::tr("%1 and %2").arg(labels.join(QStringLiteral(", ")), last);
}

struct TConflictTexts {
  QString field, mine, theirs;
};

// Whole-record conflicts put fixed action texts in the Mine and Service's columns in place of
// values. Field conflicts show the field's label and both values, and a group's only field is its
// name. userField is checked before the Birthday name, so a user field titled Birthday keeps its
// user-field label.
TConflictTexts conflictTexts(const TMergeConflict& conflict) {
  using K = TMergeConflict::Kind;
  switch (conflict.kind) {
    case K::changedHereRemovedThere:
      return {TReviewWindow::tr("Changed here, removed on the service"),
              TReviewWindow::tr("Create it again with my fields"), TReviewWindow::tr("Let it go")};
    case K::removedHereChangedThere:
      return {TReviewWindow::tr("Deleted here, changed on the service"),
              TReviewWindow::tr("Delete it anyway"),
              TReviewWindow::tr("Keep the service's record")};
    case K::groupRemovedThere:
      return {TReviewWindow::tr("Removed on the service, still holds contacts here"),
              TReviewWindow::tr("Create the group again"),
              TReviewWindow::tr("Let the memberships go")};
    case K::field:
      break;
  }
  TFieldChange change;
  change.field = conflict.field;
  if (conflict.userField)
    change.kind = TFieldChange::Kind::userField;
  else if (conflict.field == QLatin1String("Birthday"))
    change.kind = TFieldChange::Kind::birthday;
  const QString label =
      conflict.group ? TReviewWindow::tr("Name") : TReviewWindow::FieldLabel(change);
  return {label, conflict.mine, conflict.theirs};
}

}  // namespace

// The table rows are built in the order of merge.conflicts, and takeChoices depends on that index
// match. When there are conflicts, Cancel becomes the default button, and the closing
// updateSendBtn keeps Send disabled until every row is decided.
void TReviewWindow::showMerge(TMerge& merge) {
  merge_ = &merge;
  QStringList notes;
  const QString noName = tr("(no name)");
  for (const TMergedRecord& record : merge.merged)
    notes << tr("%1: %2 kept as changed on the service")
                 .arg(record.name.isEmpty() ? noName : record.name, keptFieldsText(record));
  for (const TLookAlike& alike : merge.lookAlikes)
    notes << tr("%1: new here, and looks like a contact the service gained meanwhile; both are "
                "kept")
                 .arg(alike.name.isEmpty() ? noName : alike.name);
  MergeLbl->setText(notes.join(QLatin1Char('\n')));
  MergeLbl->setVisible(!notes.isEmpty());

  const int rows = int(merge.conflicts.size());
  ConflictsGR->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    const TMergeConflict& conflict = merge.conflicts[size_t(row)];
    const TConflictTexts texts = conflictTexts(conflict);
    const QString name = conflict.name.isEmpty() ? noName : conflict.name;
    ConflictsGR->setItem(row, 0,
                         new QTableWidgetItem(conflict.group ? tr("Group %1").arg(name) : name));
    ConflictsGR->setItem(row, 1, new QTableWidgetItem(texts.field));
    ConflictsGR->setItem(row, 2, new QTableWidgetItem(oneLine(texts.mine)));
    ConflictsGR->setItem(row, 3, new QTableWidgetItem(oneLine(texts.theirs)));
    auto* choice = new QComboBox(ConflictsGR);
    choice->setObjectName(QStringLiteral("KeepCB%1").arg(row));
    choice->setAccessibleName(tr("Version to keep of %1, %2").arg(name, texts.field));
    choice->addItem(tr("Mine"));
    choice->addItem(tr("The service's"));
    choice->setPlaceholderText(tr("Choose"));
    // An undecided conflict gets index -1, which shows the "Choose" placeholder. The signal is
    // connected only afterwards, so setting the initial index does not call takeChoices.
    choice->setCurrentIndex(conflict.choice == TMergeConflict::Choice::mine     ? 0
                            : conflict.choice == TMergeConflict::Choice::theirs ? 1
                                                                                : -1);
    connect(choice, &QComboBox::currentIndexChanged, this, [this] { takeChoices(); });
    ConflictsGR->setCellWidget(row, 4, choice);
  }
  ConflictsGR->resizeColumnsToContents();
  ConflictsGR->horizontalHeader()->setStretchLastSection(true);
  ConflictsGR->setVisible(rows > 0);
  KeepAllMineBtn->setVisible(rows > 0);
  TakeAllServiceBtn->setVisible(rows > 0);
  if (rows > 0) {
    SendBtn->setDefault(false);
    CancelBtn->setDefault(true);
  }
  updateSendBtn();
}

// Every row's choice is rewritten on each call, mapping row n to merge_->conflicts[n]. Index -1
// maps back to undecided. The signal is emitted before Send is re-enabled or disabled.
void TReviewWindow::takeChoices() {
  if (!merge_) return;
  for (int row = 0; row < ConflictsGR->rowCount(); ++row) {
    const int index = static_cast<QComboBox*>(ConflictsGR->cellWidget(row, 4))->currentIndex();
    merge_->conflicts[size_t(row)].choice = index == 0   ? TMergeConflict::Choice::mine
                                            : index == 1 ? TMergeConflict::Choice::theirs
                                                         : TMergeConflict::Choice::undecided;
  }
  emit DecisionsChanged();
  updateSendBtn();
}

// The deletion warning, counts and tree are rebuilt from the new review. The conflict table,
// merge_ and the default button are left as they were.
void TReviewWindow::setReview(TChangeReview review) {
  review_ = std::move(review);
  updateMassDeletion();
  CountsLbl->setText(CountsText(review_));
  ChangesTree->clear();
  fillTree();
  updateSendBtn();
}
