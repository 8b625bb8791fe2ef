#pragma once
// An axis-aligned box of three float axes, empty by default.

#include "scene/usdvalues/GfVec.h"

#include <limits>

namespace Zelk::UsdValues {

// An axis-aligned box of three float axes; empty when a minimum exceeds its maximum, as the
// default box is.
class GfRange3f
{
public:
    GfRange3f()
        : m_min(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()),
          m_max(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                -std::numeric_limits<float>::max())
    {
    }
    GfRange3f(const GfVec3f& min, const GfVec3f& max) : m_min(min), m_max(max) {}

    const GfVec3f& GetMin() const { return m_min; }
    const GfVec3f& GetMax() const { return m_max; }
    bool IsEmpty() const { return m_min[0] > m_max[0] || m_min[1] > m_max[1] || m_min[2] > m_max[2]; }
    GfVec3f GetMidpoint() const
    {
        return GfVec3f((m_min[0] + m_max[0]) * 0.5f, (m_min[1] + m_max[1]) * 0.5f, (m_min[2] + m_max[2]) * 0.5f);
    }

private:
    GfVec3f m_min;
    GfVec3f m_max;
};

// A float interval (a camera's clipping range).
class GfRange1f
{
public:
    GfRange1f() = default;
    GfRange1f(float min, float max) : m_min(min), m_max(max) {}
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }
    bool operator==(const GfRange1f& other) const { return m_min == other.m_min && m_max == other.m_max; }

private:
    float m_min = std::numeric_limits<float>::max();
    float m_max = -std::numeric_limits<float>::max();
};

} // namespace Zelk::UsdValues
