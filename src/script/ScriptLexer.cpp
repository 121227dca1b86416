/*
 * Turns script text into a flat vector of tokens that ends with an Eof token. Tokenize builds a
 * TLexer, whose Run alternates SkipBlanks and Scan; Scan looks at the first character and hands
 * numbers and strings to their own methods. They share the cursor FPos, while FLine and FLineStart
 * turn it into positions for tokens and errors. A bad character or literal throws ECompileError,
 * so a caller gets either the complete vector or none. The Keywords table works in both
 * directions, from word to kind in Scan and from kind to word in TokenName.
 */
#include "script/ScriptLexer.h"

#include "app/KtStrUtils.h"

#include <cstdio>
#include <cstring>

namespace KtScript
{

namespace
{

struct TKeyword {
    const char* Word;
    TTok Kind;
};

// The words must be in lower case, because Scan compares them with a lowered copy of the
// identifier. An entry here also gives the kind its spelling in TokenName.
const TKeyword Keywords[] = {
    { "and", TTok::kAnd },
    { "array", TTok::kArray },
    { "as", TTok::kAs },
    { "begin", TTok::kBegin },
    { "case", TTok::kCase },
    { "const", TTok::kConst },
    { "div", TTok::kDiv },
    { "do", TTok::kDo },
    { "downto", TTok::kDownto },
    { "else", TTok::kElse },
    { "end", TTok::kEnd },
    { "except", TTok::kExcept },
    { "finalization", TTok::kFinalization },
    { "finally", TTok::kFinally },
    { "for", TTok::kFor },
    { "function", TTok::kFunction },
    { "if", TTok::kIf },
    { "implementation", TTok::kImplementation },
    { "in", TTok::kIn },
    { "initialization", TTok::kInitialization },
    { "interface", TTok::kInterface },
    { "is", TTok::kIs },
    { "mod", TTok::kMod },
    { "nil", TTok::kNil },
    { "not", TTok::kNot },
    { "of", TTok::kOf },
    { "or", TTok::kOr },
    { "procedure", TTok::kProcedure },
    { "program", TTok::kProgram },
    { "raise", TTok::kRaise },
    { "record", TTok::kRecord },
    { "repeat", TTok::kRepeat },
    { "set", TTok::kSet },
    { "shl", TTok::kShl },
    { "shr", TTok::kShr },
    { "then", TTok::kThen },
    { "to", TTok::kTo },
    { "try", TTok::kTry },
    { "type", TTok::kType },
    { "unit", TTok::kUnit },
    { "until", TTok::kUntil },
    { "uses", TTok::kUses },
    { "var", TTok::kVar },
    { "while", TTok::kWhile },
    { "with", TTok::kWith },
    { "xor", TTok::kXor },
};

bool IsIdentStart(char c)
{
    // ASCII only: a byte of a UTF-8 letter is no identifier character, so outside strings and
    // comments it ends in the invalid character error of Scan.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHex(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Encodes one code point in one to four bytes. 0x20AC takes the three-byte branch: 0xE0 | 2, 0x80
// | 2 and 0x80 | 0x2C give E2 82 AC. ScanString refuses values above 0x10FFFF, so four bytes are
// enough.
void AppendUtf8(std::string& s, uint32_t cp)
{
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Good for one pass: the fields start at the beginning of the text and Run leaves them at its end.
class TLexer
{
public:
    explicit TLexer(const std::string& text)
        : FText(text)
    {
    }

    std::vector<TToken> Run()
    {
        std::vector<TToken> out;
        // Editors on Windows like to start UTF-8 files with a byte order mark.
        if (FText.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            // FLineStart moves along with FPos, so the first character after the mark is column 1
            // and not column 4.
            FPos = 3;
            FLineStart = 3;
        }
        for (;;) {
            SkipBlanks();
            TToken t;
            // Taken after the blanks and before Scan, so it marks the first character of the
            // token. Eof gets a position too, for errors about a script that stops early.
            t.Pos = Here();
            if (FPos >= FText.size()) {
                t.Kind = TTok::Eof;
                out.push_back(std::move(t));
                return out;
            }
            // Scan either consumes at least one character or throws, which is what makes this loop
            // end.
            Scan(t);
            out.push_back(std::move(t));
        }
    }

private:
    // Only a reference, so the text has to outlive the lexer.
    const std::string& FText;
    size_t FPos = 0;
    uint32_t FLine = 1;
    size_t FLineStart = 0;

    // Columns count bytes from 1: a tab is one column, a two-byte UTF-8 letter is two.
    TScriptPos Here() const { return { FLine, static_cast<uint32_t>(FPos - FLineStart + 1) }; }
    // Reading past the end gives '\0', which is neither letter, digit nor symbol, so lookahead
    // needs no bounds check. A zero byte in the text looks the same, so loops that must notice the
    // end compare FPos with the size instead.
    char At(size_t i) const { return i < FText.size() ? FText[i] : '\0'; }
    [[noreturn]] void Fail(TScriptPos p, const std::string& m) { throw ECompileError(p, m); }

    // Steps over one character and counts line ends; FPos must be inside the text. In "\r\n" the
    // '\r' sees the '\n' behind it and leaves the counting to it, so the pair is one line, while a
    // lone '\r' counts by itself. Code that raises FPos directly must not cross a line end, or
    // later positions go wrong.
    void Advance()
    {
        if (FText[FPos] == '\n' || (FText[FPos] == '\r' && At(FPos + 1) != '\n')) {
            ++FLine;
            FLineStart = FPos + 1;
        }
        ++FPos;
    }

    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would vanish as blanks. Control characters, zero bytes included, do count as blanks.
            if (static_cast<unsigned char>(c) <= ' ') {
                Advance();
            } else if (c == '/' && At(FPos + 1) == '/') {
                // Stops in front of the line end, so that the next round passes it through Advance
                // and the line is counted.
                while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
                    ++FPos;
            } else if (c == '{') {
                // The opening position is kept because an unterminated comment is noticed only at
                // the end of the text, far from its cause. The first '}' closes the comment, so
                // braces do not nest.
                const TScriptPos p = Here();
                while (FPos < FText.size() && FText[FPos] != '}')
                    Advance();
                if (FPos >= FText.size())
                    Fail(p, "Unterminated comment");
                ++FPos;
            } else if (c == '(' && At(FPos + 1) == '*') {
                const TScriptPos p = Here();
                // Both characters are skipped before the search, otherwise the star of "(*)" would
                // serve as opening and closing at once.
                FPos += 2;
                while (FPos < FText.size() && !(FText[FPos] == '*' && At(FPos + 1) == ')'))
                    Advance();
                if (FPos >= FText.size())
                    Fail(p, "Unterminated comment");
                FPos += 2;
            } else {
                return;
            }
        }
    }

    // Reads one token at FPos and leaves FPos just behind it. Run has set t.Pos already and
    // guarantees that a character is there.
    void Scan(TToken& t)
    {
        const char c = FText[FPos];
        if (IsIdentStart(c)) {
            const size_t b = FPos;
            while (IsIdentStart(At(FPos)) || IsDigit(At(FPos)))
                ++FPos;
            t.Text = FText.substr(b, FPos - b);
            t.Kind = TTok::Ident;
            // Only the comparison is lowered: "Begin" becomes kBegin, but its Text stays "Begin".
            const std::string low = LowerCase(t.Text);
            for (const TKeyword& k : Keywords)
                if (low == k.Word) {
                    t.Kind = k.Kind;
                    break;
                }
            return;
        }
        // A '$' without a hex digit behind it is no number; it falls through to the switch and is
        // reported as an invalid character.
        if (IsDigit(c) || (c == '$' && IsHex(At(FPos + 1)))) {
            ScanNumber(t);
            return;
        }
        if (c == '\'' || c == '#') {
            ScanString(t);
            return;
        }
        // The character is consumed before the switch, so n is the one after it, and a
        // two-character symbol needs just one more step.
        ++FPos;
        const char n = At(FPos);
        switch (c) {
        case '+':
            t.Kind = TTok::Plus;
            return;
        case '-':
            t.Kind = TTok::Minus;
            return;
        case '*':
            t.Kind = TTok::Star;
            return;
        case '/':
            t.Kind = TTok::Slash;
            return;
        case '=':
            t.Kind = TTok::Eq;
            return;
        case ';':
            t.Kind = TTok::Semi;
            return;
        case ',':
            t.Kind = TTok::Comma;
            return;
        case '(':
            t.Kind = TTok::LParen;
            return;
        case ')':
            t.Kind = TTok::RParen;
            return;
        case '[':
            t.Kind = TTok::LBrack;
            return;
        case ']':
            t.Kind = TTok::RBrack;
            return;
        case '^':
            t.Kind = TTok::Caret;
            return;
        case '@':
            t.Kind = TTok::At;
            return;
        case '<':
            // The longer symbols are tried first, so "<=" is one Le and not Lt followed by Eq.
            if (n == '>') {
                ++FPos;
                t.Kind = TTok::Ne;
            } else if (n == '=') {
                ++FPos;
                t.Kind = TTok::Le;
            } else
                t.Kind = TTok::Lt;
            return;
        case '>':
            if (n == '=') {
                ++FPos;
                t.Kind = TTok::Ge;
            } else
                t.Kind = TTok::Gt;
            return;
        case ':':
            if (n == '=') {
                ++FPos;
                t.Kind = TTok::Assign;
            } else
                t.Kind = TTok::Colon;
            return;
        case '.':
            if (n == '.') {
                ++FPos;
                t.Kind = TTok::DotDot;
            } else
                t.Kind = TTok::Dot;
            return;
        default:
            break;
        }
        // Unsigned, so that byte 0xC3 is reported as #195 instead of a sign-extended value. The
        // error uses t.Pos because FPos has already moved on.
        const unsigned char uc = static_cast<unsigned char>(c);
        char buf[48];
        if (uc >= 0x20 && uc < 0x7F)
            std::snprintf(buf, sizeof buf, "Invalid character '%c'", c);
        else
            std::snprintf(buf, sizeof buf, "Invalid character #%u", uc);
        Fail(t.Pos, buf);
    }

    void ScanNumber(TToken& t)
    {
        if (FText[FPos] == '$') {
            ++FPos;
            uint64_t v = 0;
            int digits = 0;
            while (IsHex(At(FPos))) {
                const char h = FText[FPos++];
                // Setting bit 0x20 folds 'A'..'F' onto 'a'..'f': 'F' becomes 'f', and 'f' - 'a' +
                // 10 is 15.
                const int d = IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10;
                // Sixteen hex digits fill 64 bits, so v cannot overflow. Leading zeros count
                // towards the limit.
                if (++digits > 16)
                    Fail(t.Pos, "Integer constant too large");
                v = v * 16 + static_cast<uint64_t>(d);
            }
            t.Kind = TTok::IntLit;
            // The bit pattern is kept, so $FFFFFFFFFFFFFFFF is -1.
            t.IVal = static_cast<int64_t>(v);
            return;
        }
        const size_t b = FPos;
        while (IsDigit(At(FPos)))
            ++FPos;
        bool isFloat = false;
        // The dot belongs to the number only if a digit follows. This lets "1..5" come out as 1,
        // DotDot and 5.
        if (At(FPos) == '.' && IsDigit(At(FPos + 1))) {
            isFloat = true;
            ++FPos;
            while (IsDigit(At(FPos)))
                ++FPos;
        }
        if ((At(FPos) == 'e' || At(FPos) == 'E')
            && (IsDigit(At(FPos + 1))
                || ((At(FPos + 1) == '+' || At(FPos + 1) == '-') && IsDigit(At(FPos + 2))))) {
            isFloat = true;
            // Skips the 'e' and the sign or first digit, whichever the condition has found.
            FPos += 2;
            while (IsDigit(At(FPos)))
                ++FPos;
        }
        const std::string text = FText.substr(b, FPos - b);
        // Refuses "12abc", and also "1e+", whose 'e' was not taken as an exponent. Here() points
        // at the offending letter rather than at the start of the number.
        if (IsIdentStart(At(FPos)))
            Fail(Here(), "Invalid number");
        if (isFloat) {
            double d = 0;
            if (!TryStrToFloat(text, d))
                Fail(t.Pos, "Invalid floating point constant");
            t.Kind = TTok::FloatLit;
            t.FVal = d;
            return;
        }
        uint64_t v = 0;
        for (char ch : text) {
            const uint64_t d = static_cast<uint64_t>(ch - '0');
            // Tested before multiplying, so v never overflows. With v = 922337203685477580 a final
            // 7 passes and gives INT64_MAX, while a final 8 lowers the bound by one and fails.
            if (v > (static_cast<uint64_t>(INT64_MAX) - d) / 10)
                Fail(t.Pos, "Integer constant too large");
            v = v * 10 + d;
        }
        t.Kind = TTok::IntLit;
        t.IVal = static_cast<int64_t>(v);
    }

    // 'abc''d'#13#10'x': one literal of pieces.
    void ScanString(TToken& t)
    {
        t.Kind = TTok::StrLit;
        for (;;) {
            // Pieces join only when they touch; a blank between them ends the literal.
            const char c = At(FPos);
            if (c == '\'') {
                const TScriptPos p = Here();
                ++FPos;
                for (;;) {
                    // A string may not cross a line end, which is also why plain steps of FPos are
                    // enough in here.
                    if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                        Fail(p, "Unterminated string");
                    if (FText[FPos] == '\'') {
                        // A doubled quote stands for one: 'it''s' gives it's.
                        if (At(FPos + 1) == '\'') {
                            t.Text += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    t.Text += FText[FPos++];
                }
            } else if (c == '#') {
                const TScriptPos p = Here();
                ++FPos;
                uint64_t v = 0;
                int digits = 0;
                if (At(FPos) == '$') {
                    ++FPos;
                    while (IsHex(At(FPos))) {
                        const char h = FText[FPos++];
                        v = v * 16 + static_cast<uint64_t>(IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                        if (++digits > 6)
                            break;
                    }
                } else {
                    while (IsDigit(At(FPos))) {
                        v = v * 10 + static_cast<uint64_t>(FText[FPos++] - '0');
                        if (++digits > 7)
                            break;
                    }
                }
                if (digits == 0 || v > 0x10FFFF)
                    Fail(p, "Invalid character code");
                // Codes below 256 add exactly one byte, so #13#10 is two bytes; larger ones are
                // encoded, so #8364 adds the three bytes E2 82 AC.
                if (v < 256)
                    t.Text += static_cast<char>(v);
                else
                    AppendUtf8(t.Text, static_cast<uint32_t>(v));
            } else {
                return;
            }
        }
    }
};

} // namespace

// The tokens own their strings, so the result does not depend on text afterwards. Empty text gives
// a single Eof.
std::vector<TToken> Tokenize(const std::string& text)
{
    return TLexer(text).Run();
}

std::string TokenName(TTok kind)
{
    switch (kind) {
    case TTok::Eof:
        return "end of file";
    case TTok::Ident:
        return "identifier";
    case TTok::IntLit:
        return "integer constant";
    case TTok::FloatLit:
        return "floating point constant";
    case TTok::StrLit:
        return "string constant";
    case TTok::Plus:
        return "'+'";
    case TTok::Minus:
        return "'-'";
    case TTok::Star:
        return "'*'";
    case TTok::Slash:
        return "'/'";
    case TTok::Eq:
        return "'='";
    case TTok::Ne:
        return "'<>'";
    case TTok::Lt:
        return "'<'";
    case TTok::Le:
        return "'<='";
    case TTok::Gt:
        return "'>'";
    case TTok::Ge:
        return "'>='";
    case TTok::Assign:
        return "':='";
    case TTok::Colon:
        return "':'";
    case TTok::Semi:
        return "';'";
    case TTok::Comma:
        return "','";
    case TTok::Dot:
        return "'.'";
    case TTok::DotDot:
        return "'..'";
    case TTok::LParen:
        return "'('";
    case TTok::RParen:
        return "')'";
    case TTok::LBrack:
        return "'['";
    case TTok::RBrack:
        return "']'";
    case TTok::Caret:
        return "'^'";
    case TTok::At:
        return "'@'";
    default:
        break;
    }
    // Reserved words are looked up backwards in the table rather than listed in the switch.
    for (const TKeyword& k : Keywords)
        if (k.Kind == kind)
            return std::string("'") + k.Word + "'";
    return "token";
}

} // namespace KtScript
