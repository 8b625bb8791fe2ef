#include "mdl/wrapper/generation/Identifiers.h"

#include "core/files/FileNames.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace Zelk::IRay {

namespace {

// Sorted, for a binary search.
constexpr std::string_view reservedWords[] = {
    "annotation", "auto", "bool", "bool2", "bool3", "bool4", "break", "bsdf", "bsdf_measurement", "case", "cast",
    "catch", "char", "class", "color", "const", "const_cast", "continue", "default", "delete", "do", "double",
    "double2", "double2x2", "double2x3", "double2x4", "double3", "double3x2", "double3x3", "double3x4", "double4",
    "double4x2", "double4x3", "double4x4", "dynamic_cast", "edf", "else", "enum", "explicit", "export", "extern",
    "external", "false", "float", "float2", "float2x2", "float2x3", "float2x4", "float3", "float3x2", "float3x3",
    "float3x4", "float4", "float4x2", "float4x3", "float4x4", "for", "foreach", "friend", "goto", "graph",
    "hair_bsdf", "half", "half2", "half2x2", "half2x3", "half2x4", "half3", "half3x2", "half3x3", "half3x4", "half4",
    "half4x2", "half4x3", "half4x4", "if", "import", "in", "inline", "inout", "int", "int2", "int3", "int4",
    "intensity_mode", "intensity_power", "intensity_radiant_exitance", "lambda", "let", "light_profile", "long",
    "material", "material_emission", "material_geometry", "material_surface", "material_volume", "mdl", "module",
    "mutable", "namespace", "native", "new", "operator", "out", "package", "phenomenon", "private", "protected",
    "public", "reinterpret_cast", "return", "sampler", "shader", "short", "signed", "sizeof", "static",
    "static_cast", "string", "struct", "switch", "technique", "template", "texture_2d", "texture_3d",
    "texture_cube", "texture_ptex", "this", "throw", "true", "try", "typedef", "typeid", "typename", "uniform",
    "union", "unsigned", "using", "varying", "vdf", "virtual", "void", "volatile", "wchar_t", "while"};

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool isReservedWord(const std::string& word)
{
    return std::binary_search(std::begin(reservedWords), std::end(reservedWords), std::string_view(word));
}

bool isIdentifier(const std::string& name)
{
    const auto kept = [](char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; };
    return !name.empty() && isAsciiLetter(name.front()) && std::all_of(name.begin(), name.end(), kept)
           && !isReservedWord(name);
}

std::string toIdentifier(const std::string& name, const std::string& prefix)
{
    const std::size_t first = name.find_first_not_of(" \t\r\n");
    const std::size_t last = name.find_last_not_of(" \t\r\n");
    std::string result;
    if (first != std::string::npos) {
        for (char c : std::string_view(name).substr(first, last - first + 1)) {
            const bool kept = isAsciiLetter(c) || (c >= '0' && c <= '9');
            if (kept)
                result += c;
            else if (result.empty() || result.back() != '_')
                result += '_';
        }
    }
    // The prefixes themselves ("material", "module") are reserved words.
    if (result.empty())
        return prefix + "_unnamed";
    if (!isAsciiLetter(result.front()) || isReservedWord(result))
        result = prefix + (result.front() == '_' ? "" : "_") + result;
    // The hexadecimal digits of a cut name keep it an identifier.
    return Zelk::Core::fittedFileName(result);
}

QString toFileBaseName(const QString& name)
{
    return QString::fromStdString(toIdentifier(name.toStdString(), "module"));
}

} // namespace Zelk::IRay
