// The save-file question every window asks: one dialog with the window's
// filter (Qt's "Text (*.txt);;All (*)" form), the extension added when the
// name has none, and a proposed name preselected. Empty when cancelled.
#pragma once

#include <QString>

class QWidget;

QString AskSaveFile(QWidget* parent, const QString& filter, const QString& suffix = QString(),
    const QString& proposed = QString());
