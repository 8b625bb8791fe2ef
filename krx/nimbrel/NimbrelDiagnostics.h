#pragma once
// The message family of the Nimbrel effect-description loader: a fixed fmt literal and its
// arguments are formatted once and handed to the engine logger as data ("%s"), so a "%" in a
// path or a compiler's text reaches the sinks unchanged. Nothing is formatted without a logger
// that has a log operation.
#include <cstdint>
#include <utility>

#include <fmt/core.h>

#include "krx/services/Logger.h"

namespace KRXNimbrelEffectDescLoaderModule {

inline constexpr const char* loaderCategory = "KRXNimbrelEffectDescLoader";
inline constexpr const char* deviceVisitorCategory = "NimbrelDeviceVisitor";

// Formats `format` with `args` and logs the text; does nothing without a log operation.
void logFormatted(const IKRXLogger* logger, uint32_t level, const char* category, fmt::string_view format,
                  fmt::format_args args);

template <typename... Args>
void logMessage(const IKRXLogger* logger, uint32_t level, const char* category, fmt::format_string<Args...> format,
                Args&&... args)
{
    if (!logger || !logger->log)
        return;
    logFormatted(logger, level, category, fmt::string_view(format), fmt::make_format_args(args...));
}

template <typename... Args>
void logError(const IKRXLogger* logger, const char* category, fmt::format_string<Args...> format, Args&&... args)
{
    logMessage(logger, KRX_LOG_ERROR, category, format, std::forward<Args>(args)...);
}

template <typename... Args>
void logWarning(const IKRXLogger* logger, const char* category, fmt::format_string<Args...> format, Args&&... args)
{
    logMessage(logger, KRX_LOG_WARNING, category, format, std::forward<Args>(args)...);
}

} // namespace KRXNimbrelEffectDescLoaderModule
