#pragma once
// Virtual-memory pages: reserve address space without access, commit ranges for reading and
// writing, release a whole reservation by its base. mmap needs the length to unmap, so the
// layer keeps the size of every live reservation.
#include <cstddef>

namespace Zelk::KRX::Platform {

std::size_t pageSize();
// Null on failure: errno as mmap set it (none for a size of 0).
[[nodiscard]] void* reservePages(std::size_t size);
// The address, or null: errno as mprotect set it (none for a null address).
[[nodiscard]] void* commitPages(void* address, std::size_t size);
bool releasePages(void* base); // false for an unknown base

} // namespace Zelk::KRX::Platform
