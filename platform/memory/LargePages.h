// Backs the process heap with 2 MiB pages where the system allows it. On
// virtual machines each first touch of a fresh 4 KiB page traps to the
// host, and a big document's first screen touches hundreds of megabytes:
// one fault per 2 MiB instead of 512 halves its time. Every thread
// allocates from that one heap.
#pragma once

namespace lumard::memory {

// Call once, first thing in main, before any thread starts. Does nothing
// where the C library or the kernel offers no way to ask.
void preferLargePages();

}  // namespace lumard::memory
