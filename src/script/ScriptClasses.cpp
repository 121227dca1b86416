/*
 * Fills the tables of host classes, routines, types and constants, and finds entries in them by
 * name. Headings written in the script language are parsed on registration, before the table is
 * touched, so a bad one throws std::invalid_argument and adds nothing. Lookups scan in order of
 * registration, and those for class members continue through the ancestors. Found members and
 * routines are pointers into vectors, so finish registering before keeping them.
 */
#include "script/ScriptClasses.h"

#include "script/ScriptLexer.h"
#include "script/ScriptParser.h"

#include <stdexcept>

namespace KtScript
{

// Folds just the ASCII letters, by adding 32 ('A' 65 becomes 'a' 97), independent of the locale.
// Other bytes must match exactly, so accented letters in different case differ. The size test
// first makes indexing b safe in the loop.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

namespace
{

// Turns the parser's ECompileError into std::invalid_argument and quotes the declaration, so the
// host can tell which of its registrations failed.
std::shared_ptr<TAstRoutine> Heading(const std::string& decl, bool property)
{
    try {
        return property ? std::shared_ptr<TAstRoutine>(ParsePropertyHeading(decl))
                        : std::shared_ptr<TAstRoutine>(ParseRoutineHeading(decl));
    } catch (const ECompileError& e) {
        throw std::invalid_argument("Invalid declaration \"" + decl + "\": " + e.what());
    }
}

} // namespace

TScriptClass& TScriptClass::Constructor(const std::string& decl, TScriptCtorFn fn)
{
    auto h = Heading(decl, false);
    // Duplicates are not refused; FindConstructor returns the one added first.
    FCtors.push_back({ h->Name, h, std::move(fn) });
    return *this;
}

TScriptClass& TScriptClass::Method(const std::string& decl, TScriptNativeFn fn)
{
    auto h = Heading(decl, false);
    FMethods.push_back({ h->Name, h, std::move(fn) });
    return *this;
}

TScriptClass& TScriptClass::Property(
    const std::string& decl, TScriptNativeFn get, TScriptNativeFn set, bool isDefault)
{
    auto h = Heading(decl, true);
    // Checked before the push, so a refused property leaves the class unchanged.
    if (isDefault && h->Sig.Params.empty())
        throw std::invalid_argument("A default property needs an index: " + decl);
    FProps.push_back({ h->Name, h, std::move(get), std::move(set), isDefault });
    return *this;
}

const TScriptCtorDef* TScriptClass::FindConstructor(const std::string& name) const
{
    // Starts at the class itself, so its own constructor hides an ancestor's of the same name.
    for (const TScriptClass* c = this; c; c = c->Parent)
        for (const auto& d : c->FCtors)
            if (SameName(d.Name, name))
                return &d;
    return nullptr;
}

// Matches by name alone; parameters play no part, so a second method of the same name in one class
// is not reached.
const TScriptRoutineDef* TScriptClass::FindMethod(const std::string& name) const
{
    for (const TScriptClass* c = this; c; c = c->Parent)
        for (const auto& d : c->FMethods)
            if (SameName(d.Name, name))
                return &d;
    return nullptr;
}

const TScriptPropertyDef* TScriptClass::FindProperty(const std::string& name) const
{
    for (const TScriptClass* c = this; c; c = c->Parent)
        for (const auto& d : c->FProps)
            if (SameName(d.Name, name))
                return &d;
    return nullptr;
}

const TScriptPropertyDef* TScriptClass::DefaultProperty() const
{
    // The nearest class with a default property wins; within one class, the first one marked.
    for (const TScriptClass* c = this; c; c = c->Parent)
        for (const auto& d : c->FProps)
            if (d.Default)
                return &d;
    return nullptr;
}

// A class counts as inheriting from itself. A null other gives false, because the loop ends before
// c becomes null.
bool TScriptClass::InheritsFrom(const TScriptClass* other) const
{
    for (const TScriptClass* c = this; c; c = c->Parent)
        if (c == other)
            return true;
    return false;
}

TScriptClassRegistry::TScriptClassRegistry()
{
    // The root has no parent, which ends the walks up the ancestors. Add also relies on it, as
    // TObject is its default parent.
    FClasses.push_back(std::make_unique<TScriptClass>("TObject", nullptr));
}

TScriptClass& TScriptClassRegistry::Add(const std::string& name, const std::string& parentName)
{
    // An existing class is returned as it is and parentName is ignored, even if it differs or is
    // unknown.
    if (TScriptClass* c = FindMutable(name))
        return *c;
    const TScriptClass* parent = Find(parentName);
    if (!parent)
        throw std::invalid_argument("Unknown parent class " + parentName + " of " + name);
    // Each class is allocated on its own, so Parent pointers and returned references survive
    // growth of the vector.
    FClasses.push_back(std::make_unique<TScriptClass>(name, parent));
    return *FClasses.back();
}

const TScriptClass* TScriptClassRegistry::Find(const std::string& name) const
{
    for (const auto& c : FClasses)
        if (SameName(c->Name, name))
            return c.get();
    return nullptr;
}

TScriptClass* TScriptClassRegistry::FindMutable(const std::string& name)
{
    for (const auto& c : FClasses)
        if (SameName(c->Name, name))
            return c.get();
    return nullptr;
}

void TScriptFunctionRegistry::Add(const std::string& decl, TScriptNativeFn fn)
{
    auto h = Heading(decl, false);
    const std::string name = h->Name;
    for (auto& f : FFns)
        if (SameName(f.Name, name)) { // the host's declaration replaces a standard one
            // Replaces the entry in place, keeping its position. Pure falls back to false, so a
            // replacement made after MarkPure does not inherit the mark.
            f = { name, h, std::move(fn) };
            return;
        }
    FFns.push_back({ name, h, std::move(fn) });
}

const TScriptRoutineDef* TScriptFunctionRegistry::Find(const std::string& name) const
{
    for (const auto& f : FFns)
        if (SameName(f.Name, name))
            return &f;
    return nullptr;
}

void TScriptTypeRegistry::Enum(const std::string& name, const std::vector<std::string>& names)
{
    TScriptTypeDef d;
    d.Kind = TScriptTypeDef::Enum;
    d.Name = name;
    d.Names = names;
    FDefs.push_back(std::move(d));
}

void TScriptTypeRegistry::Set(const std::string& name, const std::string& enumName)
{
    // The element type is kept as text and not looked up, so an unknown name goes unnoticed here.
    TScriptTypeDef d;
    d.Kind = TScriptTypeDef::Set;
    d.Name = name;
    d.Of = enumName;
    FDefs.push_back(std::move(d));
}

void TScriptTypeRegistry::Alias(const std::string& name, const std::string& typeName)
{
    TScriptTypeDef d;
    d.Kind = TScriptTypeDef::Alias;
    d.Name = name;
    d.Of = typeName;
    FDefs.push_back(std::move(d));
}

void TScriptTypeRegistry::Event(const std::string& name, const std::string& params)
{
    TScriptTypeDef d;
    d.Kind = TScriptTypeDef::Event;
    d.Name = name;
    // The name and parameters are joined into a routine heading: TMyEvent with "(Sender: TObject)"
    // is parsed as "procedure TMyEvent(Sender: TObject)". Parsing comes before the push, so a
    // failure adds no entry.
    d.Heading = Heading("procedure " + name + params, false);
    FDefs.push_back(std::move(d));
}

void TScriptTypeRegistry::Const(const std::string& name, const std::string& typeName, const TValue& value)
{
    TScriptTypeDef d;
    d.Kind = TScriptTypeDef::Const;
    d.Name = name;
    d.Of = typeName;
    // The value is stored without comparing it with typeName, so the caller must pass a matching
    // pair.
    d.Value = value;
    FDefs.push_back(std::move(d));
}

} // namespace KtScript
