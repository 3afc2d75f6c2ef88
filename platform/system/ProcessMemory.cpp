#include "platform/system/ProcessMemory.h"

#include <QtGlobal>
#include <malloc.h>

namespace sys {

bool KeepFreedMemoryForReuse()
{
    constexpr int kMB = 1024 * 1024;
    // Each setting is a hint: a refusal leaves the allocator's defaults, which are only slower.
    const bool taken = mallopt(M_MMAP_THRESHOLD, 32 * kMB) == 1 && mallopt(M_TRIM_THRESHOLD, 128 * kMB) == 1
                       && mallopt(M_TOP_PAD, 16 * kMB) == 1;
    if (!taken)
        qWarning("The heap keeps its default settings: the allocator refused them.");
    return taken;
}

} // namespace sys
