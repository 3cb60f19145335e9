#pragma once
// Taking pending changes back: "Revert changes" of the current contact or
// group (the record goes back to what the service holds; a new one leaves
// the book), and "Restore from snapshot...", which makes the book a
// snapshot's again as changes sent through the store's review. The flow
// sees the window through TWindowSide only.
#include <QCoreApplication>

class TStoreFlow;
class TWindowSide;

class TRestoreFlow {
  // Its texts are the main window's.
  Q_DECLARE_TR_FUNCTIONS(TMainFormCont)

 public:
  // store: the flow that sends a restore's changes.
  TRestoreFlow(TWindowSide& window, TStoreFlow& store);

  void revertContact();
  // Nothing while the group list highlights a contact's groups.
  void revertGroup();
  void restoreSnapshot();

 private:
  TWindowSide& window_;
  TStoreFlow& store_;
};
