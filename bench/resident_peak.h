#pragma once
// How far resident memory rises over a stretch of code at most, from the
// kernel's high-water mark (reset through /proc/self/clear_refs): it counts
// every allocation, Qt's and the C library's included, as a reader of the
// program's memory would see it.
#include <cstdint>

namespace vorozo::bench {

class ResidentPeak {
public:
    // Resets the high-water mark to the resident size now.
    ResidentPeak();
    // Bytes the high-water mark rose above the resident size at the start;
    // -1 when the kernel cannot tell.
    std::int64_t rise() const;

private:
    std::int64_t m_start = -1;
};

}  // namespace vorozo::bench
