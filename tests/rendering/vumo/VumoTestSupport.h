#pragma once
// What the render device's tests share: its threads, loader events and shader cache calls observed.

#include "core/log/Log.h"
#include "krx/ComponentManager.h"
#include "krx/renderer/Renderer.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/StaticModules.h"
#include "tests/support/LogRecorder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

namespace VumoTest {

inline constexpr const char* renderThreadName = "Vumo Render Thr"; // as Linux keeps it: 15 bytes

// The names of this process's threads, as Linux keeps them.
inline QStringList threadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    return names;
}

// Runs a function once when the engine's modules fire the named loader event
// ("VumoLoaderEvent_PostLoad" or "VumoLoaderEvent_PreUnload").
class LoaderEventProbe
{
public:
    LoaderEventProbe(uint32_t event, std::function<void()> onEvent)
        : m_event(event)
        , m_onEvent(std::move(onEvent))
        , m_record{this, [](void* self, const IKRXComponentManager*) {
                       auto* probe = static_cast<LoaderEventProbe*>(self);
                       ++probe->m_calls;
                       probe->m_onEvent();
                   }}
    {
        KRXAddLoaderEventListener(KRXGetComponentManager(), event, &m_record);
    }
    // A probe whose event never came leaves no record behind.
    ~LoaderEventProbe()
    {
        KRXGetComponentManager()->removeListener(
            m_event == 0 ? "VumoLoaderEvent_PostLoad" : "VumoLoaderEvent_PreUnload", sizeof(m_record), &m_record);
    }
    LoaderEventProbe(const LoaderEventProbe&) = delete;
    LoaderEventProbe& operator=(const LoaderEventProbe&) = delete;

    int calls() const { return m_calls; }

private:
    uint32_t m_event;
    std::function<void()> m_onEvent;
    KRXLoaderEventListener m_record;
    int m_calls = 0;
};

// Interfaces that modules of the static table publish, from the first module to the last.
inline const char* const moduleInterfaces[] = {"IKRXBacktrace", "IKRXMemory",          "IKRXLogger",
                                        "IKRXRenderer",  "IKRXRenderDeviceHelper", "IKRXDataSource",
                                        "IKRXRenderBackend"};

inline bool engineLoaded()
{
    for (const char* name : moduleInterfaces)
        if (!KRXGetComponentManager()->hasInterface(name))
            return false;
    return true;
}

inline bool engineUnloaded()
{
    for (const char* name : moduleInterfaces)
        if (KRXGetComponentManager()->hasInterface(name))
            return false;
    return true;
}

// A shader cache registered by the test itself (its module is not among the static ones): it
// records each call with what the engine and the graphics context looked like at that moment.
struct ShaderCacheCall
{
    QString operation;
    QString path;
    bool engineLoaded;
    bool deviceSlotEmpty;
};
inline QList<ShaderCacheCall> shaderCacheCalls;

inline bool deviceSlotEmpty()
{
    void* renderer = nullptr;
    KRXGetComponentManager()->getInterface("IKRXRenderer", sizeof(IKRXRenderer), &renderer);
    const auto* table = static_cast<const IKRXRenderer*>(renderer);
    return !table->getDevice || table->getDevice(0) == nullptr;
}

inline int32_t recordShaderCacheCall(const char* operation, const char* path)
{
    shaderCacheCalls.append({QString::fromLatin1(operation), QString::fromUtf8(path), engineLoaded(), deviceSlotEmpty()});
    return 0;
}

class FakeShaderCache
{
public:
    // Stands in for the engine's shader cache module: it registers over the module's table once
    // the engine's modules have loaded.
    FakeShaderCache()
    {
        shaderCacheCalls.clear();
        static const KRXLoaderEventListener standIn{nullptr, [](void*, const IKRXComponentManager* manager) {
            const IKRXShaderCache table{[](const char* path) { return recordShaderCacheCall("save", path); },
                                        [](const char* path) { return recordShaderCacheCall("load", path); },
                                        nullptr};
            manager->registerInterface("IKRXShaderCache", sizeof(table), &table);
        }};
        KRXAddLoaderEventListener(KRXGetComponentManager(), 0, &standIn);
    }
    ~FakeShaderCache() { KRXGetComponentManager()->unregisterInterface("IKRXShaderCache", sizeof(IKRXShaderCache)); }
};

// Collects the application log for the fixture's lifetime.
class LoggingTest : public ::testing::Test
{
protected:
    LoggingTest()
        : recorder(new VornikTest::LogRecorder)
        , guard(recorder)
    {
    }

    QList<VornikTest::LoggedMessage> onChannel(const QString& channel) const
    {
        QList<VornikTest::LoggedMessage> result;
        for (const auto& message : recorder->messages)
            if (message.channel == channel)
                result.append(message);
        return result;
    }

    QSharedPointer<VornikTest::LogRecorder> recorder;
    Zelk::Core::Log::ScopedPushLogDelegate guard;
};

} // namespace VumoTest
