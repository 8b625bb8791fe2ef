#pragma once
// The gradient data of a "gradient" filter node.

#include "cooker/structures/IntermStruct.h"

#include <boost/container/small_vector.hpp>
#include <boost/noncopyable.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

namespace Zelk::Cooker::Detail {

struct GradientNodeKey
{
    float position = 0.0f;
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // red, green, blue, alpha
    float midpoint = 0.0f;
};

// The gradient data of a "gradient" filter node.
struct GradientStruct : IntermStruct,
                        boost::intrusive_ref_counter<GradientStruct, boost::thread_unsafe_counter>,
                        boost::noncopyable
{
    CompNodeStruct* owner = nullptr;
    boost::container::small_vector<GradientNodeKey, 16> keys;
};

} // namespace Zelk::Cooker::Detail
