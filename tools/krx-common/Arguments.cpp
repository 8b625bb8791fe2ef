// Parsing of the render-engine tools' command lines.
#include "tools/krx-common/Arguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/krx-common/ToolSession.h"

namespace KrxTools {

namespace {

bool listed(std::initializer_list<const char*> names, const std::string& argument)
{
    return std::find_if(names.begin(), names.end(), [&](const char* name) { return argument == name; }) != names.end();
}

} // namespace

// The pointer refers into options, so it holds only until options changes.
const std::string* Arguments::option(const char* name) const
{
    for (const auto& [key, value] : options)
        if (key == name)
            return &value;
    return nullptr;
}

std::vector<std::string> Arguments::all(const char* name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : options)
        if (key == name)
            values.push_back(value);
    return values;
}

// On false, out keeps what was read before the bad option.
bool parse(const std::vector<std::string>& arguments, std::initializer_list<const char*> names, Arguments* out,
           std::initializer_list<const char*> flags)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("--", 0) != 0) {
            out->positional.push_back(argument);
            continue;
        }
        if (listed(flags, argument)) {
            out->options.emplace_back(argument, "1");
            continue;
        }
        // A name as the last argument has no value left to take and fails like an unknown one.
        if (!listed(names, argument) || i + 1 == arguments.size()) {
            std::fprintf(stderr, "%s: unknown or incomplete option %s\n", toolName, argument.c_str());
            return false;
        }
        // The next argument is taken as the value whatever it looks like, even if it begins with
        // "--"; ++i keeps it from being read again.
        out->options.emplace_back(argument, arguments[++i]);
    }
    return true;
}

bool parseCount(const std::string& text, uint32_t* out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // *end catches trailing text such as "12a". A number too large for strtoul comes back as
    // ULONG_MAX and "-1" wraps to it, so the upper limit refuses both.
    if (text.empty() || *end || value == 0 || value > 0x10000000ul)
        return false;
    *out = uint32_t(value);
    return true;
}

bool parseSize(const std::string& text, uint32_t* width, uint32_t* height)
{
    const size_t x = text.find('x');
    // "1920x1080" splits at index 4. A second 'x' stays in the height and fails there. On false,
    // width may already be written.
    return x != std::string::npos && parseCount(text.substr(0, x), width) && parseCount(text.substr(x + 1), height) &&
           *width <= 16384 && *height <= 16384;
}

} // namespace KrxTools
