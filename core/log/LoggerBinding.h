#pragma once
// Sends the messages of an engine-side Logger into the application's log.

#include "core/log/StreamLogger.h"

#include <QString>

#include <memory>

namespace Zelk::Core::Log {

// Sends a Logger's messages into the application's log on the channel name + source.
void bindLogger(Zelk::Logger& logger, const QString& name);
std::unique_ptr<Zelk::Logger> createLogger(const QString& name);

} // namespace Zelk::Core::Log
