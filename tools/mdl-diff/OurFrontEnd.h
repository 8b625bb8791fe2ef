// Our side of the comparison: loads modules into our MDL runtime, in this process.
#pragma once

#include <string>
#include <vector>

namespace MdlDiff {

// Loads each module of `modules` (MDL names) from the search root `root` into one runtime,
// and appends a line per module to `resultFile` as soon as it is known: "name\tok" or
// "name\terror\t<first error>". Runs in a child process of its own and ends it: exit code 0,
// or 2 when the runtime does not start (`pluginFolder` holds libmdl_sdk.so and its image plug-in).
[[noreturn]] void loadWithOurRuntime(const std::string& pluginFolder, const std::string& root, const std::vector<std::string>& modules,
                       const std::string& resultFile);

} // namespace MdlDiff
