/*
 * Starts the MDL runtime for tests and records its log. StartedWrapperRuntime takes the manager
 * through init, configure and start, each step only if the one before succeeded, and its
 * destructor stops and unloads it. The recorder is handed over before init, so the messages of a
 * refused start can be read as well.
 */
#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "tests/support/TestPaths.h"

#include <ostream>

namespace VornikTest {

// Asks for a function first and for a material only when there is none, so a null result means
// that neither manager has the name. The context itself must not be null.
std::shared_ptr<Zelk::IRay::Definition> loadedDefinition(Zelk::IRay::Context* context, const std::string& dbName)
{
    if (auto function = context->getFunctionDefinitionMgr()->getFunctionDefinitionBySignature(dbName))
        return function;
    return context->getMaterialDefinitionMgr()->getMaterialDefinition(dbName);
}

std::string runtimeFolder()
{
    return binDir() + "/plugins/mdl";
}

void PrintTo(const MdlLogEntry& entry, std::ostream* out)
{
    *out << '{' << entry.severity << ", \"" << entry.category << "\", \"" << entry.text << "\"}";
}

void RecordingDelegate::message(const char* text, const char* category, int severity)
{
    // A null text or category is stored as an empty string, because building a std::string from
    // null is undefined.
    std::lock_guard lock(mutex);
    recorded.push_back({text ? text : "", category ? category : "", severity});
}

// Returns a copy made under the lock, since another thread may append while the caller reads.
std::vector<MdlLogEntry> RecordingDelegate::entries() const
{
    std::lock_guard lock(mutex);
    return recorded;
}

std::vector<std::string> RecordingDelegate::texts() const
{
    // Takes no lock here: entries() does, and locking this non-recursive mutex twice in one thread
    // would be undefined.
    std::vector<std::string> result;
    for (const MdlLogEntry& entry : entries())
        result.push_back(entry.text);
    return result;
}

void RecordingDelegate::clear()
{
    std::lock_guard lock(mutex);
    recorded.clear();
}

StartedWrapperRuntime::StartedWrapperRuntime()
    : manager(std::make_unique<Zelk::IRay::IRayMgr>())
{
    Zelk::IRay::IRayMgr::InitParams params;
    params.sdkPath = runtimeFolder();
    params.logDelegates.push_back(log);
    // As the program does: the image plug-in beside the library, then the start.
    Zelk::IRay::IRayMgr::SDKConfig config;
    config.plugins = {0};
    // The tests ask started() whether it ran; a refusal is in the recorded log.
    if (manager->init(params) == Zelk::IRay::IRayMgr::InitOk && manager->configure(config))
        (void)manager->start(false);
}

StartedWrapperRuntime::~StartedWrapperRuntime()
{
    // A runtime that did not start has nothing to stop.
    (void)manager->stop(false);
    (void)manager->unload();
}

bool StartedWrapperRuntime::started() const
{
    return manager->isStarted();
}

Zelk::IRay::IRayContext* StartedWrapperRuntime::context() const
{
    // Null when the manager's context is null or of another type.
    return dynamic_cast<Zelk::IRay::IRayContext*>(manager->getContext());
}

} // namespace VornikTest
