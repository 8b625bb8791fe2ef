#pragma once
// Semantic codes of native functions and the MDL versions that introduced them or their parameters.

#include <string>

namespace mdlrt::lang {

// Semantic code of a native function of a built-in module (::df's distribution functions
// have fixed codes; other natives share Semantic::Native).
int nativeSemantic(const std::string& moduleName, const std::string& simpleName);

// The MDL version (major * 100 + minor) that introduced a native function or an annotation of a
// standard module (for some overloads only: those with that return type or first parameter type,
// or with exactly those parameter types, "color,color,bsdf"), 0 for the ones every version has.
// Older modules do not see the newer ones.
int nativeSince(const std::string& moduleName, const std::string& simpleName, const std::string& returnType,
                const std::string& parameterTypes);

// The MDL version that added a parameter to a built-in function ("material", "texture_2d") or
// a standard module's function ("::df::sheen_bsdf"); 0 when every version has it. Older modules
// may not pass arguments to it.
int parameterSince(const std::string& function, const std::string& parameter);

} // namespace mdlrt::lang
