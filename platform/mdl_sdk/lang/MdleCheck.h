#pragma once
// Whether the main module of an MDLE file stands on its own.

#include <string>
#include <vector>

namespace mdlrt::lang {

// Compiles `text` as the main module of an MDLE file on an otherwise empty system: the
// standard modules are its only imports. False with the compiler's errors when it does not
// compile.
bool mdleMainCompiles(const std::string& text, std::vector<std::string>& errors);

} // namespace mdlrt::lang
