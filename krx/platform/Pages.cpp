#include "krx/platform/Pages.h"

#include <mutex>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

namespace Zelk::KRX::Platform {

namespace {

struct PageReservations {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> sizes;
};

PageReservations& pageReservations()
{
    static PageReservations reservations;
    return reservations;
}

} // namespace

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* reservePages(std::size_t size)
{
    if (size == 0)
        return nullptr;
    void* base = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    auto& reservations = pageReservations();
    std::lock_guard lock(reservations.mutex);
    reservations.sizes[base] = size;
    return base;
}

void* commitPages(void* address, std::size_t size)
{
    if (!address)
        return nullptr;
    if (size == 0)
        return address;
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0 ? address : nullptr;
}

bool releasePages(void* base)
{
    auto& reservations = pageReservations();
    std::size_t size = 0;
    {
        std::lock_guard lock(reservations.mutex);
        auto it = reservations.sizes.find(base);
        if (it == reservations.sizes.end())
            return false;
        size = it->second;
        reservations.sizes.erase(it);
    }
    return munmap(base, size) == 0;
}

} // namespace Zelk::KRX::Platform
