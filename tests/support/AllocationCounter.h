#pragma once

#include <cstddef>

namespace tsl::test
{
// Counts heap allocations made by the calling thread while a scope is active; the test binary
// replaces the global operator new to feed it.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
};
} // namespace tsl::test
