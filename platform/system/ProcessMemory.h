#pragma once
// How the program's heap gives memory back to the system.

namespace sys {

// Keeps freed heap memory in the process for the next allocation instead of returning it at once.
// Call first thing in main, before any thread starts.
//
// Why: by default the allocator hands every freed block of 128 KB or more back to the system and takes it again
// on the next allocation, and each 4 KiB page taken again is a page fault, costing tens of microseconds on a
// virtual machine. Writing a report to PDF (a page buffer and its compressed copy a page), opening a journal and
// making its indexes take and free such blocks thousands of times a second; most of their time went to faults.
// Blocks of 32 MB or more are still mapped apart and returned when freed, and at most 128 MB of free memory is
// kept at the heap's top, so what the program holds after a large report stays bounded.
// False when the allocator refused the settings (a sanitizer's allocator does): its defaults stay.
bool KeepFreedMemoryForReuse();

} // namespace sys
