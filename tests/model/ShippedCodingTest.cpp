// Every limit and default of the shipped descriptions fits its register:
// MIN, MAX and DEFAULT convert into 16 bits and back to the same number,
// under every scale a selector coefficient ("@SEL,...") can choose, and a
// list parameter's default is one of its entries.
#include "ModelTestUtil.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Settings.h"
#include "model/KtDeviceFactory.h"
#include "model/KtParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{

// The selector's name and the values worth trying: each key (both ends of
// a range) and one that matches nothing (the default scale).
bool SelectorOf(const std::string& coef, std::string& name, std::set<int32_t>& values)
{
    if (coef.empty() || coef[0] != '@')
        return false;
    const std::vector<std::string> pieces = SplitString(coef.substr(1), ',');
    if (pieces.size() < 3 || UpperCase(pieces[0]) != "SEL")
        return false;
    name = pieces[1];
    values.insert(-1);
    for (size_t i = 3; i < pieces.size(); ++i) {
        const std::string key = pieces[i].substr(0, pieces[i].find('='));
        for (const std::string& end : SplitString(key, ':')) {
            int32_t v = 0;
            if (TryStrToInt(Trim(end), v))
                values.insert(v);
        }
    }
    return true;
}

double Number(const TKtParam& p, const std::string& text)
{
    if (p.Scaled == 0) {
        int32_t v = 0;
        if (TryStrToInt(Trim(text), v))
            return v;
    }
    return StrToFloat(Trim(text));
}

void CheckRoundTrip(const std::string& where, TParamAccess& access, const TKtParam& p)
{
    for (const std::string* text : { &p.Min, &p.Max, &p.Default }) {
        if (text->empty())
            continue;
        try {
            const uint16_t raw = TextToRaw(&access, p, *text);
            const std::string back = RawToText(&access, p, raw);
            // A coarser scale may round the text to its step; a value that
            // does not fit the register comes back as something else.
            const double step = p.Scaled ? std::fabs(CoefValue(&access, p, p.A)) : 1.0;
            EXPECT_NEAR(Number(p, back), Number(p, *text), step / 2 + 1e-9)
                << where << ": " << *text << " is stored as " << raw << " and reads back as " << back;
        } catch (const std::exception& e) {
            ADD_FAILURE() << where << ": " << *text << ": " << e.what();
        }
    }
}

TEST(ShippedDatabase, LimitsAndDefaultsFitTheirRegisters)
{
    if (!TShippedDataScope::Present())
        GTEST_SKIP() << "runtime/data/devices.list is not there";
    TShippedDataScope shipped;
    LoadDevicesDatabase();
    int checked = 0;
    for (int s = 0; s < DeviceSectionCount(); ++s)
        for (int i = 0; i < DeviceTypeCount(s); ++i) {
            const std::unique_ptr<TKtDevice> d = LoadDevice(DeviceType(s, i)->Name);
            ASSERT_TRUE(d) << DeviceType(s, i)->Name;
            for (const auto& g : d->Groups)
                for (const auto& p : *g) {
                    const std::string where = d->Name + "." + p->Name;
                    TFakeAccess access;
                    std::string selector;
                    std::set<int32_t> values;
                    // A coefficient read from another parameter: try that
                    // parameter's own limits and default.
                    if (p->A.size() > 2 && p->A.front() == '[' && p->A.back() == ']') {
                        selector = p->A.substr(1, p->A.size() - 2);
                        const TKtParam* ref = d->FindParamByName(selector);
                        ASSERT_NE(ref, nullptr) << where;
                        for (const std::string* t : { &ref->Min, &ref->Max, &ref->Default })
                            if (!t->empty())
                                values.insert(TextToRaw(nullptr, *ref, *t));
                    }
                    if (!values.empty() || SelectorOf(p->A, selector, values)
                        || SelectorOf(p->B, selector, values)) {
                        for (int32_t v : values) {
                            access.Values[selector] = v;
                            CheckRoundTrip(where + " with " + selector + "=" + IntToStr(v), access, *p);
                        }
                    } else {
                        CheckRoundTrip(where, access, *p);
                    }
                    ++checked;
                    if ((p->Mode == "SLIST" || p->Mode == "DLIST") && !p->Default.empty()) {
                        int32_t def = 0;
                        ASSERT_TRUE(TryStrToInt(Trim(p->Default), def)) << where;
                        EXPECT_FALSE(ListText(*p, def).empty())
                            << where << ": default " << def << " is not listed";
                    }
                }
        }
    EXPECT_GT(checked, 100);
}

// A coefficient that names a parameter the description lacks can never be
// had: every value coded with it would stay unknown.
TEST(ShippedDatabase, EveryCodingInputIsAParameterOfItsType)
{
    if (!TShippedDataScope::Present())
        GTEST_SKIP() << "runtime/data/devices.list is not there";
    TShippedDataScope shipped;
    LoadDevicesDatabase();
    int inputs = 0;
    for (int s = 0; s < DeviceSectionCount(); ++s)
        for (int i = 0; i < DeviceTypeCount(s); ++i) {
            const std::unique_ptr<TKtDevice> d = LoadDevice(DeviceType(s, i)->Name);
            ASSERT_TRUE(d) << DeviceType(s, i)->Name;
            for (const auto& g : d->Groups)
                for (const auto& p : *g)
                    for (const std::string& name : CodingDependencies(*p)) {
                        const TKtParam* input = d->FindParamByName(name);
                        EXPECT_NE(input, nullptr) << d->Name << "." << p->Name << " reads " << name;
                        EXPECT_FALSE(input && input->IsWriteOnly())
                            << d->Name << "." << p->Name << " reads the write-only " << name;
                        ++inputs;
                    }
        }
    EXPECT_GT(inputs, 0);
}

} // namespace
