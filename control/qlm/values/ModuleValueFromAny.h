#pragma once
// A QLM constant held in a boost::any turned into a module value.

#include "module/Value.h"

#include <boost/any.hpp>

#include <memory>

namespace Zelk::QLMDataControl {

// A QLM constant as a module value: bool, Vec<float, 1..4> (float .. float4), unsigned int
// (int, the same 32 bits), Vec<int, 1..4> (int .. int4) and std::string, by exact held type;
// null for a null pointer, an empty value or any other type.
std::unique_ptr<Module::Value::Data> moduleDataFromAny(const boost::any* value);

} // namespace Zelk::QLMDataControl
