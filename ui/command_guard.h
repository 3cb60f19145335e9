#pragma once
// Every user command runs inside RunCommand: an error that leaves it is shown
// in a critical message box captioned with the application title, and the
// event loop goes on. Qt does not let exceptions cross its event loop.
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

class QWidget;

// Runs command; shows what() of a std::exception in an error box. Returns
// false when an error was shown, or when the command did not run because a
// command that talks to the service is running (whatever asked for it: a
// key, a menu, a drop, an accessibility action, a timer).
bool RunCommand(QWidget* parent, const std::function<void()>& command);

// Connects a control's signal to a command of a window: the command runs
// inside RunCommand, so no command can leave the guard out, and none starts
// while another talks to the service. Every user command is wired this way.
template <typename Sender, typename Signal, typename Window>
QMetaObject::Connection ConnectCommand(Sender* sender, Signal signal, Window* window,
                                       void (Window::*command)()) {
  return QObject::connect(sender, signal, window, [window, command] {
    RunCommand(window, [window, command] { (window->*command)(); });
  });
}

// Shows a modal message box and returns the button the user chose. The text
// is shown as plain text: texts from outside (the service's status line and
// answers, transport errors, file names) may hold markup, which must neither
// format the box nor become a link.
QMessageBox::StandardButton ShowMessage(
    QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The error box of the guard: critical, captioned with the application title.
void ShowErrorBox(QWidget* parent, const QString& text);

// The application title, "Pellucard".
QString AppTitle();

// Gives the application object its name (the application title) and its
// version, and, with a window system (a QGuiApplication), the program's icon
// and the name of its desktop file. Called once at start-up, right after the
// application object has been made.
void SetUpApplication(const QString& version);

// Shows the wait cursor while it lives.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
