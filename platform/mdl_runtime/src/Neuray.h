#pragma once
// The runtime's main interface and its life cycle: configuration and plug-ins before start,
// database, MDL factory and archive API between start and shutdown.

#include "mi/Runtime.h"

namespace mdlrt {

constexpr mi::Uint32 interfaceVersion = 47;
constexpr const char* productName = "Vornik MDL runtime";
constexpr const char* productVersion = "1.0.0";
constexpr const char* versionString = "1.0.0, 4.1, vornik-mdlrt, linux-x86-64";

// A new runtime (one reference for the caller).
mi::neuraylib::INeuray* createNeuray();
mi::neuraylib::IVersion* createVersion();

} // namespace mdlrt
