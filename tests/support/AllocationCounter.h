#pragma once

#include <cstddef>

// Counts heap allocations (operator new in every form, aligned and nothrow
// included, and, on glibc, malloc, calloc, realloc, memalign, aligned_alloc,
// posix_memalign, valloc and pvalloc) made by the calling thread while a scope
// is open; a module the test loads allocates through the same functions. The test
// binary replaces the global allocation functions to do this, except under
// AddressSanitizer or ThreadSanitizer, whose own allocator must see every
// allocation and release: there the counter steps aside and counts nothing.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    // Allocations on this thread since the scope opened.
    std::size_t count() const noexcept;

    // False where only operator new can be watched.
    static bool watchesMalloc() noexcept;

    // False in sanitizer builds, where nothing is counted.
    static bool isActive() noexcept;

private:
    std::size_t startCount;
    bool wasCounting;
};

// Calls a function at every allocation and every release (free, operator delete) the calling
// thread makes while the scope is open; what the function itself allocates or releases is not
// passed to it. Like the counter, it watches nothing in sanitizer builds.
class AllocationHook
{
public:
    using Function = void (*) (void* context);

    AllocationHook (Function, void* context) noexcept;
    ~AllocationHook();

    AllocationHook (const AllocationHook&) = delete;
    AllocationHook& operator= (const AllocationHook&) = delete;

private:
    Function previousFunction;
    void* previousContext;
};
