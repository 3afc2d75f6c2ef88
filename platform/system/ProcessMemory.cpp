#include "platform/system/ProcessMemory.h"

#include <QtGlobal>
#include <malloc.h>

namespace sys {

void KeepFreedMemoryForReuse()
{
    constexpr int kMB = 1024 * 1024;
    // Each setting is a hint: a refusal leaves the allocator's defaults, which are only slower.
    if (mallopt(M_MMAP_THRESHOLD, 32 * kMB) != 1 || mallopt(M_TRIM_THRESHOLD, 128 * kMB) != 1
        || mallopt(M_TOP_PAD, 16 * kMB) != 1)
        qWarning("The heap keeps its default settings: the allocator refused them.");
}

} // namespace sys
