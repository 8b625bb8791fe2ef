#pragma once
// spdlog's messages forwarded to the application log, its default logger kept off standard output.

#include <memory>
#include <optional>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
} // namespace spdlog

namespace Zelk::Core::Log {
class ChannelLogger;
}

namespace Zelk::VumoUtils {

// The application log level of an spdlog level (spdlog::level::level_enum as int): warn is a
// warning, err and critical are errors, off is not forwarded (empty), every other level is info.
std::optional<int> logLevelOfSpdLevel(int spdlogLevel);

// A sink that hands each message's payload alone (no pattern), read as Latin-1, to the channel.
// The channel must outlive the sink.
[[nodiscard]] std::shared_ptr<spdlog::sinks::sink> makeChannelSink(const Core::Log::ChannelLogger& channel);

// spdlog's own default logger writes to standard output, which holds only the application log:
// removes every sink of the default logger except the one that forwards to the application log.
void silenceDefaultSpdLogger();

// On its first call only: adds a channel sink for the channel to the logger's sinks and keeps
// it for the rest of the process. Later calls do nothing, whatever they name.
void redirectSpdLogger(spdlog::logger& logger, const Core::Log::ChannelLogger& channel);

// Redirects spdlog's default logger to the channel "Internal"; without a default logger, logs
// "Default Spd logger not found." there instead.
void redirectDefaultSpdLogger();

// The spdlog route, then the USD diagnostics route (minimum level info when verbose, else
// warning). Both stay installed until the process ends.
void setupLogRedirections(bool verbose);

} // namespace Zelk::VumoUtils
