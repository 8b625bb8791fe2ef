// Checks function bodies whose uniformity settles only through long chains of assignments:
// each case's time against the same chain of half the length (the growth exponent) and
// against the chain written in the order its values flow (the in-run reference).
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace mdlrt::lang;

// A loop whose body assigns v<n> = v<n-1> down to v0 = a varying value: written in reverse,
// each value reaches the next variable only in the next iteration.
std::string chainModule(int length, bool reverse)
{
    std::string s = "mdl 1.7;\nimport ::state::*;\n\nexport float f(int n)\n{\n";
    for (int i = 0; i <= length; ++i)
        s += "    float v" + std::to_string(i) + " = 0.0;\n";
    s += "    for (int k = 0; k < n; ++k) {\n";
    for (int j = 0; j < length; ++j) {
        const int i = reverse ? length - j : j + 1;
        s += "        v" + std::to_string(i) + " = v" + std::to_string(i - 1) + ";\n";
    }
    s += "        v0 = state::position().x;\n    }\n    return v" + std::to_string(length) + ";\n}\n";
    return s;
}

// Seconds to check the module; the standard modules it imports are loaded before the clock.
double checkSeconds(const std::string& text, benchmark::State& state)
{
    ModuleLoader loader;
    Diagnostics prep;
    loader.load("::state", prep);
    Diagnostics diags;
    const auto start = std::chrono::steady_clock::now();
    const SemanticModule* m = loader.loadFromSource("::chain", {text, "chain.mdl"}, diags);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!m)
        state.SkipWithError(diags.all().empty() ? "check failed" : diags.all().front().text().c_str());
    return took.count();
}

void BM_ReverseChain(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const std::string reverse = chainModule(length, true);
    const std::string half = chainModule(length / 2, true);
    const std::string forward = chainModule(length, false);
    double full = 0, halved = 0, reference = 0;
    for (auto _ : state) {
        const double t = checkSeconds(reverse, state);
        state.SetIterationTime(t);
        full += t;
        halved += checkSeconds(half, state);
        reference += checkSeconds(forward, state);
    }
    state.counters["exponent"] = std::log(full / halved) / std::log(2.0);
    state.counters["x_forward"] = full / reference;
}
BENCHMARK(BM_ReverseChain)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
