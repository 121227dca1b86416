#include "app/WindowThread.h"

#include <atomic>
#include <mutex>

namespace
{

std::mutex& IdMutex()
{
    static std::mutex m;
    return m;
}

std::thread::id& WindowThreadId()
{
    static std::thread::id id;
    return id;
}

// Read on every exchange: the common case (no window thread) costs one load.
std::atomic<bool> HaveWindowThread { false };

} // namespace

void SetWindowThread(std::thread::id id)
{
    std::lock_guard<std::mutex> lock(IdMutex());
    WindowThreadId() = id;
    HaveWindowThread = id != std::thread::id();
}

bool OnWindowThread()
{
    if (!HaveWindowThread.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(IdMutex());
    return std::this_thread::get_id() == WindowThreadId();
}
