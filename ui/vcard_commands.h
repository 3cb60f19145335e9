#pragma once
// The window's vCard commands: "Import contacts..." reads a file, shows what
// it holds and adds the cards as new contacts; "Export contacts..." writes
// all contacts, the group's or the selected ones to a file. They see the
// window through TWindowSide only.
#include <QCoreApplication>

class TWindowSide;

class TVCardCommands {
  // Its texts are the main window's.
  Q_DECLARE_TR_FUNCTIONS(TMainFormCont)

 public:
  explicit TVCardCommands(TWindowSide& window);

  void importContacts();
  void exportContacts();

 private:
  TWindowSide& window_;
};
