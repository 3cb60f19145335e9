#pragma once
// The windows of one run: the main window first, then the four dialogs (the
// contact editor, the group editor, the group selection, the user-field
// dialog) as its children, each published in its global (globals.h) for as
// long as it lives. Destroyed in reverse order, every global cleared before
// its window goes, the main window last (which writes the session file).
// The program's start-up and the widget tests both build their windows here.
#include <QString>
#include <memory>

class QSettings;
class TMainFormCont;
class TEditContForm;
class TEditGroupForm;
class TSelGroupForm;
class TEditUserFieldFrm;

class TAppWindows {
 public:
  // settings and sessionPath as for TMainFormCont.
  explicit TAppWindows(QSettings* settings,
                       const QString& sessionPath = QStringLiteral("LastSession.ini"));
  ~TAppWindows();
  TAppWindows(const TAppWindows&) = delete;
  TAppWindows& operator=(const TAppWindows&) = delete;

  TMainFormCont& mainForm() const { return *mainForm_; }

 private:
  std::unique_ptr<TMainFormCont> mainForm_;
  std::unique_ptr<TEditContForm> editCont_;
  std::unique_ptr<TEditGroupForm> editGroup_;
  std::unique_ptr<TSelGroupForm> selGroup_;
  std::unique_ptr<TEditUserFieldFrm> editUserField_;
};
