#pragma once
// The graphics layer's one view of the render engine: its component manager and the device's renderer slot.

#include <atomic>
#include <cstdint>

struct IKRXComponentManager;

namespace virel::usd::graphics {

// The graphics layer's view of the render engine: its component manager and the renderer slot
// of the device the application created. Written on the main thread at start-up and teardown,
// read from any thread.
class GraphicsContext
{
public:
    static constexpr uint32_t noRendererSlot = 0xFFFFFFFFu;

    static GraphicsContext& get();

    void setComponentManager(const IKRXComponentManager* manager);
    void setRendererSlot(uint32_t slot);

    // Null before the engine is loaded and after it is unloaded.
    const IKRXComponentManager* componentManager() const;
    // noRendererSlot while no render device exists.
    uint32_t rendererSlot() const;

    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

private:
    GraphicsContext() = default;

    std::atomic<const IKRXComponentManager*> m_componentManager{nullptr};
    std::atomic<uint32_t> m_rendererSlot{noRendererSlot};
};

} // namespace virel::usd::graphics
