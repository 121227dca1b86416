// Finds texts a window shows cut: a label, button, check box, radio button,
// group title, tab, column header or tree item whose text needs more room
// than the widget (or header section, or tree column) gives it.
#pragma once

#include <QString>

#include <vector>

class QWidget;

struct TCutText {
    QString Widget; // object names (or class names) from the window down
    QString Text;
    int Needed = 0; // pixels the text needs
    int Given = 0; // pixels it gets
};

// Every cut text among the visible widgets of `window` (itself included).
std::vector<TCutText> FindCutTexts(QWidget* window);

// One line per cut text, for a test's failure message.
QString DescribeCutTexts(const std::vector<TCutText>& cuts);

// "Dialog/Group/Label": the widget's path below its window.
QString WidgetPath(const QWidget* widget);
