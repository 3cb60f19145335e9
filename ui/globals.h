#pragma once
// The application-wide objects: the one address book and the five windows,
// created once at start-up (main window first) and kept for the whole run.
class TYContacts;
class TMainFormCont;
class TEditContForm;
class TEditGroupForm;
class TSelGroupForm;
class TEditUserFieldFrm;

extern TYContacts* YContacts;  // owned by the main window
extern TMainFormCont* MainFormCont;
extern TEditContForm* EditContForm;
extern TEditGroupForm* EditGroupForm;
extern TSelGroupForm* SelGroupForm;
extern TEditUserFieldFrm* EditUserFieldFrm;
