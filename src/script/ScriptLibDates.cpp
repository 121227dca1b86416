// Dates and times as the scripts know them: TDateTime is a Double counting
// days since 30 December 1899, its fraction the time of day. The formats
// are fixed (day.month.year, 24-hour time, English names) rather than read
// from the machine's regional settings, so a script prints the same on
// every machine.
#include "script/ScriptRuntime.h"

#include "app/KtStrUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace KtScript
{

namespace
{

// Indexed by TStamp::DayOfWeek, so Sunday has to come first.
const char* const ShortDayNames[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
const char* const LongDayNames[]
    = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
const char* const ShortMonthNames[]
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
const char* const LongMonthNames[] = { "January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December" };
// The slashes are placeholders that Format replaces with DateSeparator, so this prints 30.12.1899.
const char* const ShortDateFormat = "dd/mm/yyyy";
const char* const LongDateFormat = "d mmmm yyyy";
const char* const ShortTimeFormat = "hh:nn";
const char* const LongTimeFormat = "hh:nn:ss";
const char DateSeparator = '.';
const char TimeSeparator = ':';
constexpr int64_t MSecsPerDay = 86400000;

bool IsLeap(int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int64_t y, int64_t m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March here, which puts the leap day at the very end; January and
    // February belong to the year before.
    y -= m <= 2;
    // An era is 400 years or 146097 days. Taking off 399 first makes the division round down for
    // negative years: -1 lands in era -1 as year 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: April gives 31,
    // May 61.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 1 March of year 0 and 1970-01-01. For that date the terms are 4 *
    // 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365, so that the last day of a leap year does not
    // spill into the next one.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The inverse of the month formula: day 31 gives (155 + 2) / 153 = 1, which is April, and the
    // next line makes it the 1st.
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

// Day 0 of a TDateTime, -25569 counted from 1970. Adding it leads from a TDateTime day to the
// calendar functions, subtracting it leads back.
const int64_t Epoch = DaysFromCivil(1899, 12, 30);

struct TStamp {
    int64_t Year, Month, Day, DayOfWeek; // DayOfWeek: 0 = Sunday
    int64_t Hour, Min, Sec, MSec;
};

// The parts of a TDateTime; the time of day is the fraction's magnitude,
// so a date before 1899 keeps its time as written.
TStamp Decode(double dt)
{
    // Checked before the casts below, which are undefined for NaN and for values beyond int64_t.
    // The limit is some 8200 years either way.
    if (!std::isfinite(dt) || std::fabs(dt) > 3e6)
        ThrowError(TScriptErrorKind::Convert, "Invalid date/time value");
    // Truncated, not floored: -1.25 is day -1 at 06:00, that is 29 December 1899.
    int64_t day = static_cast<int64_t>(std::trunc(dt));
    int64_t ms = static_cast<int64_t>(std::llround(std::fabs(dt - std::trunc(dt)) * MSecsPerDay));
    if (ms >= MSecsPerDay) { // rounding reached midnight
        // Without this carry a value such as 1.999999999999 would decode to hour 24 of day 1
        // instead of midnight of day 2.
        ms -= MSecsPerDay;
        day += dt < 0 ? -1 : 1;
    }
    TStamp s;
    CivilFromDays(day + Epoch, s.Year, s.Month, s.Day);
    // The inner % 7 + 7 keeps the sum positive for days before 1970: -25569 leaves -5, and (-5 + 7
    // + 4) % 7 = 6, a Saturday.
    s.DayOfWeek = ((day + Epoch) % 7 + 7 + 4) % 7; // 1970-01-01 was a Thursday
    s.Hour = ms / 3600000;
    s.Min = ms / 60000 % 60;
    s.Sec = ms / 1000 % 60;
    s.MSec = ms % 1000;
    return s;
}

double EncodeDate(int64_t y, int64_t m, int64_t d)
{
    // The month is tested before DaysInMonth is called, since that function indexes its table with
    // m - 1.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        ThrowError(TScriptErrorKind::Convert, "Invalid argument to date encode");
    return static_cast<double>(DaysFromCivil(y, m, d) - Epoch);
}

// Gives a fraction of a day: 18:00 is 64800000 / 86400000 = 0.75. The largest accepted time stays
// below 1, so adding it to a date never changes the day.
double EncodeTime(int64_t h, int64_t n, int64_t s, int64_t ms)
{
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        ThrowError(TScriptErrorKind::Convert, "Invalid argument to time encode");
    return static_cast<double>(((h * 60 + n) * 60 + s) * 1000 + ms) / MSecsPerDay;
}

double NowValue()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm {};
#ifdef _WIN32
    // The two platforms take these arguments in opposite order; both fill the local tm instead of
    // a shared buffer.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    const int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm_sec may be 60 in a leap second, which EncodeTime would refuse, hence the cap at 59.
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)
        + EncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), ms);
}

std::string Num(int64_t v, int width)
{
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width)
        s.insert(0, 1, '0');
    return s;
}

// word must be given in lower case, and i must not exceed the size of f, or the unsigned
// subtraction wraps.
bool StartsNoCase(const std::string& f, size_t i, const char* word)
{
    const std::string w(word);
    return f.size() - i >= w.size() && LowerCase(f.substr(i, w.size())) == w;
}

void Format(std::string& out, const std::string& f, double dt, int level);

// Whether an am/pm marker follows an hour, before the next hour.
bool TwelveHour(const std::string& f, size_t i)
{
    // Quoted text is skipped, so an 'h' or "am/pm" inside quotes has no effect. In "hh:nn hh
    // am/pm" the first hour stops at the second and prints in 24-hour form.
    char quote = 0;
    for (; i < f.size(); ++i) {
        const char c = f[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == 'h' || c == 'H') {
            return false;
        } else if (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") || StartsNoCase(f, i, "ampm")) {
            return true;
        }
    }
    return false;
}

void Format(std::string& out, const std::string& f, double dt, int level)
{
    if (level > 2) // a format naming itself ("c" inside ShortDateFormat) stops here
        return;
    // Decoded before anything is appended, so a value out of range throws with out untouched by
    // this call.
    const TStamp s = Decode(dt);
    char last = 0;
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        const char up = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        size_t n = 1;
        // c ^ 32 flips the case of a letter, so "Mm" is one run. Only letters form runs; other
        // characters are handled one by one.
        while (i + n < f.size() && (f[i + n] == c || f[i + n] == (c ^ 32)) && up >= 'A' && up <= 'Z')
            ++n;
        char token = up;
        if (up >= 'A' && up <= 'Z') {
            // An 'm' right after an hour means minutes, as in "hh:mm". Separators do not change
            // last, but other letters do, so the same letters in "dd/mm" remain the month.
            if (token == 'M' && last == 'H')
                token = 'N';
            last = token;
        }
        switch (token) {
        case '\'':
        case '"': {
            // A quote that is never closed takes the rest of the format as literal text.
            const size_t end = f.find(c, i + 1);
            out.append(f, i + 1, (end == std::string::npos ? f.size() : end) - i - 1);
            i = end == std::string::npos ? f.size() : end + 1;
            continue;
        }
        case '/':
            out += DateSeparator;
            break;
        case ':':
            out += TimeSeparator;
            break;
        case 'C':
            Format(out, ShortDateFormat, dt, level + 1);
            // The time is left out at exactly midnight.
            if (s.Hour || s.Min || s.Sec || s.MSec) {
                out += ' ';
                Format(out, LongTimeFormat, dt, level + 1);
            }
            i += 1;
            continue;
        case 'D':
            if (n <= 2)
                out += Num(s.Day, static_cast<int>(n));
            else if (n == 3)
                out += ShortDayNames[s.DayOfWeek];
            else if (n == 4)
                out += LongDayNames[s.DayOfWeek];
            else
                Format(out, n == 5 ? ShortDateFormat : LongDateFormat, dt, level + 1);
            break;
        case 'M':
            if (n <= 2)
                out += Num(s.Month, static_cast<int>(n));
            else
                out += (n == 3 ? ShortMonthNames : LongMonthNames)[s.Month - 1];
            break;
        case 'Y':
            // One or two letters print the year within its century, 2005 as "05"; three or more
            // print it in full.
            out += n <= 2 ? Num(s.Year % 100, 2) : Num(s.Year, 4);
            break;
        case 'H': {
            int64_t h = s.Hour;
            if (TwelveHour(f, i + n)) {
                // On the 12-hour clock 0 and 12 both print as 12, and 13 as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += Num(h, n >= 2 ? 2 : 1);
            break;
        }
        case 'N':
            out += Num(s.Min, n >= 2 ? 2 : 1);
            break;
        case 'S':
            out += Num(s.Sec, n >= 2 ? 2 : 1);
            break;
        case 'Z':
            out += Num(s.MSec, n >= 2 ? 3 : 1);
            break;
        case 'T':
            Format(out, n == 1 ? ShortTimeFormat : LongTimeFormat, dt, level + 1);
            break;
        case 'A': {
            const bool pm = s.Hour >= 12;
            if (StartsNoCase(f, i, "am/pm")) {
                // The marker is copied out of the format and so keeps its case: "AM/pm" prints
                // "AM" or "pm". Each branch here advances i by its own length, because n counts
                // only the run of the first letter.
                const std::string word = f.substr(i + (pm ? 3 : 0), 2);
                out += word;
                i += 5;
            } else if (StartsNoCase(f, i, "a/p")) {
                out += f[i + (pm ? 2 : 0)];
                i += 3;
            } else if (StartsNoCase(f, i, "ampm")) {
                out += pm ? "PM" : "AM";
                i += 4;
            } else {
                out += c;
                i += 1;
            }
            continue;
        }
        default:
            out.append(f, i, n);
            break;
        }
        i += n;
    }
}

// An empty format behaves as "c".
std::string FormatDateTime(const std::string& f, double dt)
{
    std::string out;
    Format(out, f.empty() ? std::string("c") : f, dt, 0);
    return out;
}

} // namespace

// The numbers passed to Int, Float, Str and Arg are the zero-based places of the parameters in the
// declaration, so the two have to change together.
void RegisterDateRoutines(TScriptFunctionRegistry& f)
{
    f.Add("function EncodeDate(Year, Month, Day: Word): TDateTime",
        [](TScriptCall& c) { c.Result = TValue::Float(EncodeDate(c.Int(0), c.Int(1), c.Int(2))); });
    f.Add("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime",
        [](TScriptCall& c) { c.Result = TValue::Float(EncodeTime(c.Int(0), c.Int(1), c.Int(2), c.Int(3))); });
    f.Add("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word)", [](TScriptCall& c) {
        const TStamp s = Decode(c.Float(0));
        c.Arg(1) = TValue::Int(s.Year);
        c.Arg(2) = TValue::Int(s.Month);
        c.Arg(3) = TValue::Int(s.Day);
    });
    f.Add("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)",
        [](TScriptCall& c) {
            const TStamp s = Decode(c.Float(0));
            c.Arg(1) = TValue::Int(s.Hour);
            c.Arg(2) = TValue::Int(s.Min);
            c.Arg(3) = TValue::Int(s.Sec);
            c.Arg(4) = TValue::Int(s.MSec);
        });
    // Scripts count from Sunday = 1, TStamp from 0.
    f.Add("function DayOfWeek(const DateTime: TDateTime): Word",
        [](TScriptCall& c) { c.Result = TValue::Int(Decode(c.Float(0)).DayOfWeek + 1); });
    f.Add("function Now: TDateTime", [](TScriptCall& c) { c.Result = TValue::Float(NowValue()); });
    f.Add(
        "function Date: TDateTime", [](TScriptCall& c) { c.Result = TValue::Float(std::trunc(NowValue())); });
    // The clock is read once, so the whole and the fraction come from the same instant.
    f.Add("function Time: TDateTime", [](TScriptCall& c) {
        const double now = NowValue();
        c.Result = TValue::Float(now - std::trunc(now));
    });
    f.Add("function FormatDateTime(const Format: string; DateTime: TDateTime): string",
        [](TScriptCall& c) { c.Result = TValue::Str(FormatDateTime(c.Str(0), c.Float(1))); });
    f.Add("function DateToStr(const DateTime: TDateTime): string",
        [](TScriptCall& c) { c.Result = TValue::Str(FormatDateTime(ShortDateFormat, c.Float(0))); });
    f.Add("function TimeToStr(const DateTime: TDateTime): string",
        [](TScriptCall& c) { c.Result = TValue::Str(FormatDateTime(LongTimeFormat, c.Float(0))); });
    // 2.75 gives "01.01.1900 18:00:00", but 2.0 gives only "01.01.1900".
    f.Add("function DateTimeToStr(const DateTime: TDateTime): string",
        [](TScriptCall& c) { c.Result = TValue::Str(FormatDateTime("c", c.Float(0))); });
}

} // namespace KtScript
