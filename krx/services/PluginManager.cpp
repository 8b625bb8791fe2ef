#include "krx/services/PluginManager.h"

#include <initializer_list>

#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/platform/DynamicLibrary.h"

namespace {

IKRXLogger* pluginLogger = nullptr;

// The name as given, then with the platform's library suffix; the first that loads wins.
void* pluginLoadLibrary(const IKRXMemory* memory, const char* name)
{
    if (!name || !memory || !memory->scratch)
        return nullptr;
    alignas(16) char buffer[1024];
    memory->scratch->init(buffer, sizeof buffer);
    void* library = nullptr;
    for (const char* pattern : {"%s", "%s.so"}) {
        if ((library = Zelk::KRX::Platform::openLibrary(memory->scratch->format(buffer, pattern, name))))
            break;
    }
    memory->scratch->release(buffer);
    return library;
}

KRXModuleEntry pluginEntry(void* library)
{
    return reinterpret_cast<KRXModuleEntry>(Zelk::KRX::Platform::librarySymbol(library, "KRXEntryPoint_main"));
}

void pluginLoad(const IKRXComponentManager* manager, const char* name)
{
    IKRXMemory* memory = nullptr;
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    void* library = pluginLoadLibrary(memory, name);
    if (KRXModuleEntry entry = pluginEntry(library))
        entry(manager, 0);
    // The reference is kept on purpose: what the library registered stays valid until exit.
}

int32_t pluginUnload(const IKRXComponentManager* manager, const char* name)
{
    IKRXMemory* memory = nullptr;
    krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
    void* library = pluginLoadLibrary(memory, name);
    KRXModuleEntry entry = pluginEntry(library);
    if (!entry) {
        if (library)
            Zelk::KRX::Platform::closeLibraryReference(library);
        return 0;
    }
    entry(manager, 1);
    return Zelk::KRX::Platform::closeLibraryReference(library) ? 1 : 0;
}

constexpr IKRXPluginManager pluginManagerTable = {pluginLoad, pluginUnload};

} // namespace

void krxPluginManagerModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        manager->registerInterface("IKRXPluginManager", sizeof(IKRXPluginManager), &pluginManagerTable);
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &pluginLogger);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXPluginManager", sizeof(IKRXPluginManager));
        pluginLogger = nullptr;
    }
}
