// The queue between the master's thread and the monitor window's timer.
#include "comm/FrameQueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// Checks a bounded queue that takes records in through OnFrame and hands them out in batches
// through Take, with a separate count of those it had to drop. One test overfills it from a single
// thread; the other has two threads fill it while the test's own thread empties it. Records are
// told apart only by the number stored in Us.
TFrameRecord Numbered(int64_t n)
{
    TFrameRecord r;
    r.Us = n;
    return r;
}

TEST(FrameQueue, KeepsOrderAndDropsTheOldestWhenNobodyTakes)
{
    TFrameQueue q(4);
    for (int64_t i = 1; i <= 6; ++i)
        q.OnFrame(Numbered(i));
    // Six records went into four places, so 1 and 2 are gone and 3 to 6 remain, hence the offset
    // of 3 below.
    std::vector<TFrameRecord> got = q.Take();
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].Us, static_cast<int64_t>(i) + 3);
    EXPECT_EQ(q.TakeDropped(), 2u);
    // Reading the drop count also resets it, so each loss is reported once.
    EXPECT_EQ(q.TakeDropped(), 0u);
    EXPECT_TRUE(q.Take().empty());
    q.OnFrame(Numbered(7));
    got = q.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Us, 7);
}

// Two exchanging threads and a taker: every record arrives once, each
// thread's in its order.
TEST(FrameQueue, ThreadsHandOverEveryRecordOnce)
{
    // The capacity is far above the 40000 records produced. A single drop would keep count below
    // its target and the loop below would not end.
    TFrameQueue q(1000000);
    const int64_t perThread = 20000;
    auto produce = [&q, perThread](int64_t base) {
        for (int64_t i = 0; i < perThread; ++i)
            q.OnFrame(Numbered(base + i));
    };
    std::thread a(produce, 0);
    std::thread b(produce, 1000000);
    std::vector<int64_t> lastOf(2, -1);
    int64_t count = 0;
    auto drain = [&] {
        for (const TFrameRecord& r : q.Take()) {
            // The two number ranges cannot overlap, so the value alone tells which thread made the
            // record.
            const int which = r.Us >= 1000000 ? 1 : 0;
            EXPECT_GT(r.Us, lastOf[which]);
            lastOf[which] = r.Us;
            ++count;
        }
    };
    while (count < 2 * perThread) {
        drain();
        std::this_thread::yield();
    }
    a.join();
    b.join();
    drain();
    EXPECT_EQ(count, 2 * perThread);
    EXPECT_EQ(q.TakeDropped(), 0u);
}

} // namespace
