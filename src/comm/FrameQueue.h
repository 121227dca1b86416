// A frame tap that only queues: the master's thread (the refresh thread, a
// scan) hands each record over under a short lock and goes on, and the
// user-interface thread takes everything queued in one batch from its timer.
// A consumer that stops taking costs at most Capacity records: the oldest
// are dropped and counted.
#pragma once

#include "comm/FrameTap.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class TFrameQueue : public TFrameTap
{
public:
    explicit TFrameQueue(size_t capacity = 100000)
        : FCapacity(capacity)
    {
    }
    void OnFrame(const TFrameRecord& record) override;
    // Everything queued, oldest first; the queue is empty afterwards.
    std::vector<TFrameRecord> Take();
    // Records dropped because nobody took them in time, since the last call.
    uint64_t TakeDropped();

private:
    const size_t FCapacity;
    std::mutex FMutex;
    std::vector<TFrameRecord> FRecords;
    size_t FHead = 0; // the oldest record while FRecords is full (a ring)
    uint64_t FDropped = 0;
};
