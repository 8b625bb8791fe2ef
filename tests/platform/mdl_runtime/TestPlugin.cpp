// A minimal plug-in of the runtime, loaded by the plug-in tests.

#include "platform/mdl_runtime/src/PluginAbi.h"

namespace {

class TestPlugin final : public mi::base::Interface_implement<mdlrt::IRuntime_plugin> {
public:
    const char* get_name() const override { return "test_plugin"; }
    const char* get_type() const override { return "image"; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) mi::base::IInterface* mdlrt_plugin_factory(mi::Uint32 abiVersion)
{
    return abiVersion == mdlrt::pluginAbiVersion ? new TestPlugin() : nullptr;
}
