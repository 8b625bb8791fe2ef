#pragma once
// A time at which values are read or written, or the default time of non-sampled values.

#include <cmath>
#include <limits>

namespace Zelk::UsdValues {

// A time at which values are read or written; the default time code (NaN) stands for the
// values that are not time samples.
class UsdTimeCode
{
public:
    UsdTimeCode(double time = 0.0) : m_time(time) {}
    static UsdTimeCode Default() { return UsdTimeCode(std::numeric_limits<double>::quiet_NaN()); }

    bool IsDefault() const { return std::isnan(m_time); }
    double GetValue() const { return m_time; }

    // Two default time codes are equal; a default and a numeric time code never are.
    bool operator==(const UsdTimeCode& other) const
    {
        return IsDefault() ? other.IsDefault() : m_time == other.m_time;
    }
    bool operator!=(const UsdTimeCode& other) const { return !(*this == other); }

private:
    double m_time;
};

} // namespace Zelk::UsdValues
