// The motor catalogue: the standard motors of motors.csv in the data folder,
// the filter the catalogue window shows them through, the number formats of
// its columns and what a chosen motor gives the motor parameter dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One catalogue motor, in the order of the fields of a motors.csv line.
struct TMotorListRecord {
    std::string Name;
    double Power = 0; // kW
    int32_t PolePairs = 0;
    double SyncSpeed = 0; // rpm
    double FactSpeed = 0; // rpm
    double I220 = 0; // A at 220 V
    double I380 = 0; // A at 380 V
    double I660 = 0; // A at 660 V
    double Efficiency = 0; // %
    double CosPhi = 0;
    double MsMn = 0;
    double MmaxMn = 0;
    double IsIn = 0;
    double Inertia = 0; // J, N*m2
    double Torque = 0; // N*m
    double Frequency = 0; // Hz
};

// The catalogue owns its records; a filtered view of it only refers to them.
class TMotorList
{
public:
    explicit TMotorList(bool ownsRecords = true)
        : FOwns(ownsRecords)
    {
    }
    ~TMotorList() { Clear(); }
    TMotorList(const TMotorList&) = delete;
    TMotorList& operator=(const TMotorList&) = delete;

    bool OwnsRecords() const { return FOwns; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Out-of-range indexes throw std::out_of_range.
    TMotorListRecord* Items(int i) const { return FItems.at(static_cast<size_t>(i)); }
    TMotorListRecord* operator[](int i) const { return Items(i); }
    // An owning list takes the record; a view throws std::logic_error.
    TMotorListRecord* Add(std::unique_ptr<TMotorListRecord> record);
    // A view refers to the record; an owning list throws std::logic_error.
    void AddRef(TMotorListRecord* record);
    // An owning list frees its records, from the last to the first.
    void Clear();

private:
    bool FOwns;
    std::vector<TMotorListRecord*> FItems;
};

// The one catalogue of the program, filled by InitMotorList at start-up.
TMotorList& MotorList();
// Empties the catalogue and reads DataFolder() + "motors.csv" into it. A
// missing file leaves it empty; a line that does not read whole is logged
// with the source "InitMotorList" and its motor kept with what was read.
void InitMotorList();
// The same for any file and list (the catalogue's loader).
void LoadMotorList(TMotorList& list, const std::string& fileName);

// The rated current at the supply voltage u: I220 above 200 up to 280 V,
// I380 above 350 up to 430 V, I660 above 600 up to 750 V, else 0.
double MotorCurrentAt(const TMotorListRecord& motor, double u);
// The catalogue window's test of one motor against the voltage u, the
// current limit i and the power limit p (0 switches a test off) and the
// search text (already upper-cased; empty matches every name).
bool MotorPassesFilter(
    const TMotorListRecord& motor, double u, double i, double p, const std::string& upperSearch);
// Fills the view with the catalogue motors that pass, in catalogue order.
// The search text is compared case-insensitively.
void FilterMotorList(
    const TMotorList& catalogue, TMotorList& view, double u, double i, double p, const std::string& search);

// What a chosen motor gives the motor parameter dialog.
struct TSelectedMotor {
    std::string Name;
    double U = 0;
    double I = 0;
    double Power = 0;
    double Speed = 0;
    double Frequency = 0;
    int32_t PolePairs = 0;
    double CosPhi = 0;
};
// The motor's data for the supply voltage u: its current at u where u lies
// in one of the three voltage bands, otherwise the voltage 380 with I380.
TSelectedMotor SelectedMotorData(const TMotorListRecord& motor, double u);

// The catalogue's columns: "0.00".
std::string MotorNumberText(double v);
// Small quantities (inertia, torque): "0.00" with one more decimal for every
// power of ten the value stays below 1, at most six more (0.0035 gives
// "0.00350", 0 gives "0.00000000").
std::string MotorAdaptiveText(double v);
