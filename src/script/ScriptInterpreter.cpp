/*
 * Executes the checked program as a tree of nodes, each evaluating itself against a TExec that
 * holds the current frame, the globals and the stop state. Calls take a frame from a chunked
 * stack, fill in the arguments and run the body. Statements return a TFlow for break, continue and
 * exit, while errors and stop requests travel as C++ exceptions. The typed paths EvalInt and
 * EvalFloat read raw cells unchecked, so values from variants and host routines must pass through
 * CoerceTo first. TScriptRunner owns the globals and the object blocks and is the host's way in.
 */
#include "script/ScriptInterpreter.h"

#include "app/KtClock.h"
#include "app/KtStrUtils.h"
#include "script/ScriptNodes.h"

#include <algorithm>
#include <cstring>

namespace KtScript
{

// ---------------------------------------------------------------- errors

void RangeError(int64_t index, TScriptPos pos)
{
    ThrowError(TScriptErrorKind::Range, "Index " + std::to_string(index) + " out of range", pos);
}

void NilError(TScriptPos pos)
{
    ThrowError(TScriptErrorKind::NilObject, "Access to a nil object", pos);
}

// BackEdge is where a stop request takes effect; this gives it a form that can be called out of
// line.
void CheckStop(TExec& x)
{
    BackEdge(x);
}

// ---------------------------------------------------------------- frames

TValue* TFrameStack::Grow(uint32_t n)
{
    // Moves on to the next chunk and never enlarges the current one: frames and var references
    // point straight at cells, so cells in use must not move. A chunk left over from an earlier,
    // deeper call is used again.
    const size_t next = FChunks.empty() ? 0 : FChunk + 1;
    // A chunk has at least 8192 cells; a request for 10000 gets a chunk of exactly 10000.
    const size_t size = std::max<size_t>(n, 8192);
    if (next >= FChunks.size())
        FChunks.push_back({ std::unique_ptr<TValue[]>(new TValue[size]), size });
    else if (FChunks[next].Size < n)
        FChunks[next] = { std::unique_ptr<TValue[]>(new TValue[size]), size };
    FChunk = next;
    FTop = n;
    return &FChunks[FChunk].Cells[0];
}

namespace
{

// Holds a frame for the length of a call and gives it back when an exception passes through as
// well.
struct TFrameGuard {
    TExec& X;
    TValue* Frame;
    uint32_t N;
    TFrameStack::TMark Mark;
    TFrameGuard(TExec& x, uint32_t n)
        : X(x)
        , N(n)
    {
        Frame = x.Frames.Alloc(n, Mark);
    }
    ~TFrameGuard() { X.Frames.Release(Frame, N, Mark); }
};

// Copies a value without a heap block (or with an empty one) into an empty cell.
inline void RawCopy(TValue& to, const TValue& from)
{
    // Copies the bare bits without counting a reference, which is why a source with a live heap
    // block must not come here.
    to.u = from.u;
    to.K = from.K;
}

// Runs fn on a frame whose parameters are filled in; the result stays in fr[0].
inline void RunFrameBody(TExec& x, const TFunction* fn, TValue* fr, TScriptPos pos)
{
    if (!fn->Body)
        ThrowError(
            TScriptErrorKind::Exception, "Routine " + fn->Name + " is declared but not implemented", pos);
    const size_t nParams = fn->Sig->Params.size();
    // See RoutineDecl: a default with a heap block is rebuilt for each call, anything else is
    // copied raw from the prepared value.
    if (fn->ResultFresh)
        fr[0] = DefaultValue(fn->Sig->Result);
    else
        RawCopy(fr[0], fn->ResultInit);
    if (fn->LocalsFresh) {
        // With two parameters the first local goes to cell 1 + 2 + 0 = 3, matching AllocSlot.
        for (size_t i = 0; i < fn->LocalTypes.size(); ++i)
            fr[1 + nParams + i] = DefaultValue(fn->LocalTypes[i]);
    } else {
        for (size_t i = 0; i < fn->LocalInits.size(); ++i)
            RawCopy(fr[1 + nParams + i], fn->LocalInits[i]);
    }

    // The address of a local shows how much native stack is in use, measured from StackBase
    // whichever way the stack grows. The depth count alone would not do, since deeply nested
    // expressions also use native stack between two script calls.
    char probe = 0;
    const uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
    const uintptr_t used = x.StackBase > here ? x.StackBase - here : here - x.StackBase;
    if (x.Depth >= x.MaxDepth || used > x.StackBudget)
        ThrowError(TScriptErrorKind::StackOverflow, "Stack overflow", pos);
    // Checking on every call lets a stop end a recursion that contains no loop.
    BackEdge(x);

    // The frame is switched here and not earlier, because the arguments had to be evaluated in the
    // caller's frame. The destructor switches back on errors too.
    struct TEnter {
        TExec& X;
        TValue* Saved;
        TEnter(TExec& x, TValue* fr)
            : X(x)
            , Saved(x.Frame)
        {
            ++X.Depth;
            X.Frame = fr;
        }
        ~TEnter()
        {
            --X.Depth;
            X.Frame = Saved;
        }
    } enter(x, fr);
    if (TStmt* single = fn->Single) {
        // Without a block around it, nothing else would give a position to an error from this
        // statement, so this does what TBlockStmt::Exec does. The flow result is dropped in both
        // branches: an exit ends just this routine.
        try {
            single->Exec(x);
        } catch (EScriptError& e) {
            if (!e.Pos.Line)
                e.Pos = single->Pos;
            throw;
        }
    } else {
        fn->Body->Exec(x);
    }
}

TValue RunFrame(TExec& x, const TFunction* fn, TValue* fr, TScriptPos pos)
{
    RunFrameBody(x, fn, fr, pos);
    return std::move(fr[0]);
}

// out holds empty cells (a fresh frame or argument array).
void EvalArgs(TExec& x, std::vector<TArgNode>& args, TValue* out)
{
    // Arguments are evaluated from left to right. Ordinals are written unboxed with their tag, var
    // arguments become references and the rest are full values.
    for (size_t i = 0; i < args.size(); ++i) {
        TArgNode& a = args[i];
        if (a.OrdTag != TVKind::Empty) {
            out[i].u.I = a.Value->EvalInt(x);
            out[i].K = a.OrdTag;
        } else {
            out[i] = a.RefOf ? a.RefOf->MakeRef(x) : a.Value->Eval(x);
        }
    }
}

} // namespace

// Entry for calls that do not come from a call node, such as CallProc. The arguments are moved out
// of args; surplus ones are ignored.
TValue InvokeFunction(TExec& x, const TFunction* fn, TValue* args, size_t count, TScriptPos pos)
{
    TFrameGuard g(x, fn->NumSlots);
    for (size_t i = 0; i < count && i < fn->Sig->Params.size(); ++i)
        g.Frame[1 + i] = std::move(args[i]);
    return RunFrame(x, fn, g.Frame, pos);
}

TValue TCallScriptNode::Eval(TExec& x)
{
    // The arguments are written straight into the new frame while x.Frame is still the caller's. A
    // call nested in an argument takes its own frame after this one.
    TFrameGuard g(x, Fn->NumSlots);
    EvalArgs(x, Args, g.Frame + 1);
    return RunFrame(x, Fn, g.Frame, Pos);
}

// Reads the ordinal result in place, without moving a TValue out. It is valid just for routines
// whose result is kept in u.I.
int64_t TCallScriptNode::EvalInt(TExec& x)
{
    TFrameGuard g(x, Fn->NumSlots);
    EvalArgs(x, Args, g.Frame + 1);
    RunFrameBody(x, Fn, g.Frame, Pos);
    return g.Frame[0].u.I;
}

TValue TCallIndirectNode::Eval(TExec& x)
{
    // The routine value is evaluated and checked before the arguments, so a nil call fails without
    // running their side effects.
    const TValue p = Proc->Eval(x);
    if (p.K != TVKind::Proc || !p.u.Fn)
        ThrowError(TScriptErrorKind::NilObject, "Call of a nil routine", Pos);
    const TFunction* fn = p.u.Fn;
    TFrameGuard g(x, fn->NumSlots);
    EvalArgs(x, Args, g.Frame + 1);
    return RunFrame(x, fn, g.Frame, Pos);
}

namespace
{

// Must be called inside a catch block, because it rethrows the current exception to sort it by
// type. Host and library exceptions become script errors at pos, with the general std::exception
// last. A stop passes unchanged, and a script error keeps the position it already has, which is
// the innermost one.
[[noreturn]] void Rethrow(TScriptPos pos)
{
    try {
        throw;
    } catch (EScriptError& e) {
        if (!e.Pos.Line)
            e.Pos = pos;
        throw;
    } catch (const EScriptStop&) {
        throw;
    } catch (const EConvertError& e) {
        ThrowError(TScriptErrorKind::Convert, e.what(), pos);
    } catch (const EZeroDivide& e) {
        ThrowError(TScriptErrorKind::DivByZero, e.what(), pos);
    } catch (const EInvalidOp& e) {
        ThrowError(TScriptErrorKind::Math, e.what(), pos);
    } catch (const std::bad_alloc&) {
        ThrowError(TScriptErrorKind::OutOfMemory, "Out of memory", pos);
    } catch (const std::exception& e) {
        ThrowError(TScriptErrorKind::Exception, e.what(), pos);
    }
}

// Tells a nil reference from one whose object was freed: the block outlives the object, with Ptr
// set to null.
TScriptObject* LiveObject(const TValue& v, TScriptPos pos)
{
    if (v.K != TVKind::Obj || !v.u.H)
        NilError(pos);
    TScriptObject* o = v.ObjH()->Ptr;
    if (!o)
        ThrowError(TScriptErrorKind::NilObject, "Access to a freed object", pos);
    return o;
}

} // namespace

TValue TCallNativeNode::Eval(TExec& x)
{
    // Keeps a reference to the object's block through the call, even if an argument overwrites the
    // variable it came from.
    TValue selfV;
    TScriptObject* self = nullptr;
    if (Self) {
        selfV = Self->Eval(x);
        self = LiveObject(selfV, Pos);
    }
    // Up to three arguments stay on the native stack; more go to a vector.
    TValue small[3];
    std::vector<TValue> big;
    TValue* argv = small;
    if (Args.size() > 3) {
        big.resize(Args.size());
        argv = big.data();
    }
    EvalArgs(x, Args, argv);
    TScriptCall call(*x.Runner, argv, static_cast<int>(Args.size()), self);
    try {
        (*Fn)(call);
        // An error stored through PostError during the host call is raised here. It is cleared
        // first so that it is not raised a second time.
        if (x.Posted) {
            EScriptError e = std::move(*x.Posted);
            x.Posted.reset();
            throw e;
        }
        // The host may have stored any kind of value in a var argument. It is brought back to the
        // declared type, because later typed reads take u.I or u.D without looking at the kind.
        for (size_t i = 0; i < Args.size(); ++i)
            if (Args[i].RefOf)
                CoerceTo(*Deref(argv[i]), ParamTypes[i], Pos);
        if (Result)
            CoerceTo(call.Result, Result, Pos);
    } catch (...) {
        Rethrow(Pos);
    }
    return std::move(call.Result);
}

TValue TConstructNode::Eval(TExec& x)
{
    TValue small[6];
    std::vector<TValue> big;
    TValue* argv = small;
    if (Args.size() > 6) {
        big.resize(Args.size());
        argv = big.data();
    }
    EvalArgs(x, Args, argv);
    TScriptCall call(*x.Runner, argv, static_cast<int>(Args.size()), nullptr);
    // Owns the new object until WrapObject takes it over.
    std::unique_ptr<TScriptObject> obj;
    try {
        obj = Ctor->Fn(call);
    } catch (...) {
        Rethrow(Pos);
    }
    if (!obj)
        ThrowError(TScriptErrorKind::Exception, "Could not create an object of class " + Class->Name, Pos);
    return x.Runner->WrapObject(obj.release(), Class, true);
}

// ---------------------------------------------------------------- variables

TValue TLocalNode::Eval(TExec& x)
{
    return x.Frame[Slot];
}
// Reads the raw union, so the checker must have given the variable an ordinal type. EvalFloat
// likewise needs a float.
int64_t TLocalNode::EvalInt(TExec& x)
{
    return x.Frame[Slot].u.I;
}
double TLocalNode::EvalFloat(TExec& x)
{
    return x.Frame[Slot].u.D;
}
// Lends the cell without copying its value. The pointer is good until the cell is written or its
// frame ends.
const TValue* TLocalNode::Peek(TExec& x)
{
    return &x.Frame[Slot];
}
TValue* TLocalNode::Ref(TExec& x)
{
    return &x.Frame[Slot];
}
// The reference is the cell's address, which must not be used after the frame is released.
TValue TLocalNode::MakeRef(TExec& x)
{
    TValue r;
    r.K = TVKind::RefSlot;
    r.u.Slot = &x.Frame[Slot];
    return r;
}

TValue TGlobalNode::Eval(TExec& x)
{
    return x.Globals[Slot];
}
int64_t TGlobalNode::EvalInt(TExec& x)
{
    return x.Globals[Slot].u.I;
}
double TGlobalNode::EvalFloat(TExec& x)
{
    return x.Globals[Slot].u.D;
}
const TValue* TGlobalNode::Peek(TExec& x)
{
    return &x.Globals[Slot];
}
TValue* TGlobalNode::Ref(TExec& x)
{
    return &x.Globals[Slot];
}
TValue TGlobalNode::MakeRef(TExec& x)
{
    TValue r;
    r.K = TVKind::RefSlot;
    r.u.Slot = &x.Globals[Slot];
    return r;
}

namespace
{
// A var parameter holds either the address of a whole variable or a reference to an element inside
// a record or array, which Deref resolves. RefSource is the same for reading.
inline TValue* RefTarget(TValue& v)
{
    return v.K == TVKind::RefSlot ? v.u.Slot : Deref(v);
}
inline const TValue* RefSource(const TValue& v)
{
    return v.K == TVKind::RefSlot ? v.u.Slot : DerefRead(v);
}
} // namespace

TValue TRefParamNode::Eval(TExec& x)
{
    return *RefSource(Cell(x));
}
int64_t TRefParamNode::EvalInt(TExec& x)
{
    return RefSource(Cell(x))->u.I;
}
double TRefParamNode::EvalFloat(TExec& x)
{
    return RefSource(Cell(x))->u.D;
}
const TValue* TRefParamNode::Peek(TExec& x)
{
    return RefSource(Cell(x));
}
TValue* TRefParamNode::Ref(TExec& x)
{
    return RefTarget(Cell(x));
}
// Passing a var parameter on copies the reference itself, so the callee reaches the original
// variable directly and no chain builds up.
TValue TRefParamNode::MakeRef(TExec& x)
{
    return Cell(x);
}

// Returns nullptr when the base is a temporary with no storage; the caller then has to use Eval.
const TValue* TFieldNode::Peek(TExec& x)
{
    if (!BaseL)
        return nullptr;
    const TValue* b = BaseL->Peek(x);
    return &b->List()->Items[Index];
}

TValue TFieldNode::Eval(TExec& x)
{
    if (BaseL)
        return *Peek(x);
    // The local keeps the temporary record alive until the field has been copied out.
    const TValue b = Base->Eval(x);
    return b.List()->Items[Index];
}

int64_t TFieldNode::EvalInt(TExec& x)
{
    if (BaseL)
        return Peek(x)->u.I;
    return Eval(x).u.I;
}

double TFieldNode::EvalFloat(TExec& x)
{
    if (BaseL)
        return Peek(x)->u.D;
    return Eval(x).u.D;
}

TValue* TFieldNode::Ref(TExec& x)
{
    // A record is a value, so the writable path takes MutList where the reading paths take List.
    return &BaseL->Ref(x)->MutList()->Items[Index];
}

TValue TFieldNode::MakeRef(TExec& x)
{
    return RefInto(BaseL->MakeRef(x), Index);
}

const TValue* TIndexNode::Peek(TExec& x)
{
    if (!BaseL)
        return nullptr;
    // The index is evaluated before the base is looked up: it may call a routine that assigns the
    // array, and a pointer taken earlier would then be stale.
    const int64_t i = Idx->EvalInt(x);
    return Elem(*BaseL->Peek(x), i);
}

TValue TIndexNode::Eval(TExec& x)
{
    if (BaseL)
        return *Peek(x);
    const int64_t i = Idx->EvalInt(x);
    const TValue b = Base->Eval(x);
    return *Elem(b, i);
}

int64_t TIndexNode::EvalInt(TExec& x)
{
    if (BaseL)
        return Peek(x)->u.I;
    return Eval(x).u.I;
}

double TIndexNode::EvalFloat(TExec& x)
{
    if (BaseL)
        return Peek(x)->u.D;
    return Eval(x).u.D;
}

TValue* TIndexNode::Ref(TExec& x)
{
    const int64_t i = Idx->EvalInt(x);
    TValue* b = BaseL->Ref(x);
    // A static array is a value and is written through MutList. A dynamic array is shared, so a
    // write goes to the common block and shows in every variable that refers to it.
    TListHeap* h = Cow ? b->MutList() : b->List();
    // One unsigned comparison checks both bounds. With Low = 1, index 1 gives 0, while index 0
    // gives -1, which wraps to the largest uint64_t and fails. A null list is a nil array, in
    // which every index is out of range.
    const uint64_t k = static_cast<uint64_t>(i - Low);
    if (!h || k >= h->Items.size())
        RangeError(i, Pos);
    return &h->Items[k];
}

TValue TIndexNode::MakeRef(TExec& x)
{
    const int64_t i = Idx->EvalInt(x);
    const uint64_t k = static_cast<uint64_t>(i - Low);
    if (Cow) {
        // A static array is a value: the reference names the element's
        // place in it, not the block it happens to be in now.
        TValue base = BaseL->MakeRef(x);
        const TListHeap* h = RefSource(base)->List();
        if (!h || k >= h->Items.size())
            RangeError(i, Pos);
        return RefInto(base, static_cast<uint32_t>(k));
    }
    // For a dynamic array the reference is made to the block found now, not to the variable that
    // holds it.
    const TValue* b = BaseL->Peek(x);
    TListHeap* h = b ? b->List() : nullptr;
    if (!h || k >= h->Items.size())
        RangeError(i, Pos);
    return RefIntoShared(h, static_cast<uint32_t>(k));
}

int64_t TStrIndexNode::EvalInt(TExec& x)
{
    const int64_t i = Idx->EvalInt(x);
    TValue tmp;
    // Peek avoids copying the whole string for one character; tmp holds the text when the base has
    // no storage.
    const TValue* p = Base->Peek(x);
    if (!p) {
        tmp = Base->Eval(x);
        p = &tmp;
    }
    const std::string& s = p->StrRef();
    // String indexes start at 1: for 'abc' 1 to 3 are valid, and 0 and 4 raise a range error.
    if (i < 1 || static_cast<uint64_t>(i) > s.size())
        RangeError(i, Pos);
    // The unsigned cast keeps bytes from 128 to 255 positive.
    return static_cast<unsigned char>(s[static_cast<size_t>(i - 1)]);
}

// ---------------------------------------------------------------- conversions

void CoerceTo(TValue& v, const TScriptType* t, TScriptPos pos)
{
    // Without a type the value is left as it is.
    if (!t)
        return;
    switch (t->Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Enum:
        // A value already of kind Int that WrapInt leaves unchanged is not touched; others are
        // converted and wrapped to the type's size.
        if (v.K != TVKind::Int || WrapInt(v.u.I, t->IntSize) != v.u.I)
            v = TValue::Int(WrapInt(v.AsInt(), t->IntSize));
        return;
    case TTypeKind::Boolean:
        if (v.K != TVKind::Bool)
            v = TValue::Bool(v.AsBool());
        return;
    case TTypeKind::Char:
        if (v.K == TVKind::Char)
            return;
        // A string converts if it has exactly one character, so 'A' becomes 65; an empty or longer
        // one is a type mismatch. Other kinds go by their number.
        if (v.K == TVKind::Str) {
            const std::string& s = v.StrRef();
            if (s.size() != 1)
                ThrowError(
                    TScriptErrorKind::TypeMismatch, "Type mismatch: \"" + s + "\" is not a character", pos);
            v = TValue::Char(static_cast<unsigned char>(s[0]));
            return;
        }
        v = TValue::Char(v.AsInt());
        return;
    case TTypeKind::Float:
        if (v.K != TVKind::Float)
            v = TValue::Float(v.AsFloat());
        return;
    case TTypeKind::String:
        if (v.K != TVKind::Str)
            v = TValue::Str(v.AsString());
        return;
    case TTypeKind::Class:
        // An empty variant becomes the nil of the target type, here and for arrays and routines
        // below. Sets and records have no nil, so an empty value is a mismatch for them.
        if (v.K == TVKind::Empty)
            v = TValue::NilObj();
        else if (v.K != TVKind::Obj)
            ThrowError(TScriptErrorKind::TypeMismatch, "Type mismatch", pos);
        return;
    case TTypeKind::Set:
        if (v.K != TVKind::Set)
            ThrowError(TScriptErrorKind::TypeMismatch, "Type mismatch", pos);
        return;
    case TTypeKind::Record:
        if (v.K != TVKind::Rec)
            ThrowError(TScriptErrorKind::TypeMismatch, "Type mismatch", pos);
        return;
    case TTypeKind::Array:
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
    case TTypeKind::ArrayOfConst:
        if (v.K == TVKind::Empty)
            v = TValue::Heap(TVKind::Arr, nullptr);
        else if (v.K != TVKind::Arr)
            ThrowError(TScriptErrorKind::TypeMismatch, "Type mismatch", pos);
        return;
    case TTypeKind::Proc:
        if (v.K == TVKind::Empty)
            v = TValue::Proc(nullptr);
        else if (v.K != TVKind::Proc)
            ThrowError(TScriptErrorKind::TypeMismatch, "Type mismatch", pos);
        return;
    case TTypeKind::Variant:
    case TTypeKind::Nil:
        return;
    }
}

TValue TFromVariantNode::Eval(TExec& x)
{
    TValue v = A->Eval(x);
    // The conversions can throw library exceptions such as EConvertError, which Rethrow turns into
    // script errors at this position.
    try {
        CoerceTo(v, To, Pos);
    } catch (...) {
        Rethrow(Pos);
    }
    return v;
}

// ---------------------------------------------------------------- operators

int64_t TStrCmpNode::EvalInt(TExec& x)
{
    // The left side is taken by value because evaluating the right side may change the variable it
    // came from. Nothing runs after the right side, so that one can be borrowed.
    const TValue a = A->Eval(x);
    TValue tb;
    const TValue* b = B->Peek(x);
    if (!b) {
        tb = B->Eval(x);
        b = &tb;
    }
    const int c = a.StrRef().compare(b->StrRef());
    return Compare(C, c, 0) ? 1 : 0;
}

namespace
{

// Element v is bit v & 63 of word v >> 6, so 70 is bit 6 of word 1. A null block is the empty set,
// and a number outside 0 to 255 is simply not a member.
bool SetBit(const TValue& s, int64_t v)
{
    if (v < 0 || v > 255 || !s.u.H)
        return false;
    return (s.SetH()->Bits[v >> 6] >> (v & 63)) & 1;
}

bool ValuesEqual(const TValue& a, const TValue& b)
{
    // A null block stands for the empty set, so it equals a block with no bits set.
    if (a.K == TVKind::Set || b.K == TVKind::Set) {
        static const uint64_t zero[4] = { 0, 0, 0, 0 };
        const uint64_t* x = a.u.H ? a.SetH()->Bits : zero;
        const uint64_t* y = b.u.H ? b.SetH()->Bits : zero;
        return std::memcmp(x, y, sizeof zero) == 0;
    }
    if (a.K == TVKind::Proc || b.K == TVKind::Proc) {
        // Any other kind counts as null, which makes a comparison with nil work from either side.
        // Arrays and objects below do the same.
        const TFunction* x = a.K == TVKind::Proc ? a.u.Fn : nullptr;
        const TFunction* y = b.K == TVKind::Proc ? b.u.Fn : nullptr;
        return x == y;
    }
    if (a.K == TVKind::Arr || b.K == TVKind::Arr) { // dynamic arrays compare by identity (nil)
        const THeap* x = a.K == TVKind::Arr ? a.u.H : nullptr;
        const THeap* y = b.K == TVKind::Arr ? b.u.H : nullptr;
        return x == y;
    }
    // By the object's block, which outlives Free: a freed reference keeps
    // its value, so it is neither nil nor equal to another freed object.
    const THeap* x = a.K == TVKind::Obj ? a.u.H : nullptr;
    const THeap* y = b.K == TVKind::Obj ? b.u.H : nullptr;
    return x == y;
}

} // namespace

int64_t TEqualNode::EvalInt(TExec& x)
{
    const TValue a = A->Eval(x);
    const TValue b = B->Eval(x);
    return ValuesEqual(a, b) != Negate ? 1 : 0;
}

namespace
{

bool IsText(const TValue& v)
{
    return v.K == TVKind::Str || v.K == TVKind::Char;
}

} // namespace

TValue TVariantBinNode::Eval(TExec& x)
{
    // The operand kinds are known just at run time, so each evaluation picks the text, object,
    // Boolean, float or integer rule in that order.
    const TValue a = A->Eval(x);
    const TValue b = B->Eval(x);
    try {
        switch (Op) {
        case TOp::Eq:
        case TOp::Ne:
        case TOp::Lt:
        case TOp::Le:
        case TOp::Gt:
        case TOp::Ge: {
            int c;
            // Two texts compare byte by byte, so '10' is less than '9'. If one side is a number
            // both go through AsFloat or AsInt, and 10 is greater than '9'.
            if (IsText(a) && IsText(b)) {
                c = a.AsString().compare(b.AsString());
            } else if ((a.K == TVKind::Obj || a.K == TVKind::Empty)
                && (b.K == TVKind::Obj || b.K == TVKind::Empty)
                && (a.K == TVKind::Obj || b.K == TVKind::Obj)) {
                c = ValuesEqual(a, b) ? 0 : 1;
            } else if (a.K == TVKind::Float || b.K == TVKind::Float || a.K == TVKind::Str
                || b.K == TVKind::Str) {
                const double l = a.AsFloat(), r = b.AsFloat();
                c = l < r ? -1 : l > r ? 1 : 0;
            } else {
                const int64_t l = a.AsInt(), r = b.AsInt();
                c = l < r ? -1 : l > r ? 1 : 0;
            }
            // Relies on TCmp listing its operators in the same order as TOp does from Eq on.
            const TCmp cmp = static_cast<TCmp>(static_cast<int>(Op) - static_cast<int>(TOp::Eq));
            return TValue::Bool(Compare(cmp, c, 0));
        }
        case TOp::Add:
            if (IsText(a) && IsText(b))
                return TValue::Str(a.AsString() + b.AsString());
            break;
        default:
            break;
        }
        // Two Booleans give a Boolean; all other operands of and, or and xor are combined bit by
        // bit, so 6 and 3 is 2.
        if (a.K == TVKind::Bool && b.K == TVKind::Bool
            && (Op == TOp::And || Op == TOp::Or || Op == TOp::Xor)) {
            const bool l = a.u.I != 0, r = b.u.I != 0;
            return TValue::Bool(Op == TOp::And ? (l && r) : Op == TOp::Or ? (l || r) : (l != r));
        }
        // A string counts as a float when it contains '.', 'e' or 'E': '1.5' + 1 gives 2.5, while
        // '2' + 1 gives the integer 3. The FDiv operator uses floats for any operands.
        const bool useFloat = Op == TOp::FDiv || a.K == TVKind::Float || b.K == TVKind::Float
            || (a.K == TVKind::Str && a.StrRef().find_first_of(".eE") != std::string::npos)
            || (b.K == TVKind::Str && b.StrRef().find_first_of(".eE") != std::string::npos);
        // The integer, bitwise and shift operators take the integer branch even with float
        // operands.
        if (useFloat && Op != TOp::IDiv && Op != TOp::Mod && Op != TOp::And && Op != TOp::Or && Op != TOp::Xor
            && Op != TOp::Shl && Op != TOp::Shr) {
            const double l = a.AsFloat(), r = b.AsFloat();
            switch (Op) {
            case TOp::Add:
                return TValue::Float(l + r);
            case TOp::Sub:
                return TValue::Float(l - r);
            case TOp::Mul:
                return TValue::Float(l * r);
            case TOp::FDiv:
                if (r == 0)
                    ThrowError(TScriptErrorKind::DivByZero, "Division by zero", Pos);
                return TValue::Float(l / r);
            default:
                break;
            }
        } else {
            const int64_t l = a.AsInt(), r = b.AsInt();
            // Adding, subtracting and multiplying unsigned makes an overflow wrap; on signed
            // numbers it would be undefined in C++.
            const uint64_t ul = static_cast<uint64_t>(l), ur = static_cast<uint64_t>(r);
            switch (Op) {
            case TOp::Add:
                return TValue::Int(static_cast<int64_t>(ul + ur));
            case TOp::Sub:
                return TValue::Int(static_cast<int64_t>(ul - ur));
            case TOp::Mul:
                return TValue::Int(static_cast<int64_t>(ul * ur));
            case TOp::IDiv:
            case TOp::Mod:
                if (r == 0)
                    ThrowError(TScriptErrorKind::DivByZero, "Division by zero", Pos);
                // Dividing the smallest int64_t by -1 overflows and can trap, so -1 is handled by
                // a wrapping negation. For 7 it gives -7, and 0 for the remainder.
                if (r == -1)
                    return TValue::Int(Op == TOp::Mod ? 0 : static_cast<int64_t>(0 - ul));
                return TValue::Int(Op == TOp::Mod ? l % r : l / r);
            case TOp::And:
                return TValue::Int(l & r);
            case TOp::Or:
                return TValue::Int(l | r);
            case TOp::Xor:
                return TValue::Int(l ^ r);
            case TOp::Shl:
                // Masking keeps the count in 0 to 63, as C++ requires: 1 shl 65 gives 2. Shifting
                // right is done unsigned, so zeros come in and -1 shr 63 gives 1.
                return TValue::Int(static_cast<int64_t>(ul << (r & 63)));
            case TOp::Shr:
                return TValue::Int(static_cast<int64_t>(ul >> (r & 63)));
            default:
                break;
            }
        }
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid variant operation", Pos);
    } catch (...) {
        Rethrow(Pos);
    }
}

TValue TConcatNode::Eval(TExec& x)
{
    TValue small[8];
    std::vector<TValue> big;
    TValue* parts = small;
    if (Parts.size() > 8) {
        big.resize(Parts.size());
        parts = big.data();
    }
    // All parts are evaluated first, so the length is known before the text is built: the limit is
    // checked once and one reservation is enough.
    size_t total = 0;
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (IsChar[i]) {
            parts[i] = TValue::Char(Parts[i]->EvalInt(x));
            ++total;
        } else {
            parts[i] = Parts[i]->Eval(x);
            total += parts[i].StrRef().size();
        }
    }
    if (total > static_cast<size_t>(MaxStringLength))
        ThrowError(TScriptErrorKind::OutOfMemory, "String too long", Pos);
    std::string s;
    s.reserve(total);
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (IsChar[i])
            s += static_cast<char>(parts[i].u.I);
        else
            s += parts[i].StrRef();
    }
    return TValue::Str(std::move(s));
}

TValue TSetCtorNode::Eval(TExec& x)
{
    auto* h = new TSetHeap;
    // r takes over the block at once, so it is released if an element below raises an error.
    TValue r = TValue::Heap(TVKind::Set, h);
    for (TElem& e : Elems) {
        const int64_t lo = e.Lo->EvalInt(x);
        const int64_t hi = e.Hi ? e.Hi->EvalInt(x) : lo;
        // An empty range adds nothing and is skipped before the bounds check, so [300..2] is no
        // error.
        if (lo > hi)
            continue;
        if (lo < 0 || hi > 255)
            ThrowError(TScriptErrorKind::Range, "Set element out of range", e.Lo->Pos);
        // Sets four words of 64 bits: 62..65 sets bits 62 and 63 of word 0 and bits 0 and 1 of
        // word 1.
        for (int64_t v = lo; v <= hi; ++v)
            h->Bits[v >> 6] |= uint64_t(1) << (v & 63);
    }
    return r;
}

TValue TSetBinNode::Eval(TExec& x)
{
    const TValue a = A->Eval(x);
    const TValue b = B->Eval(x);
    static const uint64_t zero[4] = { 0, 0, 0, 0 };
    const uint64_t* l = a.u.H ? a.SetH()->Bits : zero;
    const uint64_t* r = b.u.H ? b.SetH()->Bits : zero;
    // The left set is contained in the right one if no word has a bit on the left that is missing
    // on the right. Ge is the same test with the sides swapped.
    if (Op == TSetOp::Le || Op == TSetOp::Ge) {
        bool ok = true;
        for (int i = 0; i < 4; ++i)
            if (Op == TSetOp::Le ? (l[i] & ~r[i]) : (r[i] & ~l[i]))
                ok = false;
        return TValue::Bool(ok);
    }
    auto* h = new TSetHeap;
    for (int i = 0; i < 4; ++i)
        h->Bits[i] = Op == TSetOp::Union ? (l[i] | r[i])
            : Op == TSetOp::Diff         ? (l[i] & ~r[i])
                                         : (l[i] & r[i]);
    return TValue::Heap(TVKind::Set, h);
}

int64_t TInNode::EvalInt(TExec& x)
{
    const int64_t v = A->EvalInt(x);
    TValue tmp;
    const TValue* s = B->Peek(x);
    if (!s) {
        tmp = B->Eval(x);
        s = &tmp;
    }
    return SetBit(*s, v) ? 1 : 0;
}

int64_t TIsNode::EvalInt(TExec& x)
{
    const TValue v = A->Eval(x);
    // For nil and for a freed object 'is' gives False and raises nothing.
    if (v.K != TVKind::Obj || !v.u.H || !v.ObjH()->Ptr)
        return 0;
    return v.ObjH()->Class->InheritsFrom(Class) ? 1 : 0;
}

TValue TAsNode::Eval(TExec& x)
{
    TValue v = A->Eval(x);
    // A nil reference passes any cast; a freed object or a wrong class raises an error.
    if (v.K != TVKind::Obj || !v.u.H)
        return v;
    if (!v.ObjH()->Ptr)
        ThrowError(TScriptErrorKind::NilObject, "Access to a freed object", Pos);
    if (!v.ObjH()->Class->InheritsFrom(Class))
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid class typecast", Pos);
    return v;
}

// ---------------------------------------------------------------- statements

TFlow TBlockStmt::Exec(TExec& x)
{
    // Declared outside the try so that the handler knows which statement failed.
    size_t i = 0;
    try {
        for (const size_t n = Body.size(); i < n; ++i) {
            // A stop request is noticed before every statement.
            BackEdge(x);
            const TFlow f = Body[i]->Exec(x);
            // Break, continue and exit leave the block at once and travel up to the loop or
            // routine that handles them.
            if (f != TFlow::Normal)
                return f;
        }
    } catch (EScriptError& e) {
        // The innermost block sets the position first; enclosing ones find Line filled in and
        // leave it alone.
        if (!e.Pos.Line && i < Body.size())
            e.Pos = Body[i]->Pos;
        throw;
    }
    return TFlow::Normal;
}

TFlow TStrAppendStmt::Exec(TExec& x)
{
    TValue small[2];
    std::vector<TValue> big;
    TValue* parts = small;
    if (Parts.size() > 2) {
        big.resize(Parts.size());
        parts = big.data();
    }
    // The parts are evaluated before the target is looked up, since they may call routines that
    // change it. They hold their own values, so appending a string to itself adds its old text.
    size_t add = 0;
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (IsChar[i]) {
            parts[i] = TValue::Char(Parts[i]->EvalInt(x));
            ++add;
        } else {
            parts[i] = Parts[i]->Eval(x);
            add += parts[i].StrRef().size();
        }
    }
    std::string& s = L->Ref(x)->MutStr();
    // The length is checked before the first append, so the target is unchanged when this fails.
    if (s.size() + add > static_cast<size_t>(MaxStringLength))
        ThrowError(TScriptErrorKind::OutOfMemory, "String too long", Pos);
    for (size_t i = 0; i < Parts.size(); ++i) {
        if (IsChar[i])
            s += static_cast<char>(parts[i].u.I);
        else
            s += parts[i].StrRef();
    }
    return TFlow::Normal;
}

TFlow TStrIndexAssignStmt::Exec(TExec& x)
{
    // Value and index are evaluated before the target's address is taken, because either may run
    // script code that alters the target.
    const int64_t c = R->EvalInt(x);
    const int64_t i = Idx->EvalInt(x);
    TValue* p = L->Ref(x);
    if (i < 1 || static_cast<uint64_t>(i) > p->StrRef().size())
        RangeError(i, Pos);
    p->MutStr()[static_cast<size_t>(i - 1)] = static_cast<char>(c);
    return TFlow::Normal;
}

TFlow TForStmt::Exec(TExec& x)
{
    // Both bounds are evaluated once, before the first pass.
    const int64_t from = From->EvalInt(x);
    const int64_t to = To->EvalInt(x);
    if (Down ? from < to : from > to)
        return TFlow::Normal;
    for (int64_t v = from;;) {
        // The variable's cell is looked up anew and written from v on every pass, so an assignment
        // to it in the body does not change the number of passes.
        TValue* p = Var->Ref(x);
        p->u.I = v;
        if (Body) {
            const TFlow f = Body->Exec(x);
            if (f == TFlow::Break)
                break;
            if (f == TFlow::Exit)
                return f;
        }
        // The end is tested before stepping, so v never goes beyond 'to' and a bound at the end of
        // the int64_t range does not overflow. After 1 to 3 has run through, the variable still
        // holds 3.
        if (v == to)
            break;
        v += Down ? -1 : 1;
        BackEdge(x);
    }
    return TFlow::Normal;
}

// The same loop as TForStmt::Exec for a variable in the current frame, which saves the lookup
// through Ref.
TFlow TForLocalStmt::Exec(TExec& x)
{
    const int64_t from = From->EvalInt(x);
    const int64_t to = To->EvalInt(x);
    if (Down ? from < to : from > to)
        return TFlow::Normal;
    for (int64_t v = from;;) {
        x.Frame[Slot].u.I = v;
        if (Body) {
            const TFlow f = Body->Exec(x);
            if (f == TFlow::Break)
                break;
            if (f == TFlow::Exit)
                return f;
        }
        if (v == to)
            break;
        v += Down ? -1 : 1;
        BackEdge(x);
    }
    return TFlow::Normal;
}

TFlow TCaseStmt::Exec(TExec& x)
{
    if (IsString) {
        const TValue v = Sel->Eval(x);
        const std::string& s = v.StrRef();
        // The first label that matches wins. Several labels may share a branch, and a null branch
        // is an empty statement: it does nothing and does not fall to Else.
        for (const TLabel& l : Labels)
            if (l.S == s)
                return Branches[l.Branch] ? Branches[l.Branch]->Exec(x) : TFlow::Normal;
    } else {
        const int64_t v = Sel->EvalInt(x);
        for (const TLabel& l : Labels)
            if (v >= l.Lo && v <= l.Hi)
                return Branches[l.Branch] ? Branches[l.Branch]->Exec(x) : TFlow::Normal;
    }
    return Else ? Else->Exec(x) : TFlow::Normal;
}

namespace
{

// Gives the class that MakeExceptionObject looks up for an error raised without an object. The
// Custom and Exception kinds share the default.
const char* ClassNameOfError(TScriptErrorKind k)
{
    switch (k) {
    case TScriptErrorKind::DivByZero:
        return "EDivByZero";
    case TScriptErrorKind::Range:
        return "ERangeError";
    case TScriptErrorKind::Convert:
        return "EConvertError";
    case TScriptErrorKind::NilObject:
        return "EAccessViolation";
    case TScriptErrorKind::StackOverflow:
        return "EStackOverflow";
    case TScriptErrorKind::OutOfMemory:
        return "EOutOfMemory";
    case TScriptErrorKind::Math:
        return "EMathError";
    case TScriptErrorKind::TypeMismatch:
        return "EVariantError";
    default:
        return "Exception";
    }
}

// Keeps the stack of errors being handled, which a bare raise and CurrentException read. The
// entries point at the caught exception, so they must go when the handler ends, whichever way it
// ends.
struct THandling {
    TExec& X;
    THandling(TExec& x, const EScriptError* e)
        : X(x)
    {
        X.Handling.push_back(e);
    }
    ~THandling() { X.Handling.pop_back(); }
};

} // namespace

TValue ExceptionObject(TExec& x, const EScriptError& e)
{
    return x.Runner->MakeExceptionObject(e);
}

TFlow TTryExceptStmt::Exec(TExec& x)
{
    try {
        return Body ? Body->Exec(x) : TFlow::Normal;
    } catch (EScriptError& e) {
        // Handlers are tried in order, and one without a class takes any error. A stop is not an
        // EScriptError, so it passes by them all.
        for (THandler& h : Handlers) {
            if (h.Class) {
                // The object is created on demand and kept in the error, so further handlers and
                // outer try statements see the same one.
                if (e.ExceptObject.K != TVKind::Obj || !e.ExceptObject.u.H)
                    e.ExceptObject = x.Runner->MakeExceptionObject(e);
                const TScriptClass* c = e.ExceptObject.ObjH()->Class;
                if (!c || !c->InheritsFrom(h.Class))
                    continue;
            }
            THandling handling(x, &e);
            // A negative Slot means that the handler names no variable.
            if (h.Slot >= 0) {
                if (e.ExceptObject.K != TVKind::Obj || !e.ExceptObject.u.H)
                    e.ExceptObject = x.Runner->MakeExceptionObject(e);
                (h.Global ? x.Globals : x.Frame)[h.Slot] = e.ExceptObject;
            }
            return h.Body ? h.Body->Exec(x) : TFlow::Normal;
        }
        throw;
    }
}

// Must be called inside a catch block; it runs the clean-up and then throws, so it does not
// return. For an ordinary error the original is thrown again, unless the clean-up raises one of
// its own, which then takes its place.
void RunFinalAndRethrow(TExec& x, TStmt* final)
{
    try {
        throw;
    } catch (const EScriptStop&) {
        // Once Halted is set, the remaining finally blocks are skipped on the way out.
        if (!final || x.Halted)
            throw;
        if (x.StopUnwinding) {
            // Stopped again inside the clean-up of the first request.
            x.Halted = true;
            throw;
        }
        x.StopUnwinding = true;
        // With the request still set, the first statement of the clean-up would stop at once.
        x.Stop->store(false);
        // Sets the request again however the clean-up ends, so that the code further out stops as
        // well.
        struct TResume {
            TExec& X;
            ~TResume()
            {
                X.StopUnwinding = false;
                X.Stop->store(true);
            }
        } resume { x };
        try {
            final->Exec(x);
        } catch (const EScriptStop&) {
            // A second request during the clean-up cuts it short and keeps outer clean-ups from
            // starting.
            x.Halted = true;
        } catch (...) {
            // An error of the clean-up does not cancel the stop.
        }
        throw EScriptStop();
    } catch (...) {
        if (final)
            final->Exec(x);
        throw;
    }
}

TFlow TTryFinallyStmt::Exec(TExec& x)
{
    TFlow f;
    try {
        f = Body ? Body->Exec(x) : TFlow::Normal;
        // A stop that came with the body's last statement is one inside it:
        // the finally block runs as the clean-up of the stop.
        BackEdge(x);
    } catch (...) {
        RunFinalAndRethrow(x, Final.get());
    }
    if (Final) {
        // An exit or break inside the finally block takes precedence over the flow of the body.
        const TFlow g = Final->Exec(x);
        if (g != TFlow::Normal)
            return g;
    }
    return f;
}

TFlow TRaiseStmt::Exec(TExec& x)
{
    if (!Obj) {
        // A bare raise throws a copy of the innermost error being handled, with its object and its
        // original position.
        if (x.Handling.empty())
            ThrowError(TScriptErrorKind::Exception, "Re-raise outside of an exception handler", Pos);
        throw EScriptError(*x.Handling.back());
    }
    TValue v = Obj->Eval(x);
    TScriptObject* o = LiveObject(v, Pos);
    // Used when the raised object is not a TScriptExceptionObject and so has no message of its
    // own.
    std::string msg = "Exception";
    if (auto* eo = dynamic_cast<TScriptExceptionObject*>(o))
        msg = eo->Message;
    EScriptError err(TScriptErrorKind::Exception, msg, Pos);
    err.ExceptObject = std::move(v);
    throw err;
}

TFlow TWithStmt::Exec(TExec& x)
{
    // Each expression is evaluated once and stored before the body runs, so the body works on that
    // object or place even if the variables in the expression change. Results are stored one by
    // one, so a later expression can use an earlier one.
    for (TInit& i : Inits) {
        TValue v = i.ByRef ? static_cast<TLValue*>(i.Expr.get())->MakeRef(x) : i.Expr->Eval(x);
        if (!i.ByRef && (v.K != TVKind::Obj || !v.u.H))
            NilError(i.Expr->Pos);
        (i.Global ? x.Globals : x.Frame)[i.Slot] = std::move(v);
    }
    return Body ? Body->Exec(x) : TFlow::Normal;
}

// ---------------------------------------------------------------- runner

TScriptRunner::TScriptRunner(const TProgram& program, const TScriptClassRegistry& classes, TRunLimits limits)
    : FProgram(program)
    , FClasses(classes)
    , FLimits(limits)
    , FRandom(5489u)
{
    FExec.Runner = this;
    FExec.MaxDepth = limits.MaxDepth;
    FExec.StackBudget = limits.StackBudget;
    // Stop points at a flag of the runner's own when no run is active, so calls made through
    // CallProc then have a valid one to check.
    FExec.Stop = &FNoStop;
    FGlobals.reserve(program.GlobalTypes.size());
    for (const TScriptType* t : program.GlobalTypes)
        FGlobals.push_back(DefaultValue(t));
    // Taken after the last push_back: nodes and references use this address, so FGlobals must not
    // grow afterwards.
    FExec.Globals = FGlobals.data();
}

TScriptRunner::~TScriptRunner()
{
    FreeObjects();
}

void TScriptRunner::Run(std::atomic<bool>& stop)
{
    // Sets up the state of one run and undoes it on every way out, including the release of the
    // script's objects.
    struct TRunScope {
        TScriptRunner& R;
        explicit TRunScope(TScriptRunner& r, std::atomic<bool>& stop)
            : R(r)
        {
            char probe = 0;
            R.FExec.StackBase = reinterpret_cast<uintptr_t>(&probe);
            R.FExec.Stop = &stop;
            R.FRunning = true;
        }
        ~TRunScope()
        {
            R.FRunning = false;
            R.FExec.Posted.reset();
            R.FExec.StopUnwinding = false;
            R.FExec.Halted = false;
            R.FExec.Stop = &R.FNoStop;
            // Zero marks that no run is active; CallProc tests for it.
            R.FExec.StackBase = 0;
            R.FreeObjects();
        }
    } scope(*this, stop);
    if (FProgram.Main) {
        // Main and Finalize behave like try and finally: after an error or a stop the clean-up
        // goes through RunFinalAndRethrow.
        if (FProgram.Finalize) {
            try {
                FProgram.Main->Exec(FExec);
            } catch (...) {
                RunFinalAndRethrow(FExec, FProgram.Finalize.get());
            }
            FProgram.Finalize->Exec(FExec);
        } else {
            FProgram.Main->Exec(FExec);
        }
    } else if (FProgram.Finalize) {
        FProgram.Finalize->Exec(FExec);
    }
}

const TValue* TScriptRunner::Global(const std::string& name) const
{
    for (size_t i = 0; i < FProgram.SlotNames.size() && i < FGlobals.size(); ++i)
        if (SameName(FProgram.SlotNames[i], name))
            return &FGlobals[i];
    return nullptr;
}

TValue TScriptRunner::WrapObject(TScriptObject* obj, const TScriptClass* cls, bool owned)
{
    if (!obj)
        return TValue::NilObj();
    // An object has one block for as long as it is in the map, because ValuesEqual compares
    // objects by block. For a known object cls and owned are ignored.
    auto it = FObjMap.find(obj);
    if (it != FObjMap.end()) {
        // TValue::Heap takes over a reference without counting it, so the count is raised first.
        // Below it is raised once as well, because the new block goes into two values.
        ++it->second->Rc;
        return TValue::Heap(TVKind::Obj, it->second);
    }
    auto* h = new TObjHeap;
    // An owned object is deleted by the runner. Otherwise the block just points at it, and its
    // lifetime stays with the host.
    if (owned)
        h->Owned.reset(obj);
    h->Ptr = obj;
    h->Class = cls ? cls : FClasses.Find("TObject");
    FObjMap[obj] = h;
    ++h->Rc;
    // This reference keeps the block until FreeObjects, even after the script has dropped its own,
    // so an owned object lives until it is freed or the run ends.
    FObjects.push_back(TValue::Heap(TVKind::Obj, h));
    return TValue::Heap(TVKind::Obj, h);
}

const TScriptClass* TScriptRunner::FindClass(const std::string& name) const
{
    return FClasses.Find(name);
}

TValue TScriptRunner::CallProc(const TValue& proc, std::vector<TValue>& args)
{
    if (proc.K != TVKind::Proc || !proc.u.Fn)
        ThrowError(TScriptErrorKind::NilObject, "Call of a nil routine");
    const TFunction* fn = proc.u.Fn;
    const auto& params = fn->Sig->Params;
    if (args.size() != params.size())
        ThrowError(TScriptErrorKind::TypeMismatch, "Wrong number of arguments for " + fn->Name);
    std::vector<TValue> passed(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        // A var argument is converted in place and passed as a pointer to args[i], so the caller
        // finds the new value in its own vector.
        if (params[i].Mode == TParamMode::Var || params[i].Mode == TParamMode::Out) {
            CoerceTo(args[i], params[i].Type, {});
            passed[i].K = TVKind::RefSlot;
            passed[i].u.Slot = &args[i];
        } else {
            // Value arguments are copied before the conversion, so the caller's are not changed.
            passed[i] = args[i];
            CoerceTo(passed[i], params[i].Type, {});
        }
    }
    // Outside a run there is no base for measuring the native stack, so this call sets one and
    // clears it at the end. A call from within a run keeps the run's base, so the whole nesting
    // counts against the budget.
    const bool outer = FExec.StackBase == 0;
    if (outer) {
        char probe = 0;
        FExec.StackBase = reinterpret_cast<uintptr_t>(&probe);
    }
    struct TReset {
        TExec& X;
        bool Outer;
        ~TReset()
        {
            if (Outer)
                X.StackBase = 0;
        }
    } reset { FExec, outer };
    return InvokeFunction(FExec, fn, passed.data(), passed.size(), fn->Pos);
}

// The first error posted is kept and later ones are dropped. TCallNativeNode::Eval raises it once
// the host routine has returned.
void TScriptRunner::PostError(const EScriptError& e)
{
    if (!FExec.Posted)
        FExec.Posted = std::make_unique<EScriptError>(e);
}

const EScriptError* TScriptRunner::CurrentException() const
{
    return FExec.Handling.empty() ? nullptr : FExec.Handling.back();
}

void TScriptRunner::FreeObject(TScriptObject* obj)
{
    // An object not in the map is ignored, so freeing the same one twice has no effect.
    auto it = FObjMap.find(obj);
    if (it == FObjMap.end())
        return;
    TObjHeap* h = it->second;
    // The entry is removed and Ptr cleared before the object is destroyed, so that code run by its
    // destructor finds it already gone. References in the script keep the block and see a freed
    // object.
    FObjMap.erase(it);
    h->Ptr = nullptr;
    if (h->Owned)
        h->Owned.reset();
    else
        obj->FreeByScript();
}

const TScriptClass* TScriptRunner::ClassOf(TScriptObject* obj) const
{
    auto it = FObjMap.find(obj);
    return it == FObjMap.end() ? nullptr : it->second->Class;
}

TValue TScriptRunner::MakeExceptionObject(const EScriptError& e)
{
    // An error that carries an object keeps it, so its identity and class survive another handler.
    if (e.ExceptObject.K == TVKind::Obj && e.ExceptObject.u.H)
        return e.ExceptObject;
    const TScriptClass* cls = FClasses.Find(ClassNameOfError(e.Kind));
    if (!cls)
        cls = FClasses.Find("Exception");
    return WrapObject(new TScriptExceptionObject(e.what()), cls, true);
}

void TScriptRunner::FreeObjects()
{
    // Newest first, like the owners that free their children.
    std::vector<TValue> objects;
    // The list is emptied first, so a destructor that wraps another object does not disturb the
    // loop.
    objects.swap(FObjects);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        TObjHeap* h = it->ObjH();
        // Values left in globals still hold the blocks, and a null Ptr marks their objects as
        // freed. Objects the host owns are just detached here.
        h->Ptr = nullptr;
        h->Owned.reset();
    }
    FObjMap.clear();
}

} // namespace KtScript
