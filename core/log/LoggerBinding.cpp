/*
 * Routes what a Logger's streams flush into LogMgr::log, translating the severity into a log level
 * on the way.
 */
#include "core/log/LoggerBinding.h"

#include "core/log/Log.h"

namespace Zelk::Core::Log {

void bindLogger(Zelk::Logger& logger, const QString& name)
{
    // Capturing the name by value lets the sink outlive the caller's string.
    logger.setSink([name](Zelk::Logger::LogSeverity severity, const std::string& source, const std::string& text) {
        // Whatever is neither Info nor Warning is logged as Error.
        const int level = severity == Zelk::Logger::Info ? Info : severity == Zelk::Logger::Warning ? Warning : Error;
        LogMgr::log(level, name + QString::fromStdString(source), QString::fromStdString(text));
    });
}

std::unique_ptr<Zelk::Logger> createLogger(const QString& name)
{
    auto logger = std::make_unique<Zelk::Logger>();
    bindLogger(*logger, name);
    return logger;
}

} // namespace Zelk::Core::Log
