#pragma once
// The one engine context of the current back end, made, used and released on the render thread.

#include "quelm/QuelmEngineApi.h"

#include <functional>
#include <memory>
#include <optional>

struct IKRXComponentManager;

namespace Dyx::DataRendering {

class GraphHandle;
struct LinkedBuffer;

// The one engine context of the current back end with the hard-resources record that
// its graph handles are made with. Made, used and released on the render thread only.
class EngineContext
{
public:
    EngineContext(QuelmEngineIDEnum engineId, const IKRXComponentManager* componentManager,
                  const std::optional<unsigned>& renderSlot, unsigned gpuNumber,
                  const std::optional<QuelmHardResources_>& hardResources);
    ~EngineContext() = default;
    EngineContext(EngineContext&& other) noexcept = default;
    EngineContext& operator=(EngineContext&& other) noexcept = default;
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // Null when the back end did not create a context.
    QuelmContext_* context() const { return m_context.get(); }
    const std::optional<QuelmHardResources_>& hardResources() const { return m_hardResources; }

    // A graph handle of the linked graph in this context, with this context's hard resources.
    GraphHandle createHandle(const LinkedBuffer& linked) const;

private:
    // The deleter restores the context's states, then releases it; called only for a context.
    std::unique_ptr<QuelmContext_, std::function<void(QuelmContext_*)>> m_context;
    std::optional<QuelmHardResources_> m_hardResources;
};

} // namespace Dyx::DataRendering
