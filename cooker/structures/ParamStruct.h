#pragma once
// One parameter value of a node, graph or FX-map record while it is cooked.

#include "cooker/structures/IntermStruct.h"
#include "cooker/structures/ParamValue.h"

#include <boost/noncopyable.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <cstdint>

namespace Zelk::QLMData::Desc {
struct DescParameter;
}

namespace Zelk::Cooker::Detail {

// Type codes of a ParamStruct besides the constant codes: no value, a function graph, a
// resource.
enum ParamStructType : std::uint32_t {
    NoParamValue = 0,
    DynamicParamValue = 1,
    ResourceParamValue = 2,
};

// One parameter value of a node, a graph or an FX-map data record.
struct ParamStruct : IntermStruct,
                     boost::intrusive_ref_counter<ParamStruct, boost::thread_unsafe_counter>,
                     boost::noncopyable
{
    ParametersBaseStruct* owner = nullptr; // the structure whose map holds it; null for function-node data
    std::uint32_t relativeTo = 0;          // 0xFFFFFFFF when the package gives none
    const QLMData::Desc::DescParameter* desc = nullptr;
    std::uint32_t type = NoParamValue; // the type code of value (ParamStructType or a constant code)
    ParamValue value;
};

using ParamStructPtr = boost::intrusive_ptr<ParamStruct>;

} // namespace Zelk::Cooker::Detail
