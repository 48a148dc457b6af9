#include "AllocationGuard.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// A sanitizer's runtime defines malloc and its relatives itself; a second definition here
// would take the program's allocations away from it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAMBERLO_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMBERLO_SANITIZED_HEAP 1
#endif
// ThreadSanitizer's runtime also defines the global operator new and delete in a static archive,
// so replacing them here would not link; under it the guard counts nothing.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAMBERLO_SANITIZER_OWNS_NEW 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TAMBERLO_SANITIZER_OWNS_NEW 1
#endif
#if ! defined(TAMBERLO_SANITIZED_HEAP) && defined(__GLIBC__)
#define TAMBERLO_COUNT_C_HEAP 1
#else
#define TAMBERLO_COUNT_C_HEAP 0
#endif

namespace
{
// Plain thread-locals of the executable: static TLS, so reading them never allocates.
thread_local bool watching = false;
thread_local size_t heapCalls = 0;

inline void noteHeapCall() noexcept
{
    if (watching)
        ++heapCalls;
}

[[maybe_unused]] void* allocate (std::size_t size)
{
    noteHeapCall();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[maybe_unused]] void* allocateAligned (std::size_t size, std::align_val_t align)
{
    noteHeapCall();
    const auto alignment = (std::size_t) align;
    if (void* p = std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if ! defined(TAMBERLO_SANITIZER_OWNS_NEW)
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t align) { return allocateAligned (size, align); }
void* operator new[] (std::size_t size, std::align_val_t align) { return allocateAligned (size, align); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif

#if TAMBERLO_COUNT_C_HEAP
// The C library's allocator under its exported internal names; the program's own malloc and
// relatives below count the call and hand it on. Every shared library the program loads
// (the framework's dependencies, GLib, X11) binds to these as well.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        if (p != nullptr)
            noteHeapCall();
        __libc_free (p);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_memalign (alignment, size);
    }
}
#endif

namespace tamberlo::test
{
AllocationGuard::AllocationGuard() : startCount (heapCalls) { watching = true; }
AllocationGuard::~AllocationGuard() { watching = false; }
size_t AllocationGuard::count() const { return heapCalls - startCount; }
bool AllocationGuard::countsCLibraryCalls() noexcept { return TAMBERLO_COUNT_C_HEAP != 0; }

bool AllocationGuard::countsOperatorNew() noexcept
{
#if defined(TAMBERLO_SANITIZER_OWNS_NEW)
    return false;
#else
    return true;
#endif
}
} // namespace tamberlo::test
