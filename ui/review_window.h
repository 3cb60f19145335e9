#pragma once
// The review window: every change that a store would send, grouped by kind
// (groups created, renamed, deleted; contacts created, changed, deleted;
// memberships added and removed; records that are dropped without being
// sent), with the counts at the top and, for each created or changed
// contact, its fields before and after. "Send" accepts, "Cancel" rejects.
//
// It reads the book through BuildChangeReview (client/change_review.h) and
// changes nothing, and it needs no network: any command that is about to
// hand pending changes on can show it, naming its own accepting button.
//
// When the deletions exceed the guard, a warning heads the window and the
// accepting button waits until the number of contact deletions is typed
// into ConfirmDeletionsEd.
#include <QDialog>

#include "change_review.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TYContacts;

class TReviewWindow : public QDialog {
  Q_OBJECT

 public:
  TReviewWindow(const TYContacts& book, const TDeletionGuard& guard, QWidget* parent = nullptr);
  // A review built already (BuildChangeReview); the book must not change
  // while the window is open.
  TReviewWindow(TChangeReview review, const TDeletionGuard& guard, QWidget* parent = nullptr);
  ~TReviewWindow() override;

  const TChangeReview& review() const { return review_; }
  // Whether the deletions exceed the guard (the window asks for the number).
  bool massDeletion() const { return massDeletion_; }
  // The accepting button's text; "Send" unless a caller names another.
  void setAcceptText(const QString& text);

  // "3 contacts changed, 1 group created", or "Nothing to send".
  static QString CountsText(const TChangeReview& review);
  // A contact field's name as the window shows it ("First name", "Birthday").
  static QString FieldLabel(const TFieldChange& change);

  QLabel* CountsLbl;
  QLabel* MassDeletionLbl;        // hidden unless massDeletion()
  QLineEdit* ConfirmDeletionsEd;  // hidden unless massDeletion()
  QTreeWidget* ChangesTree;
  QPushButton* SendBtn;
  QPushButton* CancelBtn;

 private:
  void fillTree();
  void updateSendBtn();

  TChangeReview review_;
  bool massDeletion_ = false;
};
