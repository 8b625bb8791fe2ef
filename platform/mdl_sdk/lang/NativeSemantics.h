#pragma once

#include <string>

namespace mdlrt::lang {

// Semantic code of a native function of a built-in module (::df's distribution functions
// have fixed codes; other natives share Semantic::Native).
int nativeSemantic(const std::string& moduleName, const std::string& simpleName);

// The MDL version (major * 100 + minor) that introduced a native function of a standard
// module, 0 for the ones every version has. Older modules do not see the newer ones.
int nativeSince(const std::string& moduleName, const std::string& simpleName);

} // namespace mdlrt::lang
