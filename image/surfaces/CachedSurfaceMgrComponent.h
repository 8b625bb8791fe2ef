#pragma once
// The registry component that hands out the surface cache.

#include "image/surfaces/CachedSurfaceMgr.h"

#include <QObject>

#include <memory>

namespace Zelk::Image::Core {

// Registry component that hands out the surface cache. This tool registers none, so
// cached surfaces are created without a manager.
class CachedSurfaceMgrComponent : public QObject
{
    Q_OBJECT
public:
    explicit CachedSurfaceMgrComponent(std::shared_ptr<CachedSurfaceMgr> manager, QObject* parent = nullptr);
    std::shared_ptr<CachedSurfaceMgr> getManager() const { return manager; }

private:
    std::shared_ptr<CachedSurfaceMgr> manager;
};

} // namespace Zelk::Image::Core
