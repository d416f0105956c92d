/*
 * Replaces the plain global operator new and delete: each new call adds one to allocationCount
 * before taking memory from malloc, and a zero-size request takes one byte.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace vorozo::bench {
std::atomic<std::size_t> allocationCount{0};
}

void *operator new(std::size_t size)
{
    vorozo::bench::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
