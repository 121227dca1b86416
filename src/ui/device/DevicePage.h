// What the device window asks of each of its pages. The window routes its
// commands, its refresh list and its layout through this interface and
// holds no page's content itself; a page overrides what makes sense for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QSplitter;
class QTableView;
class QWidget;
class TIniFile;
class TKtParam;

// The kind of file a page saves: a description, translated in the device
// window's context, and its pattern ("*.ktw").
struct TPageFileType {
    const char* Title;
    const char* Pattern;
};

// The window's commands a page takes; the window enables its menus by them.
enum TPageCommand : unsigned {
    PageEdit = 1u << 0, // Edit, Copy
    PageEditList = 1u << 1, // Add, Cut, Paste, Delete
    PageSave = 1u << 2, // Save (with FileType, SaveName and SaveTo)
    PageExportCsv = 1u << 3, // Export as CSV (ExportCsvTo)
    PageTransfer = 1u << 4, // Download, Upload, comments, delays, conditions, HTML, Close
    PageRecord = 1u << 5, // Start/Stop, Fit view
};

class TDevicePage
{
public:
    virtual ~TDevicePage() = default;

    // The registers the refresh thread should read while the page shows,
    // in reading order. A page whose list changes on its own (a channel
    // added while it shows) calls OnPolledChange.
    virtual std::vector<TKtParam*> PolledParams() const { return {}; }
    std::function<void()> OnPolledChange;
    // After each poll cycle: repaint what the refresh thread marked.
    virtual void RefreshValues() { }

    // The parameter under the current cell, whose drive value the window's
    // editor may change; none when the page edits entries of its own.
    virtual TKtParam* CurrentParam() const { return nullptr; }
    // The page's editing commands.
    virtual void EditItem() { }
    virtual void AddItems() { }
    virtual void CopyItems() { }
    virtual void CutItems() { }
    virtual void PasteItems() { }
    virtual void DeleteItems() { }
    // True when the page holds a list the user edits (delete asks first).
    virtual bool EditsList() const { return false; }

    // The page's column widths and pane sizes in the device type's
    // settings file.
    virtual void LoadLayout(TIniFile&) { }
    virtual void SaveLayout(TIniFile&) const { }

    // The topic of Help for the current cell ("" when there is none) and
    // the text shown for it.
    virtual std::string HelpTopic() const { return ""; }
    virtual std::string HelpText() const { return ""; }

    // Content the user changed and has not saved.
    virtual bool Modified() const { return false; }

    // The commands of TPageCommand the page takes.
    virtual unsigned Commands() const { return 0; }
    // Save: what the page writes, the name offered for it (the device's
    // name given), and the writing itself; throws when it cannot write.
    virtual TPageFileType FileType() const { return { "", "" }; }
    virtual std::string SaveName(const std::string& deviceName) const { return deviceName; }
    virtual void SaveTo(const std::string&) { }
    // Export as CSV into the named file; throws when it cannot write.
    virtual void ExportCsvTo(const std::string&) { }
    // The widget that takes the keyboard when the page is shown.
    virtual QWidget* FocusWidget() const { return nullptr; }
};

// First visible data row (from 0) and the number of fully visible rows of a
// table; (0, 0) for an empty one.
void VisibleTableRows(const QTableView* table, int& first, int& count);

// The width of a splitter's first pane; setting it gives the rest to the
// second.
int FirstPaneWidth(const QSplitter* splitter);
void SetFirstPaneWidth(QSplitter* splitter, int width);

// What Help shows for a parameter: its name, title and note.
std::string ParamHelpText(const TKtParam& param);
