#pragma once
// The program's own log channels: "App" for the actions, "Vornik" for start-up and services.

#include "core/log/Log.h"

namespace Vornik {

inline const Zelk::Core::Log::ChannelLogger appLog("App");
inline const Zelk::Core::Log::ChannelLogger vornikLog("Vornik");

} // namespace Vornik
