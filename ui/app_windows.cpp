/*
 * Builds the five windows in a fixed order and tears them down in the reverse one. create()
 * publishes each window in its global right after it is made, and destroy() clears the global
 * before the window is deleted. The main window is made first because the dialogs take it as their
 * parent.
 */
#include "app_windows.h"

#include "edit_cont_form.h"
#include "edit_group_form.h"
#include "edit_user_field_frm.h"
#include "globals.h"
#include "main_window.h"
#include "sel_group_form.h"

namespace {

template <typename T, typename... Args>
void create(std::unique_ptr<T>& window, T*& global, Args&&... args) {
  window = std::make_unique<T>(std::forward<Args>(args)...);
  global = window.get();
}

// Clears a window's global reference before the window goes.
template <typename T>
void destroy(std::unique_ptr<T>& window, T*& global) {
  // A global that already points at another window is left as it is.
  if (global == window.get()) global = nullptr;
  window.reset();
}

}  // namespace

TAppWindows::TAppWindows(QSettings* settings, const QString& sessionPath) {
  create(mainForm_, MainFormCont, settings, sessionPath);
  create(editCont_, EditContForm, mainForm_.get());
  create(editGroup_, EditGroupForm, mainForm_.get());
  create(selGroup_, SelGroupForm, mainForm_.get());
  create(editUserField_, EditUserFieldFrm, mainForm_.get());
}

TAppWindows::~TAppWindows() {
  destroy(editUserField_, EditUserFieldFrm);
  destroy(selGroup_, SelGroupForm);
  destroy(editGroup_, EditGroupForm);
  destroy(editCont_, EditContForm);
  destroy(mainForm_, MainFormCont);
}
