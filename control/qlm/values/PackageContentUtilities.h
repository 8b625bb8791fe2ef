#pragma once

// Value-type questions about compositing nodes and parameters, and the walk over a
// package's content.

#include <cstdint>
#include <functional>
#include <optional>

namespace Zelk::Data {
class BaseObject;
}

namespace Zelk::QLMData::Content {
struct CompNode;
}

namespace Zelk::QLMDataControl {

class ParameterController;

// BOOLEAN, INTEGER1..4, FLOAT1..4 and STRING (isSingleValueType).
bool isValueType(int type);
// The value type of the node's first output: COLOR gives FLOAT4, GRAYSCALE FLOAT1, a boolean,
// integer or float type itself; anything else (STRING included), or no output, none.
std::optional<int> getNodeOutputValueType(const QLMData::Content::CompNode* node);
// A value type as it is; otherwise the node's first output decides (resolveSingleType).
std::optional<int> resolveValueType(int type, const QLMData::Content::CompNode* node);
// Whether the parameter may take a function graph: a main-set parameter whose description
// does not say "disableFunction", of a value type or of a mask that holds the node's output
// value type.
bool canHaveFunction(const ParameterController* parameter, const QLMData::Content::CompNode* node);
// Calls visitor on object, then (depth permitting, depth - 1 each level) on the packages of
// a packages list, the content of a package and the content of a group, in list order;
// false as soon as the visitor answers false.
bool visitPackageContent(const Data::BaseObject* object, const std::function<bool(const Data::BaseObject*)>& visitor,
                         std::uint32_t depth = UINT32_MAX);

} // namespace Zelk::QLMDataControl
