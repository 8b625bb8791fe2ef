#pragma once
// The binary interface between the runtime and its plug-in libraries (image codecs, ...).
// A plug-in exports `mdlrt_plugin_factory`; the runtime calls it once with its ABI version
// and keeps the returned plug-in until the library goes.

#include "mi/BaseInterface.h"

namespace mdlrt {

constexpr mi::Uint32 pluginAbiVersion = 1;
constexpr const char* pluginEntryName = "mdlrt_plugin_factory";

class IRuntime_plugin : public mi::base::IInterface {
public:
    MI_INTERFACE_ID(mi::base::IInterface, 0x7C5E2A40, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3040ULL)
    virtual const char* get_name() const = 0;
    // "image" for image codecs.
    virtual const char* get_type() const = 0;
};

// Null when the plug-in does not support that ABI version.
using PluginFactory = mi::base::IInterface* (*)(mi::Uint32 abiVersion);

} // namespace mdlrt
