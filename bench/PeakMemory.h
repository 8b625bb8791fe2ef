#pragma once
// The peak memory of a benchmarked step: the resident set's high-water mark, reset before the
// step, over the resident set before it (Linux's /proc/self files).

#include <fstream>
#include <string>

namespace VornikBench {

// A "kB" field of /proc/self/status, in bytes.
inline double statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stod(line.substr(field.size() + 1)) * 1024.0;
    return 0.0;
}

// Starts a measurement: resets the high-water mark and returns the resident set now.
inline double startPeakMeasurement()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

// What the high-water mark rose above the resident set that startPeakMeasurement returned.
inline double peakSince(double before)
{
    return statusBytes("VmHWM") - before;
}

} // namespace VornikBench
