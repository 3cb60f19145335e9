#pragma once
// The review window: every change that a store would send, grouped by kind
// (groups created, renamed, deleted; contacts created, changed, deleted;
// memberships added and removed; records that are dropped without being
// sent), with the counts at the top and, for each created or changed
// contact, its fields before and after. "Send" accepts, "Cancel" rejects.
//
// It reads the book through BuildChangeReview (client/book/change_review.h) and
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
class QTableWidget;
class QTreeWidget;
class TYContacts;
struct TMerge;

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

  // After the check before a store: marks the records whose merge kept
  // changes made on the service, points out look-alikes, and lists the
  // conflicts, each with both values and a choice ("Mine" / "The
  // service's"), written into merge as the user chooses. Send waits until
  // every conflict is decided. merge must outlive the window.
  void showMerge(TMerge& merge);
  // The changes to send again (after a choice changed what the merge sends).
  void setReview(TChangeReview review);

  QLabel* MergeLbl = nullptr;           // hidden without a merge to tell about
  QTableWidget* ConflictsGR = nullptr;  // hidden without conflicts
  QPushButton* KeepAllMineBtn = nullptr;
  QPushButton* TakeAllServiceBtn = nullptr;

  QLabel* CountsLbl;
  QLabel* MassDeletionLbl;        // hidden unless massDeletion()
  QLineEdit* ConfirmDeletionsEd;  // hidden unless massDeletion()
  QTreeWidget* ChangesTree;
  QPushButton* SendBtn;
  QPushButton* CancelBtn;

 signals:
  // The user changed the choice of a conflict.
  void DecisionsChanged();

 private:
  void fillTree();
  void updateSendBtn();
  void takeChoices();
  void updateMassDeletion();

  TChangeReview review_;
  TDeletionGuard guard_;
  bool massDeletion_ = false;
  TMerge* merge_ = nullptr;
};
