#pragma once
// The MDL text of the standard modules and ::base embedded in the library.

#include <string>

namespace mdlrt::lang {

// MDL text of the modules embedded in the library (standard modules and ::base), or null.
const char* embeddedModuleSource(const std::string& mdlName);

} // namespace mdlrt::lang
