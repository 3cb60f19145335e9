#pragma once
// Every user command runs inside RunCommand: an error that leaves it is shown
// in a critical message box captioned with the application title, and the
// event loop goes on. Qt does not let exceptions cross its event loop.
#include <QString>
#include <exception>
#include <functional>

class QWidget;

// Runs command; shows what() of a std::exception in an error box. Returns
// false when an error was shown.
bool RunCommand(QWidget* parent, const std::function<void()>& command);

// The application title, "Pellucard".
QString AppTitle();

// Shows the wait cursor while it lives.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};
