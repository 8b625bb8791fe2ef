// Answers "--help" and "-h" of a developer tool: its usage on standard output, exit code 0.
#pragma once

#include <cstdio>
#include <cstring>

namespace VornikTools {

// True, after writing the usage to standard output, when an argument before "--" asks for
// help; a tool then returns 0 (and never reads "--help" as a file name).
inline bool answerHelp(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

} // namespace VornikTools
