#pragma once
// A long-lived image whose pixels a surface cache may swap out and load again.

#include "image/surfaces/Surface.h"

#include <memory>
#include <mutex>

namespace Zelk::Image::Core {

class CachedSurfaceMgr;
struct CacheItem;

// A long-lived image whose pixels a surface cache may swap out and reload; its description
// stays known meanwhile. Held by shared pointer; neither copied nor moved.
class CachedSurface
{
public:
    CachedSurface(const std::shared_ptr<CachedSurfaceMgr>& manager, const std::shared_ptr<Surfaces::Surface>& surface);
    ~CachedSurface();
    CachedSurface(const CachedSurface&) = delete;
    CachedSurface& operator=(const CachedSurface&) = delete;

    std::shared_ptr<Surfaces::Surface> acquireSurface(bool forWrite, bool load);
    void reset();
    void dropSurface();
    bool isInMemory();
    uint64_t getByteSize() const;
    const Surfaces::SurfaceDesc& getDesc() const { return desc; }

private:
    friend class CachedSurfaceMgr;
    void resetLocked();

    std::mutex mutex;
    std::shared_ptr<CachedSurfaceMgr> manager;
    std::shared_ptr<Surfaces::Surface> surface;
    Surfaces::SurfaceDesc desc;
    std::shared_ptr<CacheItem> item;
};

} // namespace Zelk::Image::Core
