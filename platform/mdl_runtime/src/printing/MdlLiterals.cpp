// The literals and identifiers of printed MDL, which the module builder writes too.

#include "platform/mdl_runtime/src/printing/MdlPrinter.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <set>
#include <string>

namespace mdlrt {
namespace {

// The shortest text that reads back as `value`, with a decimal point so that it stays a
// floating-point literal.
template <class Real>
std::string decimalLiteral(Real value)
{
    // Without a precision argument, to_chars writes the fewest digits that read back exactly,
    // whatever the locale. It adds no terminator, so the text is built from the range up to
    // result.ptr. The value must be finite, since infinity and NaN come out as words.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // The point has to go before an exponent, not at the end: 1 becomes "1.0", 1e20 is written as
    // "1e+20" and becomes "1.0e+20", and 0.5 already has its point.
    const std::size_t exponent = text.find('e');
    if (text.find('.') == std::string::npos)
        text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
    return text;
}

} // namespace

// The parentheses keep the smallest int one operand: in "x * (-2147483647 - 1)" the product would
// otherwise bind first.
std::string MdlPrinter::intLiteral(mi::Sint32 value)
{
    // 2147483648 is no int: the smallest int is written as an expression.
    if (value == std::numeric_limits<mi::Sint32>::min())
        return "(-2147483647 - 1)";
    return std::to_string(value);
}

std::string MdlPrinter::floatLiteral(float value) { return decimalLiteral(value) + "f"; }

// Digits are the shortest for a double, so 0.1 gives "0.1d", but a float 0.1f widened by the
// caller gives "0.10000000149011612d".
std::string MdlPrinter::doubleLiteral(double value) { return decimalLiteral(value) + "d"; }

std::string MdlPrinter::stringLiteral(const std::string& value)
{
    std::string out = "\"";
    // Read as unsigned: where char is signed, bytes from 0x80 up would be negative, pass the test
    // for control codes and be escaped. This way UTF-8 sequences are copied byte for byte.
    for (unsigned char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Accepts 1 to 255 bytes that start with a letter and match no reserved word. The match is
// case-sensitive: "float3" is refused, "Float3" passes. The table is built once, on the first
// call.
bool MdlPrinter::isIdentifier(const std::string& name)
{
    // The reserved words of MDL 1.7 (section 5.6), kept as a table.
    // clang-format off
    static const std::set<std::string> reserved = {
        "annotation", "auto", "bool", "bool2", "bool3", "bool4", "break", "bsdf", "bsdf_measurement", "case", "cast",
        "catch", "char", "class", "color", "const", "const_cast", "continue", "default", "delete", "do", "double",
        "double2", "double3", "double4", "double2x2", "double2x3", "double2x4", "double3x2", "double3x3", "double3x4",
        "double4x2", "double4x3", "double4x4", "dynamic_cast", "edf", "else", "enum", "explicit", "export", "extern",
        "external", "false", "float", "float2", "float3", "float4", "float2x2", "float2x3", "float2x4", "float3x2",
        "float3x3", "float3x4", "float4x2", "float4x3", "float4x4", "for", "foreach", "friend", "goto", "graph",
        "hair_bsdf", "half", "half2", "half3", "half4", "half2x2", "half2x3", "half2x4", "half3x2", "half3x3",
        "half3x4", "half4x2", "half4x3", "half4x4", "if", "import", "in", "inline", "inout", "int", "int2", "int3",
        "int4", "intensity_mode", "intensity_power", "intensity_radiant_exitance", "lambda", "let", "light_profile",
        "long", "material", "material_emission", "material_geometry", "material_surface", "material_volume", "mdl",
        "module", "mutable", "namespace", "native", "new", "operator", "out", "package", "phenomenon", "private",
        "protected", "public", "reinterpret_cast", "return", "sampler", "shader", "short", "signed", "sizeof",
        "static", "static_cast", "string", "struct", "switch", "technique", "template", "texture_2d", "texture_3d",
        "texture_cube", "texture_ptex", "this", "throw", "true", "try", "typedef", "typeid", "typename", "uniform",
        "union", "unsigned", "using", "varying", "vdf", "virtual", "void", "volatile", "wchar_t", "while"};
    // clang-format on
    if (name.empty() || name.size() > 255 || reserved.count(name))
        return false;
    // Explicit ASCII ranges keep the answer independent of the locale and refuse every byte of a
    // non-ASCII character.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The empty name has returned already, so name[0] exists. This test is what refuses "_x" and
    // "2d", which the character test below would accept.
    if (!letter(name[0]))
        return false;
    // MDL 1.7, section 5.5: letters, digits and underscores, two underscores in a row too.
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

} // namespace mdlrt
