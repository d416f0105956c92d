#pragma once
// Counts how a socket is read on the thread that counts: the test program
// stands in for recvmsg, the call libxcb reads X connections with, and
// forwards every call to the C library.
namespace vorozo::test {

struct SocketReads {
    long withData = 0;  // reads that returned bytes
    long empty = 0;     // reads that found nothing to read (EAGAIN)
};

// Counts the reads of fd on the constructing thread while it lives.
class SocketReadCounter {
public:
    explicit SocketReadCounter(int fd);
    ~SocketReadCounter();
    SocketReadCounter(const SocketReadCounter &) = delete;
    SocketReadCounter &operator=(const SocketReadCounter &) = delete;

    SocketReads reads() const;
};

}  // namespace vorozo::test
