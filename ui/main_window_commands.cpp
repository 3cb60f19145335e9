// The main window's commands that open a dialog, and the store command.
// (Placeholders until the dialogs land.)
#include "main_window.h"

void TMainFormCont::ConAddBtnClick() {}
void TMainFormCont::ConEditBtnClick() {}
void TMainFormCont::ContactsLBDblClick() {}
void TMainFormCont::GrAddBtnClick() {}
void TMainFormCont::GrEditBtnClick() {}
void TMainFormCont::GroupsLBDblClick() {}
void TMainFormCont::ConAddGrBtnClick() {}
void TMainFormCont::ConRemGrBtnClick() {}
void TMainFormCont::StoreBtnClick() {}
