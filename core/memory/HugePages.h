// Huge pages for large blocks that are about to be written whole.
#pragma once

#include <cstddef>

namespace Zelk::Core {

// The size of a huge page: blocks of at least this size are worth the advice.
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

// Advises huge pages for the whole huge pages inside [memory, memory + bytes): their first
// touch then costs one fault and one zeroing per 2 MiB instead of per 4 KiB, which at 8192 x
// 8192 RGBA is a tenth of a second per image. Advice only: a refusal changes nothing.
void adviseHugePages(void* memory, std::size_t bytes);

} // namespace Zelk::Core
