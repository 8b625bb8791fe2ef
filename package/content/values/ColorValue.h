#pragma once
// A colour vector with the spot colour its owner names, as it travels inside boost::any.

#include "data/attribute/Vec.h"

#include <string>

namespace Zelk::Data {

// A colour vector together with the spot colour that its owner names. It only travels
// inside boost::any; in the content tree the vector is a constant and the spot colour is
// kept apart in the owner's spotColorInfo.
template <class V>
struct Color
{
    V value{};
    unsigned int spotColorBookId = 0; // 0: no spot colour
    std::string spotColorId;

    // Components as floats compare (NaN never equal), then the spot colour byte-wise.
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace Zelk::Data
