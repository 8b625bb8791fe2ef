// A plug-in library for the loader tests: registers "IKRXTestPlugin" (one counter per phase).
#include <cstdint>

#include "krx/ComponentManager.h"

namespace {

struct TestPluginCounts {
    uint64_t loads;
    uint64_t unloads;
};

TestPluginCounts testPluginCounts{};

} // namespace

extern "C" __attribute__((visibility("default"))) void KRXEntryPoint_main(const IKRXComponentManager* manager,
                                                                          uint32_t phase)
{
    if (phase == 0) {
        ++testPluginCounts.loads;
        manager->registerInterface("IKRXTestPlugin", sizeof testPluginCounts, &testPluginCounts);
    } else if (phase == 1) {
        ++testPluginCounts.unloads;
        // Publish the final counts before withdrawing, so the host can read them on a listener.
        manager->addListener("IKRXTestPlugin.unloaded", sizeof testPluginCounts, &testPluginCounts);
        manager->unregisterInterface("IKRXTestPlugin", sizeof testPluginCounts);
    }
}
