// Linking for the SSE2 CPU platform (0x13) through graph rendering's linkAssembly, each against
// the cook of the same graph in the same run (the reference: goal link time <= cook time).
// BM_Link links the cooked 10,000-node chain (range(1) = 1) and fan-in (0) of the cooker
// benchmark; its counters are link_ms, cook_ms (the best of three cooks before the timing)
// and link_per_cook. BM_LinkFunction links the blend whose "opacitymult" is a written function
// graph of 10,000 nodes as native code (range(1) = 0), or of 4,000 nodes as function programs
// (1: the program writer refuses rows nested deeper than 4,096, and the graph is one chain), and
// reports the function rows compiled per second beside the same two counters.
// BM_PixelBody evaluates one pixel-processor body (two float inputs, products, a sine, a
// floor, a lerp) over 4,096 pixels as native code (mode 3, called as the engine calls it: the
// records are prepared once, then per pixel the two input slots are written, the function is
// called through its ms_abi pointer and its output read), and, in the same run before the
// timing, as a function program through the interpreter and as the same formula written in
// C++ (compiled by g++ with the benchmark); its counters give the cost per pixel of each and
// the ratios interpreter/native (goal >= 10) and native/C++ (goal <= 4). One call computes
// one pixel (default width 1); the native figure includes the call.

#include "cooker/GeneratedGraphs.h"
#include "image/CpuFeatures.h"
#include "tests/linker/support/FunctionBlockBuilder.h"
#include "tests/linker/support/ProgramWriterHarness.h"
#include "tests/linker/support/SseTestFunction.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/io/PackageReader.h"
#include "rendering/graph/CookOutputs.h"
#include "rendering/graph/Linking.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using LinkClock = std::chrono::steady_clock;

struct CookedGraph
{
    std::string assembly;
    double cookSeconds = 0;
};

// Writes the package, reads it and cooks its graph deterministically three times; the best
// time is the reference of the link. An empty assembly after a failure.
CookedGraph cookPackageText(const QByteArray& text)
{
    CookedGraph cooked;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.qlm"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return cooked;
    file.close();
    Zelk::QLMDataControl::PackageReader reader;
    auto list = std::make_unique<Zelk::QLMData::Content::PackagesList>();
    auto* package = reader.read(QUrl::fromLocalFile(path), nullptr, nullptr, {}, nullptr, nullptr,
                                Zelk::QLMDataControl::PackageReader::NoBackup)
                        .release();
    if (!package)
        return cooked;
    list->content.pushBackWithoutHistory(package);
    auto* graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(package->content.itemAt(0));
    Dyx::DataRendering::CookServices services;
    services.dataDescriptions = Zelk::QLMDataControl::DataDescAccessor::instance();
    cooked.cookSeconds = 1e30;
    for (int round = 0; round < 3; ++round) {
        Zelk::Cooker::OutList outputs;
        outputs.addGraph(graph);
        const auto start = LinkClock::now();
        Dyx::DataRendering::CookResult result =
            Dyx::DataRendering::runCooker(outputs, &outputs.suppliedOutputs(), {}, {}, services, 3 | 0x40);
        cooked.cookSeconds = std::min(cooked.cookSeconds, std::chrono::duration<double>(LinkClock::now() - start).count());
        cooked.assembly = std::move(result.assembly);
        if (cooked.assembly.empty())
            return cooked;
    }
    return cooked;
}

// Links the assembly once per iteration; the counters compare it with the cook.
void linkRepeatedly(benchmark::State& state, const CookedGraph& cooked, const Dyx::DataRendering::LinkRequest& request,
                    double rows)
{
    if (cooked.assembly.empty()) {
        state.SkipWithError("the cook failed");
        return;
    }
    double seconds = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const auto start = LinkClock::now();
        Dyx::DataRendering::LinkResult result = Dyx::DataRendering::linkAssembly(cooked.assembly, 0x13, request);
        seconds += std::chrono::duration<double>(LinkClock::now() - start).count();
        if (result.buffer.empty()) {
            state.SkipWithError("the link wrote no buffer (its messages are on the \"Linker\" log)");
            return;
        }
        bytes = result.buffer.size;
    }
    const double linkSeconds = seconds / double(state.iterations());
    state.counters["link_ms"] = linkSeconds * 1000;
    state.counters["cook_ms"] = cooked.cookSeconds * 1000;
    state.counters["link_per_cook"] = linkSeconds / cooked.cookSeconds;
    state.counters["linked_bytes"] = double(bytes);
    if (rows > 0)
        state.counters["rows_per_s"] = rows / linkSeconds;
}

void BM_Link(benchmark::State& state)
{
    const CookedGraph cooked = cookPackageText(VornikBench::packageText(int(state.range(0)), state.range(1) != 0));
    linkRepeatedly(state, cooked, {}, 0);
}

void BM_LinkFunction(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const CookedGraph cooked = cookPackageText(VornikBench::functionGraphPackageText(rows, true));
    Dyx::DataRendering::LinkRequest request;
    request.programs = state.range(1) != 0;
    linkRepeatedly(state, cooked, request, rows);
}

// The pixel body: sin((u*u + v*v) * 2pi) * 0.5 + floor(u * 8) * 0.1 + lerp(u, v, 0.3).
constexpr std::uint32_t PixelU = 501, PixelV = 502, PixelCount = 4096;

float pixelBodyCpp(float u, float v)
{
    return std::sin((u * u + v * v) * 6.2831855f) * 0.5f + std::floor(u * 8.0f) * 0.1f + (u + (v - u) * 0.3f);
}

LinkerTest::FunctionBlockBuilder pixelBodyRows()
{
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    LinkerTest::FunctionBlockBuilder b;
    b.row(2, 4, {}, {PixelU});                     // 0 u
    b.row(2, 4, {}, {PixelV});                     // 1 v
    b.row(20, 4, {0, 0});                          // 2 u*u
    b.row(20, 4, {1, 1});                          // 3 v*v
    b.row(18, 4, {2, 3});                          // 4
    b.row(0, 4, {}, {bits(6.2831855f)});           // 5
    b.row(20, 4, {4, 5});                          // 6
    b.row(39, 4, {6});                             // 7 sin
    b.row(0, 4, {}, {bits(0.5f)});                 // 8
    b.row(20, 4, {7, 8});                          // 9
    b.row(0, 4, {}, {bits(8.0f)});                 // 10
    b.row(20, 4, {0, 10});                         // 11
    b.row(36, 4, {11});                            // 12 floor
    b.row(0, 4, {}, {bits(0.1f)});                 // 13
    b.row(20, 4, {12, 13});                        // 14
    b.row(18, 4, {9, 14});                         // 15
    b.row(0, 4, {}, {bits(0.3f)});                 // 16
    b.row(47, 4, {0, 1, 16});                      // 17 lerp
    b.row(18, 4, {15, 17});                        // 18 the result
    return b;
}

double secondsSince(LinkClock::time_point start)
{
    return std::chrono::duration<double>(LinkClock::now() - start).count();
}

void BM_PixelBody(benchmark::State& state)
{
    namespace DynCl = Dyx::Linker::Detail::DynCl;
    namespace PT = Dyx::Linker::Detail::ProgramTests;
    std::vector<float> us(PixelCount), vs(PixelCount);
    for (std::uint32_t k = 0; k < PixelCount; ++k) {
        us[k] = float(k % 64) / 64.0f;
        vs[k] = float(k / 64) / 64.0f;
    }
    auto block = pixelBodyRows();
    const Dyx::Vuv::ParameterBlockReader reader = block.read();

    // Native: compiled for mode 3 with SSE4.1 when this machine has it.
    const std::uint32_t sse41 = (Zelk::Maths::getCpuFeatureFlags() & Zelk::Maths::CPU_SSE41) ? 1 : 0;
    DynCl::SseTestFunction function(3, sse41);
    function.c().compileFunction(reader, 0, 0);
    function.compile();
    DynCl::SseSlotLayout layout;
    layout.inputSlots = {{PixelU, 0}, {PixelV, 4}};
    const std::unique_ptr<DynCl::SseExecutable> native = function.executable(layout);
    DynCl::SseRunMemory memory;
    const DynCl::SseExecutable::MsAbiEntry entry = native->prepareMsAbi(memory);
    std::uint32_t* const slotWords = memory.slots();
    const std::uint8_t* const outputs = memory.recordB() + 32;
    const auto runNative = [&](std::uint32_t k) {
        slotWords[0] = std::bit_cast<std::uint32_t>(us[k]);
        slotWords[4] = std::bit_cast<std::uint32_t>(vs[k]);
        entry(memory.recordA(), memory.recordB());
        float out;
        std::memcpy(&out, outputs, 4);
        return out;
    };

    // Interpreter: the same rows written as a program.
    PT::FakeLink link;
    const PT::Written written =
        PT::writeProgram(link, std::vector<Dyx::Vuv::ParameterEntry>(reader.entries().begin(), reader.entries().end()));
    std::map<std::uint32_t, std::uint32_t> inputSlots{{PixelU, 0}, {PixelV, 4}};
    std::string error;
    // The program refers to its words: they live as long as it.
    const std::vector<std::uint32_t> words = PT::linkSlots(written, inputSlots);
    const auto program = Vornik::QuelmCpu::FunctionProgram::verify(words, error);
    if (!written.ok || !program) {
        state.SkipWithError("the program was not written");
        return;
    }
    std::vector<std::uint32_t> slots(PT::SlotCount, 0);
    Vornik::QuelmCpu::ProgramEnvironment environment{slots, {}, 0, 0};
    Vornik::QuelmCpu::ProgramResult result;

    // The three agree (the sine within 2e-5).
    std::vector<float> cpp(PixelCount);
    const auto cppStart = LinkClock::now();
    for (int round = 0; round < 16; ++round) {
        // Each round reads and writes memory the compiler must assume changed.
        benchmark::DoNotOptimize(us.data());
        for (std::uint32_t k = 0; k < PixelCount; ++k)
            cpp[k] = pixelBodyCpp(us[k], vs[k]);
        benchmark::DoNotOptimize(cpp.data());
        benchmark::ClobberMemory();
    }
    const double cppSeconds = secondsSince(cppStart) / 16;
    std::vector<float> interpreted(PixelCount);
    const auto programStart = LinkClock::now();
    for (int round = 0; round < 4; ++round) {
        for (std::uint32_t k = 0; k < PixelCount; ++k) {
            slots[0] = std::bit_cast<std::uint32_t>(us[k]);
            slots[4] = std::bit_cast<std::uint32_t>(vs[k]);
            if (!program->run(environment, result, error) || result.values.empty()) {
                state.SkipWithError("the program does not run");
                return;
            }
            interpreted[k] = std::bit_cast<float>(result.values[0]);
        }
    }
    const double programSeconds = secondsSince(programStart) / 4;
    std::vector<float> nativeOut(PixelCount);
    double nativeSeconds = 0;
    for (auto _ : state) {
        const auto start = LinkClock::now();
        for (std::uint32_t k = 0; k < PixelCount; ++k)
            nativeOut[k] = runNative(k);
        benchmark::DoNotOptimize(nativeOut.data());
        benchmark::ClobberMemory();
        nativeSeconds += secondsSince(start);
    }
    for (std::uint32_t k = 0; k < PixelCount; ++k) {
        if (std::fabs(runNative(k) - cpp[k]) > 2e-5f || std::fabs(interpreted[k] - cpp[k]) > 2e-5f) {
            state.SkipWithError("native code, interpreter and C++ disagree");
            return;
        }
    }
    const double nativePerPixel = nativeSeconds / double(state.iterations()) / PixelCount;
    const double programPerPixel = programSeconds / PixelCount;
    const double cppPerPixel = cppSeconds / PixelCount;
    state.counters["native_ns_px"] = nativePerPixel * 1e9;
    state.counters["interpreter_ns_px"] = programPerPixel * 1e9;
    state.counters["cpp_ns_px"] = cppPerPixel * 1e9;
    state.counters["interpreter_per_native"] = programPerPixel / nativePerPixel;
    state.counters["native_per_cpp"] = nativePerPixel / cppPerPixel;
}

BENCHMARK(BM_Link)->ArgsProduct({{10000}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkFunction)->Args({10000, 0})->Args({4000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelBody)->Unit(benchmark::kMillisecond);

} // namespace
