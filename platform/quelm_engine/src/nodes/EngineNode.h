#pragma once
// One parsed node record with everything its kernel needs, rendered without reading it again.

#include "platform/quelm_engine/src/EngineError.h"
#include "platform/quelm_engine/src/nodes/NodeHeader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Vornik::QuelmCpu {

class NodeRenderContext;

// One parsed node record: everything its kernel needs, read and checked at handle creation.
// render runs on a scheduler thread and may use the engine's task arena for parallel rows;
// it never reads the record again.
class EngineNode {
public:
    explicit EngineNode(const NodeHeader& header) : header_(header) {}
    virtual ~EngineNode() = default;
    EngineNode(const EngineNode&) = delete;
    EngineNode& operator=(const EngineNode&) = delete;

    const NodeHeader& header() const { return header_; }
    // Value processors give a value instead of an image.
    virtual bool producesValue() const { return false; }
    // The tail piece of the linked graph whose pixels the node's render reads (a raw bitmap),
    // if any: the handle's last computation gives its pages back once no node reads the
    // node's result again.
    virtual std::optional<uint32_t> sourcePiece() const { return std::nullopt; }
    virtual EngineError render(NodeRenderContext& context) const = 0;

protected:
    NodeHeader header_;
};

using EngineNodes = std::vector<std::unique_ptr<EngineNode>>;

// Parses every node record of the graph; a damaged record or a kind this engine refuses
// gives status 3 and a message naming the node.
EngineError parseNodes(const LinkedGraph& graph, EngineNodes& nodes);

} // namespace Vornik::QuelmCpu
