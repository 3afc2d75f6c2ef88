// Freed heap memory is taken again without the system faulting its pages in a second time.
#include "platform/system/ProcessMemory.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/resource.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Writes every page, so that each one the system has not given yet is faulted in.
void touch(char* block, size_t size)
{
    for (size_t at = 0; at < size; at += 4096)
        static_cast<volatile char*>(block)[at] = 1;
}

} // namespace

TEST(ProcessMemory, AFreedBlockIsTakenAgainWithoutPageFaults)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory aside, whatever the settings";
#endif
    if (!sys::KeepFreedMemoryForReuse())
        GTEST_SKIP() << "this allocator does not take the settings (a sanitizer's keeps freed memory aside)";
    constexpr size_t kSize = 4 * 1024 * 1024; // the size of a page buffer of a large PDF, and more
    constexpr long kPages = long(kSize / 4096);
    char* first = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(first, nullptr);
    touch(first, kSize);
    std::free(first);

    const long before = minorFaults();
    char* again = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(again, nullptr);
    touch(again, kSize);
    const long faulted = minorFaults() - before;
    std::free(again);
    EXPECT_LT(faulted, kPages / 8) << faulted << " of " << kPages << " pages faulted in again";
}
