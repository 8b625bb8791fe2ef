/*
 * Routes spdlog output into the application log. A sink attached to spdlog's default logger
 * translates each message's level, drops messages that have no counterpart and passes the rest to
 * a channel. Silencing recognises that sink by its type and leaves it in place, so it may run
 * before or after the redirection. Setup attaches the sink first and then installs the USD route.
 */
#include "rendering/vumo/SpdLogRedirection.h"

#include "core/log/Log.h"
#include "rendering/vumo/UsdDiagnostics.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace Zelk::VumoUtils {

namespace {

const Core::Log::ChannelLogger internalChannel("Internal");

// base_sink holds its mutex while sink_it_ runs, so messages from several threads arrive one at a
// time, and the channel must not log back through this same sink.
class ChannelSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit ChannelSink(const Core::Log::ChannelLogger& channel)
        : m_channel(channel)
    {
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        const std::optional<int> level = logLevelOfSpdLevel(message.level);
        if (!level)
            return;
        // The payload is not null-terminated, so its length is passed along.
        m_channel.log(*level, QString::fromLatin1(message.payload.data(), qsizetype(message.payload.size())));
    }

    // Nothing is buffered here, but base_sink declares this pure virtual.
    void flush_() override {}

private:
    const Core::Log::ChannelLogger& m_channel;
};

} // namespace

std::optional<int> logLevelOfSpdLevel(int spdlogLevel)
{
    switch (spdlogLevel) {
    case spdlog::level::warn:
        return Core::Log::Warning;
    case spdlog::level::err:
    case spdlog::level::critical:
        return Core::Log::Error;
    // Needs its own case, or default would forward it as info, as it does trace and debug.
    case spdlog::level::off:
        return std::nullopt;
    default:
        return Core::Log::Info;
    }
}

std::shared_ptr<spdlog::sinks::sink> makeChannelSink(const Core::Log::ChannelLogger& channel)
{
    return std::make_shared<ChannelSink>(channel);
}

void silenceDefaultSpdLogger()
{
    const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger();
    if (logger)
        std::erase_if(logger->sinks(), [](const spdlog::sink_ptr& sink) {
            return dynamic_cast<const ChannelSink*>(sink.get()) == nullptr;
        });
}

void redirectSpdLogger(spdlog::logger& logger, const Core::Log::ChannelLogger& channel)
{
    // Built once under the thread-safe initialisation of statics; the logger keeps a second
    // reference in its sink list.
    static const std::shared_ptr<spdlog::sinks::sink> sink = [&] {
        std::shared_ptr<spdlog::sinks::sink> created = makeChannelSink(channel);
        logger.sinks().push_back(created);
        return created;
    }();
}

void redirectDefaultSpdLogger()
{
    const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger();
    if (!logger) {
        internalChannel.warning(QStringLiteral("Default Spd logger not found."));
        return;
    }
    redirectSpdLogger(*logger, internalChannel);
}

void setupLogRedirections(bool verbose)
{
    redirectDefaultSpdLogger();
    installUsdDiagnosticDelegate(verbose ? Core::Log::Info : Core::Log::Warning, verbose);
}

} // namespace Zelk::VumoUtils
