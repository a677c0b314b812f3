// The status line as assistive technology sees it: a status bar whose name
// is the text it shows, so that a screen reader hears each new status.
#pragma once

class QWidget;

// Marks `label` (a StaticText) as the window's status line and installs, once,
// the accessibility factory that presents such a label as a status bar.
// Every change of its text is announced as a change of its name.
void MarkAsStatusLine(QWidget* label);
