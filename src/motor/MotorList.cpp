/*
 * Parses semicolon-separated motor lines into an owning list, narrows that list into views, and
 * turns a record into the values and number texts shown for it. An owning list and a view are the
 * same class holding raw pointers; only the ownership flag decides who deletes them. A view
 * therefore points straight into the catalogue, and once the catalogue is cleared or loaded again
 * it has to be refilled before its items are used.
 */
#include "motor/MotorList.h"

#include "app/KtFiles.h"
#include "app/KtStrUtils.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "model/DataStream.h"

#include <stdexcept>

TMotorListRecord* TMotorList::Add(std::unique_ptr<TMotorListRecord> record)
{
    // The check runs while the unique_ptr still holds the record, so a refused record is freed
    // when the exception leaves.
    if (!FOwns)
        throw std::logic_error("A motor list view cannot own records");
    // Stored first and released second: if push_back throws, the unique_ptr still frees the
    // record.
    FItems.push_back(record.get());
    return record.release();
}

void TMotorList::AddRef(TMotorListRecord* record)
{
    if (FOwns)
        throw std::logic_error("A motor catalogue owns its records");
    FItems.push_back(record);
}

void TMotorList::Clear()
{
    while (!FItems.empty()) {
        if (FOwns)
            delete FItems.back();
        FItems.pop_back();
    }
}

TMotorList& MotorList()
{
    // Built on the first call and destroyed at program exit, which frees the records.
    static TMotorList catalogue(true);
    return catalogue;
}

void InitMotorList()
{
    LoadMotorList(MotorList(), FindDataFile("motors.csv"));
}

namespace
{

// A catalogue of binary rubbish or of many broken lines must not flood the
// log; the rest of them are only counted.
constexpr int MaxLoggedLines = 100;

// The floating-point fields after the name and the pole pairs, in file order.
double TMotorListRecord::*const FloatFields[] = {
    &TMotorListRecord::SyncSpeed,
    &TMotorListRecord::FactSpeed,
    &TMotorListRecord::I220,
    &TMotorListRecord::I380,
    &TMotorListRecord::I660,
    &TMotorListRecord::Efficiency,
    &TMotorListRecord::CosPhi,
    &TMotorListRecord::MsMn,
    &TMotorListRecord::MmaxMn,
    &TMotorListRecord::IsIn,
    &TMotorListRecord::Inertia,
    &TMotorListRecord::Torque,
    &TMotorListRecord::Frequency,
};
// The name, the power and the pole pairs plus the 13 entries of FloatFields; a new entry there
// must raise this count too.
constexpr int FieldCount = 16;

// Accepts a decimal comma as well as a point. An empty field counts as 0, unlike a field missing
// from the end of the line, which makes FillRecord throw.
double FieldFloat(std::string field)
{
    const size_t comma = field.find(',');
    if (comma != std::string::npos)
        field[comma] = '.';
    if (field.empty())
        return 0;
    return StrToFloat(field);
}

// Fills the record field by field; throws at the first field that is missing
// or does not convert, leaving the fields read so far.
void FillRecord(TMotorListRecord& r, const std::vector<std::string>& fields)
{
    // Field numbers are 1-based, so field 4 is fields[3].
    auto field = [&fields](int n) -> const std::string& {
        if (static_cast<size_t>(n) > fields.size())
            throw EConvertError("Field " + IntToStr(n) + " is missing");
        return fields[static_cast<size_t>(n - 1)];
    };
    r.Name = field(1);
    r.Power = FieldFloat(field(2));
    r.PolePairs = StrToInt(field(3));
    // Field 4 goes to FloatFields[0] (SyncSpeed) and field 16 to FloatFields[12] (Frequency).
    for (int n = 4; n <= FieldCount; ++n)
        r.*FloatFields[n - 4] = FieldFloat(field(n));
}

} // namespace

void LoadMotorList(TMotorList& list, const std::string& fileName)
{
    list.Clear();
    if (!FileExists(fileName))
        return;
    int lineNo = 0;
    int bad = 0;
    try {
        TDataStream stream(fileName);
        while (!stream.Eof()) {
            const std::string line = Trim(stream.ReadLine());
            // Counted before blank and comment lines are skipped, so the logged number is the
            // line's place in the file.
            ++lineNo;
            if (line.empty() || line[0] == '#')
                continue;
            auto record = std::make_unique<TMotorListRecord>();
            // Caught per line so that one bad line doesn't end the load. A line that stops after
            // five fields keeps its name to FactSpeed, and the rest stay 0.
            try {
                FillRecord(*record, SplitString(line, ';'));
            } catch (const std::exception& e) {
                if (++bad <= MaxLoggedLines)
                    Log("InitMotorList", std::string(e.what()) + " (line " + IntToStr(lineNo) + ")");
            }
            list.Add(std::move(record));
        }
    } catch (const std::exception& e) {
        // The file went away or cannot be read: keep what was read.
        LogCaught("InitMotorList", e);
    }
    if (bad > MaxLoggedLines)
        Log("InitMotorList",
            IntToStr(bad) + " lines with errors, the first " + IntToStr(MaxLoggedLines) + " logged");
}

double MotorCurrentAt(const TMotorListRecord& motor, double u)
{
    if (u > 200 && u <= 280)
        return motor.I220;
    if (u > 350 && u <= 430)
        return motor.I380;
    if (u > 600 && u <= 750)
        return motor.I660;
    return 0;
}

bool MotorPassesFilter(
    const TMotorListRecord& motor, double u, double i, double p, const std::string& upperSearch)
{
    // The limit opens a window below itself: p = 12 passes motors above 1 and up to 12.
    if (p != 0 && !(p / 12 < motor.Power && motor.Power <= p))
        return false;
    const double current = MotorCurrentAt(motor, u);
    // Outside the voltage bands the current is 0, so with u = 300 and i = 12 the test 1 < 0 fails
    // and no motor passes.
    if (u != 0 && i != 0 && !(i / 12 < current && current <= i))
        return false;
    // Catalogue names may be Cyrillic ("АИР100L4"): the case rule covers them.
    return upperSearch.empty() || Utf8UpperCase(motor.Name).find(upperSearch) != std::string::npos;
}

void FilterMotorList(
    const TMotorList& catalogue, TMotorList& view, double u, double i, double p, const std::string& search)
{
    view.Clear();
    // Upper-cased once here, because MotorPassesFilter changes the case of the motor name only.
    const std::string upper = Utf8UpperCase(search);
    for (int k = 0; k < catalogue.Count(); ++k) {
        TMotorListRecord* m = catalogue[k];
        if (MotorPassesFilter(*m, u, i, p, upper))
            view.AddRef(m);
    }
}

TSelectedMotor SelectedMotorData(const TMotorListRecord& motor, double u)
{
    TSelectedMotor s;
    s.Name = motor.Name;
    // These bands must match those of MotorCurrentAt; a voltage accepted only here would be
    // returned with a current of 0.
    if ((u > 200 && u <= 280) || (u > 350 && u <= 430) || (u > 600 && u <= 750)) {
        s.U = u;
        s.I = MotorCurrentAt(motor, u);
    } else {
        s.U = 380;
        s.I = motor.I380;
    }
    s.Power = motor.Power;
    s.Speed = motor.SyncSpeed;
    s.Frequency = motor.Frequency;
    s.PolePairs = motor.PolePairs;
    s.CosPhi = motor.CosPhi;
    return s;
}

std::string MotorNumberText(double v)
{
    return FormatFixed(v, 2);
}

std::string MotorAdaptiveText(double v)
{
    int decimals = 2;
    double scaled = v;
    // Only the count of decimals comes from the scaled copy; v itself is formatted. For 0.05 the
    // copy goes 0.5, then 5, giving four decimals: "0.0500". Negative values stay below 1 and take
    // all six steps.
    for (int k = 0; k < 6 && scaled < 1; ++k) {
        ++decimals;
        scaled *= 10;
    }
    return FormatFixed(v, decimals);
}
