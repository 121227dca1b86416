// Types as the checker resolves them. Every compilation owns its table of
// types; nothing here is shared between engines.
#pragma once

#include "script/ScriptAst.h"
#include "script/ScriptValue.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace KtScript
{

enum class TTypeKind : uint8_t {
    Integer,
    Boolean,
    Char,
    Enum,
    Float,
    String,
    Set,
    Record,
    Array, // static: Low..High of Elem
    DynArray, // array of Elem
    OpenArray, // parameter "array of Elem": takes any array of Elem
    ArrayOfConst, // parameter "array of const": a list of variants
    Proc,
    Class,
    Variant,
    Nil,
};

// How an integer type wraps when a value is stored into it.
enum class TIntSize : uint8_t { S64, S32, U32, S16, U16, S8, U8 };
enum class TFloatSize : uint8_t { Double, Single, Currency };

struct TScriptType;

struct TParamInfo {
    std::string Name;
    TParamMode Mode = TParamMode::Value;
    const TScriptType* Type = nullptr;
    bool HasDefault = false;
    TValue Default;
};

struct TSignature {
    std::vector<TParamInfo> Params;
    const TScriptType* Result = nullptr; // nullptr: a procedure
    size_t MinArgs() const
    {
        size_t n = 0;
        for (const TParamInfo& p : Params)
            if (!p.HasDefault)
                ++n;
        return n;
    }
};

struct TScriptType {
    TTypeKind Kind;
    std::string Name;
    // ordinal types (Integer, Boolean, Char, Enum and their subranges)
    int64_t Low = 0;
    int64_t High = 0;
    TIntSize IntSize = TIntSize::S64;
    std::vector<std::string> EnumNames;
    const TScriptType* Base = nullptr; // ordinal base of an enum subrange, element of a set
    TFloatSize FloatSize = TFloatSize::Double;
    // records
    struct TField {
        std::string Name;
        const TScriptType* Type;
    };
    std::vector<TField> Fields;
    // arrays
    const TScriptType* Elem = nullptr;
    const TScriptType* IndexType = nullptr; // static arrays
    // routine types
    std::shared_ptr<TSignature> Sig;
    bool OfObject = false;
    // classes
    const class TScriptClass* Class = nullptr;

    TScriptType(TTypeKind k, std::string name)
        : Kind(k)
        , Name(std::move(name))
    {
    }
    bool IsOrdinal() const
    {
        return Kind == TTypeKind::Integer || Kind == TTypeKind::Boolean || Kind == TTypeKind::Char
            || Kind == TTypeKind::Enum;
    }
    bool IsNumeric() const { return Kind == TTypeKind::Integer || Kind == TTypeKind::Float; }
    bool IsArray() const
    {
        return Kind == TTypeKind::Array || Kind == TTypeKind::DynArray || Kind == TTypeKind::OpenArray
            || Kind == TTypeKind::ArrayOfConst;
    }
    int64_t Count() const { return High - Low + 1; } // static arrays
    // The tag of this type's values inside a variant.
    TVKind OrdTag() const
    {
        return Kind == TTypeKind::Boolean ? TVKind::Bool
            : Kind == TTypeKind::Char     ? TVKind::Char
                                          : TVKind::Int;
    }
    std::string Describe() const;
};

// Static arrays larger than this are refused by the checker; dynamic arrays
// and strings are limited at run time.
constexpr int64_t MaxArrayElements = 1 << 24;
constexpr int64_t MaxStringLength = 1 << 28;

// The initial value of a variable of type t (0, '', nil, a record of
// initial values, an array of initial elements).
TValue DefaultValue(const TScriptType* t);

// Wraps an integer into the range of a sized integer type, as storing does.
inline int64_t WrapInt(int64_t v, TIntSize s)
{
    switch (s) {
    case TIntSize::S64:
        return v;
    case TIntSize::S32:
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    case TIntSize::U32:
        return static_cast<int64_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    case TIntSize::S16:
        return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
    case TIntSize::U16:
        return static_cast<uint16_t>(static_cast<uint64_t>(v));
    case TIntSize::S8:
        return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(v)));
    case TIntSize::U8:
        return static_cast<uint8_t>(static_cast<uint64_t>(v));
    }
    return v;
}

// The types of one compilation: the built-in ones and those the script and
// the host's declarations make.
class TTypeTable
{
public:
    TTypeTable();
    TScriptType* New(TTypeKind kind, const std::string& name);

    const TScriptType* Integer; // Integer, LongInt
    const TScriptType* Int64;
    const TScriptType* Cardinal;
    const TScriptType* Byte;
    const TScriptType* ShortInt;
    const TScriptType* Word;
    const TScriptType* SmallInt;
    const TScriptType* Boolean;
    const TScriptType* Char;
    const TScriptType* String;
    const TScriptType* Double;
    const TScriptType* Single;
    const TScriptType* Currency;
    const TScriptType* Variant;
    const TScriptType* Nil;
    const TScriptType* ArrayOfConst;
    const TScriptType* SetOfAny; // the type of an empty set constructor

    // name → built-in type ("integer", "string", ...), lower-case keys
    const TScriptType* FindBuiltin(const std::string& lowerName) const;

private:
    std::deque<std::unique_ptr<TScriptType>> FTypes;
    std::vector<std::pair<std::string, const TScriptType*>> FBuiltins;
    TScriptType* Ordinal(TTypeKind k, const std::string& name, int64_t lo, int64_t hi, TIntSize size);
};

} // namespace KtScript
