/*
 * Keeps the bytes of registered surfaces near a budget by moving pixels to the store and back.
 * Registering and reloading append to a list of weak entries, and eviction walks that list from
 * the front, so the longest loaded go first. An item's store key decides whether its bytes count
 * as loaded or swapped, so key and counters must change together. The public methods take the
 * mutex; the private helpers expect it to be held already.
 */
#include "image/surfaces/CachedSurfaceMgr.h"

#include "image/surfaces/CachedSurface.h"

namespace Zelk::Image::Core {

CachedSurfaceMgr::DummyMemory::~DummyMemory()
{
    if (manager && byteSize)
        manager->releaseDummyMemory(byteSize);
}

CachedSurfaceMgr::CachedSurfaceMgr(const std::shared_ptr<ISurfaceStore>& s)
    : store(s)
{
}

std::shared_ptr<CacheItem> CachedSurfaceMgr::registerSurface(CachedSurface* owner)
{
    std::lock_guard lock(mutex);
    auto item = std::make_shared<CacheItem>();
    item->owner = owner;
    // The size is fixed here, so later moves between loaded and swapped subtract exactly what was
    // added.
    item->byteSize = owner->getByteSize();
    stats.registeredBytes += item->byteSize;
    stats.registeredCount += 1;
    stats.loadedBytes += item->byteSize;
    stats.loadedCount += 1;
    loadedItems.push_back(item);
    enforceBudget();
    return item;
}

// Undoes the counters for whichever state the item is in. Its list entry stays behind, but is weak
// and expires once the owner releases the record.
bool CachedSurfaceMgr::unregisterSurface(CacheItem* item)
{
    if (!item)
        return false;
    std::lock_guard lock(mutex);
    if (!item->storeKey.empty()) {
        if (store)
            store->remove(item->storeKey);
        item->storeKey.clear();
        stats.swappedBytes -= item->byteSize;
    } else {
        stats.loadedBytes -= item->byteSize;
        stats.loadedCount -= 1;
    }
    stats.registeredBytes -= item->byteSize;
    stats.registeredCount -= 1;
    return true;
}

bool CachedSurfaceMgr::reloadSurface(std::shared_ptr<Surfaces::Surface>& out, const std::shared_ptr<CacheItem>& item)
{
    std::lock_guard lock(mutex);
    if (!store || !item)
        return false;
    // Room is made for the whole item before loading. With a budget of 100, 90 loaded and an item
    // of 30, eviction aims for 60, leaving 90 after the load; if it falls short, the load goes
    // ahead anyway.
    if (stats.loadedBytes + item->byteSize > stats.budget)
        evict(item->byteSize);
    std::shared_ptr<Surfaces::Surface> loaded = store->load(item->storeKey);
    if (!loaded)
        return false;
    loadedItems.push_back(item);
    stats.loadedBytes += item->byteSize;
    stats.loadedCount += 1;
    store->remove(item->storeKey);
    item->storeKey.clear();
    stats.swappedBytes -= item->byteSize;
    item->reloadCount += 1;
    out = loaded;
    return true;
}

void CachedSurfaceMgr::setBudget(uint64_t bytes)
{
    std::lock_guard lock(mutex);
    stats.budget = bytes;
    enforceBudget();
}

void CachedSurfaceMgr::enforceBudget()
{
    if (stats.loadedBytes > stats.budget)
        evict(stats.loadedBytes - stats.budget);
}

// The reservation counts as loaded but has no list entry, so it pushes out real surfaces and is
// not evicted itself: with a budget of 100 and 80 loaded, reserving 50 asks for 30 bytes back.
std::shared_ptr<CachedSurfaceMgr::DummyMemory> CachedSurfaceMgr::allocateDummyMemory(uint64_t bytes)
{
    std::lock_guard lock(mutex);
    auto dummy = std::make_shared<DummyMemory>();
    dummy->manager = this;
    dummy->byteSize = bytes;
    stats.loadedBytes += bytes;
    stats.loadedCount += 1;
    enforceBudget();
    return dummy;
}

void CachedSurfaceMgr::releaseDummyMemory(uint64_t bytes)
{
    std::lock_guard lock(mutex);
    stats.loadedBytes -= bytes;
    stats.loadedCount -= 1;
}

CachedSurfaceMgr::Stats CachedSurfaceMgr::getStats()
{
    std::lock_guard lock(mutex);
    return stats;
}

bool CachedSurfaceMgr::swapOut(CacheItem& item)
{
    CachedSurface* owner = item.owner;
    // Eviction takes the manager's lock first and the owner's second, the reverse of a
    // reload; an owner that is busy is skipped instead of waited for.
    std::unique_lock ownerLock(owner->mutex, std::try_to_lock);
    if (!ownerLock.owns_lock())
        return false;
    std::shared_ptr<Surfaces::Surface> copy = owner->surface;
    item.readCount += 1;
    // The owner's pointer and this copy account for two references; a third means somebody is
    // still using the pixels, and swapping them out would free no memory.
    if (copy && copy.use_count() > 2)
        return false;
    const std::string key = store ? store->store(copy) : std::string();
    if (key.empty())
        return false;
    // The local reference goes first, so that resetting the owner's pointer below can release the
    // pixels.
    copy.reset();
    stats.loadedBytes -= item.byteSize;
    stats.loadedCount -= 1;
    stats.swappedBytes += item.byteSize;
    item.storeKey = key;
    owner->surface.reset();
    ownerLock.unlock();
    item.swapOutCount += 1;
    return true;
}

void CachedSurfaceMgr::evict(uint64_t bytes)
{
    if (bytes == 0)
        return;
    const uint64_t target = stats.loadedBytes > bytes ? stats.loadedBytes - bytes : 0;
    // Expired entries are cleared in bulk only when they seem numerous: 7 loaded against 10
    // entries gives 0.7 and purges, 9 against 10 does not. Reservations raise the loaded count
    // too, so this is an estimate.
    if (!loadedItems.empty() && float(stats.loadedCount) / float(loadedItems.size()) < 0.8f)
        purgeExpired();
    for (auto it = loadedItems.begin(); it != loadedItems.end() && stats.loadedBytes > target;) {
        std::shared_ptr<CacheItem> item = it->lock();
        if (!item) {
            it = loadedItems.erase(it);
            continue;
        }
        // Swapped items leave the list, while skipped ones keep their place and are tried again at
        // the next eviction. The walk may therefore end above the target.
        if (swapOut(*item))
            it = loadedItems.erase(it);
        else
            ++it;
    }
}

void CachedSurfaceMgr::purgeExpired()
{
    loadedItems.remove_if([](const std::weak_ptr<CacheItem>& entry) { return entry.expired(); });
}

} // namespace Zelk::Image::Core
