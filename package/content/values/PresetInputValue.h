#pragma once

// The value of a preset input as a boost::any, like a graph input's default but for
// preset inputs: COLOR and GRAYSCALE carry no value, INTEGER1 also takes an unsigned int.

#include <boost/any.hpp>

namespace Zelk::QLMData {

namespace Content {
struct PresetInput;
}

// Written directly (the preset input is filled before it joins the tree); every success
// installs a new constant. False, with nothing changed, when the code has no value type or
// the held type does not fit it.
[[nodiscard]] bool setPresetInputValue(Content::PresetInput& input, const boost::any& value);
// Empty when the code has no value type or the value is not a constant of its class.
boost::any presetInputValueToAny(const Content::PresetInput& input);

} // namespace Zelk::QLMData
