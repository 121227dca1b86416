// Arrays on the large-block allocator grow from the ordinary heap into
// large blocks and back, keep their contents across each move, and give
// each block back the way it came (the sanitizer build checks the pairing).
#include "app/LargeAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

TEST(LargeAllocator, AnArrayKeepsItsContentsWhileItGrowsPastTheLargeSizeAndShrinks)
{
    TLargeVector<int64_t> v;
    // From a few bytes to 16 MB: every doubling moves the array, the later
    // ones into large blocks.
    for (int64_t i = 0; i < (int64_t(1) << 21); ++i)
        v.push_back(i * 3);
    ASSERT_GE(v.capacity() * sizeof(int64_t), size_t(16) << 20);
    EXPECT_EQ(v[12345], 12345 * 3);
    EXPECT_EQ(v.back(), ((int64_t(1) << 21) - 1) * 3);
    EXPECT_EQ(
        std::accumulate(v.begin(), v.end(), int64_t(0)), 3 * ((int64_t(1) << 21) - 1) * (int64_t(1) << 20));

    // Back to a small block, then none.
    v.resize(1000);
    v.shrink_to_fit();
    EXPECT_EQ(v[999], 999 * 3);
    TLargeVector<int64_t> copy = v;
    EXPECT_EQ(copy, v);
    v.clear();
    v.shrink_to_fit();
    EXPECT_EQ(v.capacity(), 0u);
}

TEST(LargeAllocator, ACountWhoseBytesOverflowIsRefused)
{
    // (A size the system cannot give is not tried here: the sanitizer
    // build stops the process on it instead of failing the allocation.)
    TLargeAllocator<int64_t> a;
    EXPECT_THROW(a.allocate(SIZE_MAX / 4), std::bad_array_new_length);
}
