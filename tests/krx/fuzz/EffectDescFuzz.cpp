// A Nimbrel effect description (TOML) through the parser as the loader reads a file, then the
// include lines of its shader sources through the include handler, as a shader build asks for
// them (no loader: the embedded shader library). Nothing may crash, read out of bounds or reach
// undefined behaviour, in our code or in toml++.
#include "krx/nimbrel/NimbrelEffectDescParser.h"
#include "krx/nimbrel/NimbrelShaderIncludes.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KRXNimbrelEffectDescLoaderModule;
    // The loader ends the file's bytes with a NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.push_back('\0');
    KRXNimbrelEffectDesc desc;
    if (!parseEffectDesc(desc, text, "fuzz.toml"))
        return 0;
    for (const auto& [name, source] : desc.shaderSources) {
        std::istringstream lines(source);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t open = line.find("#include \"");
            const std::size_t close = open == std::string::npos ? open : line.find('"', open + 10);
            if (close == std::string::npos)
                continue;
            const std::string requested = line.substr(open + 10, close - open - 10);
            if (void* result = resolveShaderInclude(requested.c_str(), name.c_str()))
                releaseIncludeResult(result, nullptr);
        }
    }
    return 0;
}
