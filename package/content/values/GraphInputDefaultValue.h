#pragma once

// The default value of a graph input as a boost::any whose held type follows the input's
// type code; FLOAT3 and FLOAT4 values may be colours naming a spot colour.

#include <boost/any.hpp>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMData {

namespace Content {
struct ParamInput;
}

// Recorded in the context. True when the default (and a colour's spot colour) now equals
// value; false when value does not fit the type code. Any value but a colour of the
// input's own colour code drops the spot colour first, also when it is then refused.
// Equal values are left in place without a record.
bool setParamInputDefaultValue(Data::ModificationContext& context, Content::ParamInput& input, const boost::any& value);
// The same decisions written directly, for an input outside the data tree; an equal value
// is replaced by a new constant all the same.
bool setParamInputDefaultValue(Content::ParamInput& input, const boost::any& value);
// Empty when the input holds no constant of its code's class; bool false for a code that
// has no value type.
boost::any paramInputDefaultValueToAny(const Content::ParamInput& input);

} // namespace Zelk::QLMData
