/*
 * Defines recvmsg in the test program so that calls reach it, and forwards each call to the next
 * definition that dlsym finds. For the one descriptor and thread that a SocketReadCounter
 * registered, it counts reads that returned bytes and reads that failed with EAGAIN or EWOULDBLOCK
 * in two globals.
 */
#include "support/socket_reads.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>

namespace {

std::atomic<int> g_fd{-1};
pthread_t g_thread;
long g_withData = 0, g_empty = 0;

}  // namespace

// Defined in the program, it comes before the C library's for every
// library that reads a socket.
extern "C" ssize_t recvmsg(int fd, struct msghdr *message, int flags)
{
    using Real = ssize_t (*)(int, struct msghdr *, int);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "recvmsg"));
    const ssize_t result = real(fd, message, flags);
    if (fd >= 0 && fd == g_fd.load(std::memory_order_acquire) && pthread_equal(pthread_self(), g_thread)) {
        // errno is saved and put back, so counting never changes what the caller sees after the
        // call.
        const int saved = errno;
        if (result > 0)
            ++g_withData;
        else if (result < 0 && (saved == EAGAIN || saved == EWOULDBLOCK))
            ++g_empty;
        errno = saved;
    }
    return result;
}

namespace vorozo::test {

SocketReadCounter::SocketReadCounter(int fd)
{
    g_thread = pthread_self();
    g_withData = g_empty = 0;
    // The fd is stored last, with release, so the thread and the zeroed counts are in place before
    // any read can match.
    g_fd.store(fd, std::memory_order_release);
}

SocketReadCounter::~SocketReadCounter()
{
    g_fd.store(-1, std::memory_order_release);
}

SocketReads SocketReadCounter::reads() const
{
    return {g_withData, g_empty};
}

}  // namespace vorozo::test
