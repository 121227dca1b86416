// The objects of TStrings and TStringList, for hosts whose controls hold
// lines (a memo, a list box) and give scripts a list that mirrors them.
#pragma once

#include "app/KtStrUtils.h"
#include "script/ScriptClasses.h"

#include <algorithm>
#include <string>
#include <vector>

namespace KtScript
{

// What AddObject does on a sorted list when the string is already there: return the existing
// index, insert another, or raise an error. Unsorted lists do not look at it.
enum TDuplicates : int64_t { dupIgnore, dupAccept, dupError };

// Holds the lines and the rules for ordering, searching and splitting them. While Sorted is on,
// Items must be in the order given by Compare, because Find halves the range on that basis. Code
// that writes to Items directly has to keep that order or call NotSorted first.
class TStringListObject : public TScriptObject
{
public:
    // A list that mirrors a control: Fetch brings the control's lines in
    // before each use, Changed may send them back after each call.
    virtual void Fetch() { }
    virtual void Changed() { }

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

    // Turns a script index into a vector index or throws. The comparison is done on signed 64-bit
    // values before the cast, so a negative index is caught instead of becoming a huge size_t.
    // allowEnd also admits the position just past the last item, for insertion.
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
    // The one ordering that sorting, searching and name matching share, so they agree on which
    // strings are equal. Without CaseSensitive both sides are lower-cased first, and "ABC" equals
    // "abc".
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
    // Replaces all items, and the old objects go with them. Each line passes through AddObject, so
    // a sorted list reorders the lines and, with dupIgnore, may end up with fewer than were given.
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
                // A match also moves hi down, so with dupAccept the search goes on to the left and
                // ends at the first of several equal strings: looking for "b" in a, b, b, b gives
                // 1. Otherwise lo = mid ends the loop at this match.
                hi = mid - 1;
                if (c == 0) {
                    found = true;
                    if (Duplicates != dupAccept)
                        lo = mid;
                }
            }
        }
        // Without a match, lo is the insertion point. For "d" in a, c, e: mid 1 is smaller, so lo
        // becomes 2; mid 2 is larger, so hi becomes 1; the index is 2.
        index = lo;
        return found;
    }
    int64_t AddObject(const std::string& s, const TValue& obj)
    {
        int64_t at = static_cast<int64_t>(Items.size());
        // On an unsorted list Find is not run and at stays at the end. On a sorted one Find
        // overwrites at with the place of the match or the insertion point, which keeps the order.
        if (Sorted && Find(s, at)) {
            // The existing item is left as it is, so the obj passed in is dropped and the caller
            // gets the old index.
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
        // A stable sort keeps items with equal strings in their previous relative order, and each
        // object moves along with its string.
        std::stable_sort(Items.begin(), Items.end(),
            [this](const TItem& a, const TItem& b) { return Compare(a.S, b.S) < 0; });
    }
    int64_t IndexOfName(const std::string& name) const
    {
        // Scans from the front even when the list is sorted, because the order is that of whole
        // lines, not of names. Lines without '=' have no name and are passed over.
        for (size_t i = 0; i < Items.size(); ++i) {
            const size_t eq = Items[i].S.find('=');
            if (eq != std::string::npos && Compare(Items[i].S.substr(0, eq), name) == 0)
                return static_cast<int64_t>(i);
        }
        return -1;
    }
    std::string DelimitedText(char delimiter, char quote, bool strict) const
    {
        // A single empty string is written as two quote characters; joined plainly it would give
        // the same empty text as a list with no items.
        if (Items.size() == 1 && Items[0].S.empty())
            return std::string(2, quote);
        std::string out;
        for (size_t i = 0; i < Items.size(); ++i) {
            const std::string& s = Items[i].S;
            bool needQuote = false;
            // Quotes are needed when the text holds the quote, the delimiter or, unless strict, a
            // blank or control character, as each would end or alter the item on reading. An inner
            // quote is doubled below: the items a b and c"d become "a b","c""d".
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
    // Reads what DelimitedText writes. Unless strict, blanks separate items as the delimiter does,
    // so "a""b", c d gives three items: a"b, then c, then d. Items go through AddObject and so
    // follow Sorted and Duplicates.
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
                        // Two quotes in a row stand for one quote inside the item; a single one
                        // closes it. If the text ends before a closing quote, what was read so far
                        // becomes the item.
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
                // A delimiter as the very last character means one more, empty item: "a," gives
                // "a" and "". The loop would end without adding it.
                if (p + 1 == text.size())
                    AddObject("", TValue::NilObj());
                ++p;
                while (blank(p))
                    ++p;
            }
        }
    }
};

} // namespace KtScript
