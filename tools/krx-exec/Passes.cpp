// krx-exec compute and raster: one submission on the first Vulkan adapter at renderer slot 0, a
// compute dispatch over a storage buffer or a draw into a float colour target, read back to a
// file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "krx/formats/PixelFormat.h"
#include "krx/renderer/Readback.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-common/DeviceRun.h"
#include "tools/krx-exec/KrxExec.h"
#include "tools/krx-exec/StateDraw.h"

namespace {

// The compute buffer is created in this state and its barrier names it again as the state before,
// so the two uses have to change together.
constexpr uint64_t stateComputeWrite = 0x8000 | 0x200;

// A failed open needs no test of its own: it sets the stream's fail state, the write then does
// nothing, and the test after it prints the message.
bool writeFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
        std::fprintf(stderr, "krx-exec: cannot write %s\n", path.c_str());
    return bool(out);
}

} // namespace

namespace KrxExec {

using namespace KrxTools;

// Returns 2 for bad arguments and 1 when the input, the shader, the readback or the output fails.
// Arguments and input are checked before the DeviceRun is made, so a mistake there costs no
// device.
int compute(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t elements = 0;
    if (!parse(arguments, {"--elements", "--input"}, &args) || args.positional.size() != 2 ||
        !args.option("--elements") || !parseCount(*args.option("--elements"), &elements)) {
        std::fprintf(stderr, "usage: krx-exec compute SHADER.comp --elements N [--input IN.bin] OUT.bin\n");
        return 2;
    }
    // The vector starts as zeros, and without --input those zeros are what the shader finds in the
    // buffer.
    std::vector<uint32_t> words(elements);
    if (const std::string* input = args.option("--input")) {
        std::string bytes;
        if (!readFile(*input, &bytes))
            return 1;
        // The size has to match exactly, which also keeps the memcpy below inside words:
        // --elements 256 wants 1024 bytes. 4ull makes the product 64 bits wide.
        if (bytes.size() != 4ull * elements) {
            std::fprintf(stderr, "krx-exec: %s holds %zu bytes, not %llu\n", input->c_str(), bytes.size(),
                         4ull * elements);
            return 1;
        }
        std::memcpy(words.data(), bytes.data(), bytes.size());
    }
    DeviceRun run(manager);
    if (!run.ready())
        return noDevice();
    KRXPipelineStage stage{};
    if (!run.stage(args.positional[0], 0x20, &stage))
        return 1;

    // The buffer description points at the header of this struct, which in turn points at words.
    // Both are locals of the whole function, so the pointers stay valid past the submission.
    InitialData initial{{0, nullptr}, words.data(), 4ull * elements, stateComputeWrite};
    const KRXBufferDesc bufferDesc{0x8, 0, 4ull * elements, &initial.header};
    uint32_t buffer = 0;
    run.contextOp<KRXResourceContextOps::CreateBuffer>(5)(run.state(), &bufferDesc, &buffer);
    const KRXResourceLayoutParam param{1, 7, 1, 0, 0x20}; // a storage buffer at binding 0
    const KRXResourceListLayoutDesc layoutDesc{&param, 1};
    // The order is fixed by the handles: the list is made from the layout, the update ties the
    // buffer to the list, and the pipeline input names the layout again.
    uint32_t layout = 0;
    run.contextOp<KRXResourceContextOps::CreateResourceListLayout>(15)(run.state(), &layoutDesc, &layout);
    const KRXResourceListDesc listDesc{layout, nullptr};
    uint32_t list = 0;
    run.contextOp<KRXResourceContextOps::CreateResourceList>(13)(run.state(), &listDesc, &list);
    const KRXBufferBinding binding{1, 0, buffer, {0, 4ull * elements, 0, 0}};
    const KRXResourceListUpdate update{1, 0, 0, 0, &binding, nullptr, nullptr, nullptr};
    run.contextOp<KRXResourceContextOps::UpdateResourceList>(28)(run.state(), list, &update);
    const KRXPipelineEntry16 pushRange{{4ull, 0x20}}; // 4 bytes at offset 0 for the compute stage
    const KRXShaderInput input{{layout, 0, 0}};
    const KRXPipelineDesc pipelineDesc{2, 1, &stage, 0, nullptr, 1, &pushRange, 1, &input, nullptr};
    uint32_t pipeline = 0;
    run.contextOp<KRXResourceContextOps::CreatePipelineWithChain>(45)(run.state(), &pipelineDesc, &pipeline);

    void* entries = nullptr;
    void* constants = nullptr;
    // The call returns the command's own words and sets entries and constants to the places for
    // one resource list entry and 4 bytes of push constants. All three are filled in afterwards,
    // so this must be done before the submit. The dispatch, barrier and readback carry the keys 1,
    // 2 and 3.
    uint32_t* dispatch = run.recordPipelineCommand(7, 1, 20, 1, 4, &entries, &constants);
    dispatch[0] = pipeline;
    // Rounds up to whole groups of 64 elements: 128 elements give 191 / 64 = 2 groups, 129 give 3.
    // With 100 elements 2 groups cover 128 places, and the count passed as push constant tells the
    // shader where the data ends.
    dispatch[1] = (elements + 63) / 64;
    dispatch[2] = dispatch[3] = 1;
    const uint32_t entry[3] = {list, 0, 0};
    std::memcpy(entries, entry, sizeof entry);
    std::memcpy(constants, &elements, 4);
    // Copied into the command as raw bytes, so the sizes and order of the members matter: 24 zero
    // bytes, then the two 64-bit states.
    struct {
        uint8_t unread[24];
        uint64_t before, after;
    } barrier{{}, stateComputeWrite, stateCopySource};
    std::memcpy(run.record(21, 2, sizeof barrier), &barrier, sizeof barrier);
    // The state before is the one the barrier left, and the state after is the same, so the
    // readback does not change it. The callback stays empty because the bytes are fetched through
    // the returned handle.
    struct {
        uint32_t buffer;
        uint64_t offset, size, before, after;
        KRXReadbackCallback callback;
    } readback{buffer, 0, 4ull * elements, stateCopySource, stateCopySource, {}};
    const uint32_t handle = run.listOp<KRXCommandReadbackFn>(36)(run.recording(), 3, &readback);
    // The pairs hand over the objects to release with this submission, each as a number for its
    // kind and a handle. The readback result can be asked for only after this.
    run.submit({{7, buffer}, {14, list}, {16, layout}, {20, pipeline}});

    std::vector<uint8_t> bytes;
    if (!run.result(handle, &bytes) || bytes.size() != 4ull * elements) {
        std::fprintf(stderr, "krx-exec: the buffer could not be read back\n");
        return 1;
    }
    return writeFile(args.positional[1], bytes.data(), bytes.size()) ? 0 : 1;
}

int raster(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t width = 0, height = 0, vertices = 3;
    // The chain stops at the first failure, so an option is dereferenced only once it is known to
    // be there. Without --vertices the count keeps its default of 3.
    const bool parsed = parse(arguments, {"--size", "--vertices", "--through"}, &args) && args.positional.size() == 3 &&
                        args.option("--size") && parseSize(*args.option("--size"), &width, &height) &&
                        (!args.option("--vertices") || parseCount(*args.option("--vertices"), &vertices));
    const std::string* through = args.option("--through");
    if (!parsed || (through && *through != "immediate" && *through != "streamed")) {
        std::fprintf(stderr,
                     "usage: krx-exec raster VERT FRAG --size WxH [--vertices N] [--through immediate|streamed] OUT.pfm\n");
        return 2;
    }
    DeviceRun run(manager);
    if (!run.ready())
        return noDevice();
    KRXPipelineStage stages[2]{};
    if (!run.stage(args.positional[0], 0x1, &stages[0]) || !run.stage(args.positional[1], 0x10, &stages[1]))
        return 1;

    const KRXTextureDesc targetDesc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
    uint32_t target = 0;
    run.contextOp<KRXResourceContextOps::CreateTexture>(8)(run.state(), &targetDesc, &target);
    // Render states by uid: topology (0) triangle list, cull mode (4) none, depth test (11) off.
    const uint64_t renderStates[3] = {3ull << 32, 4, 11};
    // A word holds the uid in its low 32 bits and the value in its high 32 bits: 3ull << 32 is
    // value 3 for uid 0, and a plain 4 is value 0 for uid 4.
    const KRXPipelineWordArray states{renderStates, 3};
    uint32_t pipeline = 0;
    std::unique_ptr<StateDraw> stateDraw;
    if (through) {
        // StateDraw keeps the pointer to states and a reference to run, and may create its
        // pipeline as late as the draw. Both are declared before stateDraw and so outlive it.
        stateDraw = std::make_unique<StateDraw>(manager, run, stages, &states);
    } else {
        const KRXPipelineDesc pipelineDesc{0, 2, stages, 1, &states, 0, nullptr, 0, nullptr, nullptr};
        run.contextOp<KRXResourceContextOps::CreatePipelineWithChain>(45)(run.state(), &pipelineDesc, &pipeline);
    }

    // One colour slot: the target's level 0 as a 2D view, cleared, stored, then a copy source.
    run.renderPass(1, {target, {0, 1, 0, 0, 1, 0, 1}, 0x1 | 0x4, {}, 0x1, stateCopySource});
    // The record has room for eight viewports and is copied whole; first 0 and count 1 select the
    // one that is filled in, the rest being zeros. The scissor below works the same way.
    struct {
        uint32_t first, count;
        float viewports[8][6];
    } viewport{0, 1, {{0, 0, float(width), float(height), 0, 1}}};
    std::memcpy(run.record(30, 2, sizeof viewport), &viewport, sizeof viewport);
    struct {
        uint32_t first, count;
        int32_t rectangles[8][4];
    } scissor{0, 1, {{0, 0, int32_t(width), int32_t(height)}}};
    std::memcpy(run.record(31, 3, sizeof scissor), &scissor, sizeof scissor);
    if (stateDraw) {
        stateDraw->draw(4, vertices, *through == "streamed");
    } else {
        // Takes key 4, the same as the StateDraw branch, so the draw sits between the scissor at 3
        // and the command at 5 on either path.
        uint32_t* draw = run.recordPipelineCommand(5, 4, 32, 0, 0, nullptr, nullptr);
        draw[0] = pipeline;
        draw[3] = vertices;
        draw[4] = 1;
    }
    run.record(24, 5, 4);
    const uint32_t handle = run.readbackColourTarget(6, target, width, height);
    // With --through, pipeline is still 0 here, since StateDraw owns the pipeline it drew with.
    run.submit({{10, target}, {20, pipeline}});
    // Destroys that pipeline only now, after the command list that draws with it has been
    // submitted.
    stateDraw.reset();
    return run.writeColourTarget(handle, width, height, args.positional[2]);
}

} // namespace KrxExec
