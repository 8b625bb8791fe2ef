// Huge pages for large blocks that are about to be written whole.
#pragma once

#include <cstddef>

namespace Zelk::Core {

// The size of a huge page: blocks of at least this size are worth the advice.
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

// Advises huge pages for the whole huge pages inside [memory, memory + bytes): their first
// touch then costs one fault and one zeroing per 2 MiB instead of per 4 KiB, which at 8192 x
// 8192 RGBA is a tenth of a second per image. Advice only: a refusal changes nothing. The first
// touch of a huge page may instead wait while the system finds 2 MiB in one piece (it compacts
// memory, or a virtual machine's host maps in memory the guest gave back): 5 to 10 ms each on
// a virtual machine whose free memory had been given back, where small pages filled 2 MiB in
// about 1.3 ms. A buffer of a few huge pages touched once a run may so take small pages for a
// steady cost (a one-thread PNG save's region buffer, image/png/GrowingBuffer.h).
void adviseHugePages(void* memory, std::size_t bytes);

} // namespace Zelk::Core
