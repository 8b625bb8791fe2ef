#pragma once
// The "Quelm Render Thread" and the process's one engine context, which posted functions run with.

#include "rendering/EngineContext.h"
#include "rendering/IRenderDevice.h"
#include "rendering/concurrency/Future.h"
#include "rendering/concurrency/SerialQueue.h"
#include "rendering/engine/CurrentBackEnd.h"

#include <QObject>
#include <QSharedPointer>

#include <optional>
#include <type_traits>
#include <utility>

class QThread;

namespace Dyx::DataRendering {

// Owns the "Quelm Render Thread" and the process's one engine context. Functions posted
// with runWithEngineContext run on that thread, one at a time in posting order, with the
// context (made by the first of them); their results come back as futures.
class EngineComponent : public QObject
{
public:
    static constexpr const char* threadName = "Quelm Render Thread";
    static constexpr unsigned threadStackSize = 0x1000000;

    // Makes, names and starts the render thread (std::bad_alloc when there is no memory for its
    // 16 MiB stack). The render device may be null (no render engine); the component keeps it
    // until the end of its own destruction.
    explicit EngineComponent(QSharedPointer<IRenderDevice> renderDevice);
    // Runs on a thread it neither starts, names nor stops.
    EngineComponent(QSharedPointer<IRenderDevice> renderDevice, QThread* thread);
    // Releases the engine context on the render thread after everything posted before,
    // processing main-thread events meanwhile, then stops and joins a thread it made.
    ~EngineComponent() override;

    template <typename F>
    auto runWithEngineContext(F&& function)
    {
        return zentask::v1::async(
            m_queue.executor(),
            [function = std::forward<F>(function), gpuNumber = m_gpuNumber, hardResources = m_hardResources,
             renderDevice = m_renderDevice, engineContext = &m_engineContext]() mutable {
                if (!*engineContext)
                    engineContext->emplace(Engine::getCurrentEngineId(),
                                           renderDevice ? renderDevice->componentManager() : nullptr,
                                           renderDevice ? renderDevice->renderSlot() : std::nullopt, gpuNumber,
                                           std::optional<QuelmHardResources_>(hardResources));
                return function(**engineContext);
            });
    }

    zentask::v1::future<void> releaseEngineContextAsync();

    // Stores the value into the record's 64-bit field at byte offset 80 (the memory
    // budget of the back end). On the component's thread, before the first post.
    void setHardResourcesField(uint64_t value);

    QThread* thread() const { return m_thread; }
    const QuelmHardResources_& hardResources() const { return m_hardResources; }

private:
    unsigned m_gpuNumber = 0;
    QuelmHardResources_ m_hardResources{};
    QSharedPointer<IRenderDevice> m_renderDevice;
    QThread* m_thread;
    zentask::v1::serial_queue_t m_queue;
    std::optional<EngineContext> m_engineContext;
};

} // namespace Dyx::DataRendering
