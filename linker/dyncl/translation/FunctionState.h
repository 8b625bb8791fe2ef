#pragma once
// What the translation of one function knows of it, and its component groups.

#include "linker/dyncl/translation/ComponentGraph.h"

#include <cstdint>
#include <vector>

namespace Dyx::Linker::Detail::DynCl {

// What the translation of one function needs to know about it, and its component groups
// (all groups live here, indexed; entries and edges point into them, so the vector is sized
// before a graph is built and never grows during it).
struct FunctionState {
    uint32_t outputBase = 0;
    uint32_t purpose = 0;
    bool valueOnly = false;
    uint32_t randomState = 0xFFFFFFFF;   // state variable of the random generator; -1 none yet
    std::vector<ComponentGroup> groups;
    uint32_t outputGroup = 0;

    // Output base, purpose and value-only mode are the caller's.
    void reset()
    {
        randomState = 0xFFFFFFFF;
        groups.clear();
    }
};

} // namespace Dyx::Linker::Detail::DynCl
