// Prints a stored module of a few MB as MDL text (the writer behind export_module); the
// reference is parsing the printed text in the same run.
#include "platform/mdl_runtime/lang/ImpexpApi.h"
#include "platform/mdl_runtime/lang/Parser.h"
#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/printing/MdlPrinter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using mi::base::Handle;

// Structs, enums, expression functions and materials with shared sub-expressions, repeated.
std::string generateModule(int units)
{
    std::string s = "mdl 1.7;\nimport ::df::*;\nimport ::anno::*;\nimport ::state::*;\n\n";
    for (int i = 0; i < units; ++i) {
        const std::string n = std::to_string(i);
        // The unit's index ends each name, since enum values share the module's scope with
        // everything else: unit 7 declares e_7 with a_7 and b_7, and s_7 then uses e_7 and b_7 for
        // a default.
        s += "export enum e_" + n + " { a_" + n + " = 1, b_" + n + " = 2 };\n";
        s += "export struct s_" + n + " { float a = 1.0; e_" + n + " k = b_" + n + "; float3 c = float3(0.5); };\n";
        s += "export float f_" + n + "(float x, s_" + n + " v = s_" + n + "()) [[ anno::description(\"function " + n
             + "\") ]] = x * v.a + v.c.y;\n";
        // The let variable w calls this unit's function and is used three times, in both tints and
        // as the layer weight; tint * w is also written out twice.
        s += "export material m_" + n + "(color tint = color(0.5), float r = 0.3 [[ anno::hard_range(0.0, 1.0) ]]) = let {\n"
             "    float w = f_" + n + "(r) * state::normal().z;\n"
             "    bsdf d = df::diffuse_reflection_bsdf(tint: tint * w);\n"
             "} in material(surface: material_surface(scattering: df::weighted_layer(weight: w,\n"
             "    layer: df::simple_glossy_bsdf(roughness_u: r, tint: tint * w), base: d)));\n\n";
    }
    return s;
}

// Built once for both benchmarks: the module goes through a temporary file into the database and
// is printed from there. An empty printed text marks a failed load or print.
struct Stored {
    // Declared before the transaction, so it is destroyed after it.
    Handle<mdlrt::ElementDatabase> database{new mdlrt::ElementDatabase()};
    Handle<mi::neuraylib::ITransaction> transaction;
    std::string printed;

    Stored()
    {
        // The process id keeps runs at the same time out of each other's folder.
        const fs::path folder = fs::temp_directory_path() / ("mdl_print_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before load_module looks for it.
        std::ofstream(folder / "bench.mdl") << generateModule(3000);
        Handle<mdlrt::lang::ImpexpApi> impexp(new mdlrt::lang::ImpexpApi([folder] { return std::vector<std::string>{folder.string()}; },
                                                                         [] { return std::vector<std::string>{}; }));
        transaction = database->createTransaction();
        Handle<mdlrt::ExecutionContext> context(new mdlrt::ExecutionContext());
        impexp->storeBuiltins(transaction.get(), context.get());
        const mi::Sint32 loaded = impexp->load_module(transaction.get(), "::bench", context.get());
        // The source is gone before the first print, so the printer has only the transaction to
        // work from.
        fs::remove_all(folder);
        mdlrt::MdlPrinter printer(transaction.get(), {});
        // A negative load result skips the print, and clearing drops whatever a failed print had
        // already written.
        if (loaded < 0 || !printer.printModule("mdl::bench", printed))
            printed.clear();
    }
};

Stored& stored()
{
    static Stored s;
    return s;
}

void BM_PrintModule(benchmark::State& state)
{
    // The first call does the whole setup, here ahead of the timed loop.
    Stored& s = stored();
    if (s.printed.empty()) {
        state.SkipWithError("the module did not load or print");
        return;
    }
    for (auto _ : state) {
        mdlrt::MdlPrinter printer(s.transaction.get(), {});
        // A fresh string each round, so its growth is part of the measured time.
        std::string text;
        benchmark::DoNotOptimize(printer.printModule("mdl::bench", text));
    }
    // Counts the printed text, not the generated source, as the parsing reference does, so the two
    // rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(s.printed.size()));
    state.counters["MB"] = double(s.printed.size()) / 1e6;
}
BENCHMARK(BM_PrintModule)->Unit(benchmark::kMillisecond);

// Reference: parsing the text the printer wrote.
void BM_ParsePrinted(benchmark::State& state)
{
    const std::string& text = stored().printed;
    for (auto _ : state) {
        // New diagnostics each round, so hasErrors speaks of this parse alone.
        mdlrt::lang::Diagnostics diags;
        mdlrt::lang::Parser parser(text, "bench.mdl", diags);
        auto module = parser.parseModule();
        benchmark::DoNotOptimize(module.get());
        if (diags.hasErrors())
            state.SkipWithError("parse errors");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParsePrinted)->Unit(benchmark::kMillisecond);

} // namespace
