#pragma once
// The allocator of engine-side data: every block aligned to 16 bytes.

#include <cstddef>
#include <memory>
#include <new>

namespace Zelk {

// The allocator of engine-side data: every block is aligned to 16 bytes.
template <class T>
struct UserAllocator
{
    using value_type = T;
    static constexpr std::align_val_t Alignment{16};

    UserAllocator() = default;
    template <class U>
    UserAllocator(const UserAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T) > 16 ? alignof(T) : 16)));
    }
    void deallocate(T* p, std::size_t) noexcept
    {
        ::operator delete(p, std::align_val_t(alignof(T) > 16 ? alignof(T) : 16));
    }

    template <class U>
    bool operator==(const UserAllocator<U>&) const noexcept
    {
        return true;
    }
};

// A block of engine-side zero bytes with UserAllocator's alignment, allocated and released as
// one piece: a vector with that allocator fills and destroys its bytes one by one, which an
// unoptimised build of hundreds of MiB pays in seconds.
struct UserBlockDelete
{
    void operator()(unsigned char* p) const noexcept { ::operator delete[](p, std::align_val_t(16)); }
};
using UserBlock = std::unique_ptr<unsigned char[], UserBlockDelete>;

inline UserBlock makeZeroedUserBlock(std::size_t size)
{
    return UserBlock(new (std::align_val_t(16)) unsigned char[size]());
}

} // namespace Zelk
