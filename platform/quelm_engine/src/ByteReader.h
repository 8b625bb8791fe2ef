#pragma once
// Little-endian reads, each checked against the end; a failed read leaves the cursor in place.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Vornik::QuelmCpu {

// Little-endian reads with a bounds check on every access; a read past the end fails
// and leaves the cursor where it was.
class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size_ - position_; }
    bool has(std::size_t bytes) const { return bytes <= remaining(); }

    bool skip(std::size_t bytes)
    {
        if (!has(bytes))
            return false;
        position_ += bytes;
        return true;
    }

    template <class T>
    bool read(T& value)
    {
        if (!has(sizeof(T)))
            return false;
        std::memcpy(&value, data_ + position_, sizeof(T)); // the engine targets little-endian x86-64
        position_ += sizeof(T);
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace Vornik::QuelmCpu
