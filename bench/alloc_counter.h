#pragma once
// Counts heap allocations of the whole benchmark program, so that a
// benchmark can show that a path allocates nothing.
#include <atomic>
#include <cstddef>

namespace vorozo::bench {
extern std::atomic<std::size_t> allocationCount;
}
