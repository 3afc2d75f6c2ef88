#pragma once
// Writes that fail as a disk that lost them fails them (EIO): the next ones of a given length at a given offset, in
// any file. It defines the program's pwrite: include it in one file of a test program only.
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/types.h>

namespace testutil {
// How many more writes at g_failingWriteAt of g_failingWriteLength bytes fail.
inline std::atomic<int> g_failingWrites{0};
inline std::atomic<long long> g_failingWriteAt{-1};
inline std::atomic<long long> g_failingWriteLength{-1};
} // namespace testutil

// The tables write through this one: it fails the writes set, and is the system's for the others.
extern "C" ssize_t pwrite(int fd, const void* data, size_t n, off_t offset)
{
    if (testutil::g_failingWrites.load() > 0 && offset == testutil::g_failingWriteAt.load() &&
        static_cast<long long>(n) == testutil::g_failingWriteLength.load() && testutil::g_failingWrites.fetch_sub(1) > 0) {
        errno = EIO;
        return -1;
    }
    using Write = ssize_t (*)(int, const void*, size_t, off_t);
    static const Write real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "pwrite"));
    return real(fd, data, n, offset);
}
