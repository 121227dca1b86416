/*
 * Keeps the parameter list as an immutable shared vector: Assign swaps the pointer under the
 * mutex, while a snapshot keeps its vector, but not the parameters, alive.
 */
#include "comm/UpdateList.h"

TUpdateList::TUpdateList()
    : FList(std::make_shared<const std::vector<TKtParam*>>())
{
}

void TUpdateList::Assign(std::vector<TKtParam*> params)
{
    auto list = std::make_shared<const std::vector<TKtParam*>>(std::move(params));
    std::lock_guard<std::mutex> lock(FMutex);
    FList = std::move(list);
}

int TUpdateList::Count() const
{
    return static_cast<int>(Snapshot()->size());
}

TKtParam* TUpdateList::Items(int i) const
{
    // One snapshot serves both the bounds check and the access, so an Assign in between cannot
    // shorten the list.
    const TSnapshot s = Snapshot();
    return i >= 0 && static_cast<size_t>(i) < s->size() ? (*s)[static_cast<size_t>(i)] : nullptr;
}

TUpdateList::TSnapshot TUpdateList::Snapshot() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FList;
}

std::mutex& RefreshLock()
{
    static std::mutex lock;
    return lock;
}
