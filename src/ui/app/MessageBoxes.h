// The one way the windows tell the user that something failed: a message box
// over the window the user is in, laid out so its title and text show whole.
// What failed also goes to the log, under the caller's name.
#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// Shows `text` as a warning titled `title` over `parent` and logs it under
// `source` (none when the caller logged it already); returns when the
// user has closed it.
void ShowFailure(QWidget* parent, const char* source, const QString& title, const QString& text);

// Widens a box so a window manager need not cut its title: a title bar
// shows the title beside its buttons, a box is as wide as its text.
void FitTitle(QMessageBox& box);
