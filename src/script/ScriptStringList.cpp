// TStrings and TStringList as scripts use them: lines with an object each,
// name=value pairs, comma and delimited texts, and the sorted list with its
// duplicates rule.
#include "script/ScriptRuntime.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"

#include <algorithm>

namespace KtScript
{

namespace
{

enum TDuplicates : int64_t { dupIgnore, dupAccept, dupError };

class TStringListObject : public TScriptObject
{
public:
    struct TItem {
        std::string S;
        TValue Obj;
    };
    std::vector<TItem> Items;
    bool CaseSensitive = false;
    bool Sorted = false;
    int64_t Duplicates = dupIgnore;
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;

    size_t Check(int64_t i, bool allowEnd = false) const
    {
        const int64_t n = static_cast<int64_t>(Items.size());
        if (i < 0 || i > n || (i == n && !allowEnd))
            ThrowError(TScriptErrorKind::Range, "List index out of bounds (" + std::to_string(i) + ")");
        return static_cast<size_t>(i);
    }
    void NotSorted() const
    {
        if (Sorted)
            ThrowError(TScriptErrorKind::Exception, "Operation not allowed on sorted list");
    }
    int Compare(const std::string& a, const std::string& b) const
    {
        const int r = CaseSensitive ? a.compare(b) : Utf8LowerCase(a).compare(Utf8LowerCase(b));
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        out.reserve(Items.size());
        for (const TItem& i : Items)
            out.push_back(i.S);
        return out;
    }
    void SetTexts(const std::vector<std::string>& lines)
    {
        Items.clear();
        for (const std::string& s : lines)
            AddObject(s, TValue::NilObj());
    }
    // Binary search of a sorted list: whether s is there, and where it is
    // or would go.
    bool Find(const std::string& s, int64_t& index) const
    {
        bool found = false;
        int64_t lo = 0, hi = static_cast<int64_t>(Items.size()) - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const int c = Compare(Items[static_cast<size_t>(mid)].S, s);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (Duplicates != dupAccept)
                        lo = mid;
                }
            }
        }
        index = lo;
        return found;
    }
    int64_t AddObject(const std::string& s, const TValue& obj)
    {
        int64_t at = static_cast<int64_t>(Items.size());
        if (Sorted && Find(s, at)) {
            if (Duplicates == dupIgnore)
                return at;
            if (Duplicates == dupError)
                ThrowError(TScriptErrorKind::Exception, "String list does not allow duplicates");
        }
        Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(at), TItem { s, obj });
        return at;
    }
    int64_t IndexOf(const std::string& s) const
    {
        if (Sorted) {
            int64_t at = 0;
            return Find(s, at) ? at : -1;
        }
        for (size_t i = 0; i < Items.size(); ++i)
            if (Compare(Items[i].S, s) == 0)
                return static_cast<int64_t>(i);
        return -1;
    }
    void Sort()
    {
        std::stable_sort(Items.begin(), Items.end(),
            [this](const TItem& a, const TItem& b) { return Compare(a.S, b.S) < 0; });
    }
    int64_t IndexOfName(const std::string& name) const
    {
        for (size_t i = 0; i < Items.size(); ++i) {
            const size_t eq = Items[i].S.find('=');
            if (eq != std::string::npos && Compare(Items[i].S.substr(0, eq), name) == 0)
                return static_cast<int64_t>(i);
        }
        return -1;
    }
    std::string DelimitedText(char delimiter, char quote, bool strict) const
    {
        if (Items.size() == 1 && Items[0].S.empty())
            return std::string(2, quote);
        std::string out;
        for (size_t i = 0; i < Items.size(); ++i) {
            const std::string& s = Items[i].S;
            bool needQuote = false;
            for (char ch : s)
                if ((!strict && static_cast<unsigned char>(ch) <= ' ') || ch == quote || ch == delimiter)
                    needQuote = true;
            if (i)
                out += delimiter;
            if (!needQuote) {
                out += s;
                continue;
            }
            out += quote;
            for (char ch : s) {
                out += ch;
                if (ch == quote)
                    out += ch;
            }
            out += quote;
        }
        return out;
    }
    void SetDelimitedText(const std::string& text, char delimiter, char quote, bool strict)
    {
        Items.clear();
        auto blank = [&](size_t i) {
            return i < text.size() && !strict && static_cast<unsigned char>(text[i]) <= ' ';
        };
        size_t p = 0;
        while (blank(p))
            ++p;
        while (p < text.size()) {
            std::string s;
            if (text[p] == quote) {
                ++p;
                while (p < text.size()) {
                    if (text[p] == quote) {
                        if (p + 1 < text.size() && text[p + 1] == quote) {
                            s += quote;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    s += text[p++];
                }
            } else {
                const size_t start = p;
                while (p < text.size() && text[p] != delimiter
                    && (strict || static_cast<unsigned char>(text[p]) > ' '))
                    ++p;
                s = text.substr(start, p - start);
            }
            AddObject(s, TValue::NilObj());
            while (blank(p))
                ++p;
            if (p < text.size() && text[p] == delimiter) {
                if (p + 1 == text.size())
                    AddObject("", TValue::NilObj());
                ++p;
                while (blank(p))
                    ++p;
            }
        }
    }
};

TStringListObject& List(TScriptCall& c)
{
    auto* l = c.SelfAs<TStringListObject>();
    if (!l)
        ThrowError(TScriptErrorKind::TypeMismatch, "Invalid object for a string list method");
    return *l;
}

TStringListObject& ListArg(TScriptCall& c, int i, const char* what)
{
    TScriptObject* o = c.Arg(i).Object();
    auto* l = dynamic_cast<TStringListObject*>(o);
    if (!l) {
        const TScriptClass* cls = o ? c.Run.ClassOf(o) : nullptr;
        ThrowError(TScriptErrorKind::Convert,
            std::string("Cannot assign a ") + (cls ? cls->Name : "nil") + " to a " + what);
    }
    return *l;
}

} // namespace

void RegisterStringList(TScriptClassRegistry& classes)
{
    classes.Add("TPersistent");
    TScriptClass& strs = classes.Add("TStrings", "TPersistent");
    strs.Method("function Add(const S: string): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).AddObject(c.Str(0), TValue::NilObj())); });
    strs.Method("function AddObject(const S: string; AObject: TObject): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).AddObject(c.Str(0), c.Arg(1))); });
    strs.Method("procedure Insert(Index: Integer; const S: string)", [](TScriptCall& c) {
        auto& l = List(c);
        l.NotSorted();
        const size_t i = l.Check(c.Int(0), true);
        l.Items.insert(l.Items.begin() + static_cast<std::ptrdiff_t>(i), { c.Str(1), TValue::NilObj() });
    });
    strs.Method("procedure Delete(Index: Integer)", [](TScriptCall& c) {
        auto& l = List(c);
        l.Items.erase(l.Items.begin() + static_cast<std::ptrdiff_t>(l.Check(c.Int(0))));
    });
    strs.Method("procedure Clear", [](TScriptCall& c) { List(c).Items.clear(); });
    strs.Method("procedure Exchange(Index1, Index2: Integer)", [](TScriptCall& c) {
        auto& l = List(c);
        std::swap(l.Items[l.Check(c.Int(0))], l.Items[l.Check(c.Int(1))]);
    });
    strs.Method("function IndexOf(const S: string): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).IndexOf(c.Str(0))); });
    strs.Method("function IndexOfName(const Name: string): Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).IndexOfName(c.Str(0))); });
    strs.Method("function IndexOfObject(AObject: TObject): Integer", [](TScriptCall& c) {
        auto& l = List(c);
        const THeap* h = c.Arg(0).K == TVKind::Obj ? c.Arg(0).u.H : nullptr;
        int64_t r = -1;
        for (size_t i = 0; i < l.Items.size() && r < 0; ++i)
            if (l.Items[i].Obj.u.H == h)
                r = static_cast<int64_t>(i);
        c.Result = TValue::Int(r);
    });
    strs.Method("function Find(const S: string; var Index: Integer): Boolean", [](TScriptCall& c) {
        int64_t at = 0;
        c.Result = TValue::Bool(List(c).Find(c.Str(0), at));
        c.Arg(1) = TValue::Int(at);
    });
    strs.Method("procedure Sort", [](TScriptCall& c) {
        auto& l = List(c);
        if (!l.Sorted)
            l.Sort();
    });
    strs.Method("procedure AddStrings(Strings: TStrings)", [](TScriptCall& c) {
        auto& l = List(c);
        const std::vector<TStringListObject::TItem> from = ListArg(c, 0, "TStrings").Items;
        for (const auto& i : from)
            l.AddObject(i.S, i.Obj);
    });
    strs.Method("procedure Assign(Source: TPersistent)", [](TScriptCall& c) {
        auto& l = List(c);
        const std::vector<TStringListObject::TItem> from = ListArg(c, 0, "TStringList").Items;
        l.Items.clear();
        for (const auto& i : from)
            l.AddObject(i.S, i.Obj);
    });
    strs.Method("procedure SaveToFile(const FileName: string)",
        [](TScriptCall& c) { SaveFileAtomic(c.Str(0), JoinLinesCrLf(List(c).Texts())); });
    strs.Method("procedure LoadFromFile(const FileName: string)", [](TScriptCall& c) {
        std::string bytes;
        const std::string name = c.Str(0);
        if (!ReadFileBytes(name, bytes))
            throw EFileError("Cannot open file \"" + name + "\"");
        List(c).SetTexts(SplitLines(bytes));
    });
    strs.Property("property Count: Integer",
        [](TScriptCall& c) { c.Result = TValue::Int(static_cast<int64_t>(List(c).Items.size())); });
    strs.Property(
        "property Strings[Index: Integer]: string",
        [](TScriptCall& c) {
            auto& l = List(c);
            c.Result = TValue::Str(l.Items[l.Check(c.Int(0))].S);
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            l.NotSorted();
            l.Items[l.Check(c.Int(0))].S = c.Str(1);
        },
        true);
    strs.Property(
        "property Objects[Index: Integer]: TObject",
        [](TScriptCall& c) {
            auto& l = List(c);
            c.Result = l.Items[l.Check(c.Int(0))].Obj;
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            l.Items[l.Check(c.Int(0))].Obj = c.Arg(1);
        });
    strs.Property("property Names[Index: Integer]: string", [](TScriptCall& c) {
        auto& l = List(c);
        const std::string& s = l.Items[l.Check(c.Int(0))].S;
        const size_t eq = s.find('=');
        c.Result = TValue::Str(eq == std::string::npos ? std::string() : s.substr(0, eq));
    });
    strs.Property("property ValueFromIndex[Index: Integer]: string", [](TScriptCall& c) {
        auto& l = List(c);
        const std::string& s = l.Items[l.Check(c.Int(0))].S;
        const size_t eq = s.find('=');
        c.Result = TValue::Str(eq == std::string::npos ? std::string() : s.substr(eq + 1));
    });
    strs.Property(
        "property Values[const Name: string]: string",
        [](TScriptCall& c) {
            auto& l = List(c);
            const int64_t i = l.IndexOfName(c.Str(0));
            c.Result = TValue::Str(
                i < 0 ? std::string() : l.Items[static_cast<size_t>(i)].S.substr(c.Str(0).size() + 1));
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            const std::string name = c.Str(0), value = c.Str(1);
            int64_t i = l.IndexOfName(name);
            if (value.empty()) {
                if (i >= 0)
                    l.Items.erase(l.Items.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
            if (i < 0) {
                i = l.AddObject(name + "=" + value, TValue::NilObj());
                return;
            }
            l.NotSorted();
            l.Items[static_cast<size_t>(i)].S = name + "=" + value;
        });
    strs.Property(
        "property Text: string",
        [](TScriptCall& c) { c.Result = TValue::Str(JoinLinesCrLf(List(c).Texts())); },
        [](TScriptCall& c) { List(c).SetTexts(SplitLines(c.Str(0))); });
    strs.Property(
        "property CommaText: string",
        [](TScriptCall& c) { c.Result = TValue::Str(List(c).DelimitedText(',', '"', false)); },
        [](TScriptCall& c) { List(c).SetDelimitedText(c.Str(0), ',', '"', false); });
    strs.Property(
        "property DelimitedText: string",
        [](TScriptCall& c) {
            auto& l = List(c);
            c.Result = TValue::Str(l.DelimitedText(l.Delimiter, l.QuoteChar, l.StrictDelimiter));
        },
        [](TScriptCall& c) {
            auto& l = List(c);
            l.SetDelimitedText(c.Str(0), l.Delimiter, l.QuoteChar, l.StrictDelimiter);
        });
    strs.Property(
        "property Delimiter: Char", [](TScriptCall& c) { c.Result = TValue::Char(List(c).Delimiter); },
        [](TScriptCall& c) { List(c).Delimiter = static_cast<char>(c.Int(0)); });
    strs.Property(
        "property QuoteChar: Char", [](TScriptCall& c) { c.Result = TValue::Char(List(c).QuoteChar); },
        [](TScriptCall& c) { List(c).QuoteChar = static_cast<char>(c.Int(0)); });
    strs.Property(
        "property StrictDelimiter: Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool(List(c).StrictDelimiter); },
        [](TScriptCall& c) { List(c).StrictDelimiter = c.Bool(0); });
    strs.Property(
        "property CaseSensitive: Boolean",
        [](TScriptCall& c) { c.Result = TValue::Bool(List(c).CaseSensitive); },
        [](TScriptCall& c) {
            auto& l = List(c);
            l.CaseSensitive = c.Bool(0);
            if (l.Sorted)
                l.Sort();
        });
    strs.Property(
        "property Sorted: Boolean", [](TScriptCall& c) { c.Result = TValue::Bool(List(c).Sorted); },
        [](TScriptCall& c) {
            auto& l = List(c);
            const bool on = c.Bool(0);
            if (on && !l.Sorted)
                l.Sort();
            l.Sorted = on;
        });
    strs.Property(
        "property Duplicates: TDuplicates",
        [](TScriptCall& c) { c.Result = TValue::Int(List(c).Duplicates); },
        [](TScriptCall& c) { List(c).Duplicates = c.Int(0); });
    TScriptClass& sl = classes.Add("TStringList", "TStrings");
    sl.Constructor("constructor Create", [](TScriptCall&) { return std::make_unique<TStringListObject>(); });
}

} // namespace KtScript
