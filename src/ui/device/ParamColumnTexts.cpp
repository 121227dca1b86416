#include "ui/device/ParamColumnTexts.h"

#include "model/KtParam.h"
#include "ui/app/QtText.h"
#include "ui/device/ParamGridModel.h"
#include "ui/device/WorkListPage.h"

#include <QTableView>

#include <exception>

namespace
{

void AddText(QStringList& list, const std::string& text)
{
    if (!text.empty())
        list << Utf8(text);
}

// Only the widest few matter; keeping them all would measure thousands.
QStringList Widest(const QStringList& texts, const QTableView* view)
{
    const QFontMetrics fm = view->fontMetrics();
    int best = 0;
    QString widest;
    for (const QString& t : texts) {
        const int w = fm.horizontalAdvance(t);
        if (w > best) {
            best = w;
            widest = t;
        }
    }
    return widest.isEmpty() ? QStringList() : QStringList { widest };
}

// Each column: its texts, and its width now as the floor.
std::vector<TColumnTexts> Columns(const QTableView* grid, const std::vector<const QStringList*>& texts,
    int markWidth, const std::vector<int>& extras = {})
{
    std::vector<TColumnTexts> columns;
    for (size_t c = 0; c < texts.size(); ++c) {
        TColumnTexts column;
        if (texts[c])
            column.Texts = Widest(*texts[c], grid);
        column.Minimum = grid->columnWidth(static_cast<int>(c));
        column.Extra = (c == 0 ? markWidth : 0) + (c < extras.size() ? extras[c] : 0);
        // Names, units and defaults are short; titles and list texts may
        // not be, and are elided past a share of a default window.
        column.ContentMaximum = c == 0 ? 100000 : 300;
        columns.push_back(column);
    }
    return columns;
}

} // namespace

TParamTexts ParamTextsOf(const TKtDevice* device)
{
    TParamTexts t;
    if (!device)
        return t;
    for (const auto& group : device->Groups) {
        if (!IsShown(*group))
            continue;
        for (const auto& param : *group) {
            if (!IsShown(*param))
                continue;
            AddText(t.Names, param->Name);
            AddText(t.Titles, param->GetTitle());
            AddText(t.Units, param->GetUnits());
            AddText(t.Defaults, param->Default);
            AddText(t.Access, param->Change);
            try {
                AddText(t.Addresses, ParamCellText(nullptr, *param, pgcAddr));
                // Each entry alone, and a bit field's zero (where every
                // field names its zero state, joined).
                if (param->ItemCount() > 0)
                    AddText(t.Values, ValueText(nullptr, *param, 0, false));
                for (int i = 0; i < param->ItemCount(); ++i)
                    AddText(t.Values, ValueText(nullptr, *param, param->Item(i)->Value, false));
            } catch (const std::exception&) {
                // A parameter whose coding cannot be shown widens nothing.
            }
        }
    }
    return t;
}

void FitParamGridColumns(QTableView* grid, const TKtDevice* device, int markWidth)
{
    const TParamTexts t = ParamTextsOf(device);
    // Id, Addr, Description, Value, Units, Default, RW, Note.
    FitColumnsToTexts(grid,
        Columns(grid,
            { &t.Names, &t.Addresses, &t.Titles, &t.Values, &t.Units, &t.Defaults, &t.Access, nullptr },
            markWidth));
}

void FitWorkGridColumns(QTableView* grid, const TKtDevice* device, int markWidth)
{
    const TParamTexts t = ParamTextsOf(device);
    // Id, Description, Value, Units, Default, Note.
    FitColumnsToTexts(
        grid, Columns(grid, { &t.Names, &t.Titles, &t.Values, &t.Units, &t.Defaults, nullptr }, markWidth));
}

void FitParamFileColumns(QTableView* grid, const TKtDevice* device, int markWidth, int valuePad)
{
    const TParamTexts t = ParamTextsOf(device);
    // Id, Description, Value, Units, Device value, Default, Comment.
    FitColumnsToTexts(grid,
        Columns(grid, { &t.Names, &t.Titles, &t.Values, &t.Units, &t.Values, &t.Defaults, nullptr },
            markWidth, { 0, 0, valuePad, 0, valuePad }));
}
