// Bits of a byte stream read least significant first, as deflate and lossless WebP pack them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Zelk::Image::Codec {

// Bits from an absolute position; past the end the stream reads as zeros, and a reader whose
// position went beyond the last byte's last bit has overrun.
class LsbBitReader
{
public:
    LsbBitReader(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // At least 57 bits from the position, read as one little-endian word.
    uint64_t peek() const
    {
        const std::size_t at = position_ >> 3;
        uint64_t word = 0;
        if (at + 8 <= size_)
            std::memcpy(&word, bytes_ + at, 8);
        else if (at < size_)
            std::memcpy(&word, bytes_ + at, size_ - at);
        return word >> (position_ & 7); // little-endian, as the processors we run on
    }
    uint32_t take(unsigned count) // count at most 32
    {
        const uint32_t value = uint32_t(peek() & ((uint64_t{1} << count) - 1));
        position_ += count;
        return value;
    }
    void skip(std::size_t count) { position_ += count; }
    void alignToByte() { position_ = (position_ + 7) & ~std::size_t{7}; }
    std::size_t position() const { return position_; }
    bool overran() const { return position_ > size_ * 8; }
    std::size_t bitsLeft() const { return overran() ? 0 : size_ * 8 - position_; }

private:
    const uint8_t* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
};

} // namespace Zelk::Image::Codec
