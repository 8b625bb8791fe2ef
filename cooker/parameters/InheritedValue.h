#pragma once
// The resolved inheritable base parameters of a node or graph, as the cache shares them.

#include "cooker/parameters/DynamicProgram.h"
#include "cooker/structures/ParamValue.h"

#include <boost/container/flat_map.hpp>

#include <memory>
#include <optional>
#include <string>

namespace Zelk::Cooker::Detail {

// One resolved inheritable base parameter ("outputsize", "format", "pixelsize",
// "pixelratio", "tiling", "randomseed") of a node or graph.
struct InheritedValue
{
    // Neither the structure nor anything it inherits from sets it: the value is the
    // description default. Only steers the propagation.
    bool isDefault = false;
    // The constant, or the constant part of a dynamic value (codes 16, 32, 512).
    InheritedParamValue value;
    // The bytecode when the value depends on engine inputs.
    std::optional<DynamicProgram> program;
};

// Resolved values by parameter identifier; shared by a structure and the object path cache.
// One sorted block per structure, looked up by C string without building a key: the writer
// reads several values of every node, and a tree of separately allocated entries per node
// made those reads miss the cache once graphs grew to thousands of nodes.
using InheritedValueMap = boost::container::flat_map<std::string, InheritedValue, std::less<>>;
using InheritedValueMapPtr = std::shared_ptr<InheritedValueMap>;

// A stored map is stale, and never reused by a later cook, when one of its programs has the
// Volatile flag.
bool isStale(const InheritedValueMap& values);

} // namespace Zelk::Cooker::Detail
