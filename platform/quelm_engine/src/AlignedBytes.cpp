#include "platform/quelm_engine/src/AlignedBytes.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Vornik::QuelmCpu {

AlignedBytes::AlignedBytes(const void* source, std::size_t size) : size_(size)
{
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    auto* bytes = static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded));
    if (!bytes)
        throw std::bad_alloc();
    data_.reset(bytes);
    if (size != 0)
        std::memcpy(bytes, source, size);
}

void AlignedBytes::Free::operator()(uint8_t* bytes) const
{
    std::free(bytes);
}

} // namespace Vornik::QuelmCpu
