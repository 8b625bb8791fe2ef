/*
 * Shares ownership of the manager it is given, keeping the cache alive.
 */
#include "image/surfaces/CachedSurfaceMgrComponent.h"

namespace Zelk::Image::Core {

CachedSurfaceMgrComponent::CachedSurfaceMgrComponent(std::shared_ptr<CachedSurfaceMgr> m, QObject* parent)
    : QObject(parent), manager(std::move(m))
{
}

} // namespace Zelk::Image::Core
