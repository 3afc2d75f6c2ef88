#pragma once
// Flushes that fail as a disk that lost a write fails them (EIO), for one descriptor at a time. It defines the
// program's fdatasync: include it in one file of a test program only.
#include <atomic>
#include <cerrno>
#include <dlfcn.h>

namespace testutil {
// The descriptor whose flushes fail; -1: none.
inline std::atomic<int> g_failingSync{-1};
} // namespace testutil

// The tables flush through this one: it fails for the descriptor set, and is the system's for the others.
extern "C" int fdatasync(int fd)
{
    if (fd == testutil::g_failingSync.load()) {
        errno = EIO;
        return -1;
    }
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}
