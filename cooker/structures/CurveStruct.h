#pragma once
// The curve data of a "curve" filter node.

#include "cooker/structures/IntermStruct.h"

#include <boost/container/small_vector.hpp>
#include <boost/noncopyable.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <utility>

namespace Zelk::Cooker::Detail {

struct CurveNodePoint
{
    std::pair<float, float> position;
    std::pair<float, float> left;
    std::pair<float, float> right;
};

// The curve data of a "curve" filter node.
struct CurveStruct : IntermStruct,
                     boost::intrusive_ref_counter<CurveStruct, boost::thread_unsafe_counter>,
                     boost::noncopyable
{
    // Channel order: "curveluminance", "curvered", "curvegreen", "curveblue", "curvealpha".
    enum Channel { Luminance, Red, Green, Blue, Alpha, ChannelCount };

    CompNodeStruct* owner = nullptr;
    boost::container::small_vector<CurveNodePoint, 16> channels[ChannelCount];
    // "exposecurve" is true and the node has no input connection.
    bool exposed = false;
};

} // namespace Zelk::Cooker::Detail
