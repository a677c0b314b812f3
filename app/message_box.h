// Message boxes of the program: an OK button, a caption, an optional
// exclamation icon, modal to their owner.  The main dialog is handed the way
// it shows them (app/desktop_services.h); a test hands it a recorder, so
// that nothing waits for a click.
#pragma once

#include <functional>
#include <string>

#include "window/window_calls.h"

class QWidget;

struct MessageBoxCall {
  std::string text;
  std::string caption;
  MessageIcon icon;
  // A control of the owner that still takes clicks while the box is up (the
  // search's Cancel), or null.
  QWidget* stillClickable = nullptr;
};

// Shows the box and returns when it has been dismissed.  The box keeps the
// program's other windows from input as a modal box does, but the window
// system's close request still reaches them: a box never stops the operator
// from closing the program.  Escape is the box's OK.
void ShowMessageBox(QWidget* owner, const MessageBoxCall& call);
using MessageBoxShower = std::function<void(QWidget* owner, const MessageBoxCall& call)>;

// True while a box is shown: a caller of ShowMessageBox is waiting on the
// program's stack for the box to be dismissed.
bool MessageBoxShown();

// Dismisses every box that is shown, as its OK would; each ShowMessageBox
// returns once the event loop comes back to it.
void DismissMessageBoxes();
