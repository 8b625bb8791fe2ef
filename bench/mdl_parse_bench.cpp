// Parses and checks a generated MDL module of a few MB; reports the source throughput.
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/Parser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace mdlrt::lang;

// Structs, functions with loops and switches, constants and layered materials, repeated.
std::string generateModule(int units)
{
    std::string s = "mdl 1.7;\nimport ::math::*;\nimport ::df::*;\nimport ::anno::*;\n\n";
    for (int i = 0; i < units; ++i) {
        const std::string n = std::to_string(i);
        s += "export struct s_" + n + " { float a = 1.0; int b = 2; float3 c = float3(0.5); };\n";
        s += "export const float c_" + n + " = 1.0 + 2.0 * " + n + ".0;\n";
        s += "export float f_" + n + "(float x, int n = 3, s_" + n + " v = s_" + n + "())\n"
             "[[ anno::description(\"function " + n + "\") ]]\n{\n"
             "    float acc = x + c_" + n + ";\n"
             "    for (int k = 0; k < n; ++k) {\n"
             "        acc = acc * 0.5 + v.a * float(k);\n"
             "        if (acc > 10.0)\n            break;\n    }\n"
             "    switch (n) {\n    case 0: acc += 1.0; break;\n    default: acc -= 1.0;\n    }\n"
             "    return math::max(acc, 0.0) + v.c.x;\n}\n";
        s += "export material m_" + n + "(color tint = color(0.5), float r = 0.3 [[ anno::hard_range(0.0, 1.0) ]]) = let {\n"
             "    bsdf d = df::diffuse_reflection_bsdf(tint: tint);\n"
             "} in material(surface: material_surface(scattering: df::weighted_layer(weight: r,\n"
             "    layer: df::simple_glossy_bsdf(roughness_u: r), base: d)));\n\n";
    }
    return s;
}

const std::string& source()
{
    static const std::string text = generateModule(4000);
    return text;
}

// One untimed parse first: the allocator's pages are touched before the clock runs, as the
// memcpy baseline's target is.
void warmUp(const std::string& text)
{
    Diagnostics diags;
    Parser parser(text, "bench.mdl", diags);
    benchmark::DoNotOptimize(parser.parseModule().get());
}

void BM_ParseOnly(benchmark::State& state)
{
    const std::string& text = source();
    warmUp(text);
    for (auto _ : state) {
        Diagnostics diags;
        Parser parser(text, "bench.mdl", diags);
        auto module = parser.parseModule();
        benchmark::DoNotOptimize(module.get());
        if (diags.hasErrors())
            state.SkipWithError("parse errors");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// Parse and check; the standard modules it imports are loaded before the clock runs.
void BM_ParseAndCheck(benchmark::State& state)
{
    const std::string& text = source();
    warmUp(text);
    for (auto _ : state) {
        state.PauseTiming();
        auto loader = std::make_unique<ModuleLoader>();
        Diagnostics prep;
        for (const char* m : {"::math", "::df", "::anno"})
            loader->load(m, prep);
        state.ResumeTiming();
        Diagnostics diags;
        const SemanticModule* m = loader->loadFromSource("::bench", {text, "bench.mdl"}, diags);
        benchmark::DoNotOptimize(m);
        if (!m)
            state.SkipWithError(diags.all().empty() ? "check failed" : diags.all().front().text().c_str());
        state.PauseTiming();
        loader.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["source_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseAndCheck)->Unit(benchmark::kMillisecond);

// Baseline of the same run: copying the text once.
void BM_Memcpy(benchmark::State& state)
{
    const std::string& text = source();
    std::string copy(text.size(), '\0'); // written once: warm, as the parsers' pages are
    for (auto _ : state) {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Memcpy);

} // namespace
