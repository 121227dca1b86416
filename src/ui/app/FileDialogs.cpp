/*
 * Shows a modal save dialog with an optional default suffix and proposed name, and returns the
 * chosen path, or an empty string when the user cancels.
 */
#include "ui/app/FileDialogs.h"

#include <QFileDialog>

QString AskSaveFile(QWidget* parent, const QString& filter, const QString& suffix, const QString& proposed)
{
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
