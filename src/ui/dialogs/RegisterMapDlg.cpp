/*
 * Previews a register map read from a file and imports it as a device type. LoadMap stores the
 * parsed map in FMap, proposes a type name and title, and has ShowMap fill the preview.
 * UpdateState decides from the map, the type name and the replace box whether importing is
 * allowed, and it runs again when one of these changes. Import takes that decision from the
 * enabled state of ButtonImport, writes the description and reloads the type; the button handler
 * closes the dialog only if this succeeds.
 */
#include "ui/dialogs/RegisterMapDlg.h"

#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "model/KtDeviceFactory.h"
#include "ui/app/QtText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace
{

// The order is shared with the texts array in ShowMap and the header labels in retranslateUi. A
// column added or moved here must be changed in both places too, or values appear under the wrong
// heading.
enum TGridColumn {
    ColLine,
    ColName,
    ColRegister,
    ColAddress,
    ColTitle,
    ColUnits,
    ColCoding,
    ColMin,
    ColMax,
    ColDefault,
    ColGroup,
    ColCount
};

} // namespace

TRegisterMapDialog::TRegisterMapDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RegisterMapDialog"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FileLabel = new QLabel(this);
    FileLabel->setObjectName(QStringLiteral("FileLabel"));
    ColumnsLabel = new QLabel(this);
    ColumnsLabel->setObjectName(QStringLiteral("ColumnsLabel"));
    ColumnsLabel->setWordWrap(true);
    RuleLabel = new QLabel(this);
    RuleLabel->setObjectName(QStringLiteral("RuleLabel"));
    RuleLabel->setWordWrap(true);

    RowsGrid = new QTableWidget(0, ColCount, this);
    RowsGrid->setObjectName(QStringLiteral("RowsGrid"));
    RowsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RowsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RowsGrid->verticalHeader()->setVisible(false);
    RowsGrid->horizontalHeader()->setStretchLastSection(true);
    MessageList = new QListWidget(this);
    MessageList->setObjectName(QStringLiteral("MessageList"));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(RowsGrid);
    splitter->addWidget(MessageList);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    TypeEdit = new QLineEdit(this);
    TypeEdit->setObjectName(QStringLiteral("TypeEdit"));
    TypeEdit->setMaxLength(64);
    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    ReplaceCheck = new QCheckBox(this);
    ReplaceCheck->setObjectName(QStringLiteral("ReplaceCheck"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    auto* form = new QFormLayout();
    FTypeLabel = new QLabel(this);
    FTitleLabel = new QLabel(this);
    form->addRow(FTypeLabel, TypeEdit);
    form->addRow(FTitleLabel, TitleEdit);

    auto* buttons = new QDialogButtonBox(this);
    ButtonImport = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    ButtonImport->setObjectName(QStringLiteral("ButtonImport"));
    ButtonCancel = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Not connected straight to accept, because a failed import must leave the dialog open.
    connect(ButtonImport, &QPushButton::clicked, this, [this] { ButtonImportClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The title needs no such connection: it does not affect whether the import is allowed, and
    // Import replaces an empty one with the type name.
    connect(TypeEdit, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    connect(ReplaceCheck, &QCheckBox::toggled, this, [this] { UpdateState(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileLabel);
    layout->addWidget(ColumnsLabel);
    layout->addWidget(RuleLabel);
    layout->addWidget(splitter, 1);
    layout->addLayout(form);
    layout->addWidget(ReplaceCheck);
    layout->addWidget(StatusLabel);
    layout->addWidget(buttons);
    resize(900, 600);
    retranslateUi();
    UpdateState();
}

void TRegisterMapDialog::LoadMap(const std::string& path)
{
    FPath = path;
    FMap = ReadRegisterMapFile(path);
    // Until this is set, UpdateState keeps the import disabled and retranslateUi skips ShowMap.
    FLoaded = true;
    // The path is taken as UTF-8, and only the last extension is dropped: "pump v2.1.csv" gives
    // "pump v2.1".
    const std::string stem = std::filesystem::u8path(path).stem().u8string();
    std::string proposed;
    // Works byte by byte, turning whatever is not alphanumeric, '-' or '.' into '_', so "pump
    // v2.1" becomes "pump_v2.1". The cast is needed because isalnum is undefined for negative char
    // values, which bytes of non-ASCII text can be.
    for (char c : stem)
        proposed += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    // CheckTypeName returns an empty text for an acceptable name and the objection otherwise. A
    // rejected proposal leaves the field empty for the user to fill.
    TypeEdit->setText(Utf8(CheckTypeName(proposed).empty() ? proposed : std::string()));
    TitleEdit->setText(Utf8(stem));
    ShowMap();
    // Needed although TypeEdit is connected: setText sends no signal when the text stays the same,
    // as with a second file of the same name, and the status would still describe the previous
    // map.
    UpdateState();
}

void TRegisterMapDialog::ShowMap()
{
    FileLabel->setText(tr("Register map: %1").arg(Utf8(FPath)));
    QStringList columns;
    for (const TRegMapColumn& c : FMap.Columns)
        columns << (c.Field == TRegMapField::Unknown
                ? tr("%1 (ignored)").arg(Utf8(c.Header))
                : Utf8(c.Header) + QStringLiteral(" = ") + Utf8(RegMapFieldName(c.Field)));
    ColumnsLabel->setText(
        tr("Columns (%1 separated): %2").arg(Utf8(FMap.SeparatorName()), columns.join(QStringLiteral(", "))));
    RuleLabel->setText(tr("Addresses: %1").arg(Utf8(FMap.RuleText())));

    // Limits the preview only, not the import: of 250 rows 100 are shown, of 40 all 40.
    const int shown = std::min<int>(static_cast<int>(FMap.Rows.size()), MaxPreviewRows);
    RowsGrid->setRowCount(shown);
    for (int r = 0; r < shown; ++r) {
        const TRegMapRow& row = FMap.Rows[static_cast<size_t>(r)];
        const std::string texts[ColCount]
            = { IntToStr(row.Line), row.Name, IntToStr(row.Register), row.AddressText, row.Title, row.Units,
                  row.CodingText(), row.Min, row.Max, row.Default, row.Group };
        // The grid owns its items and deletes the one it replaces, so loading another map over
        // this one leaks nothing.
        for (int c = 0; c < ColCount; ++c)
            RowsGrid->setItem(r, c, new QTableWidgetItem(Utf8(texts[c])));
    }
    RowsGrid->resizeColumnsToContents();

    MessageList->clear();
    for (const TRegMapMessage& m : FMap.Messages) {
        // Passing the list as parent appends the item and gives the list ownership, so nothing
        // else has to add or delete it.
        auto* item = new QListWidgetItem(Utf8(m.ToString()), MessageList);
        if (m.Error)
            item->setForeground(Qt::red);
    }
    // The counters can exceed the stored messages: 180 errors and 40 warnings with 200 messages
    // give "... and 20 more". The arithmetic is unsigned, so it relies on the counters together
    // being no smaller than the number of messages.
    const size_t omitted = FMap.Errors + FMap.Warnings - FMap.Messages.size();
    if (omitted > 0)
        new QListWidgetItem(tr("... and %1 more").arg(static_cast<qulonglong>(omitted)), MessageList);
}

// Shows the first obstacle that applies, from a missing map to an existing type, or the number of
// parameters if there is none. The order matters, since each branch assumes the earlier ones did
// not apply.
void TRegisterMapDialog::UpdateState()
{
    const std::string type = ToStd(TypeEdit->text().trimmed());
    const std::string bad = CheckTypeName(type);
    // The database is asked only about an acceptable name; for a rejected one exists stays false
    // and the replace box is disabled.
    const bool exists = bad.empty() && DeviceTypeExists(type);
    ReplaceCheck->setEnabled(exists);
    QString status;
    if (!FLoaded)
        status = tr("No register map.");
    else if (FMap.HasErrors())
        status = tr("The map has %n error(s); nothing can be imported.", "", static_cast<int>(FMap.Errors));
    else if (!bad.empty())
        status = tr("Type name: %1").arg(Utf8(bad));
    else if (exists && !ReplaceCheck->isChecked())
        status = tr("The device type %1 exists already.").arg(Utf8(type));
    else
        status = tr("%n parameter(s) will be imported.", "", static_cast<int>(FMap.Rows.size()));
    StatusLabel->setText(status);
    // Repeats the conditions of the chain above, so a new obstacle has to be added to both. An
    // existing type needs the replace box ticked, a new one does not.
    ButtonImport->setEnabled(
        FLoaded && !FMap.HasErrors() && bad.empty() && (!exists || ReplaceCheck->isChecked()));
}

bool TRegisterMapDialog::Import()
{
    // Import can also be called directly, without the button, so the decision of UpdateState is
    // checked here too.
    if (!ButtonImport->isEnabled())
        return false;
    const std::string type = ToStd(TypeEdit->text().trimmed());
    const std::string title = ToStd(TitleEdit->text().trimmed());
    try {
        // The description is built before the install call begins, so an exception while building
        // it leaves nothing installed. Either failure ends up in the log and in StatusLabel.
        InstallDeviceDescription(type, RegisterMapDescription(FMap, type, title.empty() ? type : title));
    } catch (const std::exception& e) {
        LogCaught("TRegisterMapDialog.Import", e);
        StatusLabel->setText(Utf8(e.what()));
        return false;
    }
    // Installing stores the description; this step brings it into the device database of the
    // running program. If it fails, the import counts as failed although the description has been
    // written.
    if (!ReloadDeviceType(type, ImportedTypesSection)) {
        StatusLabel->setText(tr("The description of %1 was written but does not load.").arg(Utf8(type)));
        return false;
    }
    Log("TRegisterMapDialog.Import", type + " imported from " + FPath);
    return true;
}

void TRegisterMapDialog::ButtonImportClick()
{
    // On failure the dialog stays open, so the reason in StatusLabel can be read and the entries
    // changed.
    if (Import())
        accept();
}

void TRegisterMapDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TRegisterMapDialog::retranslateUi()
{
    setWindowTitle(tr("Import register map"));
    RowsGrid->setHorizontalHeaderLabels({ tr("Line"), tr("Name"), tr("Register"), tr("Address"), tr("Title"),
        tr("Units"), tr("Coding"), tr("Min"), tr("Max"), tr("Default"), tr("Group") });
    FTypeLabel->setText(tr("Device type name"));
    FTitleLabel->setText(tr("Title"));
    ReplaceCheck->setText(tr("Replace the existing device type"));
    ButtonImport->setText(tr("Import"));
    ButtonCancel->setText(tr("Cancel"));
    // The preview labels contain translated text around the map's data, so they are composed
    // again. The constructor also comes through here, before there is a map to show.
    if (FLoaded)
        ShowMap();
    UpdateState();
}
