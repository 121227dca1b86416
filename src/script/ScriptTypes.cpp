/*
 * Builds the type objects of one compilation, names them for messages and makes the starting value
 * for a variable of a given type. The TTypeTable constructor creates the built-in types through
 * New and Ordinal, keeps pointers to them in its members, and then fills the name list that
 * FindBuiltin searches. The table owns the types, so a type pointer is valid only as long as its
 * table. Describe and DefaultValue need just a type and call themselves for element and field
 * types.
 */
#include "script/ScriptTypes.h"

#include "script/ScriptClasses.h"

namespace KtScript
{

// A name wins at every level of the recursion, and only unnamed types are spelled out: an unnamed
// array of three Integers indexed from 1 reads "array[1..3] of Integer". The array cases need Elem
// to be set, while a set may lack Base and a routine type may lack Sig.
std::string TScriptType::Describe() const
{
    if (!Name.empty())
        return Name;
    switch (Kind) {
    case TTypeKind::Enum:
        return "enumeration";
    case TTypeKind::Set:
        return Base ? "set of " + Base->Describe() : "set";
    case TTypeKind::Record:
        return "record";
    case TTypeKind::Array:
        return "array[" + std::to_string(Low) + ".." + std::to_string(High) + "] of " + Elem->Describe();
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
        return "array of " + Elem->Describe();
    case TTypeKind::ArrayOfConst:
        return "array of const";
    case TTypeKind::Proc:
        return Sig && Sig->Result ? "function" : "procedure";
    case TTypeKind::Integer:
        return "Integer";
    default:
        return "type";
    }
}

TValue DefaultValue(const TScriptType* t)
{
    switch (t->Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Enum:
        // The start is 0 unless the type begins above it: a subrange 3..7 starts at 3, while -5..5
        // starts at 0.
        return TValue::Int(t->Low > 0 ? t->Low : 0);
    case TTypeKind::Boolean:
        return TValue::Bool(false);
    case TTypeKind::Char:
        return TValue::Char(0);
    case TTypeKind::Float:
        return TValue::Float(0);
    case TTypeKind::String:
        return TValue::EmptyStr();
    case TTypeKind::Set:
        // An empty set is a null block, as are the empty open and dynamic arrays below, so no
        // memory is taken until there is content.
        return TValue::Heap(TVKind::Set, nullptr);
    case TTypeKind::Record: {
        auto* h = new TListHeap;
        h->Items.reserve(t->Fields.size());
        // Values are pushed in the order of Fields, so a field's position there is also its
        // position in the block.
        for (const auto& f : t->Fields)
            h->Items.push_back(DefaultValue(f.Type));
        return TValue::Heap(TVKind::Rec, h);
    }
    case TTypeKind::Array: {
        auto* h = new TListHeap;
        TValue r = TValue::Heap(TVKind::Arr, h);
        const int64_t n = t->Count();
        h->Items.reserve(static_cast<size_t>(n));
        TValue first = DefaultValue(t->Elem);
        // Inline elements copy cheaply; structured ones each need their own block.
        const bool shared = !first.IsHeap() || first.u.H == nullptr;
        // Slot 0 takes first itself, and only later slots build their own value. An array[1..3] of
        // a record type thus gets three separate blocks; with one shared block, the three elements
        // would refer to the same fields.
        for (int64_t i = 0; i < n; ++i)
            h->Items.push_back(shared || i == 0 ? first : DefaultValue(t->Elem));
        return r;
    }
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
    case TTypeKind::ArrayOfConst:
        return TValue::Heap(TVKind::Arr, nullptr);
    case TTypeKind::Proc:
        return TValue::Proc(nullptr);
    case TTypeKind::Class:
        return TValue::NilObj();
    case TTypeKind::Variant:
    case TTypeKind::Nil:
        return TValue();
    }
    return TValue();
}

TScriptType* TTypeTable::New(TTypeKind kind, const std::string& name)
{
    // Each type is allocated on its own, so the returned pointer stays good as more types are
    // added. The result is not const, which lets the caller fill in the remaining fields.
    FTypes.push_back(std::make_unique<TScriptType>(kind, name));
    return FTypes.back().get();
}

// lo and hi are both inclusive. size is stored separately because it selects how WrapInt wraps a
// stored value, while Low and High describe the range.
TScriptType* TTypeTable::Ordinal(TTypeKind k, const std::string& name, int64_t lo, int64_t hi, TIntSize size)
{
    TScriptType* t = New(k, name);
    t->Low = lo;
    t->High = hi;
    t->IntSize = size;
    return t;
}

TTypeTable::TTypeTable()
{
    Integer = Ordinal(TTypeKind::Integer, "Integer", INT32_MIN, INT32_MAX, TIntSize::S32);
    Int64 = Ordinal(TTypeKind::Integer, "Int64", INT64_MIN, INT64_MAX, TIntSize::S64);
    Cardinal = Ordinal(TTypeKind::Integer, "Cardinal", 0, UINT32_MAX, TIntSize::U32);
    Byte = Ordinal(TTypeKind::Integer, "Byte", 0, 255, TIntSize::U8);
    ShortInt = Ordinal(TTypeKind::Integer, "ShortInt", -128, 127, TIntSize::S8);
    Word = Ordinal(TTypeKind::Integer, "Word", 0, 65535, TIntSize::U16);
    SmallInt = Ordinal(TTypeKind::Integer, "SmallInt", -32768, 32767, TIntSize::S16);
    Boolean = Ordinal(TTypeKind::Boolean, "Boolean", 0, 1, TIntSize::U8);
    Char = Ordinal(TTypeKind::Char, "Char", 0, 255, TIntSize::U8);
    String = New(TTypeKind::String, "String");
    Double = New(TTypeKind::Float, "Double");
    // The members point to const types, so FloatSize is set through a local pointer first. Double
    // needs no such step, as that is the field's default.
    TScriptType* single = New(TTypeKind::Float, "Single");
    single->FloatSize = TFloatSize::Single;
    Single = single;
    TScriptType* cur = New(TTypeKind::Float, "Currency");
    cur->FloatSize = TFloatSize::Currency;
    Currency = cur;
    Variant = New(TTypeKind::Variant, "Variant");
    Nil = New(TTypeKind::Nil, "nil");
    ArrayOfConst = New(TTypeKind::ArrayOfConst, "array of const");
    TScriptType* anySet = New(TTypeKind::Set, "set");
    anySet->Base = nullptr;
    SetOfAny = anySet;

    // Has to come after the assignments above, since the pointers are copied here. Alternative
    // names share one type object: "longint" and "integer" yield the same pointer.
    FBuiltins = {
        { "integer", Integer },
        { "longint", Integer },
        { "int64", Int64 },
        { "cardinal", Cardinal },
        { "longword", Cardinal },
        { "dword", Cardinal },
        { "byte", Byte },
        { "shortint", ShortInt },
        { "word", Word },
        { "smallint", SmallInt },
        { "boolean", Boolean },
        { "bool", Boolean },
        { "char", Char },
        { "ansichar", Char },
        { "widechar", Char },
        { "string", String },
        { "ansistring", String },
        { "widestring", String },
        { "unicodestring", String },
        { "shortstring", String },
        { "double", Double },
        { "extended", Double },
        { "real", Double },
        { "tdatetime", Double },
        { "single", Single },
        { "currency", Currency },
        { "variant", Variant },
    };
}

// Compares exactly, so the caller must pass the name in lower case; "Integer" would not be found.
// Returns nullptr for an unknown name, and also for nil, sets and array of const, which have no
// entry in the list.
const TScriptType* TTypeTable::FindBuiltin(const std::string& lowerName) const
{
    for (const auto& b : FBuiltins)
        if (b.first == lowerName)
            return b.second;
    return nullptr;
}

} // namespace KtScript
