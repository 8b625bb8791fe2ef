#pragma once
// The memory budget of cached surfaces: unused pixels go to the swap store, oldest first.

#include "image/surfaces/ISurfaceStore.h"

#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace Zelk::Image::Core {

class CachedSurface;

// The manager's record of one registered cached surface.
struct CacheItem
{
    CachedSurface* owner = nullptr;
    uint64_t byteSize = 0;
    std::string storeKey; // empty while the pixels are in memory
    uint64_t readCount = 0;
    uint64_t writeCount = 0;
    uint64_t reloadCount = 0;
    uint64_t swapOutCount = 0;
};

// Memory budget over cached surfaces: pixels nobody uses go to the swap store, oldest
// first, when the loaded bytes exceed the budget. The budget is a soft limit.
class CachedSurfaceMgr
{
public:
    using CacheItem = Core::CacheItem;

    struct Stats
    {
        uint64_t budget = std::numeric_limits<uint64_t>::max();
        uint64_t loadedBytes = 0;
        uint64_t registeredBytes = 0;
        uint64_t swappedBytes = 0;
        uint64_t registeredCount = 0;
        uint64_t loadedCount = 0;
    };

    // Budget reserved without a surface; released with its last reference, which must go
    // before the manager.
    struct DummyMemory
    {
        CachedSurfaceMgr* manager = nullptr;
        uint64_t byteSize = 0;
        ~DummyMemory();
    };

    explicit CachedSurfaceMgr(const std::shared_ptr<ISurfaceStore>& store);

    std::shared_ptr<CacheItem> registerSurface(CachedSurface* owner);
    bool unregisterSurface(CacheItem* item);
    bool reloadSurface(std::shared_ptr<Surfaces::Surface>& out, const std::shared_ptr<CacheItem>& item);
    void setBudget(uint64_t bytes);
    std::shared_ptr<DummyMemory> allocateDummyMemory(uint64_t bytes);
    void releaseDummyMemory(uint64_t bytes);
    Stats getStats();

private:
    void enforceBudget();
    // Moves the item's pixels to the store; false when it is skipped: its owner is busy, its
    // surface is held elsewhere, or the store took nothing.
    [[nodiscard]] bool swapOut(CacheItem& item);
    void evict(uint64_t bytes);
    void purgeExpired();

    std::mutex mutex;
    std::shared_ptr<ISurfaceStore> store;
    std::list<std::weak_ptr<CacheItem>> loadedItems;
    Stats stats;
};

} // namespace Zelk::Image::Core
