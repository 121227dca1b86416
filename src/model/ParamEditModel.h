// What the parameter value editor does, without its widgets: which list
// controls a parameter gets, how they compose a number and how a typed
// number sets them, whether the typed text converts, and the limits line.
// The dialog binds one widget to each control and asks this model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TKtParam;
class TKtParamItem;

enum class TEditControlKind { CheckBox, DropDown };

struct TEditControl {
    TEditControlKind Kind = TEditControlKind::CheckBox;
    TKtParamItem* Item = nullptr; // the item the control stands for
    std::string Caption; // check box caption or the line above a list
    std::vector<std::string> Entries; // drop-down entries, in sub-item order
    bool Checked = false; // check box state
    int Selected = -1; // drop-down selection, -1 for none
};

// Result of checking the number field's text.
struct TEditTextState {
    std::string Text; // the text after ',' became '.'
    bool Valid = false; // converts: OK may be pressed
    bool Yellow = false; // invalid and not empty
    bool Mismatch = false; // the lists compose another number (italic, underlined)
};

class TParamEditModel
{
public:
    explicit TParamEditModel(const TKtParam& param);

    const std::vector<TEditControl>& Controls() const { return FControls; }
    TEditControl& Control(size_t i) { return FControls.at(i); }

    // The sum the controls compose (check boxes add their mask, lists the
    // value of the selected sub-item).
    int64_t Compose() const;
    // A change of the number field: normalises the text, checks it and, when
    // it converts, sets the controls to match (lists and bit fields).
    TEditTextState TextChanged(const std::string& text);

    // "Min:a  Max:b", "Max:b", ... or "" when neither limit is set.
    std::string LimitsText() const;
    // The same line with other labels in place of "Min:" and "Max:" (the
    // dialog shows them in the program's language).
    std::string LimitsText(const std::string& minLabel, const std::string& maxLabel) const;
    static const char* ComAlertText();

private:
    void SetListsFrom(int64_t v);
    void SetBitsFrom(int64_t v);

    const TKtParam& FParam;
    std::vector<TEditControl> FControls;
};
