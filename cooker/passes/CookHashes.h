#pragma once
// The CRC-32 with which the merge pass salts the uids of each graph.

#include <cstddef>
#include <cstdint>

namespace Zelk::Cooker::Detail {

// The common reflected CRC-32 (polynomial 0x04C11DB7, initial value and final XOR
// 0xFFFFFFFF): crc32("123456789") is 0xCBF43926.
std::uint32_t crc32(const void* data, std::size_t size);

} // namespace Zelk::Cooker::Detail
