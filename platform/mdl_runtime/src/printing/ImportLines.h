#pragma once
// The import lines a printed module starts with.

#include <set>
#include <string>
#include <vector>

namespace mdlrt {

// The lines of `imports` ("import ::m::x;", "import ::m::*;") in their order, without the
// imports of single entities of a module that is imported whole as well: the whole import
// makes them accessible already, and a module is imported once.
std::vector<std::string> importLines(const std::set<std::string>& imports);

} // namespace mdlrt
