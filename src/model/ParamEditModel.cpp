/*
 * Builds check boxes and drop-down lists from a parameter's items once, in the constructor, and
 * then translates between their state and a single number. Compose adds up what the controls hold;
 * TextChanged goes the other way and spreads a typed number over the same controls, then uses
 * Compose to see whether the lists could express it. The model keeps a reference to the parameter
 * and the controls keep plain pointers to its items, so the parameter and its items must outlive
 * the model.
 */
#include "model/ParamEditModel.h"

#include "app/KtStrUtils.h"
#include "model/KtParam.h"

namespace
{

// Entries are filled in sub-item order, so one Selected index serves both the shown text and
// SubItem().
TEditControl DropDownFor(TKtParamItem* item)
{
    TEditControl c;
    c.Kind = TEditControlKind::DropDown;
    c.Item = item;
    c.Caption = item->GetText();
    for (int s = 0; s < item->SubItemCount(); ++s)
        c.Entries.push_back(item->SubItem(s)->GetText());
    return c;
}

} // namespace

TParamEditModel::TParamEditModel(const TKtParam& param)
    : FParam(param)
{
    const std::string& mode = param.Mode;
    if (mode == "BIT") {
        for (int i = 0; i < param.ItemCount(); ++i) {
            TKtParamItem* item = param.Item(i);
            if (item->SubItemCount() == 0) {
                TEditControl c;
                c.Kind = TEditControlKind::CheckBox;
                c.Item = item;
                c.Caption = item->GetText();
                FControls.push_back(c);
            } else {
                FControls.push_back(DropDownFor(item));
            }
        }
    } else if (mode == "SLIST") {
        // SLIST takes its list from the first item alone; further items get no control. A mode
        // other than these three leaves FControls empty, and Compose then gives 0.
        if (param.ItemCount() > 0)
            FControls.push_back(DropDownFor(param.Item(0)));
    } else if (mode == "DLIST") {
        for (int i = 0; i < param.ItemCount(); ++i)
            FControls.push_back(DropDownFor(param.Item(i)));
    }
}

const char* TParamEditModel::ComAlertText()
{
    return "Changing this setting may cause in loss of communication with the device.";
}

int64_t TParamEditModel::Compose() const
{
    int64_t sum = 0;
    for (const TEditControl& c : FControls) {
        if (c.Kind == TEditControlKind::CheckBox && c.Checked)
            sum += c.Item->Value;
        else if (c.Kind == TEditControlKind::DropDown && c.Selected >= 0
            && c.Selected < c.Item->SubItemCount())
            sum += c.Item->SubItem(c.Selected)->Value;
    }
    return sum;
}

TEditTextState TParamEditModel::TextChanged(const std::string& text)
{
    TEditTextState st;
    st.Text = text;
    for (char& ch : st.Text)
        if (ch == ',')
            ch = '.';
    const std::string trimmed = Trim(st.Text);
    if (FParam.Scaled == 0) {
        int64_t v = 0;
        // A number that fits 64 bits but not 32, such as 3000000000, is invalid and leaves the
        // controls as they were.
        st.Valid = TryStrToInt64(trimmed, v) && v >= INT32_MIN && v <= INT32_MAX;
        if (st.Valid) {
            if (FParam.Mode == "SLIST" || FParam.Mode == "DLIST") {
                SetListsFrom(v);
                // With lists {0,1,2} and {0,16,32}, typing 35 selects 32 in the last list and 2 in
                // the first; they compose 34, so Mismatch is set.
                st.Mismatch = Compose() != v;
            } else if (FParam.Mode == "BIT") {
                SetBitsFrom(v);
            }
        }
    } else {
        double d = 0;
        st.Valid = TryStrToFloat(trimmed, d);
    }
    st.Yellow = !st.Valid && !trimmed.empty();
    return st;
}

void TParamEditModel::SetListsFrom(int64_t v)
{
    // From the last item to the first: the largest sub-item not above what
    // is left, which is then taken away.
    for (size_t i = FControls.size(); i-- > 0;) {
        TEditControl& c = FControls[i];
        if (c.Kind != TEditControlKind::DropDown)
            continue;
        // Sub-items need not be sorted: look at all of them (on equal
        // values the later one wins).
        int best = -1;
        for (int s = 0; s < c.Item->SubItemCount(); ++s) {
            const int32_t sv = c.Item->SubItem(s)->Value;
            if (sv <= v && (best < 0 || sv >= c.Item->SubItem(best)->Value))
                best = s;
        }
        // When every sub-item is above the remainder, the list keeps its earlier selection and the
        // remainder passes on unchanged.
        if (best >= 0) {
            c.Selected = best;
            v -= c.Item->SubItem(best)->Value;
        }
    }
}

// Sub-item values are compared with the masked bits in place, not shifted down. For v = 6, a check
// box with mask 2 is checked, and a list with mask 12 selects its sub-item of value 4. Without a
// match the list keeps its old selection.
void TParamEditModel::SetBitsFrom(int64_t v)
{
    for (size_t i = FControls.size(); i-- > 0;) {
        TEditControl& c = FControls[i];
        const int64_t masked = v & c.Item->Value;
        if (c.Kind == TEditControlKind::CheckBox) {
            c.Checked = masked != 0;
            continue;
        }
        for (int s = 0; s < c.Item->SubItemCount(); ++s)
            if (c.Item->SubItem(s)->Value == masked)
                c.Selected = s; // the last match wins
    }
}

std::string TParamEditModel::LimitsText() const
{
    return LimitsText("Min:", "Max:");
}

std::string TParamEditModel::LimitsText(const std::string& minLabel, const std::string& maxLabel) const
{
    std::string line;
    // Only an empty text counts as no limit; a limit of "0" is still shown.
    if (!FParam.Min.empty())
        line = minLabel + FParam.Min;
    if (!FParam.Min.empty() && !FParam.Max.empty())
        line += "  ";
    if (!FParam.Max.empty())
        line += maxLabel + FParam.Max;
    return line;
}
