/*
 * Keeps a surface's description while its pixels come and go, and registers it with the manager if
 * there is one. acquireSurface and resetLocked call the manager with this object's mutex held, so
 * their lock order is owner first, manager second.
 */
#include "image/surfaces/CachedSurface.h"

#include "image/surfaces/CachedSurfaceMgr.h"

namespace Zelk::Image::Core {

CachedSurface::CachedSurface(const std::shared_ptr<CachedSurfaceMgr>& mgr, const std::shared_ptr<Surfaces::Surface>& s)
    : manager(mgr), surface(s)
{
    if (!surface)
        return;
    desc = surface->desc;
    // The description must be set by now, because registration measures the surface through
    // getByteSize.
    if (manager)
        item = manager->registerSurface(this);
}

CachedSurface::~CachedSurface()
{
    std::shared_ptr<CachedSurfaceMgr> keep;
    {
        std::lock_guard lock(mutex);
        resetLocked();
        keep = std::move(manager); // the manager goes last
    }
}

// The caller holds the mutex. Unregistering comes before the item is released, since the manager
// needs its size and key to correct the counters.
void CachedSurface::resetLocked()
{
    if (manager && item)
        manager->unregisterSurface(item.get());
    item.reset();
    surface.reset();
    desc = Surfaces::SurfaceDesc();
}

// The returned pointer protects the pixels: while a caller holds it, swapOut sees the extra
// reference and skips them.
std::shared_ptr<Surfaces::Surface> CachedSurface::acquireSurface(bool forWrite, bool load)
{
    std::lock_guard lock(mutex);
    if (load && !surface && desc.width > 0 && desc.height > 0 && manager && item) {
        std::shared_ptr<Surfaces::Surface> reloaded;
        if (manager->reloadSurface(reloaded, item))
            surface = reloaded;
    }
    if (item)
        ++(forWrite ? item->writeCount : item->readCount);
    return surface;
}

void CachedSurface::reset()
{
    std::lock_guard lock(mutex);
    resetLocked();
}

void CachedSurface::dropSurface()
{
    std::lock_guard lock(mutex);
    surface.reset();
}

bool CachedSurface::isInMemory()
{
    std::lock_guard lock(mutex);
    return !item || item->storeKey.empty();
}

uint64_t CachedSurface::getByteSize() const
{
    return uint64_t(desc.stride < 0 ? -desc.stride : desc.stride) * desc.height;
}

} // namespace Zelk::Image::Core
