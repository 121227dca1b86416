// TStrings and TStringList as scripts use them: lines with an object each,
// name=value pairs, comma and delimited texts, and the sorted list with its
// duplicates rule.
#include "script/ScriptStringList.h"

#include "script/ScriptRuntime.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"

#include <algorithm>

namespace KtScript
{

namespace
{

// Reached by the callbacks below before they touch a list. It checks that Self really is a string
// list, then calls Fetch, so a mirrored control's current lines are in Items before anything reads
// or changes them.
TStringListObject& List(TScriptCall& c)
{
    auto* l = c.SelfAs<TStringListObject>();
    if (!l)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a string list method");
    l->Fetch();
    return *l;
}

// Does for a list passed as argument i what List does for Self, Fetch included. The cast of a nil
// argument also yields null, so nil ends in the same error, worded "Cannot assign a nil to a
// TStrings" when what is "TStrings".
TStringListObject& ListArg(TScriptCall& c, int i, const char* what)
{
    TScriptObject* o = c.Arg(i).Object();
    auto* l = dynamic_cast<TStringListObject*>(o);
    if (!l) {
        const TScriptClass* cls = o ? c.Run.ClassOf(o) : nullptr;
        ThrowError(TScriptErrorKind::Convert,
            std::string("Cannot assign a ") + (cls ? cls->Name : "nil") + " to a " + what);
    }
    l->Fetch();
    return *l;
}

// Every call that went through tells the list it may have changed, so a
// list that mirrors a control's lines can send them back.
void Method(TScriptClass& cls, const std::string& decl, TScriptNativeFn fn)
{
    // fn has to run first: its call to List has checked Self by the time the unchecked cast below
    // uses it. When fn throws, Changed is not reached. Query methods such as IndexOf pass through
    // here too, so Changed may be called with nothing altered.
    cls.Method(decl, [fn = std::move(fn)](TScriptCall& c) {
        fn(c);
        static_cast<TStringListObject*>(c.Self)->Changed();
    });
}

void Property(TScriptClass& cls, const std::string& decl, TScriptNativeFn get, TScriptNativeFn set = {},
    bool isDefault = false)
{
    // Only a setter is wrapped, so reading a property does not call Changed. An empty set must
    // stay empty, because that is how a read-only property such as Count reaches cls.Property.
    if (set)
        set = [set = std::move(set)](TScriptCall& c) {
            set(c);
            static_cast<TStringListObject*>(c.Self)->Changed();
        };
    cls.Property(decl, std::move(get), std::move(set), isDefault);
}

} // namespace

void RegisterStringList(TScriptClassRegistry& classes)
{
    // The parent is added before the classes that name it: TPersistent, then TStrings, then
    // TStringList.
    classes.Add("TPersistent");
    TScriptClass& strs = classes.Add("TStrings", "TPersistent");
    Method(strs, "function Add(const S: string): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).AddObject(c.Str(0), TValue::NilObj())); });
    Method(strs, "function AddObject(const S: string; AObject: TObject): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).AddObject(c.Str(0), c.Arg(1))); });
    Method(strs, "procedure Insert(Index: Integer; const S: string)", [](TScriptCall& c) {
        auto& l = List(c);
        // A sorted list chooses the place itself, so an explicit position is refused. Check gets
        // true here because an index equal to Count is valid and appends: with 3 items, 0 to 3 are
        // accepted.
        l.NotSorted();
        const size_t i = l.Check(c.Int(0), true);
        l.Items.insert(l.Items.begin() + static_cast<std::ptrdiff_t>(i), { c.Str(1), TValue::NilObj() });
    });
    Method(strs, "procedure Delete(Index: Integer)", [](TScriptCall& c) {
        auto& l = List(c);
        l.Items.erase(l.Items.begin() + static_cast<std::ptrdiff_t>(l.Check(c.Int(0))));
    });
    Method(strs, "procedure Clear", [](TScriptCall& c) { List(c).Items.clear(); });
    Method(strs, "procedure Exchange(Index1, Index2: Integer)", [](TScriptCall& c) {
        auto& l = List(c);
        std::swap(l.Items[l.Check(c.Int(0))], l.Items[l.Check(c.Int(1))]);
    });
    Method(strs, "function IndexOf(const S: string): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).IndexOf(c.Str(0))); });
    Method(strs, "function IndexOfName(const Name: string): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).IndexOfName(c.Str(0))); });
    Method(strs, "function IndexOfObject(AObject: TObject): Integer", [](TScriptCall& c) {
        auto& l = List(c);
        // Objects are matched by heap pointer, that is by identity. A nil argument gives a null
        // pointer and so finds the first item that has no object. The loop stops at the first
        // match because r is then no longer negative.
        const THeap* h = c.Arg(0).K == TVKind::Obj ? c.Arg(0).u.H : nullptr;
        int64_t r = -1;
        for (size_t i = 0; i < l.Items.size() && r < 0; ++i)
            if (l.Items[i].Obj.u.H == h)
                r = static_cast<int64_t>(i);
        c.Result = TValue::Int(r);
    });
    // Index is written back even when the result is False; it then holds the place where S would
    // have to go to keep the order.
    Method(strs, "function Find(const S: string; var Index: Integer): Boolean", [](TScriptCall& c) {
        int64_t at = 0;
        c.Result = TValue::Bool(List(c).Find(c.Str(0), at));
        c.Arg(1) = TValue::Int(at);
    });
    Method(strs, "procedure Sort", [](TScriptCall& c) {
        auto& l = List(c);
        // A list whose Sorted flag is on is kept in order by its insertions, so there is nothing
        // to do.
        if (!l.Sorted)
            l.Sort();
    });
    Method(strs, "procedure AddStrings(Strings: TStrings)", [](TScriptCall& c) {
        auto& l = List(c);
        // The items are copied before the first insertion. When a list is added to itself, from
        // would otherwise be the vector that grows during the loop, and inserting can move its
        // storage.
        const std::vector<TStringListObject::TItem> from = ListArg(c, 0, "TStrings").Items;
        for (const auto& i : from)
            l.AddObject(i.S, i.Obj);
    });
    Method(strs, "procedure Assign(Source: TPersistent)", [](TScriptCall& c) {
        auto& l = List(c);
        // The copy is taken before clear, so a list assigned to itself keeps its items, and a
        // wrong Source throws while the target is still whole. Items go through AddObject, so the
        // target's own Sorted and Duplicates apply; the source's settings are not taken over.
        const std::vector<TStringListObject::TItem> from = ListArg(c, 0, "TStringList").Items;
        l.Items.clear();
        for (const auto& i : from)
            l.AddObject(i.S, i.Obj);
    });
    Method(strs, "procedure SaveToFile(const FileName: string)",
        [](TScriptCall& c) { SaveFileAtomic(c.Str(0), JoinLinesCrLf(List(c).Texts())); });
    Method(strs, "procedure LoadFromFile(const FileName: string)", [](TScriptCall& c) {
        std::string bytes;
        const std::string name = c.Str(0);
        // The file is read before List(c) is touched, so a failed read leaves the old lines in
        // place.
        if (!ReadFileBytes(name, bytes))
            throw EFileError("Cannot open file \"" + name + "\"");
        List(c).SetTexts(SplitLines(bytes));
    });
    Property(strs, "property Count: Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(static_cast<int64_t>(List(c).Items.size())); });
    Property(
        strs, "property Strings[Index: Integer]: string",
        [](TScriptCall& c) {
            auto& l = List(c);
            c.Result = TValue::Str(l.Items[l.Check(c.Int(0))].S);
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            // Overwriting a string in place could break the order that the binary search in Find
            // depends on. The Objects setter below has no such check, since objects play no part
            // in the order.
            l.NotSorted();
            l.Items[l.Check(c.Int(0))].S = c.Str(1);
        },
        true);
    Property(
        strs, "property Objects[Index: Integer]: TObject",
        [](TScriptCall& c) {
            auto& l = List(c);
            c.Result = l.Items[l.Check(c.Int(0))].Obj;
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            l.Items[l.Check(c.Int(0))].Obj = c.Arg(1);
        });
    Property(strs, "property Names[Index: Integer]: string", [](TScriptCall& c) {
        auto& l = List(c);
        const std::string& s = l.Items[l.Check(c.Int(0))].S;
        // The first '=' divides the line, here and in ValueFromIndex: "a=b=c" has the name "a" and
        // the value "b=c". A line without '=' gives an empty string for both.
        const size_t eq = s.find('=');
        c.Result = TValue::Str(eq == std::string::npos ? std::string() : s.substr(0, eq));
    });
    Property(strs, "property ValueFromIndex[Index: Integer]: string", [](TScriptCall& c) {
        auto& l = List(c);
        const std::string& s = l.Items[l.Check(c.Int(0))].S;
        const size_t eq = s.find('=');
        c.Result = TValue::Str(eq == std::string::npos ? std::string() : s.substr(eq + 1));
    });
    Property(
        strs, "property Values[const Name: string]: string",
        [](TScriptCall& c) {
            auto& l = List(c);
            const int64_t i = l.IndexOfName(c.Str(0));
            // Skips the name and its '='. For the line "Host=abc" and the name "Host", substr
            // starts at 5 and returns "abc". A name that is not found reads as an empty string,
            // just like a line "Host=" with nothing after it.
            c.Result = TValue::Str(
                i < 0 ? std::string() : l.Items[static_cast<size_t>(i)].S.substr(c.Str(0).size() + 1));
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            const std::string name = c.Str(0), value = c.Str(1);
            int64_t i = l.IndexOfName(name);
            // Assigning an empty value removes the line instead of storing "name=". If the name is
            // not there, nothing happens.
            if (value.empty()) {
                if (i >= 0)
                    l.Items.erase(l.Items.begin() + static_cast<std::ptrdiff_t>(i));
                // This leaves only the inner callback; the wrapper made in Property still calls
                // Changed afterwards.
                return;
            }
            if (i < 0) {
                // A new name goes through AddObject, so it is allowed on a sorted list and lands
                // in its proper place. Replacing an existing line, below, happens in place and is
                // refused there.
                i = l.AddObject(name + "=" + value, TValue::NilObj());
                return;
            }
            l.NotSorted();
            // The line is rebuilt with the name as the caller spelled it, so a match that ignored
            // case also changes the stored spelling. The item's object stays.
            l.Items[static_cast<size_t>(i)].S = name + "=" + value;
        });
    Property(
        strs, "property Text: string",
        [](TScriptCall& c) { c.Result = TValue::Str(JoinLinesCrLf(List(c).Texts())); },
        [](TScriptCall& c) { List(c).SetTexts(SplitLines(c.Str(0))); });
    // Uses a fixed comma, double quote and non-strict splitting, whatever Delimiter, QuoteChar and
    // StrictDelimiter are set to. DelimitedText below follows those three.
    Property(
        strs, "property CommaText: string",
        [](TScriptCall& c) { c.Result = TValue::Str(List(c).DelimitedText(',', '"', false)); },
        [](TScriptCall& c) { List(c).SetDelimitedText(c.Str(0), ',', '"', false); });
    Property(
        strs, "property DelimitedText: string",
        [](TScriptCall& c) {
            auto& l = List(c);
            c.Result = TValue::Str(l.DelimitedText(l.Delimiter, l.QuoteChar, l.StrictDelimiter));
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            l.SetDelimitedText(c.Str(0), l.Delimiter, l.QuoteChar, l.StrictDelimiter);
        });
    Property(
        strs, "property Delimiter: Char", [](TScriptCall& c) { c.Result = TValue::Char(List(c).Delimiter); },
        [](TScriptCall& c) { List(c).Delimiter = static_cast<char>(c.Int(0)); });
    Property(
        strs, "property QuoteChar: Char", [](TScriptCall& c) { c.Result = TValue::Char(List(c).QuoteChar); },
        [](TScriptCall& c) { List(c).QuoteChar = static_cast<char>(c.Int(0)); });
    Property(
        strs, "property StrictDelimiter: Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool(List(c).StrictDelimiter); },
        [](TScriptCall& c) { List(c).StrictDelimiter = c.Bool(0); });
    Property(
        strs, "property CaseSensitive: Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool(List(c).CaseSensitive); },
        [](TScriptCall& c) {
            auto& l = List(c);
            // The flag is set before sorting because Compare reads it. A sorted list must be put
            // in the new order at once, or Find would search it by a rule its items do not follow.
            l.CaseSensitive = c.Bool(0);
            if (l.Sorted)
                l.Sort();
        });
    Property(
        strs, "property Sorted: Boolean", [](TScriptCall& c) { c.Result = TValue::Bool(List(c).Sorted); },
        [](TScriptCall& c) {
            auto& l = List(c);
            const bool on = c.Bool(0);
            // Items are sorted before the flag goes on, since Find and AddObject take a set flag
            // to mean that the order holds. Equal strings already in the list stay; Duplicates is
            // consulted only when items are added. Turning the flag off leaves the items where
            // they are.
            if (on && !l.Sorted)
                l.Sort();
            l.Sorted = on;
        });
    Property(
        strs, "property Duplicates: TDuplicates",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).Duplicates); },
        [](TScriptCall& c) { List(c).Duplicates = c.Int(0); });
    TScriptClass& sl = classes.Add("TStringList", "TStrings");
    // Creates the plain object, whose Fetch and Changed do nothing. Everything else about
    // TStringList is inherited from TStrings.
    sl.Constructor("constructor Create", [](TScriptCall&) { return std::make_unique<TStringListObject>(); });
}

} // namespace KtScript
