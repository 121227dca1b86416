/*
 * Buffers frame records between threads in a vector that grows to FCapacity and then serves as a
 * ring, where OnFrame overwrites the oldest record at FHead and Take restores the order of
 * arrival.
 */
#include "comm/FrameQueue.h"

#include <algorithm>

void TFrameQueue::OnFrame(const TFrameRecord& record)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FRecords.size() < FCapacity) {
        FRecords.push_back(record);
        return;
    }
    if (FCapacity == 0)
        return;
    FRecords[FHead] = record;
    FHead = (FHead + 1) % FCapacity;
    ++FDropped;
}

std::vector<TFrameRecord> TFrameQueue::Take()
{
    std::vector<TFrameRecord> out;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        out.swap(FRecords);
        // Until the ring is full FHead is 0, and this moves nothing.
        std::rotate(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(FHead), out.end());
        FHead = 0;
    }
    return out;
}

uint64_t TFrameQueue::TakeDropped()
{
    std::lock_guard<std::mutex> lock(FMutex);
    const uint64_t n = FDropped;
    FDropped = 0;
    return n;
}
