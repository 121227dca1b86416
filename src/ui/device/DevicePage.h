// What the device window asks of each of its pages. The window routes its
// commands, its refresh list and its layout through this interface and
// holds no page's content itself; a page overrides what makes sense for it.
#pragma once

#include <string>
#include <vector>

class QSplitter;
class QTableView;
class TIniFile;
class TKtParam;

class TDevicePage
{
public:
    virtual ~TDevicePage() = default;

    // The registers the refresh thread should read while the page shows,
    // in reading order.
    virtual std::vector<TKtParam*> PolledParams() const { return {}; }
    // A page that fills the window's refresh list on its own (the
    // oscilloscope samples in the order it set up) is left alone.
    virtual bool PollsItself() const { return false; }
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
