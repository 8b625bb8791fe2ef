// The other side: the conforming compiler (`bin/mdlc` of the reference folder), many modules
// a call, read the way `mdl-check` reads it (errors and their notes count, warnings do not).
// The further lines of a message that quotes code belong to it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace MdlDiff {

// Runs the compiler on `modules` below `root` in a child process, its output into `output`
// (with `emptyFolder` as its working folder); never returns.
[[noreturn]] void runReferenceCompiler(const std::filesystem::path& reference, const std::filesystem::path& root,
                                       const std::vector<std::string>& modules, const std::filesystem::path& emptyFolder,
                                       const std::filesystem::path& output);

struct ReferenceVerdicts {
    std::map<std::string, std::string> errors; // module -> "" (ok) or its first error line
    // An error line that names no module of the call (or a file outside them): the verdicts
    // of a call of several modules are then unsure.
    std::string unattributed;
};

ReferenceVerdicts readReferenceOutput(const std::filesystem::path& output, const std::filesystem::path& root,
                                      const std::vector<std::string>& modules, int exitCode);

} // namespace MdlDiff
