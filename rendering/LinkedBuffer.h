#pragma once
// The engine-ready bytes of a link, one 16-byte aligned block shared by every copy.

#include <cstdint>
#include <memory>

namespace Dyx::DataRendering {

// The engine-ready bytes of a link, shared by every copy: one block aligned to 16 bytes.
// An empty buffer has a null data and size 0.
struct LinkedBuffer
{
    std::shared_ptr<std::uint8_t> data;
    std::uint64_t size = 0;

    bool empty() const { return !data; }
};

} // namespace Dyx::DataRendering
