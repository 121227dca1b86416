/*
 * Implements the copy-on-write, conversion and reference-following parts of the script value.
 * Writers go through the Mut methods, which leave the value with a block of its own before handing
 * it out, while readers accept a null block as the empty value. The loose conversions share one
 * error path, and on a reference they recurse into its target. An element reference stores a path
 * of indexes, not a pointer, and the path is walked again at each access.
 */
#include "script/ScriptValue.h"

#include "app/KtStrUtils.h"
#include "script/ScriptClasses.h"
#include "script/ScriptError.h"

namespace KtScript
{

// Defined here because destroying the unique_ptr member needs the complete TScriptObject, which
// the header only forward-declares.
TObjHeap::~TObjHeap() = default;

// Gives back the count taken on the dynamic array when the reference was built. Slot is not
// counted, so the variable it points to must outlive the reference.
TRefHeap::~TRefHeap()
{
    if (Owner && --Owner->Rc == 0)
        delete Owner;
}

namespace
{
// StrRef returns a reference, so the null string needs a real object that outlives the call.
const std::string EmptyString;
}

TValue TValue::Str(std::string s)
{
    // Empty text needs no allocation. The reverse does not hold: MutStr can leave a block with
    // empty text, so test the content and not the pointer.
    if (s.empty())
        return EmptyStr();
    return Heap(TVKind::Str, new TStrHeap(std::move(s)));
}

const std::string& TValue::StrRef() const
{
    return u.H ? static_cast<TStrHeap*>(u.H)->S : EmptyString;
}

std::string& TValue::MutStr()
{
    if (!u.H) {
        u.H = new TStrHeap(std::string());
    } else if (u.H->Rc > 1) {
        // Copies before lowering the count, so a failed allocation leaves the value as it was.
        // With Rc 2, the old block drops to 1 and the new one starts at 1.
        auto* h = new TStrHeap(static_cast<TStrHeap*>(u.H)->S);
        --u.H->Rc;
        u.H = h;
    }
    return static_cast<TStrHeap*>(u.H)->S;
}

TListHeap* TValue::MutList()
{
    if (!u.H) {
        u.H = new TListHeap;
    } else if (u.H->Rc > 1) {
        auto* h = new TListHeap;
        // Copies one level only: nested heap items gain a count and stay shared until they are
        // written themselves.
        h->Items = static_cast<TListHeap*>(u.H)->Items;
        --u.H->Rc;
        u.H = h;
    }
    return static_cast<TListHeap*>(u.H);
}

TSetHeap* TValue::MutSet()
{
    if (!u.H) {
        u.H = new TSetHeap;
    } else if (u.H->Rc > 1) {
        auto* h = new TSetHeap(*static_cast<TSetHeap*>(u.H));
        // The copy constructor also copied the old count, but only this value holds the new block.
        h->Rc = 1;
        --u.H->Rc;
        u.H = h;
    }
    return static_cast<TSetHeap*>(u.H);
}

const char* KindName(TVKind k)
{
    switch (k) {
    case TVKind::Empty:
        return "Unassigned";
    case TVKind::Int:
        return "Integer";
    case TVKind::Bool:
        return "Boolean";
    case TVKind::Char:
        return "Char";
    case TVKind::Float:
        return "Double";
    case TVKind::Proc:
        return "Procedure";
    case TVKind::Str:
        return "String";
    case TVKind::Set:
        return "Set";
    case TVKind::Rec:
        return "Record";
    case TVKind::Arr:
        return "Array";
    case TVKind::Obj:
        return "Object";
    case TVKind::RefSlot:
    case TVKind::RefElem:
        return "Reference";
    }
    return "?";
}

namespace
{
// Being noreturn, it lets the conversion switches end in it without a return value.
[[noreturn]] void CannotConvert(TVKind from, const char* to)
{
    ThrowError(TScriptErrorKind::TypeMismatch,
        std::string("Could not convert variant of type (") + KindName(from) + ") into type (" + to + ")");
}
} // namespace

int64_t TValue::AsInt() const
{
    switch (K) {
    case TVKind::Int:
    case TVKind::Bool:
    case TVKind::Char:
        return u.I;
    case TVKind::Empty:
        return 0;
    case TVKind::Float: {
        try {
            // A float that cannot be rounded is reported as a type mismatch, like a kind that has
            // no integer form.
            return RoundHalfEven(u.D);
        } catch (const std::exception&) {
            CannotConvert(K, "Integer");
        }
    }
    case TVKind::Str: {
        int64_t v = 0;
        // Unreadable text raises Convert, which keeps it apart from the TypeMismatch of an
        // unsuitable kind.
        if (!TryStrToInt64(StrRef(), v))
            ThrowError(TScriptErrorKind::Convert, "\"" + StrRef() + "\" is an invalid integer");
        return v;
    }
    case TVKind::RefSlot:
    case TVKind::RefElem:
        return Deref(const_cast<TValue&>(*this))->AsInt();
    default:
        CannotConvert(K, "Integer");
    }
}

double TValue::AsFloat() const
{
    switch (K) {
    case TVKind::Int:
    case TVKind::Bool:
    case TVKind::Char:
        return static_cast<double>(u.I);
    case TVKind::Float:
        return u.D;
    case TVKind::Empty:
        return 0;
    case TVKind::Str: {
        double d = 0;
        if (!TryStrToFloat(StrRef(), d))
            ThrowError(TScriptErrorKind::Convert, "\"" + StrRef() + "\" is an invalid float");
        return d;
    }
    case TVKind::RefSlot:
    case TVKind::RefElem:
        return Deref(const_cast<TValue&>(*this))->AsFloat();
    default:
        CannotConvert(K, "Double");
    }
}

bool TValue::AsBool() const
{
    switch (K) {
    case TVKind::Int:
    case TVKind::Bool:
    case TVKind::Char:
        return u.I != 0;
    case TVKind::Float:
        return u.D != 0;
    case TVKind::Empty:
        return false;
    case TVKind::Str: {
        // The words are tried before the number, so "TRUE" gives true, "0" false and "2" true;
        // other text raises Convert and is quoted untrimmed.
        const std::string l = LowerCase(Trim(StrRef()));
        if (l == "true")
            return true;
        if (l == "false")
            return false;
        int64_t v = 0;
        if (TryStrToInt64(l, v))
            return v != 0;
        ThrowError(TScriptErrorKind::Convert, "\"" + StrRef() + "\" is not a valid boolean value");
    }
    case TVKind::RefSlot:
    case TVKind::RefElem:
        return Deref(const_cast<TValue&>(*this))->AsBool();
    default:
        CannotConvert(K, "Boolean");
    }
}

std::string TValue::AsString() const
{
    switch (K) {
    case TVKind::Str:
        return StrRef();
    case TVKind::Char:
        // Makes a one-byte string even for code 0.
        return std::string(1, static_cast<char>(u.I));
    case TVKind::Int:
        return IntToStr(u.I);
    case TVKind::Bool:
        return u.I ? "True" : "False";
    case TVKind::Float:
        return FloatToStr(u.D);
    case TVKind::Empty:
        return std::string();
    case TVKind::RefSlot:
    case TVKind::RefElem:
        return Deref(const_cast<TValue&>(*this))->AsString();
    default:
        CannotConvert(K, "String");
    }
}

namespace
{

[[noreturn]] void PathError()
{
    ThrowError(TScriptErrorKind::Range, "Out of range");
}

// Follows the path from the variable's cell or the shared array. With an Owner and steps 2, 5 it
// starts at element 2 of the array and then enters item 5 of that; with a Slot both steps are
// taken below the cell.
template <bool Write> TValue* Walk(const TRefHeap* r)
{
    TValue* v = r->Slot;
    uint32_t k = 0;
    if (r->Owner) {
        auto* owner = static_cast<TListHeap*>(r->Owner);
        // The array's own block is used directly, without MutList: unsharing it would detach the
        // reference from the other holders. The bound is checked on each walk because the array
        // may have shrunk.
        if (r->Step(0) >= owner->Items.size())
            PathError();
        v = &owner->Items[r->Step(0)];
        k = 1;
    }
    for (; k < r->Len; ++k) {
        // Unsharing must go from the outside in, since copying a parent's items raises the counts
        // of its children, which then need copying too.
        TListHeap* h = Write ? v->MutList() : v->List();
        if (!h || r->Step(k) >= h->Items.size())
            PathError();
        v = &h->Items[r->Step(k)];
    }
    return v;
}

} // namespace

// The result points into live storage and may dangle once a containing list is resized or
// replaced, so use it at once.
TValue* Deref(TValue& ref)
{
    if (ref.K == TVKind::RefSlot)
        return ref.u.Slot;
    if (ref.K == TVKind::RefElem)
        return Walk<true>(static_cast<const TRefHeap*>(ref.u.H));
    return &ref;
}

const TValue* DerefRead(const TValue& ref)
{
    if (ref.K == TVKind::RefSlot)
        return ref.u.Slot;
    if (ref.K == TVKind::RefElem)
        return Walk<false>(static_cast<const TRefHeap*>(ref.u.H));
    return &ref;
}

TValue RefInto(const TValue& base, uint32_t i)
{
    auto* r = new TRefHeap;
    // The value takes over the block's initial count here, so the block is freed if a later Push
    // throws.
    TValue out = TValue::Heap(TVKind::RefElem, r);
    if (base.K == TVKind::RefSlot) {
        r->Slot = base.u.Slot;
    } else {
        const auto* b = static_cast<const TRefHeap*>(base.u.H);
        r->Slot = b->Slot;
        r->Owner = b->Owner;
        if (r->Owner)
            ++r->Owner->Rc;
        // The base path is copied, so references never chain: base path 3 with i = 1 becomes 3, 1.
        for (uint32_t k = 0; k < b->Len; ++k)
            r->Push(b->Step(k));
    }
    r->Push(i);
    return out;
}

// Array must not be null. It gains a count of its own, and i becomes step 0, which Walk applies to
// the Owner.
TValue RefIntoShared(THeap* array, uint32_t i)
{
    auto* r = new TRefHeap;
    r->Owner = array;
    ++array->Rc;
    r->Push(i);
    return TValue::Heap(TVKind::RefElem, r);
}

std::string TScriptMessage::ToString() const
{
    const char* k = Kind == Error ? "[Error]" : Kind == Warning ? "[Warning]" : "[Hint]";
    return std::string(k) + " (" + std::to_string(Pos.Line) + ":" + std::to_string(Pos.Col) + "): " + Text;
}

std::string EScriptError::Text() const
{
    return "[Runtime error] (" + std::to_string(Pos.Line) + ":" + std::to_string(Pos.Col) + "): " + what();
}

void ThrowError(TScriptErrorKind kind, const std::string& message, TScriptPos pos)
{
    throw EScriptError(kind, message, pos);
}

} // namespace KtScript
