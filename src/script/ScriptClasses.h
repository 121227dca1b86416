// The host side of the language: routines and classes that the program
// declares for scripts. Declarations are written in the script language
// ("function IndexOf(const S: string): Integer") and bound to C++ callables.
#pragma once

#include "script/ScriptAst.h"
#include "script/ScriptError.h"
#include "script/ScriptValue.h"

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace KtScript
{

class TScriptClass;

// Base of every object a script can hold. Host classes derive from it.
class TScriptObject
{
public:
    virtual ~TScriptObject() = default;
    // The script called Free on an object that the host owns (the engine
    // frees the objects the script created itself). Default: nothing.
    virtual void FreeByScript() { }
};

// What a registered routine may ask of the running script.
class TScriptRunContext
{
public:
    virtual ~TScriptRunContext() = default;
    // The script's value for a host object. Objects with owned = true are
    // freed by the engine with the run.
    virtual TValue WrapObject(TScriptObject* obj, const TScriptClass* cls, bool owned) = 0;
    virtual const TScriptClass* FindClass(const std::string& name) const = 0;
    // Calls a script routine held in a routine value (an event handler).
    // Arguments of var parameters are written back into args.
    virtual TValue CallProc(const TValue& proc, std::vector<TValue>& args) = 0;
    virtual std::mt19937& Random() = 0;
    // The exception being handled by the innermost except block, or nullptr.
    virtual const EScriptError* CurrentException() const = 0;
    // Free called by the script: frees what the script created, hands the
    // rest to TScriptObject::FreeByScript.
    virtual void FreeObject(TScriptObject* obj) = 0;
    virtual const TScriptClass* ClassOf(TScriptObject* obj) const = 0;
    // An error of a script routine that a host routine ran (an event
    // handler): raised at the script's statement that called the host
    // routine once that routine returns. The first error posted wins.
    virtual void PostError(const EScriptError& e) = 0;
    virtual bool ErrorPosted() const = 0;
};

// The objects of the Exception classes.
class TScriptExceptionObject : public TScriptObject
{
public:
    explicit TScriptExceptionObject(std::string message)
        : Message(std::move(message))
    {
    }
    std::string Message;
};

// The arguments of one call of a registered routine, method or property.
class TScriptCall
{
public:
    TScriptCall(TScriptRunContext& run, TValue* args, int count, TScriptObject* self)
        : Run(run)
        , Self(self)
        , FArgs(args)
        , FCount(count)
    {
    }
    TScriptRunContext& Run;
    TScriptObject* Self;
    TValue Result;

    int Count() const { return FCount; }
    // The argument's value; for var parameters the caller's variable itself.
    TValue& Arg(int i)
    {
        TValue& a = FArgs[i];
        return a.K == TVKind::RefSlot || a.K == TVKind::RefElem ? *Deref(a) : a;
    }
    int64_t Int(int i)
    {
        const TValue& a = Arg(i);
        return a.IsOrdinal() ? a.u.I : a.AsInt();
    }
    double Float(int i) { return Arg(i).AsFloat(); }
    bool Bool(int i) { return Arg(i).AsBool(); }
    std::string Str(int i) { return Arg(i).AsString(); }
    template <class T> T* SelfAs() const { return dynamic_cast<T*>(Self); }

private:
    TValue* FArgs;
    int FCount;
};

using TScriptNativeFn = std::function<void(TScriptCall&)>;
using TScriptCtorFn = std::function<std::unique_ptr<TScriptObject>(TScriptCall&)>;

struct TScriptRoutineDef {
    std::string Name;
    std::shared_ptr<TAstRoutine> Heading;
    TScriptNativeFn Fn;
    // Runs no script code and changes nothing of the script but its var
    // arguments (the standard routines), so the checker may keep such a
    // call inside an in-place string append.
    bool Pure = false;
};

struct TScriptPropertyDef {
    std::string Name;
    std::shared_ptr<TAstRoutine> Heading; // index parameters and the type
    TScriptNativeFn Get; // Result := value
    TScriptNativeFn Set; // last argument: the new value
    bool Default = false;
};

struct TScriptCtorDef {
    std::string Name;
    std::shared_ptr<TAstRoutine> Heading;
    TScriptCtorFn Fn;
};

class TScriptClass
{
public:
    TScriptClass(std::string name, const TScriptClass* parent)
        : Name(std::move(name))
        , Parent(parent)
    {
    }
    const std::string Name;
    const TScriptClass* const Parent;

    // Declarations throw std::invalid_argument when they do not parse.
    TScriptClass& Constructor(const std::string& decl, TScriptCtorFn fn);
    TScriptClass& Method(const std::string& decl, TScriptNativeFn fn);
    TScriptClass& Property(
        const std::string& decl, TScriptNativeFn get, TScriptNativeFn set = {}, bool isDefault = false);

    // Lookups walk up to the ancestors; names compare without case.
    const TScriptCtorDef* FindConstructor(const std::string& name) const;
    const TScriptRoutineDef* FindMethod(const std::string& name) const;
    const TScriptPropertyDef* FindProperty(const std::string& name) const;
    const TScriptPropertyDef* DefaultProperty() const;
    bool InheritsFrom(const TScriptClass* other) const;

private:
    std::vector<TScriptCtorDef> FCtors;
    std::vector<TScriptRoutineDef> FMethods;
    std::vector<TScriptPropertyDef> FProps;
};

// Classes by name. Starts with TObject.
class TScriptClassRegistry
{
public:
    TScriptClassRegistry();
    // Adds a class (or returns the one of that name); the parent must exist.
    TScriptClass& Add(const std::string& name, const std::string& parentName = "TObject");
    const TScriptClass* Find(const std::string& name) const;
    TScriptClass* FindMutable(const std::string& name);
    const std::vector<std::unique_ptr<TScriptClass>>& All() const { return FClasses; }

private:
    std::vector<std::unique_ptr<TScriptClass>> FClasses;
};

// Host routines by name (the registered functions of the program and the
// standard routines that need no help from the checker).
class TScriptFunctionRegistry
{
public:
    void Add(const std::string& decl, TScriptNativeFn fn); // throws std::invalid_argument
    const TScriptRoutineDef* Find(const std::string& name) const;
    const std::vector<TScriptRoutineDef>& All() const { return FFns; }
    // Marks every routine registered so far as pure (see TScriptRoutineDef).
    void MarkPure()
    {
        for (TScriptRoutineDef& d : FFns)
            d.Pure = true;
    }

private:
    std::vector<TScriptRoutineDef> FFns;
};

// Types and constants the host declares beside its classes: enumerations
// (TAlign), sets of them (TAnchors), other names of standard types (TColor),
// event types, and named constants (mrOk, clRed). Scripts see them as if
// declared before their own first line, in the order they were added.
struct TScriptTypeDef {
    enum TKind { Enum, Set, Alias, Event, Const };
    TKind Kind = Alias;
    std::string Name;
    std::vector<std::string> Names; // the values of an enumeration
    std::string Of; // a set's element type, an alias's type, a constant's type
    std::shared_ptr<TAstRoutine> Heading; // the parameters of an event type
    TValue Value; // a constant's value
};

class TScriptTypeRegistry
{
public:
    void Enum(const std::string& name, const std::vector<std::string>& names);
    void Set(const std::string& name, const std::string& enumName);
    void Alias(const std::string& name, const std::string& typeName);
    // An event type ("procedure ... of object") with the parameters given
    // as "(Sender: TObject; var Key: Char)". Throws std::invalid_argument
    // when they do not parse.
    void Event(const std::string& name, const std::string& params);
    void Const(const std::string& name, const std::string& typeName, const TValue& value);
    const std::vector<TScriptTypeDef>& All() const { return FDefs; }

private:
    std::vector<TScriptTypeDef> FDefs;
};

bool SameName(const std::string& a, const std::string& b);

} // namespace KtScript
