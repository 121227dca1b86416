// Building the items of a parameter by hand in tests: an item with a mask
// and, optionally, sub-items whose texts are "v : sv".
#pragma once

#include "model/KtParam.h"

#include <cstdint>
#include <string>
#include <vector>

inline TKtParamItem* AddItem(
    TKtParam& p, int32_t mask, const std::string& text, std::vector<int32_t> subValues = {})
{
    TKtParamItem* item = p.AddItem();
    item->Value = mask;
    item->Text = text;
    for (int32_t v : subValues) {
        TKtParamSubItem* s = item->AddSubItem();
        s->Value = v;
        s->Text = std::to_string(v) + " : s" + std::to_string(v);
    }
    return item;
}
