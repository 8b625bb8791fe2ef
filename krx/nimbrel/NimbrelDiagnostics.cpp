/*
 * Turns a type-erased fmt argument list into one string, which lives until the logger's log call
 * has returned.
 */
#include "krx/nimbrel/NimbrelDiagnostics.h"

#include <string>

namespace KRXNimbrelEffectDescLoaderModule {

void logFormatted(const IKRXLogger* logger, uint32_t level, const char* category, fmt::string_view format,
                  fmt::format_args args)
{
    if (!logger || !logger->log)
        return;
    const std::string text = fmt::vformat(format, args);
    logger->log(level, category, "%s", text.c_str());
}

} // namespace KRXNimbrelEffectDescLoaderModule
