// Small device descriptions and recordings for the oscilloscope's tests.
#pragma once

#include "model/KtParam.h"
#include "scope/OscChannel.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

// One parameter for MakeScopeDevice. The defaults let a test write just { "Speed", 10 } for a
// plain unsigned value; the field order matters, since tests fill it by position.
struct TTestParam {
    std::string Name;
    int32_t Address;
    bool Signed = false;
    bool WithItems = false;
    std::string A = "1";
    int32_t Decimal = 0;
};

inline std::unique_ptr<TKtDevice> MakeScopeDevice(
    const std::vector<TTestParam>& params, const std::string& oscillList = "")
{
    auto device = std::make_unique<TKtDevice>();
    device->Name = "TestDrive";
    device->OscillList = oscillList;
    TKtGroup* group = device->Groups.Add();
    group->Name = "G";
    for (const TTestParam& t : params) {
        TKtParam* p = group->Add();
        p->Name = t.Name;
        p->Title = "Title of " + t.Name;
        p->Addr = std::to_string(t.Address);
        p->Signed = t.Signed;
        // A is compared as text, so "1.0" would also switch the parameter to FLOAT. With "1" and
        // no decimals the mode is left as the device model sets it.
        if (t.A != "1" || t.Decimal != 0) {
            p->SetMode("FLOAT");
            p->SetA(t.A);
            p->SetDecimal(t.Decimal);
        }
        if (t.WithItems) {
            TKtParamItem* item = p->AddItem();
            item->Value = 1;
            item->Text = "On";
        }
    }
    return device;
}

// A channel filled with `n` samples: times ascending by 0..maxStep ms (so
// with repeated times), or shuffled when `sorted` is false.
inline void FillRandom(
    TOscChannel& ch, std::mt19937& rng, int n, int maxStep, bool sorted, int32_t lo = 0, int32_t hi = 65535)
{
    std::uniform_int_distribution<int> step(0, maxStep);
    std::uniform_int_distribution<int32_t> value(lo, hi);
    std::vector<int64_t> times;
    int64_t t = std::uniform_int_distribution<int>(0, 20)(rng);
    for (int i = 0; i < n; ++i) {
        // The time is stored before the step is added, so the first sample lies at the random
        // start of 0 to 20 ms.
        times.push_back(t);
        t += step(rng);
    }
    // Only the times are shuffled; values are drawn afterwards, in the order the samples are
    // added.
    if (!sorted)
        std::shuffle(times.begin(), times.end(), rng);
    for (int64_t time : times)
        ch.AddSample(value(rng), time);
}
