// An allocator for the arrays that grow to many megabytes and are read all
// over: their memory comes from AllocateLargeBlock.
#pragma once

#include "app/Platform.h"

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

template <class T> class TLargeAllocator
{
public:
    using value_type = T;

    TLargeAllocator() noexcept = default;
    template <class U> TLargeAllocator(const TLargeAllocator<U>&) noexcept { }

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }
};

template <class T, class U> bool operator==(const TLargeAllocator<T>&, const TLargeAllocator<U>&) noexcept
{
    return true;
}
template <class T, class U> bool operator!=(const TLargeAllocator<T>&, const TLargeAllocator<U>&) noexcept
{
    return false;
}

template <class T> using TLargeVector = std::vector<T, TLargeAllocator<T>>;
