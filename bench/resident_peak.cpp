/*
 * Measures resident memory from /proc/self on Linux. The constructor writes 5 to clear_refs to
 * reset the kernel's high-water mark, then records VmRSS. rise() subtracts that start from VmHWM.
 * Failing to open, write, close or parse leaves -1.
 */
#include "resident_peak.h"

#include <cstdio>
#include <cstring>

namespace vorozo::bench {

namespace {

// A "Vm...:   N kB" line of /proc/self/status in bytes; -1 when missing.
std::int64_t statusBytes(const char *field)
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    std::int64_t bytes = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        long long kib = 0;
        if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, " %lld", &kib) == 1) {
            // Status lines are in kB, so 2048 kB gives 2097152 bytes.
            bytes = kib * 1024;
            break;
        }
    }
    std::fclose(status);
    return bytes;
}

}  // namespace

ResidentPeak::ResidentPeak()
{
    std::FILE *clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear)
        return;
    const bool reset = std::fputs("5", clear) >= 0;
    if (std::fclose(clear) == 0 && reset)
        m_start = statusBytes("VmRSS:");
}

std::int64_t ResidentPeak::rise() const
{
    const std::int64_t peak = statusBytes("VmHWM:");
    return m_start < 0 || peak < 0 ? -1 : peak - m_start;
}

}  // namespace vorozo::bench
