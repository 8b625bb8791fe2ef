#pragma once
// One output of a graph while it is cooked.

#include "cooker/structures/IntermStruct.h"
#include "cooker/structures/UsageView.h"

#include <boost/container/small_vector.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <cstdint>

namespace Zelk::Cooker::Detail {

// One output of a graph.
struct GraphOutputStruct : IntermStruct,
                           boost::intrusive_ref_counter<GraphOutputStruct, boost::thread_unsafe_counter>
{
    GraphStruct* graph = nullptr;
    std::uint32_t uid = 0;
    const char* identifier = nullptr;
    std::uint32_t rootFormat = 0; // from the graph's root-output entry, when there is one
    std::uint32_t mipmaps = 1;    // likewise
    std::uint32_t type = 0;       // type code; the output descriptor writer sets the output node's type
    std::uint32_t format = 0;     // engine image format of an image output, set by the descriptor writer
    std::uint32_t engineType = 0; // 5 for an image output, else the value code; set by the descriptor writer
    const char* group = nullptr;
    const char* visibleIf = nullptr;
    const char* label = nullptr; // the identifier stands in for a null or empty label
    const char* description = nullptr;
    const char* userTag = nullptr;
    boost::container::small_vector<UsageView, 1> usages;
    std::uint64_t index = 0; // position in GraphStruct::outputs
};

using GraphOutputStructPtr = boost::intrusive_ptr<GraphOutputStruct>;

} // namespace Zelk::Cooker::Detail
