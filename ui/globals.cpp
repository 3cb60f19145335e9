/*
 * Each pointer stays null until start-up code assigns it.
 */
#include "globals.h"

TYContacts* YContacts = nullptr;
TMainFormCont* MainFormCont = nullptr;
TEditContForm* EditContForm = nullptr;
TEditGroupForm* EditGroupForm = nullptr;
TSelGroupForm* SelGroupForm = nullptr;
TEditUserFieldFrm* EditUserFieldFrm = nullptr;
