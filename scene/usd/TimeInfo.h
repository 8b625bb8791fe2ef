#pragma once
// The animation range of a stage: start and end time codes and the two rates.

#include "scene/usdvalues/UsdValues.h"

#include <functional>

namespace Zelk::SceneGraph {

// The animation range of a stage: start and end time codes and the two rates.
struct TimeInfo {
    double startTimeCode = 0.0;
    double endTimeCode = 0.0;
    double timeCodesPerSecond = 0.0;
    double framesPerSecond = 0.0;

    // Start at least 0 and at most the end (false for a NaN start or end).
    bool isValid() const { return startTimeCode >= 0.0 && startTimeCode <= endTimeCode; }
    // Calls the visitor with each integer time code of a valid range (start and end truncated
    // toward zero, both included) until it returns false; an invalid range gives one call
    // with the default time code.
    void forAllTimeCodes(const std::function<bool(UsdTimeCode)>& visitor) const;
};

} // namespace Zelk::SceneGraph
