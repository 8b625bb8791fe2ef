// The render engine's device on Mesa's software device: upload and read-back of a 64 MiB buffer
// beside a memcpy of the same size (the reference of the same run), the submit-to-complete
// latency of an empty submission, and the compile time of a 300-line fragment shader with and
// without the shader cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "krx/renderer/CommandList.h"
#include "krx/renderer/Readback.h"
#include "krx/renderer/RenderDeviceHelper.h"
#include "krx/renderer/Renderer.h"
#include "krx/resources/ResourceContext.h"
#include "krx/shaders/ShaderCache.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/StaticModules.h"

namespace {

// Times transfers, an empty submission and shader compilation through one shared Engine, which
// loads the modules and creates the device on first use. The GPU benchmarks acquire a context or
// command list, record into it through its table of operations and pass it to Engine::submit,
// which blocks until the work is complete. They skip themselves when there is no device. The
// compile benchmarks need only the compiler, the cache and the heap, and the memcpy does not touch
// the engine at all.
constexpr uint64_t bufferBytes = 64ull << 20;

// The engine with a device at renderer slot 0, loaded once for every benchmark.
struct Engine {
    // Leaves device null when the Vulkan backend or an adapter is missing; the GPU benchmarks test
    // for that before they record anything.
    Engine()
    {
        // The last argument 0 keeps a value already set in the environment, so another driver can
        // be chosen from outside. Both variables must be set before the device is created, because
        // the Vulkan loader and Mesa read them while starting up.
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        setenv("MESA_SHADER_CACHE_DIR", "/tmp/krx-exec-bench-mesa-cache", 0);
        manager = Zelk::VumoUtils::loadStaticModules();
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer);
        krxRequest(manager, "IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper), &helper);
        krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
        krxRequest(manager, "IKRXShaderCache", sizeof(IKRXShaderCache), &cache);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
        const IKRXRenderBackend* backend = helper->getRenderBackend(KRX_BACKEND_VULKAN);
        if (!backend || !helper->getAdapterCount(backend))
            return;
        KRXDeviceDesc desc{};
        desc.graphicsQueueCount = 1;
        device = helper->createDevice(0, backend, &desc);
    }
    // The table holds untyped entries and the cast checks nothing, so Fn must match the slot: here
    // 5 goes with CreateBuffer and 7 with Destroy.
    template <typename Fn>
    static Fn op(KRXResourceContext* context, uint32_t slot)
    {
        return reinterpret_cast<Fn>(context->operations[slot]);
    }
    // The state sits in the same table as the functions and is their first argument.
    static KRXResourceContextState* state(KRXResourceContext* context)
    {
        return static_cast<KRXResourceContextState*>(context->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
    static KRXCommandListContext* recording(KRXCommandList* list)
    {
        return static_cast<KRXCommandListContext*>(list->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    }
    // Either argument may be null and is then passed as a count of 0 with a null array; two nulls
    // make an empty submission. Because of the wait, callers' times include the execution, and
    // data they lent to the work may go out of scope afterwards.
    void submit(KRXResourceContext* context, KRXCommandList* list) const
    {
        const KRXSubmissionTicket ticket = renderer->submit(context ? 1 : 0, context ? &context : nullptr,
                                                            list ? 1 : 0, list ? &list : nullptr);
        renderer->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    }

    const IKRXComponentManager* manager = nullptr;
    IKRXRenderer* renderer = nullptr;
    IKRXRenderDeviceHelper* helper = nullptr;
    IKRXShaderCompiler2* compiler = nullptr;
    IKRXShaderCache* cache = nullptr;
    IKRXMemory* memory = nullptr;
    KRXDevice* device = nullptr;
};

// Never destroyed: unloading the engine during static destruction would run after the engine's
// own statics are gone, and the process ends right after the benchmarks.
Engine& engine()
{
    static Engine* instance = new Engine;
    return *instance;
}

// The buffer description points at header only. As the first member it shares its address with the
// whole record, so it must stay first.
struct InitialData {
    KRXChainRecord header;
    const void* data;
    uint64_t size;
    uint64_t stateAfter;
};

void BM_Memcpy64MiB(benchmark::State& state)
{
    // Both vectors are filled here, so their pages are already touched and first-use page faults
    // stay out of the timing.
    std::vector<uint8_t> source(bufferBytes, 1), target(bufferBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bufferBytes);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bufferBytes));
}
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Creation with 64 MiB of contents (staging copy and GPU copy) and destruction, waited for.
void BM_BufferUpload64MiB(benchmark::State& state)
{
    Engine& e = engine();
    if (!e.device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    std::vector<uint8_t> data(bufferBytes, 7);
    for (auto _ : state) {
        KRXResourceContext* context = nullptr;
        e.renderer->acquireResourceContexts(1, &context);
        InitialData initial{{0, nullptr}, data.data(), bufferBytes, 0x20000};
        const KRXBufferDesc desc{0x8, 0, bufferBytes, &initial.header};
        uint32_t buffer = 0;
        Engine::op<KRXResourceContextOps::CreateBuffer>(context, 5)(Engine::state(context), &desc, &buffer);
        // Recorded in the same context after the creation, so each iteration leaves no buffer
        // behind and the time covers both.
        Engine::op<KRXResourceContextOps::Destroy>(context, 7)(Engine::state(context), buffer);
        e.submit(context, nullptr);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bufferBytes));
}
// Wall-clock time is needed because a thread blocked in the wait uses hardly any CPU time.
BENCHMARK(BM_BufferUpload64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A read-back of a 64 MiB buffer into mapped memory and out to the caller's memory.
void BM_BufferReadback64MiB(benchmark::State& state)
{
    Engine& e = engine();
    if (!e.device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    KRXResourceContext* context = nullptr;
    e.renderer->acquireResourceContexts(1, &context);
    const KRXBufferDesc desc{0x8, 0, bufferBytes, nullptr};
    uint32_t buffer = 0;
    Engine::op<KRXResourceContextOps::CreateBuffer>(context, 5)(Engine::state(context), &desc, &buffer);
    // Finishes the creation before the loop, so that only the read-back is timed.
    e.submit(context, nullptr);
    std::vector<uint8_t> out(bufferBytes);
    for (auto _ : state) {
        KRXCommandList* list = nullptr;
        e.renderer->acquireCommandLists(1, &list);
        // Passed by address, so order and types of the members are the contract with the callee.
        // The 4-byte buffer is followed by 4 bytes of padding: offset lies at byte 8, size at 16,
        // before at 24 and after at 32.
        struct {
            uint32_t buffer;
            uint64_t offset, size, before, after;
            KRXReadbackCallback callback;
        } readback{buffer, 0, bufferBytes, 0x1, 0x20000, {}};
        // The handle is obtained while recording, but its result is asked for only after the
        // submission has completed.
        const uint32_t handle =
            reinterpret_cast<KRXCommandReadbackFn>(list->operations[36])(Engine::recording(list), 1, &readback);
        e.submit(nullptr, list);
        struct {
            void* mapped;
            uint64_t values[2];
            uint32_t device;
        } info{};
        if (e.renderer->getReadbackResult(handle, 0, &info) && info.mapped)
            std::memcpy(out.data(), info.mapped, bufferBytes);
        e.renderer->disposeReadback(handle, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bufferBytes));
    // The first context was already submitted, so the destruction is recorded in a newly acquired
    // one, outside the timed loop.
    e.renderer->acquireResourceContexts(1, &context);
    Engine::op<KRXResourceContextOps::Destroy>(context, 7)(Engine::state(context), buffer);
    e.submit(context, nullptr);
}
BENCHMARK(BM_BufferReadback64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptySubmission(benchmark::State& state)
{
    Engine& e = engine();
    if (!e.device) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    for (auto _ : state)
        e.submit(nullptr, nullptr);
}
BENCHMARK(BM_EmptySubmission)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 300 lines of a fragment shader: a chain of dependent operations the optimiser keeps.
std::string fragmentShader300()
{
    std::string source = "#version 450\nlayout(location = 0) in vec2 uv;\nlayout(location = 0) out vec4 colour;\n"
                         "void main()\n{\n    vec4 value = vec4(uv, 0.5, 1.0);\n";
    for (int line = 0; line < 292; ++line)
        source += "    value = fract(value * " + std::to_string(1.0 + line * 0.01) + " + vec4(" +
                  std::to_string(line % 7) + ".0));\n";
    return source + "    colour = value;\n}\n";
}

void compileFragment(benchmark::State& state, bool cached)
{
    Engine& e = engine();
    const std::string source = fragmentShader300();
    // The request holds a pointer into source, which must therefore outlive the loop.
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", "bench.frag", 0x10,
                                        KRXShaderSource_GLSL, 0, nullptr, nullptr};
    // The request never changes, so with the cache only the first call can have to compile; later
    // ones measure the lookup.
    for (auto _ : state) {
        KRXShaderBlob blob{};
        if (cached) {
            e.cache->getShader(&request, 0, &blob); // the cache keeps the blob
        } else {
            e.compiler->compile(&request, 0, e.memory->heap, &blob);
            // The blob goes back to the same heap that was handed to the compiler. The size read
            // below is a field of the local blob, not of the released memory.
            e.memory->heap->release(e.memory->heap->userData, blob.data);
        }
        benchmark::DoNotOptimize(blob.size);
    }
}
void BM_CompileFragment300(benchmark::State& state)
{
    compileFragment(state, false);
}
void BM_CompileFragment300Cached(benchmark::State& state)
{
    compileFragment(state, true);
}
// Without UseRealTime these two report the CPU time of the benchmark's own thread.
BENCHMARK(BM_CompileFragment300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileFragment300Cached)->Unit(benchmark::kMicrosecond);

} // namespace
