#include "rendering/graph/GraphRenderManager.h"

namespace Dyx::DataRendering {

GraphRenderManager::GraphRenderManager(std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> sharedResource)
    : sharedResource(std::move(sharedResource))
{
}

GraphRenderManager::~GraphRenderManager() = default;

void GraphRenderManager::resetRenderStates()
{
    renders.clear();
    emit renderStatesReset();
}

void GraphRenderManager::invalidateInheritedParams(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::CompNode>&,
                                                   const Zelk::QLMDataControl::InvalidationContext&)
{
    // No render is kept, so no render holds inherited values to drop.
}

} // namespace Dyx::DataRendering
