#pragma once
// The inputs and outputs of a cooked or read-back graph.

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Dyx::DataRendering {

// One input of a cooked or read-back graph.
struct CookedGraphInput
{
    QString identifier;
    std::uint32_t uid = 0;
    QString pkgUrl; // empty when the source gives none
};

// One output of a cooked or read-back graph.
struct CookedGraphOutput
{
    std::string identifier; // UTF-8
    std::uint32_t uid = 0;
    QString pkgUrl;
    int format = 0;
    int width = 0;
    int height = 0;
    int mipmaps = 0;
    bool dynamicSize = false;
};

// What a graph proxy links: the binary assembly with its inputs and outputs. An empty binary
// means that there is nothing to link.
struct CookedGraph
{
    std::vector<CookedGraphOutput> outputs;
    std::vector<CookedGraphInput> inputs;
    // The graph's inputs whose defaults became constants of the binary, by identifier, with the
    // parameters they fixed: an engine input given them changes nothing.
    std::map<std::string, std::set<std::string>> cookTimeInputs;
    std::string binary;
    // What the cook reported at error level: the assembly links, but lacks what failed.
    std::vector<QString> errors;
};

} // namespace Dyx::DataRendering
