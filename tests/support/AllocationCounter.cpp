/*
 * Replaces the global operator new and delete for the whole binary, routing them to malloc,
 * aligned_alloc and free. Each new adds to a per-thread total while that thread has a live
 * AllocationCounter, and a counter reports the total's growth since its construction.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Never reset, so nested counters can each subtract their own start value.
thread_local std::size_t allocationsOnThisThread = 0;
thread_local int activeCounters = 0;

void* countedAllocate (std::size_t size)
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;

    // malloc (0) may return null, which would wrongly end in bad_alloc, so zero bytes become one.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAllocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeCounters > 0)
        ++allocationsOnThisThread;

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 = 128.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAllocateAligned (size, a); }
// free takes memory from both malloc and aligned_alloc, so every delete form can share it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace tsl::test
{
// Construct and destroy on the same thread, since activeCounters is per thread.
AllocationCounter::AllocationCounter() : startCount (allocationsOnThisThread) { ++activeCounters; }
AllocationCounter::~AllocationCounter() { --activeCounters; }
std::size_t AllocationCounter::count() const { return allocationsOnThisThread - startCount; }
} // namespace tsl::test
