/*
 * Builds the modal message boxes of the windows and makes each wide enough for its title.
 * ShowFailure and AskUser both construct the box, pass it through FitTitle and then call exec,
 * which blocks until the user answers; FitTitle has to come before exec to affect the layout
 * shown.
 */
#include "ui/app/MessageBoxes.h"

#include "app/Logger.h"
#include "ui/app/QtText.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace
{

// Room a title bar takes beside the title: icon and the window buttons.
constexpr int TitleBarButtons = 140;

} // namespace

QString CommandTitle(const QAction* command)
{
    // Mnemonic marks go first, then trailing dots and spaces in any mix: "&Save file ..." gives
    // "Save file". Dots inside the text stay.
    QString title = command->text().remove(QLatin1Char('&'));
    while (title.endsWith(QLatin1Char('.')) || title.endsWith(QLatin1Char(' ')))
        title.chop(1);
    return title;
}

void FitTitle(QMessageBox& box)
{
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    // A title 200 pixels wide asks for 340.
    const int needed = fm.horizontalAdvance(box.windowTitle()) + TitleBarButtons;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // The widening relies on the message box using a grid layout; with any other layout the box
    // keeps its natural width.
    if (!grid)
        return;
    // A spacer across the whole last row: the box grows, its texts keep their places.
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
        1, grid->columnCount());
}

void ShowFailure(QWidget* parent, const char* source, const QString& title, const QString& text)
{
    if (source)
        Log(source, ToStd(title + QStringLiteral(" : ") + text));
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    FitTitle(box);
    box.exec();
}

QMessageBox::StandardButton AskUser(QWidget* parent, QMessageBox::Icon icon, const QString& title,
    const QString& text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    FitTitle(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
