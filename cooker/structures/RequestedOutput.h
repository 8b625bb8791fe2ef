#pragma once
// A requested output of one node seen through its instance path.

#include "data/object/NodeInstancePath.h"

#include <cstdint>

namespace Zelk::Cooker::Detail {

// A requested output of one node: the node as seen through its instance path, the uid of
// the output and the number of the request.
struct RequestedOutput
{
    Data::NodeInstancePath path;
    std::uint32_t outputUid = 0;
    std::int32_t requestId = -1;
};

} // namespace Zelk::Cooker::Detail
