/*
 * Feeds the whole buffer to a fresh Boost CRC object; an empty buffer gives 0.
 */
#include "cooker/passes/CookHashes.h"

#include <boost/crc.hpp>

#include <cstring>

namespace Zelk::Cooker::Detail {

std::uint32_t crc32(const void* data, std::size_t size)
{
    boost::crc_32_type crc;
    crc.process_bytes(data, size);
    return crc.checksum();
}

} // namespace Zelk::Cooker::Detail
