/*
 * Names the XML elements that open a graph and those counted inside one, each with its bound from
 * PackageCounts.
 */
#include "package/io/PackageCounts.h"

#include <array>
#include <string_view>

namespace Zelk::QLMData {

namespace {

constexpr std::array<std::string_view, 5> graphs{"graph", "mdl_graph", "function", "dynamicValue", "paramsGraph"};
constexpr std::array<Core::XmlCountedElement, 6> counted{{
    {"compNode", "nodes", PackageCounts::MaxNodes},
    {"mdl_node", "nodes", PackageCounts::MaxNodes},
    {"paramNode", "nodes", PackageCounts::MaxNodes},
    {"paramsGraphNode", "nodes", PackageCounts::MaxNodes},
    {"connection", "connections", PackageCounts::MaxConnections},
    {"paramsArrayCell", "cells", PackageCounts::MaxCells},
}};

} // namespace

Core::XmlCountVocabulary PackageCounts::vocabulary()
{
    // Both arrays have static storage, so a vocabulary that merely refers to them stays valid
    // after the return.
    return {graphs, counted};
}

} // namespace Zelk::QLMData
