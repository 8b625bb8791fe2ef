#pragma once
// Reader of IES LM-63 photometric files (1986, 1991, 1995, 2002 layouts). Every count, angle
// and value is checked; a damaged or hostile file gives an error text, never a crash.

#include <string>
#include <string_view>
#include <vector>

namespace mdlrt {

struct IesData {
    int photometricType = 1;             // 1 type C, 2 type B, 3 type A (angles then in [-90, 90])
    std::vector<float> verticalAngles;   // degrees, ascending, within [0, 180] (type C)
    std::vector<float> horizontalAngles; // degrees, ascending, within [0, 360] (type C)
    std::vector<float> candela;          // horizontal-major: [h * vertical count + v], multiplier applied
};

// Empty error text on success.
std::string parseIes(std::string_view text, IesData& data);

} // namespace mdlrt
