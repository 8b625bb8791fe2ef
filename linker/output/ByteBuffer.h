#pragma once
// A 64-byte aligned heap block with its logical size, grown by copying.

#include <cstdint>
#include <memory>

namespace Dyx::Linker::Detail {

// A heap block aligned to 64 bytes with its logical size, which is also the capacity a
// store reasons with. Growing copies the old bytes; shrinking only lowers the size.
class ByteBuffer
{
public:
    static constexpr uint64_t Alignment = 64;

    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    uint8_t* data() { return m_data.get(); }
    const uint8_t* data() const { return m_data.get(); }
    uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    void resize(uint64_t size);
    // Frees the block.
    void clear();
    uint64_t capacity() const { return m_capacity; }
    // Hands the block to the caller, who frees it with freeBlock; the buffer is empty after.
    uint8_t* release();
    static void freeBlock(uint8_t* bytes);

private:
    struct Free
    {
        void operator()(uint8_t* bytes) const;
    };
    std::unique_ptr<uint8_t[], Free> m_data;
    uint64_t m_size = 0;
    uint64_t m_capacity = 0;
};

} // namespace Dyx::Linker::Detail
