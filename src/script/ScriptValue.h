// The run-time value of the script language: a 16-byte tagged cell. Ordinals,
// floats and routine references live inline; strings, sets, records, arrays
// and objects live in reference-counted heap blocks. Strings, sets, records
// and static arrays behave as values by copy-on-write; dynamic arrays and
// objects are shared, as the language wants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KtScript
{

class TScriptObject;
class TScriptClass;
struct TFunction;

enum class TVKind : uint8_t {
    Empty, // unassigned variant, nil routine
    Int,
    Bool,
    Char,
    Float,
    Proc, // u.Fn: a script routine (nullptr = nil)
    RefSlot, // u.Slot: a variable passed by reference
    // heap kinds from here on (u.H may be nullptr for the empty value)
    Str,
    Set,
    Rec,
    Arr,
    Obj,
    RefElem, // a reference into an element of a record or an array
};

struct THeap {
    uint32_t Rc = 1;
    virtual ~THeap() = default;
};

class TValue;

struct TStrHeap final : THeap {
    std::string S;
    explicit TStrHeap(std::string s)
        : S(std::move(s))
    {
    }
};

struct TSetHeap final : THeap {
    uint64_t Bits[4] = { 0, 0, 0, 0 };
};

struct TListHeap final : THeap { // records (fields) and arrays (elements)
    std::vector<TValue> Items;
};

struct TObjHeap final : THeap {
    std::unique_ptr<TScriptObject> Owned; // set when the script created it
    TScriptObject* Ptr = nullptr; // nullptr once freed
    const TScriptClass* Class = nullptr;
    ~TObjHeap() override;
};

// A reference into an element of a record or an array (a var parameter or
// a with-statement's record). Records and static arrays are values that copy
// on write, so holding their blocks here would make the next write copy them
// away from the variable: the reference holds the path from where the value
// lives instead (a variable's cell, or an element of a dynamic array, which
// is shared and kept alive here) and walks it at each access. Two references
// into one record, and direct writes to it, all reach the same storage.
struct TRefHeap final : THeap {
    TValue* Slot = nullptr; // the path starts at this cell, or
    THeap* Owner = nullptr; // at element Step(0) of this dynamic array (counted)
    uint32_t Len = 0;
    ~TRefHeap() override;
    uint32_t Step(uint32_t k) const { return k < 4 ? FInline[k] : FMore[k - 4]; }
    void Push(uint32_t i)
    {
        if (Len < 4)
            FInline[Len] = i;
        else
            FMore.push_back(i);
        ++Len;
    }

private:
    uint32_t FInline[4] = { 0, 0, 0, 0 };
    std::vector<uint32_t> FMore;
};

class TValue
{
public:
    union {
        int64_t I;
        double D;
        THeap* H;
        TValue* Slot;
        const TFunction* Fn;
    } u;
    TVKind K;

    TValue()
        : K(TVKind::Empty)
    {
        u.I = 0;
    }
    TValue(const TValue& o)
        : K(o.K)
    {
        u = o.u;
        if (IsHeap() && u.H)
            ++u.H->Rc;
    }
    TValue(TValue&& o) noexcept
        : K(o.K)
    {
        u = o.u;
        o.K = TVKind::Empty;
        o.u.I = 0;
    }
    TValue& operator=(const TValue& o)
    {
        if (this != &o) {
            if (o.IsHeap() && o.u.H)
                ++o.u.H->Rc;
            Release();
            K = o.K;
            u = o.u;
        }
        return *this;
    }
    TValue& operator=(TValue&& o) noexcept
    {
        if (this != &o) {
            Release();
            K = o.K;
            u = o.u;
            o.K = TVKind::Empty;
            o.u.I = 0;
        }
        return *this;
    }
    ~TValue() { Release(); }

    bool IsHeap() const { return K >= TVKind::Str; }
    bool IsOrdinal() const { return K == TVKind::Int || K == TVKind::Bool || K == TVKind::Char; }

    static TValue Int(int64_t v) { return Tagged(TVKind::Int, v); }
    static TValue Bool(bool v) { return Tagged(TVKind::Bool, v ? 1 : 0); }
    static TValue Char(int64_t v) { return Tagged(TVKind::Char, v & 0xFF); }
    static TValue Tagged(TVKind k, int64_t v)
    {
        TValue r;
        r.K = k;
        r.u.I = v;
        return r;
    }
    static TValue Float(double v)
    {
        TValue r;
        r.K = TVKind::Float;
        r.u.D = v;
        return r;
    }
    static TValue Str(std::string s);
    static TValue EmptyStr()
    {
        TValue r;
        r.K = TVKind::Str;
        r.u.H = nullptr;
        return r;
    }
    static TValue Proc(const TFunction* f)
    {
        TValue r;
        r.K = TVKind::Proc;
        r.u.Fn = f;
        return r;
    }
    static TValue NilObj()
    {
        TValue r;
        r.K = TVKind::Obj;
        r.u.H = nullptr;
        return r;
    }
    // Takes over one reference of h.
    static TValue Heap(TVKind k, THeap* h)
    {
        TValue r;
        r.K = k;
        r.u.H = h;
        return r;
    }

    // Content of a string value (empty for the nil string).
    const std::string& StrRef() const;
    // A string buffer this value owns alone (copy-on-write).
    std::string& MutStr();
    TListHeap* List() const { return static_cast<TListHeap*>(u.H); }
    TListHeap* MutList(); // unshared (copy-on-write); allocates when empty
    TSetHeap* SetH() const { return static_cast<TSetHeap*>(u.H); }
    TSetHeap* MutSet();
    TObjHeap* ObjH() const { return static_cast<TObjHeap*>(u.H); }
    TScriptObject* Object() const { return (K == TVKind::Obj && u.H) ? ObjH()->Ptr : nullptr; }

    // Loose conversions used by the host interface and variants; they throw
    // EScriptError (type mismatch or conversion) when the value does not fit.
    int64_t AsInt() const;
    double AsFloat() const;
    bool AsBool() const;
    std::string AsString() const;

    void Clear()
    {
        Release();
        K = TVKind::Empty;
        u.I = 0;
    }

private:
    void Release()
    {
        if (IsHeap() && u.H && --u.H->Rc == 0)
            delete u.H;
    }
};

// A reference to a variable: the callee of a var parameter writes through it.
// Either a plain slot or a path into records and arrays. Deref unshares the
// values along the path so the target can be written; DerefRead only reads.
// Both raise a range error when a dynamic array shrank below the path.
TValue* Deref(TValue& ref);
const TValue* DerefRead(const TValue& ref);
// A reference to element i of what base refers to (base: RefSlot or RefElem).
TValue RefInto(const TValue& base, uint32_t i);
// A reference to element i of a dynamic array's block.
TValue RefIntoShared(THeap* array, uint32_t i);

// Variant type names for messages.
const char* KindName(TVKind k);

} // namespace KtScript
