// The refresh list: references to parameters of one device window (not
// owned) that its refresh thread reads in turn. The user-interface thread
// replaces the whole list at once; the thread works on a snapshot it takes
// at the start of each pass, so it never sees a list half rebuilt.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

class TKtParam;

class TUpdateList
{
public:
    using TSnapshot = std::shared_ptr<const std::vector<TKtParam*>>;

    TUpdateList();
    // User-interface side.
    void Assign(std::vector<TKtParam*> params);
    void Clear() { Assign({}); }
    int Count() const;
    TKtParam* Items(int i) const; // null when out of range
    // Any thread: the list as it stands now.
    TSnapshot Snapshot() const;

private:
    mutable std::mutex FMutex;
    TSnapshot FList;
};

// The program-wide lock a refresh thread holds around each read; it keeps
// the reads of any two refresh threads from overlapping. Always taken before
// ModbusLock, never after it.
std::mutex& RefreshLock();
