#pragma once
// The record parsers, one per family of node kinds, that the node factory dispatches to.

#include "platform/quelm_engine/src/nodes/EngineNode.h"

namespace Vornik::QuelmCpu {

// One parser per family of kinds; each reads the record after its 4 header bytes and
// returns null after reader.fail() when the record is damaged. NodeFactory dispatches.
std::unique_ptr<EngineNode> parseBasicNode(RecordReader& reader);     // 6, 7, 12, 13
std::unique_ptr<EngineNode> parsePointNode(RecordReader& reader);     // 0-3, 29-31, 38, 39, 44, 45
std::unique_ptr<EngineNode> parseFilterNode(RecordReader& reader);    // 4, 5, 18-23, 26, 27
std::unique_ptr<EngineNode> parseWarpNode(RecordReader& reader);      // 14-17, 24, 25, 37
std::unique_ptr<EngineNode> parseDistanceNode(RecordReader& reader);  // 42, 43
std::unique_ptr<EngineNode> parseResourceNode(RecordReader& reader);  // 10, 11, 32-35
std::unique_ptr<EngineNode> parseProcessorNode(RecordReader& reader); // 40, 41
std::unique_ptr<EngineNode> parseFxMapNode(RecordReader& reader);     // 8, 9

} // namespace Vornik::QuelmCpu
