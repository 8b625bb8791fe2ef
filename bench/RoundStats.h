#pragma once
// What the interleaved-rounds benchmarks print beside each ratio: the median of a case's
// rounds and the machine's load while they ran.

#include <algorithm>
#include <fstream>
#include <vector>

namespace VornikBench {

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The one-minute load average.
inline double loadAverage()
{
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

} // namespace VornikBench
