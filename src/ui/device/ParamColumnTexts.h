// The longest texts the parameter tables of one device type show, per kind
// of column, so their default widths fit names, list values and units.
#pragma once

#include "ui/app/TextWidths.h"

class QTableView;
class TKtDevice;

struct TParamTexts {
    QStringList Names; // the Id column
    QStringList Addresses;
    QStringList Titles;
    QStringList Values; // every list entry's text ("3 : Run")
    QStringList Units;
    QStringList Defaults;
    QStringList Access; // RW, RO, WO
};

// The texts of every parameter the views list (hidden ones only in factory
// mode); empty lists without a device.
TParamTexts ParamTextsOf(const TKtDevice* device);

// Widens the columns of the device window's table, the work list's table and
// a parameter file's table to their headers in the language in use and the
// device's texts; never narrows one (a width the user chose stays).
// `markWidth` is what the Id column paints before the name; `valuePad` what
// the file view keeps free right of its value columns.
void FitParamGridColumns(QTableView* grid, const TKtDevice* device, int markWidth);
void FitWorkGridColumns(QTableView* grid, const TKtDevice* device, int markWidth);
void FitParamFileColumns(QTableView* grid, const TKtDevice* device, int markWidth, int valuePad);
