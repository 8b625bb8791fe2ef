#pragma once

#include "qlm/control/GraphSelection.h"
#include "qlm/control/IGlobalInheritedParamsCache.h"

#include <QObject>

#include <memory>
#include <optional>
#include <unordered_map>

namespace Zelk::Image::Core {
class CachedSurfaceMgr;
}

namespace Dyx::DataRendering {

class GraphRender;

// The application's renderer of compositing graphs, one per process. It keeps one graph
// render per selection; nothing on this program's roads requests a render yet, so the
// set stays empty and a reset only announces itself.
class GraphRenderManager : public QObject, public Zelk::QLMDataControl::IGlobalInheritedParamsCache
{
    Q_OBJECT

public:
    explicit GraphRenderManager(std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> sharedResource);
    ~GraphRenderManager() override;

    // Handed to every render started afterwards.
    void setCookSizeLimit(std::optional<int> limit) { cookSizeLimit = limit; }
    std::optional<int> getCookSizeLimit() const { return cookSizeLimit; }
    std::size_t getRenderCount() const { return renders.size(); }

    // Drops the render state of every kept render.
    void resetRenderStates();

    void invalidateInheritedParams(const Zelk::Data::DataPointerBox<Zelk::QLMData::Content::CompNode>& node,
                                   const Zelk::QLMDataControl::InvalidationContext& context) override;

signals:
    void renderStatesReset();

private:
    std::unordered_map<Zelk::QLMDataControl::GraphSelection, std::shared_ptr<GraphRender>> renders;
    std::optional<int> cookSizeLimit;
    std::shared_ptr<Zelk::Image::Core::CachedSurfaceMgr> sharedResource;
};

} // namespace Dyx::DataRendering
