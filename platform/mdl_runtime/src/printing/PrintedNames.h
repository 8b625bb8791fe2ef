#pragma once
// The parts of MDL names the printer and the condition rewriting take apart.

#include <string>
#include <string_view>

namespace mdlrt {

// "::a::b::f(float)" -> "::a::b::f"; "T[](...)" stays "T[]".
inline std::string withoutSignature(std::string_view mdlName)
{
    if (mdlName.starts_with("T[]"))
        return "T[]";
    return std::string(mdlName.substr(0, mdlName.find('(')));
}

// "::a::b::s" -> "::a::b"; "" for built-in names.
inline std::string scopeOf(const std::string& qualified)
{
    const std::size_t end = qualified.rfind("::");
    return end == std::string::npos || end == 0 ? std::string() : qualified.substr(0, end);
}

inline std::string simpleOf(const std::string& qualified)
{
    const std::size_t end = qualified.rfind("::");
    return end == std::string::npos ? qualified : qualified.substr(end + 2);
}

inline std::string moduleDbName(const std::string& mdlModule) { return "mdl" + mdlModule; }

} // namespace mdlrt
