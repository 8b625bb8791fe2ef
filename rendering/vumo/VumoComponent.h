#pragma once
// Brings the KRX render engine up for the application, with one render device at slot 0, and down.

#include "krx/ComponentManager.h"
#include "krx/renderer/RenderDeviceHelper.h"
#include "rendering/IRenderDevice.h"
#include "rendering/vumo/PipelineCacheConfig.h"

#include <QDir>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

namespace Zelk::VumoUtils {

// Brings the KRX render engine up for the application and down again: loads the engine's static
// modules (the renderer starts the "Vumo Render Thread"), routes spdlog and USD diagnostics into
// the application log, optionally configures the pipeline and shader caches, creates one render
// device at renderer slot 0 and hands the component manager and that slot to the graphics
// context. Destruction undoes it in reverse. Main thread only.
class VumoComponent : public QObject, public Dyx::DataRendering::IRenderDevice
{
public:
    // Without a directory the caches are off; verbose lets every USD diagnostic through.
    VumoComponent(std::optional<QDir> cacheDirectory, bool verbose);
    ~VumoComponent() override;

    // Null once released.
    const IKRXComponentManager* componentManager() const override;
    // Empty when no render device was created.
    std::optional<unsigned> renderSlot() const override;
    // The device at the held slot; null without one.
    KRXDevice* renderDevice() const;
    // The adapter the device was created for; empty without a device.
    const std::optional<KRXAdapter>& adapter() const { return m_adapter; }
    const std::optional<PipelineCacheConfig>& cacheConfig() const { return m_cacheConfig; }

private:
    using ManagerHolder = std::unique_ptr<const IKRXComponentManager, void (*)(const IKRXComponentManager*)>;

    void registerPipelineCacheConfig();
    void loadShaderCache();
    void saveShaderCache();
    void createRenderDevice();
    void releaseRenderDevice();
    void updateGraphicsContext();

    std::optional<PipelineCacheConfig> m_cacheConfig;
    ManagerHolder m_componentManager;
    std::optional<uint32_t> m_renderSlot;
    std::optional<KRXAdapter> m_adapter;
};

} // namespace Zelk::VumoUtils
