// The device type description: a tree of groups and parameters, each
// parameter one 16-bit holding register with the rules that turn its raw
// value into text and back (the value coding at the end of this header).
//
// The description fields are written while a description loads and only read
// afterwards. The run-time fields of a parameter are written by whichever
// thread talks to its register (a window's refresh thread or the user
// interface thread) and read by the views without a lock; they are relaxed
// atomics so that such reads are stale at worst, never torn.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A run-time field shared between threads. Reads and writes are relaxed: the
// readers only need some recent value, never an ordering with other fields.
template <class T> class TRelaxed
{
public:
    constexpr TRelaxed(T v = T()) noexcept
        : FValue(v)
    {
    }
    TRelaxed(const TRelaxed& o) noexcept
        : FValue(o.Load())
    {
    }
    TRelaxed& operator=(const TRelaxed& o) noexcept
    {
        Store(o.Load());
        return *this;
    }
    TRelaxed& operator=(T v) noexcept
    {
        Store(v);
        return *this;
    }
    operator T() const noexcept { return Load(); }
    T Load() const noexcept { return FValue.load(std::memory_order_relaxed); }
    void Store(T v) noexcept { FValue.store(v, std::memory_order_relaxed); }
    // Stores `desired` only while the field still holds `expected`, so a
    // reader that updates a value does not overwrite a newer one.
    bool CompareExchange(T expected, T desired) noexcept
    {
        return FValue.compare_exchange_strong(expected, desired, std::memory_order_relaxed);
    }

private:
    std::atomic<T> FValue;
};

// An owning list: deleting an element frees it, clearing frees the elements
// from the last to the first.
template <class T> class TKtOwnedList
{
public:
    TKtOwnedList() = default;
    virtual ~TKtOwnedList() { Clear(); }
    TKtOwnedList(const TKtOwnedList&) = delete;
    TKtOwnedList& operator=(const TKtOwnedList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Out-of-range indexes throw std::out_of_range.
    T* Items(int i) const { return FItems.at(static_cast<size_t>(i)).get(); }
    T* operator[](int i) const { return Items(i); }
    T* Add(std::unique_ptr<T> item)
    {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    T* Add() { return Add(std::make_unique<T>()); }
    // Inserts before element i; i equal to Count appends.
    T* Insert(int i, std::unique_ptr<T> item)
    {
        if (i != Count())
            CheckedIndex(i);
        return FItems.insert(FItems.begin() + i, std::move(item))->get();
    }
    void Delete(int i) { FItems.erase(FItems.begin() + CheckedIndex(i)); }
    // Takes the element out of the list without freeing it.
    std::unique_ptr<T> Extract(int i)
    {
        const auto it = FItems.begin() + CheckedIndex(i);
        std::unique_ptr<T> r = std::move(*it);
        FItems.erase(it);
        return r;
    }
    void Clear()
    {
        while (!FItems.empty())
            FItems.pop_back();
    }
    // Stable: elements that compare equal keep their order.
    template <class TLess> void Sort(TLess less)
    {
        std::stable_sort(FItems.begin(), FItems.end(),
            [&less](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return less(*a, *b); });
    }
    typename std::vector<std::unique_ptr<T>>::const_iterator begin() const { return FItems.begin(); }
    typename std::vector<std::unique_ptr<T>>::const_iterator end() const { return FItems.end(); }

private:
    std::ptrdiff_t CheckedIndex(int i) const
    {
        (void)FItems.at(static_cast<size_t>(i));
        return i;
    }
    std::vector<std::unique_ptr<T>> FItems;
};

// Base or Russian text by the language setting: the Russian one when the
// language is "ru" and it is not empty.
std::string LanguageText(const std::string& base, const std::string& rus);

class TKtParamSubItem
{
public:
    int32_t Value = -1;
    std::string Text;
    std::string TextRus;

    std::string GetText() const { return LanguageText(Text, TextRus); }
};

using TKtParamSubItemList = TKtOwnedList<TKtParamSubItem>;

class TKtParamItem
{
public:
    int32_t Value = 0; // bit mask for MASK and BIT items
    std::string Text;
    std::string TextRus;
    std::unique_ptr<TKtParamSubItemList> SubItems; // created by the first AddSubItem

    std::string GetText() const { return LanguageText(Text, TextRus); }
    int SubItemCount() const { return SubItems ? SubItems->Count() : 0; }
    TKtParamSubItem* SubItem(int i) const;
    TKtParamSubItem* AddSubItem();
    // Ascending by value; the list scans from the largest value down rely on it.
    void SortSubItems();
};

using TKtParamItemList = TKtOwnedList<TKtParamItem>;

class TKtParam
{
public:
    TKtParam() = default;
    TKtParam(const TKtParam&) = delete;
    TKtParam& operator=(const TKtParam&) = delete;

    // ---- description ----
    std::string Name;
    std::string Title;
    std::string TitleRus;
    std::string Addr; // short text, as written in the file
    std::string EAddr;
    std::string Mode; // "INT", "FLOAT", "NUM", "BIT", "SLIST", "DLIST" or anything
    std::string Min; // short text
    std::string Max; // short text
    int32_t Decimal = 0;
    std::string Default; // short text
    std::string Change; // short text, upper case; "WO" = never read
    std::string Rem;
    std::string RemR;
    std::string Units;
    std::string UnitsR;
    std::string A = "1";
    std::string B = "0";
    int32_t Scaled = 0; // 0 integer coding, 1 fixed-point coding
    bool Signed = false;
    std::string MotorData; // short text
    bool Hidden = false;
    bool ComAlert = false;
    std::unique_ptr<TKtParamItemList> Items; // created by the first AddItem

    // ---- run-time state ----
    TRelaxed<bool> Valid { false };
    TRelaxed<int32_t> Value { 0 };
    TRelaxed<int32_t> PrevValue { 0 };
    TRelaxed<int32_t> ChangeMark { 0 };
    TRelaxed<bool> Updated { false };
    TRelaxed<int64_t> LastReadTick { -1 };
    TRelaxed<int32_t> ErrorCode { 0 };

    std::string GetTitle() const { return LanguageText(Title, TitleRus); }
    std::string GetRem() const { return LanguageText(Rem, RemR); }
    std::string GetUnits() const { return LanguageText(Units, UnitsR); }

    // Integer conversion of the trimmed address text; throws EConvertError.
    int32_t AddrValue() const;
    // AddrValue without the exception: false when the address does not convert.
    bool TryAddrValue(int32_t& address) const;
    // AddrValue as a register number; an address outside 0..65535 throws
    // ERangeError instead of silently talking to another register.
    uint16_t RegAddr() const;

    int ItemCount() const { return Items ? Items->Count() : 0; }
    TKtParamItem* Item(int i) const;
    TKtParamItem* AddItem();

    // Each changes Scaled only when the stored value actually changes; the
    // last of them that changed something decides the coding.
    void SetMode(const std::string& m);
    void SetDecimal(int32_t n);
    void SetA(const std::string& a);
    void SetB(const std::string& b);

    // A write-only register is never read.
    bool IsWriteOnly() const { return Change == "WO"; }
    // The value shown is the drive's current one: it was read, and no read
    // has failed since. A failed read keeps the last value for display.
    bool IsCurrent() const { return Valid.Load() && ErrorCode.Load() == 0; }

    // The one rule for storing the outcome of a read of this register, from
    // whichever reader (refresh thread, script, transfer, backup). A good
    // read stores the value, its time and the change mark (Flash: a value
    // that differs from the previous good one is highlighted; Quiet: the
    // user's own write read back is not). A failed read stores only its
    // error code: the last value stays readable, and its read time stays
    // that of the last good read, so a recorder never takes it as a sample.
    // Either way Updated asks the views to repaint.
    enum class TMark { Flash, Quiet };
    void StoreRead(int32_t error, uint16_t value, int64_t tick, TMark mark = TMark::Flash);
    // A value the drive accepted from us (no read back): current, not flashed.
    void StoreWritten(uint16_t value);
};

class TKtGroup : public TKtOwnedList<TKtParam>
{
public:
    std::string Name;
    bool Hidden = false;
    std::string Title;
    std::string TitleRus;

    std::string GetTitle() const { return LanguageText(Title, TitleRus); }
    // Valid false and ErrorCode 0 on each parameter.
    void ResetStates();
};

using TKtGroupList = TKtOwnedList<TKtGroup>;

class TKtDevice
{
public:
    TKtDevice() = default;
    TKtDevice(const TKtDevice&) = delete;
    TKtDevice& operator=(const TKtDevice&) = delete;

    std::string Name;
    std::string Title;
    std::string TitleRus;
    int32_t VRange = 0;
    TKtGroupList Groups;
    std::vector<std::string> Idents;
    std::string Icon;
    std::string Script;
    std::string Help;
    std::string OscillList;
    std::string InfoList;
    std::string ProbeList;

    std::string GetTitle() const { return LanguageText(Title, TitleRus); }
    // Exact, case-sensitive; the name is cut to 255 characters first.
    TKtParam* FindParamByName(const std::string& name) const;
    // A parameter whose address is not an integer is never found.
    TKtParam* FindParamByAddress(int32_t address) const;
    TKtParam* FindParamByMotorData(const std::string& tag) const;
    int ParamCount() const;
    // Valid and Updated false on every parameter.
    void ResetStates();
    // Writes the tree as a readable listing (CR LF lines); throws EFileError.
    void SaveDescription(const std::string& fileName) const;
    // The listing SaveDescription writes.
    std::string DescriptionText() const;
};

// What the views list: hidden parameters and groups only in factory mode.
bool IsShown(const TKtParam& param);
bool IsShown(const TKtGroup& group);

// ---- value coding -------------------------------------------------------------

// How the value coding reads another parameter of the same device, for
// coefficients that name one ("[name]") or select by one ("@SEL,...").
// The device access context implements it.
class TParamAccess
{
public:
    virtual ~TParamAccess() = default;
    // The named parameter's raw value (0..65535); false when it cannot be had.
    virtual bool ReadParamRaw(const std::string& name, int32_t& raw) = 0;
    // Why ReadParamRaw of `name` just gave nothing, for the message that
    // names it: the read's error text when one is known, else "not read".
    virtual std::string MissingReason(const std::string& name);
};

// Why a parameter of a description has no value to give: null (the
// description has no such parameter), the error of its latest read, a
// write-only register, or "not read". Every access that keeps its values in
// the parameters answers MissingReason with this.
std::string ParamMissingReason(const TKtParam* param);

// The values already read, for work that must never wait for the line
// (painting, exports): a coefficient that names another parameter takes that
// parameter's cached value when it is valid, and is unreadable otherwise.
class TCachedParamAccess : public TParamAccess
{
public:
    explicit TCachedParamAccess(const TKtDevice* device = nullptr)
        : Device(device)
    {
    }
    const TKtDevice* Device; // not owned
    bool ReadParamRaw(const std::string& name, int32_t& raw) override;
    std::string MissingReason(const std::string& name) override;
};

// A coefficient that cannot be evaluated: "Invalid item definition in NAME",
// "Error getting parameter NAME".
class EKtParamError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A value whose coding needs another parameter (a coefficient's reference or
// selector) that has no value: the value is unknown, and nothing may be shown
// or written in its place. "DRIVE_SIZE could not be read (timeout)".
class EKtValueUnknown : public EKtParamError
{
public:
    EKtValueUnknown(const std::string& missing, const std::string& reason);
    // The parameter without a value, and why it has none.
    const std::string& Missing() const { return FMissing; }
    const std::string& Reason() const { return FReason; }

private:
    std::string FMissing;
    std::string FReason;
};

// What text outputs (the terminal, dumps, exports) put where such a value
// would stand: "not read: DRIVE_SIZE could not be read (timeout)".
std::string NotReadText(const EKtValueUnknown& e);

// The names of the parameters whose values the coding of `param` reads (the
// references and selectors of A and B), each once, in the order the coding
// reads them. A coefficient of a broken form names nothing.
std::vector<std::string> CodingDependencies(const TKtParam& param);
// The parameters of `device` that the coding of `params` reads and that are
// not among `params`, each once: what a poller reads besides them so that
// their values can be shown. A name the device lacks is left out (the coding
// that needs it stays unknown).
std::vector<TKtParam*> CodingDependencyParams(const TKtDevice& device, const std::vector<TKtParam*>& params);
// Reads each parameter the coding of `params` needs (once, also one that is
// among `params`) through `reader`: a context that talks to the drive stores
// what it read in the parameters, so that an access to the stored values
// then finds them or names why not.
void ReadCodingDependencies(
    TParamAccess& reader, const TKtDevice& device, const std::vector<TKtParam*>& params);

// An address outside the register range.
class ERangeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A value that the register cannot hold under the parameter's coding. The
// message names the parameter and the range it can take.
class EValueRangeError : public ERangeError
{
public:
    using ERangeError::ERangeError;
};

// `access` may be null: coefficient references then fail as unreadable. A
// reference or selector whose parameter cannot be had throws EKtValueUnknown;
// a coefficient of a broken form throws EKtParamError.
double CoefValue(TParamAccess* access, const TKtParam& param, const std::string& text);
// `raw` is a 16-bit register value (only its low 16 bits are used).
std::string RawToText(TParamAccess* access, const TKtParam& param, int32_t raw);
// Throws EConvertError, EZeroDivide (A is 0), EInvalidOp (beyond 64 bits).
uint16_t TextToRaw(TParamAccess* access, const TKtParam& param, const std::string& text);
// TextToRaw for a value on its way to the drive: a value whose register word
// would not fit 0..65535 (unsigned) or -32768..32767 (signed) after scale and
// offset throws EValueRangeError instead of being cut to its low 16 bits.
// Every writer goes through this; the conversion errors stay those of TextToRaw.
uint16_t TextToRawChecked(TParamAccess* access, const TKtParam& param, const std::string& text);
// A raw register value given as a number (0..65535, or -32768..-1 for a
// signed parameter, its two's complement); anything else throws EValueRangeError.
uint16_t RawWordChecked(const TKtParam& param, int64_t raw);
std::string ListText(const TKtParam& param, int32_t raw);
std::string ValueText(TParamAccess* access, const TKtParam& param, int32_t raw, bool showErrors);
// The part after the first ':', trimmed; the text itself when there is no ':'.
std::string StripCode(const std::string& text);
