#pragma once

#include <atomic>
#include <cstddef>

namespace tamberlo::test
{

/// Counts heap allocations made on the current thread while an AllocationGuard is alive.
/// The test binary replaces the global operator new to do the counting.
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /// Allocations on this thread since the guard was made.
    size_t count() const;

private:
    size_t startCount;
};

} // namespace tamberlo::test
