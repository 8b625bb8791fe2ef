#include "rendering/vumo/VumoComponent.h"

#include "core/log/Log.h"
#include "krx/renderer/Renderer.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/StaticModules.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/VumoDeviceHelper.h"
#include "rendering/vumo/SpdLogRedirection.h"

namespace Zelk::VumoUtils {

namespace {

const Core::Log::ChannelLogger deviceLogger("Internal");

constexpr uint32_t renderSlotOfDevice = 0;

} // namespace

VumoComponent::VumoComponent(std::optional<QDir> cacheDirectory, bool verbose)
    : QObject(nullptr)
    , m_cacheConfig(makePipelineCacheConfig(cacheDirectory))
    , m_componentManager(nullptr, unloadStaticModules)
{
    // spdlog's console sink would write beside the application log on standard output.
    silenceDefaultSpdLogger();
    m_componentManager.reset(loadStaticModules());
    setupLogRedirections(verbose);
    if (m_cacheConfig) {
        registerPipelineCacheConfig();
        loadShaderCache();
    }
    createRenderDevice();
    updateGraphicsContext();
}

VumoComponent::~VumoComponent()
{
    saveShaderCache();
    releaseRenderDevice();
    const IKRXComponentManager* manager = m_componentManager.get();
    m_componentManager.reset();
    // The record points into this component's strings: once no module can read it, withdraw it,
    // so that loading the engine again in this process never meets freed text.
    if (m_cacheConfig && manager)
        manager->unregisterInterface("KRXPipelineCacheConfig", sizeof(KRXPipelineCacheConfig));
    updateGraphicsContext();
}

const IKRXComponentManager* VumoComponent::componentManager() const
{
    return m_componentManager.get();
}

std::optional<unsigned> VumoComponent::renderSlot() const
{
    return m_renderSlot;
}

KRXDevice* VumoComponent::renderDevice() const
{
    if (!m_renderSlot || !m_componentManager)
        return nullptr;
    IKRXRenderer* renderer = nullptr;
    krxRequest(m_componentManager.get(), "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
    return renderer && renderer->getDevice ? renderer->getDevice(*m_renderSlot) : nullptr;
}

void VumoComponent::registerPipelineCacheConfig()
{
    // The manager copies the record's pointers, not the characters: the configuration is a
    // member, so it outlives the registration.
    m_componentManager->registerInterface("KRXPipelineCacheConfig", sizeof(KRXPipelineCacheConfig),
                                          &m_cacheConfig->record());
}

void VumoComponent::loadShaderCache()
{
    if (!m_cacheConfig || !m_componentManager || !m_componentManager->hasInterface("IKRXShaderCache"))
        return;
    // Failures are logged by the cache itself.
    IKRXShaderCache* cache = nullptr;
    krxRequest(m_componentManager.get(), "IKRXShaderCache", sizeof(IKRXShaderCache), &cache);
    if (cache && cache->load)
        cache->load(m_cacheConfig->shaderCachePath().c_str());
}

void VumoComponent::saveShaderCache()
{
    if (!m_cacheConfig || !m_componentManager || !m_componentManager->hasInterface("IKRXShaderCache"))
        return;
    IKRXShaderCache* cache = nullptr;
    krxRequest(m_componentManager.get(), "IKRXShaderCache", sizeof(IKRXShaderCache), &cache);
    if (cache && cache->save)
        cache->save(m_cacheConfig->shaderCachePath().c_str());
}

void VumoComponent::createRenderDevice()
{
    // The device helper logs its own failures through spdlog, which now reaches the log.
    KRXAdapter adapter{};
    if (virel::vumo::device_helper::selectDevice(m_componentManager.get(), &adapter, nullptr, nullptr, nullptr) != 0) {
        deviceLogger.info(QStringLiteral("No Vulkan device: graphs are rendered by the CPU engine"));
        return;
    }
    const virel::vumo::device_helper::DeviceOptions options{};
    if (!virel::vumo::device_helper::createDevice(m_componentManager.get(), renderSlotOfDevice, &adapter, &options))
        return;
    deviceLogger.info(QStringLiteral("Render device created (Render slot: %1)").arg(renderSlotOfDevice));
    m_renderSlot = renderSlotOfDevice;
    m_adapter = adapter;
}

void VumoComponent::releaseRenderDevice()
{
    if (!m_renderSlot)
        return;
    virel::vumo::device_helper::destroyDevice(m_componentManager.get(), *m_renderSlot);
    m_renderSlot.reset();
}

void VumoComponent::updateGraphicsContext()
{
    auto& context = virel::usd::graphics::GraphicsContext::get();
    context.setComponentManager(m_componentManager.get());
    context.setRendererSlot(m_renderSlot.value_or(virel::usd::graphics::GraphicsContext::noRendererSlot));
}

} // namespace Zelk::VumoUtils
