/*
 * Replaces the global allocation functions so that each allocation bumps a thread-local tally and
 * calls a thread-local hook. AllocationCounter and AllocationHook save the thread's previous state
 * when built and restore it when destroyed, so scopes nest and must close in reverse order. On
 * glibc, malloc and its relatives are redefined over the __libc_ entry points, and operator new
 * calls those entry points directly so one allocation is noted once. Elsewhere only operator new
 * is replaced. Sanitized builds replace nothing.
 */
#include "AllocationCounter.h"
#include "SanitizerBuild.h"

#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
 #include <cerrno>
 #include <malloc.h>
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local AllocationHook::Function hook = nullptr;
thread_local void* hookContext = nullptr;
// Set while the hook runs, so allocations and frees made by the hook itself do not call it again,
// though they are still counted.
thread_local bool inHook = false;

inline void callHook() noexcept
{
    if (hook != nullptr && ! inHook)
    {
        inHook = true;
        hook (hookContext);
        inHook = false;
    }
}

inline void noteAllocation() noexcept
{
    // The hook fires whether or not a counter is open; only the tally depends on counting.
    if (counting)
        ++allocations;

    callHook();
}
} // namespace

// Keeps the outer hook so that closing this scope restores it rather than clearing it.
AllocationHook::AllocationHook (Function function, void* context) noexcept
    : previousFunction (hook), previousContext (hookContext)
{
    hook = function;
    hookContext = context;
}

AllocationHook::~AllocationHook()
{
    hook = previousFunction;
    hookContext = previousContext;
}

// The count is a difference from a snapshot. If the tally is 10 at construction and 13 later,
// count() returns 3. A nested counter sees counting already true and restores true, so the outer
// scope keeps counting.
AllocationCounter::AllocationCounter() noexcept
    : startCount (allocations), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
}

std::size_t AllocationCounter::count() const noexcept
{
    return allocations - startCount;
}

#if MORVANE_SANITIZED_BUILD

bool AllocationCounter::watchesMalloc() noexcept { return false; }
bool AllocationCounter::isActive() noexcept { return false; }

#else

bool AllocationCounter::isActive() noexcept { return true; }

#if defined(__GLIBC__)

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);

void free (void* pointer) noexcept
{
    // free(nullptr) releases nothing, so the hook is not told about it.
    if (pointer != nullptr)
        callHook();

    __libc_free (pointer);
}

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size) noexcept
{
    // Every realloc counts as one allocation, including calls that shrink the block or pass size
    // 0.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* valloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_pvalloc (size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    // aligned_alloc shares memalign's entry point, so it is counted and freed the same way.
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // Bad alignments are rejected before noteAllocation, so they are not counted. On a 64-bit
    // target, 4 fails the size test, and 24 fails the power-of-two test because 24 & 23 is 16.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    noteAllocation();
    void* p = __libc_memalign (alignment, size);

    // A null result for size 0 is not a failure; the null is stored in *result.
    if (p == nullptr && size != 0)
        return ENOMEM;

    *result = p;
    return 0;
}
}

bool AllocationCounter::watchesMalloc() noexcept { return true; }

namespace
{
// Size 0 becomes 1 so that operator new still returns a distinct non-null pointer.
inline void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size == 0 ? 1 : size); }
inline void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    return __libc_memalign (alignment, size == 0 ? 1 : size);
}
} // namespace

#else

bool AllocationCounter::watchesMalloc() noexcept { return false; }

namespace
{
inline void* rawAllocate (std::size_t size) noexcept { return std::malloc (size == 0 ? 1 : size); }
inline void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
    // aligned_alloc needs a size that is a multiple of the alignment. Size 10 with alignment 16
    // rounds to 16, and size 0 rounds to 0, which is then replaced by 16.
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded);
}
} // namespace

#endif

namespace
{
void* countedNew (std::size_t size)
{
    noteAllocation();

    if (auto* p = rawAllocate (size))
        return p;

    // The throwing forms raise bad_alloc, while the nothrow forms below return the null pointer.
    throw std::bad_alloc();
}

void* countedNewAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* p = rawAllocateAligned (size, static_cast<std::size_t> (alignment)))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedNew (size); }
void* operator new[] (std::size_t size) { return countedNew (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocate (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment) { return countedNewAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return countedNewAligned (size, alignment); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size, static_cast<std::size_t> (alignment));
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return rawAllocateAligned (size, static_cast<std::size_t> (alignment));
}

// Every form releases through free. On glibc that is the replacement above, so each release
// reaches the hook.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

#endif // MORVANE_SANITIZED_BUILD
