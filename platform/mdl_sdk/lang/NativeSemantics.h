#pragma once

#include <string>

namespace mdlrt::lang {

// Semantic code of a native function of a built-in module (::df's distribution functions
// have fixed codes; other natives share Semantic::Native).
int nativeSemantic(const std::string& moduleName, const std::string& simpleName);

} // namespace mdlrt::lang
