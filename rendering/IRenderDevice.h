#pragma once
// What the engine component needs of the render device: its component manager and renderer slot.

#include <optional>

struct IKRXComponentManager;

namespace Dyx::DataRendering {

// What the engine component needs of the render-device component: the render engine's
// component manager and the renderer slot of its device, for GPU back ends.
class IRenderDevice
{
public:
    virtual ~IRenderDevice() = default;
    virtual const IKRXComponentManager* componentManager() const = 0;
    // Empty when no render device was created.
    virtual std::optional<unsigned> renderSlot() const = 0;
};

} // namespace Dyx::DataRendering
