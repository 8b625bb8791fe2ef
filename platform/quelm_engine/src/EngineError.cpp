/*
 * Formats message text in two passes, first measuring the length and then writing into a string of
 * that size; a formatting failure gives an empty string.
 */
#include "platform/quelm_engine/src/EngineError.h"

#include <cstdarg>
#include <cstdio>

namespace Vornik::QuelmCpu {

std::string formatText(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    // Measuring uses up its argument list, hence the copy.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace Vornik::QuelmCpu
