#pragma once

// Small compiled assemblies for the linker's tests, built word by word.

#include "tests/package/io/AssemblyBuilder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace LinkerTest {

struct GraphSpec
{
    GraphSpec(std::vector<uint32_t> outputUids, std::vector<std::pair<uint32_t, uint32_t>> inputRecords,
              std::vector<uint32_t> nodeHeaders = {2, 12}, std::vector<uint32_t> producingNodes = {})
        : outputs(std::move(outputUids))
        , inputs(std::move(inputRecords))
        , nodes(std::move(nodeHeaders))
        , outputNodes(std::move(producingNodes))
    {
    }

    std::vector<uint32_t> outputs;
    std::vector<std::pair<uint32_t, uint32_t>> inputs; // {type, uid}
    // Header word of each node (kind in bits 0-7).
    std::vector<uint32_t> nodes;
    // Node index named by each output's description (0 when not given).
    std::vector<uint32_t> outputNodes;
};

// One graph: unpacked data holds the node table, the output pairs, the node headers and
// one value word per input (float types only are used here).
inline std::vector<uint32_t> assemblyWords(const GraphSpec& graph, uint32_t contentId = 77)
{
    const uint32_t nodeCount = uint32_t(graph.nodes.size());
    const uint32_t outputTable = 4 * nodeCount;
    const uint32_t nodeData = outputTable + 8 * uint32_t(graph.outputs.size());
    const uint32_t valueData = nodeData + 4 * nodeCount;
    std::vector<uint32_t> unpacked;
    for (uint32_t i = 0; i < nodeCount; ++i)
        unpacked.push_back(nodeData + 4 * i);
    for (size_t i = 0; i < graph.outputs.size(); ++i) {
        unpacked.push_back(0x00012345);
        unpacked.push_back(i < graph.outputNodes.size() ? graph.outputNodes[i] : 0);
    }
    unpacked.insert(unpacked.end(), graph.nodes.begin(), graph.nodes.end());
    for (size_t i = 0; i < graph.inputs.size(); ++i)
        unpacked.push_back(0x3F800000);
    const std::vector<uint32_t> definition =
        VornikTest::definitionWords(graph.outputs, graph.inputs, {{false, 0, 0, nodeCount, 0, outputTable, valueData}});
    return VornikTest::buildAssembly({{{{1, unpacked}, {2, definition}}}}, 9, contentId);
}

inline std::string assemblyBytes(const GraphSpec& graph, uint32_t contentId = 77)
{
    const std::vector<uint32_t> words = assemblyWords(graph, contentId);
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

} // namespace LinkerTest
