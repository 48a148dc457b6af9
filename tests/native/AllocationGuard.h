#pragma once

#include <atomic>
#include <cstddef>

namespace tamberlo::test
{

/// Counts heap calls made on the current thread while an AllocationGuard is alive: every
/// operator new, and every malloc, calloc, realloc, free, posix_memalign, aligned_alloc and
/// memalign, which the test program interposes over the C library's (so allocations inside the
/// framework's C code and the C library count too). Under a sanitizer, whose runtime owns
/// malloc, only operator new is counted (see `countsCLibraryCalls`).
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    /// Heap calls on this thread since the guard was made.
    size_t count() const;

    /// Whether the C library's allocation functions are counted in this build.
    static bool countsCLibraryCalls() noexcept;

    /// Whether operator new is counted in this build (not under ThreadSanitizer, whose runtime
    /// defines it: there the guard counts nothing and proves nothing).
    static bool countsOperatorNew() noexcept;

private:
    size_t startCount;
};

} // namespace tamberlo::test
