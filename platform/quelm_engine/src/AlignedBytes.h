#pragma once
// An owned, 64-byte aligned copy of the caller's bytes, so the engine points into nothing it lacks.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vornik::QuelmCpu {

// An owned, 64-byte aligned copy of caller bytes: the engine keeps nothing that points
// into memory it does not own, and later stages map pieces of it with their alignment.
class AlignedBytes {
public:
    static constexpr std::size_t alignment = 64;

    AlignedBytes() = default;
    AlignedBytes(const void* source, std::size_t size);

    const uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    // Gives the whole pages inside [offset, offset + size) back to the system: they read as
    // zero afterwards, so the caller makes sure nothing reads them again.
    void discardPages(std::size_t offset, std::size_t size);

private:
    struct Free {
        void operator()(uint8_t* bytes) const;
    };
    std::unique_ptr<uint8_t[], Free> data_;
    std::size_t size_ = 0;
};

} // namespace Vornik::QuelmCpu
