/*
 * Collects times by node uid and works out total, smallest and largest on demand: changes only set
 * a flag, and the next statistics getter does one pass over the figures.
 */
#include "control/qlm/renders/GraphProfilingData.h"

#include <algorithm>

namespace Zelk::QLMDataControl {

// A write through the returned reference after the statistics were read needs
// invalidateStatistics. The reference may not outlast the next insertion into the hash.
float& GraphProfilingData::addTime(unsigned int uid, float time)
{
    stale = true;
    float& entry = times[uid];
    entry += time;
    return entry;
}

float& GraphProfilingData::setTime(unsigned int uid, float time)
{
    stale = true;
    float& entry = times[uid];
    entry = time;
    return entry;
}

void GraphProfilingData::mergeFrom(const GraphProfilingData& other)
{
    // Replaces, does not add: 2 here and 3 in other give 3.
    for (auto it = other.times.cbegin(); it != other.times.cend(); ++it)
        times[it.key()] = it.value();
    stale = true;
    emit profilingDataChanged();
}

float GraphProfilingData::getTime(unsigned int uid) const
{
    return times.value(uid, 0.0f);
}

float GraphProfilingData::getTotalTime()
{
    updateStatistics();
    return total;
}

float GraphProfilingData::getMinTime()
{
    updateStatistics();
    return minimum;
}

float GraphProfilingData::getMaxTime()
{
    updateStatistics();
    return maximum;
}

void GraphProfilingData::updateStatistics()
{
    if (!stale)
        return;
    stale = false;
    total = 0.0f;
    minimum = 0.0f;
    maximum = 0.0f;
    // The first figure sets both bounds; starting from 0, times of 3 and 5 would give a minimum of
    // 0.
    bool first = true;
    for (const float time : times) {
        total += time;
        minimum = first ? time : std::min(minimum, time);
        maximum = first ? time : std::max(maximum, time);
        first = false;
    }
}

} // namespace Zelk::QLMDataControl
