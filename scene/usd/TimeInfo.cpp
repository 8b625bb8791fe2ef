/*
 * Visits the whole time codes of an animation range.
 */
#include "scene/usd/TimeInfo.h"

#include <cstdint>

namespace Zelk::SceneGraph {

void TimeInfo::forAllTimeCodes(const std::function<bool(UsdTimeCode)>& visitor) const
{
    if (!isValid()) {
        visitor(UsdTimeCode::Default());
        return;
    }
    const auto first = static_cast<std::int32_t>(startTimeCode);
    const auto last = static_cast<std::int32_t>(endTimeCode);
    // The 64-bit counter can step past the largest 32-bit end without overflow. A range of 1.5 to
    // 3.9 visits 1, 2 and 3.
    for (std::int64_t time = first; time <= last; ++time)
        if (!visitor(UsdTimeCode(double(time))))
            return;
}

} // namespace Zelk::SceneGraph
