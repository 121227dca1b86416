// The one way the windows tell the user that something failed: a message box
// over the window the user is in, laid out so its title and text show whole.
// What failed also goes to the log, under the caller's name.
#pragma once

#include <QMessageBox>
#include <QString>

class QAction;
class QWidget;

// Shows `text` as a warning titled `title` over `parent` and logs it under
// `source` (none when the caller logged it already); returns when the
// user has closed it.
void ShowFailure(QWidget* parent, const char* source, const QString& title, const QString& text);

// Asks `text` under `title` over `parent` with the given buttons (the
// first of `defaultButton` or Qt's choice as default) in a box whose title
// shows whole; returns the button the user chose (Escape gives the box's
// escape button, or NoButton when it has none).
QMessageBox::StandardButton AskUser(QWidget* parent, QMessageBox::Icon icon, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A command's text as a box's title: "Save file ..." gives "Save file".
QString CommandTitle(const QAction* command);

// Widens a box so a window manager need not cut its title: a title bar
// shows the title beside its buttons, a box is as wide as its text.
void FitTitle(QMessageBox& box);
