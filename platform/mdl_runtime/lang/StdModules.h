#pragma once
// The MDL text of the standard modules and ::base embedded in the library.

#include <string>
#include <vector>

namespace mdlrt::lang {

// MDL text of the modules embedded in the library (standard modules and ::base), or null.
const char* embeddedModuleSource(const std::string& mdlName);
// Their names, in name order.
std::vector<std::string> embeddedModuleNames();

} // namespace mdlrt::lang
