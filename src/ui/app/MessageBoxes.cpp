#include "ui/app/MessageBoxes.h"

#include "app/Logger.h"
#include "ui/app/QtText.h"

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

void FitTitle(QMessageBox& box)
{
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    const int needed = fm.horizontalAdvance(box.windowTitle()) + TitleBarButtons;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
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
