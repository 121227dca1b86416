// The executable nodes. The checker picks one per operation by the static
// types, so ordinal and float work runs on plain machine integers and
// doubles through EvalInt/EvalFloat without tag checks.
#pragma once

#include "script/ScriptCode.h"

#include <cmath>
#include <cstring>

namespace KtScript
{

// Must throw and not return: TIndexNode::Elem reads the element right after the failed check.
[[noreturn]] void RangeError(int64_t index, TScriptPos pos);
[[noreturn]] void NilError(TScriptPos pos);

// ---------------------------------------------------------------- bases

struct TOrdExpr : TExpr {
    // The kind that Eval stamps on the bare number from EvalInt. Nodes that yield Booleans or
    // Chars set it in their constructors; a wrong tag would mislabel the value once it is boxed.
    TVKind Tag = TVKind::Int;
    TValue Eval(TExec& x) override { return TValue::Tagged(Tag, EvalInt(x)); }
    // The one method a derived node has to supply. Eval and EvalFloat both go through it, so each
    // of them runs the operands once.
    int64_t EvalInt(TExec& x) override = 0;
    double EvalFloat(TExec& x) override { return static_cast<double>(EvalInt(x)); }
};

// The float counterpart of TOrdExpr: derived nodes supply EvalFloat and Eval boxes its result.
struct TFloatExpr : TExpr {
    TValue Eval(TExec& x) override { return TValue::Float(EvalFloat(x)); }
    double EvalFloat(TExec& x) override = 0;
};

// ---------------------------------------------------------------- leaves

struct TConstNode final : TExpr {
    TValue V;
    explicit TConstNode(TValue v)
        : V(std::move(v))
    {
    }
    TValue Eval(TExec&) override { return V; }
    // Reads the union without looking at the kind, so it may be asked only of ordinal constants.
    int64_t EvalInt(TExec&) override { return V.u.I; }
    // An ordinal constant may stand where a float is wanted, so 3 is converted to 3.0 here;
    // reading its bits as a double would give nonsense.
    double EvalFloat(TExec&) override { return V.K == TVKind::Float ? V.u.D : static_cast<double>(V.u.I); }
    // Hands out the node's own value without a copy. The pointer is good as long as the node
    // lives.
    const TValue* Peek(TExec&) override { return &V; }
};

struct TLocalNode final : TLValue {
    uint32_t Slot;
    explicit TLocalNode(uint32_t s)
        : Slot(s)
    {
    }
    TValue Eval(TExec& x) override;
    int64_t EvalInt(TExec& x) override;
    double EvalFloat(TExec& x) override;
    const TValue* Peek(TExec& x) override;
    TValue* Ref(TExec& x) override;
    TValue MakeRef(TExec& x) override;
};

struct TGlobalNode final : TLValue {
    uint32_t Slot;
    explicit TGlobalNode(uint32_t s)
        : Slot(s)
    {
    }
    TValue Eval(TExec& x) override;
    int64_t EvalInt(TExec& x) override;
    double EvalFloat(TExec& x) override;
    const TValue* Peek(TExec& x) override;
    TValue* Ref(TExec& x) override;
    TValue MakeRef(TExec& x) override;
};

// A var parameter or a with-statement's record: the slot holds a reference.
struct TRefParamNode final : TLValue {
    uint32_t Slot;
    bool Global; // a with-statement's hidden slot in the main program
    TRefParamNode(uint32_t s, bool global)
        : Slot(s)
        , Global(global)
    {
    }
    // Gives the slot itself, which holds the reference, and not the variable that the reference
    // leads to.
    TValue& Cell(TExec& x) { return Global ? x.Globals[Slot] : x.Frame[Slot]; }
    TValue Eval(TExec& x) override;
    int64_t EvalInt(TExec& x) override;
    double EvalFloat(TExec& x) override;
    const TValue* Peek(TExec& x) override;
    TValue* Ref(TExec& x) override;
    TValue MakeRef(TExec& x) override;
};

// rec.Field
struct TFieldNode final : TLValue {
    PNode Base;
    // Not owned: it points into Base and must be set anew if Base is ever replaced.
    TLValue* BaseL = nullptr; // Base when it is a variable
    uint32_t Index;
    TFieldNode(PNode base, uint32_t index)
        : Base(std::move(base))
        , Index(index)
    {
        // Being a TLValue is not enough. In F(x).A.B the node for .A is one, but its own base is a
        // call result, so its CanPeek is false and BaseL becomes nullptr here too. A chain can be
        // peeked only if every link below it can.
        BaseL = dynamic_cast<TLValue*>(Base.get());
        if (BaseL && !BaseL->CanPeek())
            BaseL = nullptr;
    }
    bool CanPeek() const override { return BaseL != nullptr; }
    TValue Eval(TExec& x) override;
    int64_t EvalInt(TExec& x) override;
    double EvalFloat(TExec& x) override;
    const TValue* Peek(TExec& x) override;
    TValue* Ref(TExec& x) override;
    TValue MakeRef(TExec& x) override;
};

// arr[i]
struct TIndexNode final : TLValue {
    PNode Base;
    TLValue* BaseL = nullptr;
    PNode Idx;
    int64_t Low;
    bool Cow; // static arrays are values: unshare before writing
    TIndexNode(PNode base, PNode idx, int64_t low, bool cow)
        : Base(std::move(base))
        , Idx(std::move(idx))
        , Low(low)
        , Cow(cow)
    {
        // Taken from the member Base, since the parameter was emptied by the move. The rule is the
        // one of TFieldNode: BaseL stays set only for a base that can be peeked.
        BaseL = dynamic_cast<TLValue*>(Base.get());
        if (BaseL && !BaseL->CanPeek())
            BaseL = nullptr;
    }
    bool CanPeek() const override { return BaseL != nullptr; }
    // Returns a pointer into the list's storage, so it must be used before anything resizes or
    // replaces that list.
    const TValue* Elem(const TValue& arr, int64_t i) const
    {
        const TListHeap* h = arr.List();
        // One unsigned comparison covers both ends. With Low = 5 and 3 items, index 5 gives 0 and
        // passes, 8 gives 3 and fails, and 4 gives -1, which turns into a huge number and fails as
        // well. An array without a heap has no valid index.
        const uint64_t k = static_cast<uint64_t>(i - Low);
        if (!h || k >= h->Items.size())
            RangeError(i, Pos);
        return &h->Items[k];
    }
    TValue Eval(TExec& x) override;
    int64_t EvalInt(TExec& x) override;
    double EvalFloat(TExec& x) override;
    const TValue* Peek(TExec& x) override;
    TValue* Ref(TExec& x) override;
    TValue MakeRef(TExec& x) override;
};

// s[i] of a string: a Char
struct TStrIndexNode final : TOrdExpr {
    PNode Base, Idx;
    TStrIndexNode(PNode b, PNode i)
        : Base(std::move(b))
        , Idx(std::move(i))
    {
        // Makes the inherited Eval return a Char; the default tag would turn the character into an
        // Int.
        Tag = TVKind::Char;
    }
    int64_t EvalInt(TExec& x) override;
};

// ---------------------------------------------------------------- conversions

struct TIntToFloatNode final : TFloatExpr {
    PNode A;
    explicit TIntToFloatNode(PNode a)
        : A(std::move(a))
    {
    }
    // Whole numbers beyond 2^53 may be rounded, as a double cannot hold all of them.
    double EvalFloat(TExec& x) override { return static_cast<double>(A->EvalInt(x)); }
};

struct TCharToStrNode final : TExpr {
    PNode A;
    explicit TCharToStrNode(PNode a)
        : A(std::move(a))
    {
    }
    // The result is exactly one byte long, since the cast keeps just the low 8 bits of the
    // ordinal.
    TValue Eval(TExec& x) override { return TValue::Str(std::string(1, static_cast<char>(A->EvalInt(x)))); }
};

// Ordinal typecasts and retagging (Ord, Chr, Boolean(x), TEnum(i), Byte(x)).
struct TOrdCastNode final : TOrdExpr {
    PNode A;
    TIntSize Size;
    TOrdCastNode(PNode a, TVKind tag, TIntSize size)
        : A(std::move(a))
        , Size(size)
    {
        Tag = tag;
    }
    // The number is wrapped first and tagged afterwards by Eval. For an unsigned 8-bit size, 300
    // becomes 44.
    int64_t EvalInt(TExec& x) override { return WrapInt(A->EvalInt(x), Size); }
};

// A variant (or any loosely typed value) to a static type.
struct TFromVariantNode final : TExpr {
    PNode A;
    // Borrowed, so the type description has to outlive the node.
    const TScriptType* To;
    TFromVariantNode(PNode a, const TScriptType* to)
        : A(std::move(a))
        , To(to)
    {
    }
    TValue Eval(TExec& x) override;
};

// Brings a value of a host call into the shape of its declared type.
void CoerceTo(TValue& v, const TScriptType* t, TScriptPos pos);

// ---------------------------------------------------------------- arithmetic

enum class TIntOp : uint8_t { Add, Sub, Mul, Div, Mod, And, Or, Xor, Shl, Shr };

// W is the width of the result: Integer operands give a 32-bit Integer that
// wraps like the machine word, Int64 ones 64 bits.
template <TIntOp O, TIntSize W = TIntSize::S64> struct TIntBinNode final : TOrdExpr {
    PNode A, B;
    TIntBinNode(PNode a, PNode b)
        : A(std::move(a))
        , B(std::move(b))
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        // Each operand gets its own statement to fix the order left, then right. Both may call
        // routines with side effects, and C++ leaves the order of function arguments open.
        const int64_t l = A->EvalInt(x);
        const int64_t r = B->EvalInt(x);
        // The operation runs on 64 bits and is cut to W afterwards. With a 32-bit signed W,
        // 2147483647 + 1 is first 2147483648 and then wraps to -2147483648.
        return WrapInt(Op(l, r), W);
    }
    int64_t Op(int64_t l, int64_t r) const
    {
        // Signed overflow is undefined in C++, whereas unsigned arithmetic wraps modulo 2^64. Add,
        // Sub, Mul and the shifts therefore work on these copies.
        const uint64_t ul = static_cast<uint64_t>(l), ur = static_cast<uint64_t>(r);
        switch (O) {
        case TIntOp::Add:
            return static_cast<int64_t>(ul + ur);
        case TIntOp::Sub:
            return static_cast<int64_t>(ul - ur);
        case TIntOp::Mul:
            return static_cast<int64_t>(ul * ur);
        case TIntOp::Div:
            if (r == 0)
                ThrowError(TScriptErrorKind::DivByZero, "Division by zero", Pos);
            // The lowest Int64 divided by -1 does not fit and can trap in the processor. Negating
            // by unsigned subtraction wraps instead, and gives the plain answer for other values:
            // 7 div -1 is -7.
            if (r == -1)
                return static_cast<int64_t>(0 - ul);
            // C++ truncates toward zero, so -7 div 2 is -3, and -7 mod 2 below is -1.
            return l / r;
        case TIntOp::Mod:
            if (r == 0)
                ThrowError(TScriptErrorKind::DivByZero, "Division by zero", Pos);
            // The remainder by -1 is 0 for every l, and returning it early avoids the same
            // overflow as in Div.
            if (r == -1)
                return 0;
            return l % r;
        case TIntOp::And:
            return l & r;
        case TIntOp::Or:
            return l | r;
        case TIntOp::Xor:
            return l ^ r;
        case TIntOp::Shl:
            // The mask keeps the count within 0 to 63, because shifting by 64 or more is
            // undefined. A count of 64 thus shifts by 0.
            return static_cast<int64_t>(ul << (r & 63));
        // Shifting the unsigned copy fills with zeros from the left, so a negative l does not keep
        // its sign.
        case TIntOp::Shr:
            return static_cast<int64_t>(ul >> (r & 63));
        }
        return 0;
    }
};

// Where the left operand of a constant operation comes from: a local or
// global variable read in place, or any expression.
struct TSrcNode {
    PNode A;
    // The general source: any expression, at the price of a virtual call.
    int64_t Get(TExec& x) const { return A->EvalInt(x); }
};
// Reads the slot's integer directly, with neither a virtual call nor a tag check. The slot must
// hold a plain ordinal; with a reference in it, as for a var parameter, the number would be
// meaningless.
struct TSrcLocal {
    uint32_t Slot;
    int64_t Get(TExec& x) const { return x.Frame[Slot].u.I; }
};
struct TSrcGlobal {
    uint32_t Slot;
    // The same contract as TSrcLocal, for a slot among the globals.
    int64_t Get(TExec& x) const { return x.Globals[Slot].u.I; }
};

// An operation with a constant right operand, the common case of loops and
// tests (I + 1, N mod 3, X < 2).
template <TIntOp O, class S, TIntSize W = TIntSize::S64> struct TIntBinKNode final : TOrdExpr {
    S Src;
    // Fixed when the node is built. For Div and Mod the builder has to keep 0 and -1 out, since Op
    // does not test for them as TIntBinNode does.
    int64_t K;
    TIntBinKNode(S src, int64_t k)
        : Src(std::move(src))
        , K(k)
    {
    }
    int64_t EvalInt(TExec& x) override { return WrapInt(Op(Src.Get(x)), W); }
    int64_t Op(int64_t l) const
    {
        const uint64_t ul = static_cast<uint64_t>(l), uk = static_cast<uint64_t>(K);
        switch (O) {
        case TIntOp::Add:
            return static_cast<int64_t>(ul + uk);
        case TIntOp::Sub:
            return static_cast<int64_t>(ul - uk);
        case TIntOp::Mul:
            return static_cast<int64_t>(ul * uk);
        case TIntOp::Div:
            return l / K; // K is neither 0 nor -1
        case TIntOp::Mod:
            return l % K;
        case TIntOp::And:
            return l & K;
        case TIntOp::Or:
            return l | K;
        case TIntOp::Xor:
            return l ^ K;
        // Shl and Shr have no case here and would yield 0, so shifts must not be built with this
        // node.
        default:
            return 0;
        }
    }
};

// Shifts of 32-bit operands work on 32 bits, as the language does.
struct TShift32Node final : TOrdExpr {
    PNode A, B;
    bool Left;
    TShift32Node(PNode a, PNode b, bool left)
        : A(std::move(a))
        , B(std::move(b))
        , Left(left)
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        // Dropping the upper half removes the sign extension of a negative Integer, so Shr brings
        // in zeros at bit 31: -8 shr 1 is 2147483644.
        const uint32_t l = static_cast<uint32_t>(static_cast<uint64_t>(A->EvalInt(x)));
        // Keeps the count below 32, the limit for a 32-bit shift in C++; 33 shifts by 1.
        const int64_t r = B->EvalInt(x) & 31;
        const uint32_t v = Left ? (l << r) : (l >> r);
        // Going back through int32_t restores the sign for the 64-bit carrier: 1 shl 31 gives
        // -2147483648.
        return static_cast<int32_t>(v);
    }
};

enum class TFloatOp : uint8_t { Add, Sub, Mul, Div };

template <TFloatOp O> struct TFloatBinNode final : TFloatExpr {
    PNode A, B;
    TFloatBinNode(PNode a, PNode b)
        : A(std::move(a))
        , B(std::move(b))
    {
    }
    double EvalFloat(TExec& x) override
    {
        const double l = A->EvalFloat(x);
        const double r = B->EvalFloat(x);
        switch (O) {
        case TFloatOp::Add:
            return l + r;
        case TFloatOp::Sub:
            return l - r;
        case TFloatOp::Mul:
            return l * r;
        case TFloatOp::Div:
            // Raises a script error where the machine would give infinity or NaN. The test also
            // catches -0.0, which equals 0.
            if (r == 0)
                ThrowError(TScriptErrorKind::DivByZero, "Division by zero", Pos);
            return l / r;
        }
        return 0;
    }
};

struct TIntNegNode final : TOrdExpr {
    PNode A;
    TIntSize Size;
    TIntNegNode(PNode a, TIntSize size)
        : A(std::move(a))
        , Size(size)
    {
    }
    int64_t EvalInt(TExec& x) override
    {
        // Negating through unsigned arithmetic keeps the lowest Int64 defined: it wraps to itself.
        // At 32 bits, -2147483648 becomes 2147483648 and WrapInt brings it back.
        return WrapInt(static_cast<int64_t>(0 - static_cast<uint64_t>(A->EvalInt(x))), Size);
    }
};

struct TFloatNegNode final : TFloatExpr {
    PNode A;
    explicit TFloatNegNode(PNode a)
        : A(std::move(a))
    {
    }
    double EvalFloat(TExec& x) override { return -A->EvalFloat(x); }
};

struct TIntNotNode final : TOrdExpr {
    PNode A;
    TIntSize Size;
    TIntNotNode(PNode a, TIntSize s)
        : A(std::move(a))
        , Size(s)
    {
    }
    // The complement is taken on 64 bits, so an unsigned size needs the wrap: not 5 is -6, which
    // an unsigned 8-bit size turns into 250.
    int64_t EvalInt(TExec& x) override { return WrapInt(~A->EvalInt(x), Size); }
};

struct TBoolNotNode final : TOrdExpr {
    PNode A;
    explicit TBoolNotNode(PNode a)
        : A(std::move(a))
    {
        Tag = TVKind::Bool;
    }
    // Accepts any nonzero operand as true and returns exactly 0 or 1.
    int64_t EvalInt(TExec& x) override { return A->EvalInt(x) ? 0 : 1; }
};

// and/or of booleans. The language evaluates both operands, left to right
// (complete evaluation: SetParam(a) and SetParam(b) writes both). Complete
// is true when the right operand calls something; without a call it can
// change nothing, so skipping it when the left one decides is the same.
template <bool Complete> struct TBoolAndNode final : TOrdExpr {
    PNode A, B;
    TBoolAndNode(PNode a, PNode b)
        : A(std::move(a))
        , B(std::move(b))
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override
    {
        if (Complete) {
            // The left value is stored first, so the right operand runs even when l is 0. The
            // single & then joins two finished tests; && with the left operand first could skip B.
            const int64_t l = A->EvalInt(x);
            return (B->EvalInt(x) != 0) & (l != 0) ? 1 : 0;
        }
        // Short-circuit form, valid only if B has no side effects; the builder chooses it through
        // Complete.
        return A->EvalInt(x) && B->EvalInt(x) ? 1 : 0;
    }
};

template <bool Complete> struct TBoolOrNode final : TOrdExpr {
    PNode A, B;
    TBoolOrNode(PNode a, PNode b)
        : A(std::move(a))
        , B(std::move(b))
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override
    {
        if (Complete) {
            // As in TBoolAndNode, B runs even if the left operand has already decided the result.
            const int64_t l = A->EvalInt(x);
            return (B->EvalInt(x) != 0) | (l != 0) ? 1 : 0;
        }
        return A->EvalInt(x) || B->EvalInt(x) ? 1 : 0;
    }
};

enum class TCmp : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

// With a NaN operand, Eq and the four ordered comparisons are false and Ne is true, so "not (a <
// b)" cannot be rewritten as "a >= b" for floats.
template <class T> inline bool Compare(TCmp c, const T& l, const T& r)
{
    switch (c) {
    case TCmp::Eq:
        return l == r;
    case TCmp::Ne:
        return !(l == r);
    case TCmp::Lt:
        return l < r;
    case TCmp::Le:
        return l <= r;
    case TCmp::Gt:
        return l > r;
    case TCmp::Ge:
        return l >= r;
    }
    return false;
}

template <TCmp C> struct TIntCmpNode final : TOrdExpr {
    PNode A, B;
    TIntCmpNode(PNode a, PNode b)
        : A(std::move(a))
        , B(std::move(b))
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override
    {
        // Stored before the call to Compare, as C++ would be free to evaluate B first if both were
        // passed as arguments.
        const int64_t l = A->EvalInt(x);
        return Compare(C, l, B->EvalInt(x)) ? 1 : 0;
    }
};

template <TCmp C, class S> struct TIntCmpKNode final : TOrdExpr {
    S Src;
    int64_t K;
    TIntCmpKNode(S src, int64_t k)
        : Src(std::move(src))
        , K(k)
    {
        Tag = TVKind::Bool;
    }
    // K is always the right operand, so a test with the constant on the left has to be mirrored by
    // the builder: 2 < X becomes X > 2.
    int64_t EvalInt(TExec& x) override { return Compare(C, Src.Get(x), K) ? 1 : 0; }
};

template <TCmp C> struct TFloatCmpNode final : TOrdExpr {
    PNode A, B;
    TFloatCmpNode(PNode a, PNode b)
        : A(std::move(a))
        , B(std::move(b))
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override
    {
        // EvalFloat lets an ordinal operand take part, as TOrdExpr converts its integer to a
        // double. The left side runs first, as in TIntCmpNode.
        const double l = A->EvalFloat(x);
        return Compare(C, l, B->EvalFloat(x)) ? 1 : 0;
    }
};

struct TStrCmpNode final : TOrdExpr {
    PNode A, B;
    TCmp C;
    TStrCmpNode(PNode a, PNode b, TCmp c)
        : A(std::move(a))
        , B(std::move(b))
        , C(c)
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override;
};

// Objects, routines, sets: equality of identity or content.
struct TEqualNode final : TOrdExpr {
    PNode A, B;
    bool Negate;
    TEqualNode(PNode a, PNode b, bool neg)
        : A(std::move(a))
        , B(std::move(b))
        , Negate(neg)
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override;
};

// Variant operations, decided by the values' tags at run time.
struct TVariantBinNode final : TExpr {
    PNode A, B;
    TOp Op;
    TVariantBinNode(PNode a, PNode b, TOp op)
        : A(std::move(a))
        , B(std::move(b))
        , Op(op)
    {
    }
    TValue Eval(TExec& x) override;
};

// a + b + c of strings and chars in one allocation.
struct TConcatNode final : TExpr {
    // No constructor fills this node, so the builder must complete Parts and IsChar before the
    // first Eval.
    std::vector<PNode> Parts;
    std::vector<bool> IsChar;
    TValue Eval(TExec& x) override;
};

// ---------------------------------------------------------------- sets

struct TSetCtorNode final : TExpr {
    // [1, 3..5] takes two elements: Lo = 1 without Hi, then Lo = 3 with Hi = 5.
    struct TElem {
        PNode Lo, Hi; // Hi nullptr: a single element
    };
    std::vector<TElem> Elems;
    TValue Eval(TExec& x) override;
};

enum class TSetOp : uint8_t { Union, Diff, Inter, Le, Ge };

struct TSetBinNode final : TExpr {
    PNode A, B;
    TSetOp Op;
    TSetBinNode(PNode a, PNode b, TSetOp op)
        : A(std::move(a))
        , B(std::move(b))
        , Op(op)
    {
    }
    TValue Eval(TExec& x) override;
    // Meaningful only for Le and Ge, which answer yes or no. The other operators produce a set,
    // where the union holds a heap pointer and not a number.
    int64_t EvalInt(TExec& x) override { return Eval(x).u.I; }
};

struct TInNode final : TOrdExpr {
    PNode A, B;
    TInNode(PNode a, PNode b)
        : A(std::move(a))
        , B(std::move(b))
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override;
};

// ---------------------------------------------------------------- objects

struct TIsNode final : TOrdExpr {
    PNode A;
    const TScriptClass* Class;
    TIsNode(PNode a, const TScriptClass* c)
        : A(std::move(a))
        , Class(c)
    {
        Tag = TVKind::Bool;
    }
    int64_t EvalInt(TExec& x) override;
};

struct TAsNode final : TExpr {
    PNode A;
    const TScriptClass* Class;
    TAsNode(PNode a, const TScriptClass* c)
        : A(std::move(a))
        , Class(c)
    {
    }
    TValue Eval(TExec& x) override;
};

// ---------------------------------------------------------------- calls

// One argument: a value, or a reference for var/out parameters.
struct TArgNode {
    PNode Value;
    // Points into the tree owned by Value, so both must be set together and Value must not be
    // replaced alone.
    TLValue* RefOf = nullptr; // set for by-reference arguments (owned by Value)
    TVKind OrdTag = TVKind::Empty; // ordinal value arguments: passed through EvalInt
};

struct TCallScriptNode final : TExpr {
    // Borrowed: the function has to live at least as long as each call node that refers to it.
    const TFunction* Fn;
    std::vector<TArgNode> Args;
    explicit TCallScriptNode(const TFunction* fn)
        : Fn(fn)
    {
    }
    TValue Eval(TExec& x) override;
    int64_t EvalInt(TExec& x) override;
    // Reads the double without checking the kind, so the function must return a float. An ordinal
    // result has to pass through TIntToFloatNode, which asks for EvalInt; otherwise its integer
    // bits would be read as a double.
    double EvalFloat(TExec& x) override { return Eval(x).u.D; }
};

// A call through a routine value (f(3) with f: TIntFunc).
struct TCallIndirectNode final : TExpr {
    PNode Proc;
    std::vector<TArgNode> Args;
    TValue Eval(TExec& x) override;
};

// A registered routine, method (Self non-null) or property accessor.
struct TCallNativeNode final : TExpr {
    // Neither set by a constructor nor given a default, so the builder must assign it before Eval
    // can run.
    const TScriptNativeFn* Fn;
    std::string Name;
    PNode Self; // the object for methods and properties; nullptr for routines
    std::vector<TArgNode> Args;
    std::vector<const TScriptType*> ParamTypes;
    const TScriptType* Result = nullptr;
    TValue Eval(TExec& x) override;
};

// TSomeClass.Create(...)
struct TConstructNode final : TExpr {
    // Like Class below, it starts without a value and is borrowed; the builder sets both.
    const TScriptCtorDef* Ctor;
    const TScriptClass* Class;
    std::vector<TArgNode> Args;
    TValue Eval(TExec& x) override;
};

// ---------------------------------------------------------------- statements

struct TExprStmt final : TStmt {
    PNode E;
    explicit TExprStmt(PNode e)
        : E(std::move(e))
    {
    }
    TFlow Exec(TExec& x) override
    {
        // Runs the expression for its effects and drops the value.
        E->Eval(x);
        return TFlow::Normal;
    }
};

struct TBlockStmt final : TStmt {
    std::vector<PStmtNode> Body;
    TFlow Exec(TExec& x) override;
};

// Ordinal store: the value wraps into the target's size.
struct TAssignOrdStmt final : TStmt {
    PLValue L;
    PNode R;
    TIntSize Size;
    TAssignOrdStmt(PLValue l, PNode r, TIntSize s)
        : L(std::move(l))
        , R(std::move(r))
        , Size(s)
    {
    }
    TFlow Exec(TExec& x) override
    {
        // The right side is finished before Ref asks for the target. Evaluating it may call a
        // routine that resizes an array or changes the variable, and a pointer taken earlier could
        // then be stale.
        const int64_t v = WrapInt(R->EvalInt(x), Size);
        // Only the number is written and the tag stays, so the target must already hold an ordinal
        // of the right kind.
        L->Ref(x)->u.I = v;
        return TFlow::Normal;
    }
};

// Shortcut for a local slot that holds the ordinal itself. A slot that holds a reference needs
// TAssignOrdStmt, since this store would overwrite the reference's own payload.
struct TAssignLocalOrdStmt final : TStmt {
    uint32_t Slot;
    PNode R;
    TIntSize Size;
    TAssignLocalOrdStmt(uint32_t slot, PNode r, TIntSize s)
        : Slot(slot)
        , R(std::move(r))
        , Size(s)
    {
    }
    TFlow Exec(TExec& x) override
    {
        const int64_t v = WrapInt(R->EvalInt(x), Size);
        // Frame is looked up after R has run, so a change to it during the evaluation does no
        // harm.
        x.Frame[Slot].u.I = v;
        return TFlow::Normal;
    }
};

struct TAssignGlobalOrdStmt final : TStmt {
    uint32_t Slot;
    PNode R;
    TIntSize Size;
    TAssignGlobalOrdStmt(uint32_t slot, PNode r, TIntSize s)
        : Slot(slot)
        , R(std::move(r))
        , Size(s)
    {
    }
    TFlow Exec(TExec& x) override
    {
        const int64_t v = WrapInt(R->EvalInt(x), Size);
        // Leaves the tag alone, so the global must have been given its ordinal kind beforehand.
        x.Globals[Slot].u.I = v;
        return TFlow::Normal;
    }
};

struct TAssignFloatStmt final : TStmt {
    PLValue L;
    PNode R;
    TFloatSize Size;
    TAssignFloatStmt(PLValue l, PNode r, TFloatSize s)
        : L(std::move(l))
        , R(std::move(r))
        , Size(s)
    {
    }
    TFlow Exec(TExec& x) override
    {
        double v = R->EvalFloat(x);
        if (Size == TFloatSize::Single)
            v = static_cast<double>(static_cast<float>(v));
        else if (Size == TFloatSize::Currency)
            v = std::nearbyint(v * 10000.0) / 10000.0;
        // Writes only the double, so the target must already be tagged as a float.
        L->Ref(x)->u.D = v;
        return TFlow::Normal;
    }
};

struct TAssignStmt final : TStmt {
    PLValue L;
    PNode R;
    TAssignStmt(PLValue l, PNode r)
        : L(std::move(l))
        , R(std::move(r))
    {
    }
    TFlow Exec(TExec& x) override
    {
        // The value is complete before the target is touched: an error in R leaves the old value
        // in place, and a := a works.
        TValue v = R->Eval(x);
        *L->Ref(x) = std::move(v);
        return TFlow::Normal;
    }
};

// s := s + a + b: appends in place.
struct TStrAppendStmt final : TStmt {
    PLValue L;
    std::vector<PNode> Parts;
    std::vector<bool> IsChar;
    TFlow Exec(TExec& x) override;
};

// s[i] := c
struct TStrIndexAssignStmt final : TStmt {
    PLValue L;
    PNode Idx, R;
    TFlow Exec(TExec& x) override;
};

// obj.Prop := v, obj.Prop[i] := v
struct TPropSetStmt final : TStmt {
    // The order matters because the setter receives the arguments by position, with the assigned
    // value last.
    std::unique_ptr<TCallNativeNode> Call; // Args: index arguments then the value
    TFlow Exec(TExec& x) override
    {
        Call->Eval(x);
        return TFlow::Normal;
    }
};

struct TIfStmt final : TStmt {
    PNode Cond;
    PStmtNode Then, Else;
    TFlow Exec(TExec& x) override
    {
        // A missing branch counts as an empty one. The flow of the chosen branch is passed on
        // unchanged, so a Break inside an if reaches the loop around it.
        if (Cond->EvalInt(x))
            return Then ? Then->Exec(x) : TFlow::Normal;
        return Else ? Else->Exec(x) : TFlow::Normal;
    }
};

void CheckStop(TExec& x);

// Loops call this once per pass, so even one with an empty body can be stopped. The stop leaves as
// an exception, not as a TFlow value. Relaxed order is enough for a flag that is only polled, and
// x.Stop must not be null.
inline void BackEdge(TExec& x)
{
    if (x.Stop->load(std::memory_order_relaxed))
        throw EScriptStop();
}

struct TWhileStmt final : TStmt {
    PNode Cond;
    PStmtNode Body;
    TFlow Exec(TExec& x) override
    {
        // The condition comes before the stop test, so a loop that never starts does not look at
        // the flag.
        while (Cond->EvalInt(x)) {
            BackEdge(x);
            if (Body) {
                const TFlow f = Body->Exec(x);
                // Break ends here and the statement reports Normal, so an outer loop is not left
                // too. Exit is handed upward to leave the routine. Any other flow goes on to the
                // next test.
                if (f == TFlow::Break)
                    break;
                if (f == TFlow::Exit)
                    return f;
            }
        }
        return TFlow::Normal;
    }
};

struct TRepeatStmt final : TStmt {
    PStmtNode Body;
    PNode Cond;
    TFlow Exec(TExec& x) override
    {
        for (;;) {
            BackEdge(x);
            // Body is called without a null test, unlike in TWhileStmt, so an empty repeat needs a
            // statement node here.
            const TFlow f = Body->Exec(x);
            if (f == TFlow::Break)
                break;
            if (f == TFlow::Exit)
                return f;
            // The loop ends when the condition becomes true, the reverse of while. It is tested
            // after each pass that ends neither in Break nor in Exit, so the body runs at least
            // once unless a stop is pending.
            if (Cond->EvalInt(x))
                break;
        }
        return TFlow::Normal;
    }
};

// for v := a to/downto b: the bounds are evaluated once.
struct TForStmt final : TStmt {
    PLValue Var;
    PNode From, To;
    // False counts upward (to), true downward (downto).
    bool Down = false;
    TVKind Tag = TVKind::Int;
    PStmtNode Body;
    TFlow Exec(TExec& x) override;
};

// The same over a local integer slot, the common case.
struct TForLocalStmt final : TStmt {
    uint32_t Slot;
    PNode From, To;
    bool Down = false;
    PStmtNode Body;
    TFlow Exec(TExec& x) override;
};

struct TFlowStmt final : TStmt {
    TFlow F;
    explicit TFlowStmt(TFlow f)
        : F(f)
    {
    }
    // Does nothing but report F; the statements around it decide what it means. Loops and ifs pass
    // such values up as ordinary results, without the cost of an exception.
    TFlow Exec(TExec&) override { return F; }
};

struct TCaseStmt final : TStmt {
    PNode Sel;
    bool IsString = false;
    // Branch is an index into Branches, so several labels can share a body: "1, 5..7:" needs two
    // labels with the same Branch. Lo, Hi and Branch have no defaults and must be filled in.
    struct TLabel {
        int64_t Lo, Hi;
        std::string S;
        size_t Branch;
    };
    std::vector<TLabel> Labels;
    std::vector<PStmtNode> Branches;
    PStmtNode Else;
    TFlow Exec(TExec& x) override;
};

struct TTryExceptStmt final : TStmt {
    PStmtNode Body;
    struct THandler {
        const TScriptClass* Class; // nullptr: a plain except block or "else"
        // Signed so that -1 can mean there is no variable; Global matters only for a real slot.
        int32_t Slot = -1; // the "on E:" variable
        bool Global = false;
        PStmtNode Body;
    };
    std::vector<THandler> Handlers;
    TFlow Exec(TExec& x) override;
};

struct TTryFinallyStmt final : TStmt {
    PStmtNode Body, Final;
    TFlow Exec(TExec& x) override;
};

struct TRaiseStmt final : TStmt {
    PNode Obj; // nullptr: re-raise
    TFlow Exec(TExec& x) override;
};

// with a, b do ...: each record or object goes into a hidden slot first.
struct TWithStmt final : TStmt {
    // Slot and Global have the same meaning as in TRefParamNode, which reads a record stored here
    // by reference, so the two must agree.
    struct TInit {
        uint32_t Slot;
        bool Global;
        bool ByRef; // records: a reference; objects: the value
        PNode Expr;
    };
    // Kept in source order: in "with a, b" the second expression may name a member of the first.
    std::vector<TInit> Inits;
    PStmtNode Body;
    TFlow Exec(TExec& x) override;
};

// Creates the caller's view of an exception for "on E: Exception do".
TValue ExceptionObject(TExec& x, const EScriptError& e);

} // namespace KtScript
