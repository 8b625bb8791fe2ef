#pragma once
// Wall and process-CPU seconds of the timed steps of a benchmark, per iteration: the
// benchmarks that compare a step with an in-run reference time only the step itself (not
// the untimed preparations around it) and quote CPU time beside wall time, which is steadier
// on a loaded machine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace VornikBench {

struct StepSeconds
{
    double wall = 0.0;
    double cpu = 0.0;
};

inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Times the steps between start() and add() on both clocks.
class StepClock
{
public:
    void start()
    {
        m_wallStart = std::chrono::steady_clock::now();
        m_cpuStart = processCpuSeconds();
    }
    void add()
    {
        m_total.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wallStart).count();
        m_total.cpu += processCpuSeconds() - m_cpuStart;
    }
    StepSeconds perIteration(const benchmark::State& state) const
    {
        const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        return {m_total.wall / n, m_total.cpu / n};
    }

private:
    std::chrono::steady_clock::time_point m_wallStart;
    double m_cpuStart = 0.0;
    StepSeconds m_total;
};

} // namespace VornikBench
