#pragma once
// A full disk without root rights: under RLIMIT_FSIZE, a write past the
// limit fails with EFBIG much as one fails with ENOSPC on a full file
// system. SIGXFSZ, which would end the process instead, is ignored; an
// ignored signal stays ignored across exec, so a child started with the
// limit fails its writes the same way.
#include <csignal>

#include <sys/resource.h>

namespace vorozo::test {

// Sets the limit for this process while it lives, and puts everything back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &m_oldAction);
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        rlimit limit = m_oldLimit;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        ::sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isSet() const { return m_set; }

private:
    struct sigaction m_oldAction {};
    rlimit m_oldLimit{};
    bool m_set = false;
};

// For a child between fork and exec (QProcess::setChildProcessModifier):
// only async-signal-safe calls.
inline void limitFileSizeOfThisChild(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace vorozo::test
