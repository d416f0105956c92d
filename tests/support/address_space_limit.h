#pragma once
// Memory bounds without timing: a forked child runs a piece of code under
// RLIMIT_AS set to what the child has mapped already plus a budget. Code
// that maps more than the budget fails its allocation (Qt then throws
// std::bad_alloc).
#include <QByteArray>
#include <QFile>

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorozo::test {

// AddressSanitizer reserves terabytes of address space for its shadow
// memory and aborts when a limit refuses it more: under it no budget can be
// held, and the body runs without one.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// Bytes of address space this process has mapped (VmSize); 0 when unknown.
inline rlim_t mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    return 0;
}

// Runs `body` in a child limited to `budget` more bytes of address space.
// Returns its result (0..252), 253 when it threw (std::bad_alloc: it ran
// out of the budget), -2 when the limit could not be set, or minus 100
// minus the signal that ended it.
inline int runWithAddressSpaceBudget(rlim_t budget, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const rlim_t mapped = mappedBytes();
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = mapped + budget;
        if (kAddressSpaceCanBeLimited && (mapped == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0))
            ::_exit(254);
        // Exceptions stay in the child: the test framework would catch
        // them and go on running tests there.
        int result = 253;
        try {
            result = body();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return -100 - WTERMSIG(status);
    return WEXITSTATUS(status) == 254 ? -2 : WEXITSTATUS(status);
}

}  // namespace vorozo::test
