/*
 * Turns the records of a linked graph into engine nodes, in graph order, by choosing a family
 * parser from each record's kind. The first record that has no parser or fails to parse ends the
 * run, and the list is emptied before the error is returned. A caller therefore gets one node per
 * record or none.
 */
#include "platform/quelm_engine/src/nodes/NodeParsers.h"

#include "platform/quelm_engine/src/NodeKinds.h"

namespace Vornik::QuelmCpu {

namespace {

using Parser = std::unique_ptr<EngineNode> (*)(RecordReader&);

// The family parser of each kind our linker writes; null for the kinds it never writes
// (its fallback kinds arrive as uniform colour).
Parser parserOf(uint8_t kind)
{
    switch (kind) {
    case 6: case 7: case 12: case 13:
        return parseBasicNode;
    case 0: case 1: case 2: case 3: case 29: case 30: case 31: case 38: case 39: case 44: case 45:
        return parsePointNode;
    case 4: case 5: case 18: case 19: case 20: case 21: case 22: case 23: case 26: case 27:
        return parseFilterNode;
    case 14: case 15: case 16: case 17: case 24: case 25: case 37:
        return parseWarpNode;
    case 42: case 43:
        return parseDistanceNode;
    case 10: case 11: case 32: case 33: case 34: case 35:
        return parseResourceNode;
    case 40: case 41:
        return parseProcessorNode;
    case 8: case 9:
        return parseFxMapNode;
    // Kinds 28, 36 and everything above 45 end up here, and parseNodes turns the null into an
    // error.
    default:
        return nullptr;
    }
}

} // namespace

EngineError parseNodes(const LinkedGraph& graph, EngineNodes& nodes)
{
    nodes.clear();
    nodes.reserve(graph.nodes.size());
    for (uint32_t number = 0; number < graph.nodes.size(); ++number) {
        const uint8_t kind = graph.nodes[number].kind;
        const Parser parser = parserOf(kind);
        if (!parser) {
            // The name lookup can give null, which must not reach the %s, hence the substitute
            // text below.
            const char* name = nodeKindName(kind);
            nodes.clear();
            return engineError(QuelmStatus_InvalidLinkedBuffer,
                               formatText("node %u has kind %u (%s), which this engine does not render", number, kind,
                                          name ? name : "unknown"),
                               {number, kind});
        }
        RecordReader reader(graph, number);
        std::unique_ptr<EngineNode> node = parser(reader);
        // Both checks are needed: a parser can return a node although a read failed, or return
        // null without the reader holding an error to quote.
        if (!node || !reader.ok()) {
            const std::string message = reader.ok() ? formatText("node %u: its record was refused", number)
                                                    : reader.error();
            nodes.clear();
            return engineError(QuelmStatus_InvalidLinkedBuffer, "linked buffer refused: " + message, {number, kind});
        }
        // Nodes are appended without gaps, so a node's position in the list equals its number in
        // the graph.
        nodes.push_back(std::move(node));
    }
    return {};
}

} // namespace Vornik::QuelmCpu
