#pragma once
// Virtual-memory pages: reserve address space without access, commit ranges for reading and
// writing, release a whole reservation by its base. mmap needs the length to unmap, so the
// layer keeps the size of every live reservation.
#include <cstddef>

namespace Zelk::KRX::Platform {

std::size_t pageSize();
void* reservePages(std::size_t size);             // null on failure
void* commitPages(void* address, std::size_t size); // the address, or null
bool releasePages(void* base);                    // false for an unknown base

} // namespace Zelk::KRX::Platform
