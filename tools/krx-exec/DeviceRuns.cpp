// krx-exec compute and raster: one submission on the first Vulkan adapter at renderer slot 0, a
// compute dispatch over a storage buffer or a draw into a float colour target, read back to a
// file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "krx/CommandList.h"
#include "krx/PixelFormat.h"
#include "krx/Readback.h"
#include "krx/RenderDeviceHelper.h"
#include "krx/Renderer.h"
#include "krx/ResourceContext.h"
#include "tools/krx-exec/KrxExec.h"

namespace {

// The device at renderer slot 0, one resource context and one command list.
class DeviceRun {
public:
    // A missing backend, adapter or device is not reported here. It leaves context_ and list_
    // null, and the caller finds out through ready().
    explicit DeviceRun(const IKRXComponentManager* manager) : manager_(manager)
    {
        krxRequest(manager, "IKRXRenderer", sizeof(IKRXRenderer), &renderer_);
        krxRequest(manager, "IKRXRenderDeviceHelper", sizeof(IKRXRenderDeviceHelper), &helper_);
        // Messages are held while the device is looked for and released with whether one was made.
        // No return lies between the two calls, so the hold is ended on each path.
        KrxExec::holdMessages();
        const IKRXRenderBackend* backend = helper_->getRenderBackend(KRX_BACKEND_VULKAN);
        if (backend && helper_->getAdapterCount(backend) != 0) {
            KRXDeviceDesc desc{};
            desc.graphicsQueueCount = 1;
            device_ = helper_->createDevice(0, backend, &desc);
        }
        KrxExec::releaseMessages(device_ != nullptr);
        if (!device_)
            return;
        renderer_->acquireResourceContexts(1, &context_);
        renderer_->acquireCommandLists(1, &list_);
    }
    // The blobs go after the device, because the stages handed to pipelines point into them.
    ~DeviceRun()
    {
        if (device_)
            helper_->destroyDevices(1);
        for (KRXShaderBlob& blob : blobs_)
            KrxExec::releaseBlob(manager_, blob);
    }
    // A copy would destroy the device and release the blobs a second time.
    DeviceRun(const DeviceRun&) = delete;
    DeviceRun& operator=(const DeviceRun&) = delete;

    // To be checked before the other methods are used, since they go through context_ and list_
    // without a test.
    bool ready() const { return context_ && list_; }

    template <typename Fn>
    Fn contextOp(uint32_t slot) const
    {
        // The table holds untyped entries, so nothing checks that Fn matches the slot. A wrong
        // pairing compiles and then calls through the wrong signature.
        return reinterpret_cast<Fn>(context_->operations[slot]);
    }
    KRXResourceContextState* state() const
    {
        // This slot holds a data pointer, not a function; the context operations take it as their
        // first argument.
        return static_cast<KRXResourceContextState*>(context_->operations[KRX_RESOURCE_CONTEXT_STATE_SLOT]);
    }
    KRXCommandListContext* recording() const
    {
        // The list's counterpart of state(): the recording functions take it first.
        return static_cast<KRXCommandListContext*>(list_->operations[KRX_COMMAND_LIST_CONTEXT_SLOT]);
    }
    template <typename Fn>
    Fn listOp(uint32_t slot) const
    {
        return reinterpret_cast<Fn>(list_->operations[slot]);
    }
    // A zero-filled payload of a fixed-size command.
    void* record(uint32_t slot, uint64_t key, size_t bytes) const
    {
        // The callers number their keys upward from 1 in recording order. The size given must be
        // that of the slot's payload, as that many bytes are cleared.
        void* payload = listOp<KRXCommandRecordFn>(slot)(recording(), key);
        if (payload)
            std::memset(payload, 0, bytes);
        return payload;
    }
    // A zero-filled header of a pipeline command with its resource-list entries and constants.
    uint32_t* recordPipelineCommand(uint32_t slot, uint64_t key, size_t headerBytes, uint32_t lists,
                                    uint32_t constantBytes, void** entries, void** constants) const
    {
        // The entries and constants pointers are outputs: the caller writes its list entries and
        // constant bytes through them. A draw without either passes zero counts and null pointers.
        auto* header = static_cast<uint32_t*>(listOp<KRXCommandRecordVariableFn>(slot)(recording(), key, lists,
                                                                                   constantBytes, entries, constants));
        // Leaves the header's last four bytes as the recorder set them. With a size of 20, words 0
        // to 3 are cleared and word 4 is not.
        if (header)
            std::memset(header, 0, headerBytes - 4);
        return header;
    }

    // The stage of a compiled shader file; false after the compiler's text.
    bool stage(const std::string& path, uint32_t bit, KRXPipelineStage* out)
    {
        KRXShaderBlob blob{};
        if (!KrxExec::compileFile(manager_, path, bit, &blob))
            return false;
        // Kept because the stage below takes blob.data without copying the code. The destructor
        // releases it.
        blobs_.push_back(blob);
        *out = {bit, 0, blob.size, blob.data, 0, 0, {}};
        return true;
    }

    // Destroys the handles after the list's commands and waits until the GPU has finished.
    void submit(std::initializer_list<std::pair<uint32_t, uint32_t>> destroyed) const
    {
        for (const auto& [slot, handle] : destroyed)
            contextOp<KRXResourceContextOps::Destroy>(slot)(state(), handle);
        const KRXSubmissionTicket ticket = renderer_->submit(1, &context_, 1, &list_);
        // Blocks until the submission is complete, which is why result() can be asked straight
        // afterwards.
        renderer_->waitSubmission(ticket, KRX_SUBMISSION_COMPLETE);
    }

    // The bytes a completed readback delivered.
    bool result(uint32_t handle, std::vector<uint8_t>* out) const
    {
        // Passed as an untyped pointer, so the members have to keep the layout that
        // getReadbackResult writes. The first of the two values is used as the byte count.
        struct {
            void* mapped;
            uint64_t values[2];
            uint32_t deviceIndex;
        } info{};
        // On failure *out is left untouched.
        if (!renderer_->getReadbackResult(handle, 0, &info) || !info.mapped)
            return false;
        // Copied before disposeReadback, because the mapped memory belongs to the readback.
        out->assign(static_cast<const uint8_t*>(info.mapped), static_cast<const uint8_t*>(info.mapped) + info.values[0]);
        renderer_->disposeReadback(handle, 0);
        return true;
    }

    IKRXRenderer* renderer() const { return renderer_; }

private:
    const IKRXComponentManager* manager_;
    IKRXRenderer* renderer_ = nullptr;
    IKRXRenderDeviceHelper* helper_ = nullptr;
    KRXDevice* device_ = nullptr;
    KRXResourceContext* context_ = nullptr;
    KRXCommandList* list_ = nullptr;
    std::vector<KRXShaderBlob> blobs_;
};

// Both constants appear in more than one command: the state that one command leaves a resource in
// must be the state the next one names as before.
constexpr uint64_t stateCopySource = 0x20000;
constexpr uint64_t stateComputeWrite = 0x8000 | 0x200;

// Chain element of initial contents.
struct InitialData {
    // Has to stay the first member: the buffer description is given the address of this header,
    // and the data behind it is found from there.
    KRXChainRecord header;
    const void* data;
    uint64_t size;
    uint64_t stateAfter;
};

int noDevice()
{
    std::fprintf(stderr, "krx-exec: no Vulkan device\n");
    return 1;
}

bool writeFile(const std::string& path, const void* data, size_t size, const std::string& head = {})
{
    // The head goes in front of the data in the same file. Compute leaves it empty, while raster
    // passes the PFM header.
    std::ofstream out(path, std::ios::binary);
    out.write(head.data(), std::streamsize(head.size()));
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
        std::fprintf(stderr, "krx-exec: cannot write %s\n", path.c_str());
    return bool(out);
}

// Options of the form --name value, and the positional arguments.
struct Arguments {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
    // The result points into options, so it is valid while this object is alive and unchanged.
    // When an option is repeated the first one counts: "--size 4x4 --size 8x8" gives 4x4.
    const std::string* option(const char* name) const
    {
        for (const auto& [key, value] : options)
            if (key == name)
                return &value;
        return nullptr;
    }
};

bool parse(const std::vector<std::string>& arguments, std::initializer_list<const char*> names, Arguments* out)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Looks for the dashes at position 0, so an argument such as "-1" or "a--b" is positional.
        if (argument.rfind("--", 0) != 0) {
            out->positional.push_back(argument);
            continue;
        }
        // Refuses a name that is not in the list, and also a known one that comes last and so has
        // no value.
        if (std::find_if(names.begin(), names.end(), [&](const char* name) { return argument == name; }) ==
                names.end() ||
            i + 1 == arguments.size()) {
            std::fprintf(stderr, "krx-exec: unknown or incomplete option %s\n", argument.c_str());
            return false;
        }
        // Stepping i here keeps the value from being read again as an argument. It is taken as it
        // stands, even if it begins with two dashes.
        out->options.emplace_back(argument, arguments[++i]);
    }
    return true;
}

bool parseCount(const std::string& text, uint32_t* out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // Accepts 1 to 268435456. "12x" fails on the leftover text, and "-1" wraps to a huge value
    // that the upper limit refuses. The limit also keeps sums such as elements + 63 within 32
    // bits.
    if (text.empty() || *end || value == 0 || value > 0x10000000ul)
        return false;
    *out = uint32_t(value);
    return true;
}

} // namespace

namespace KrxExec {

// Creates one storage buffer, runs the shader over it and writes the buffer's final contents to
// the file. Returns 2 for bad usage, 1 for a failure and 0 on success.
int compute(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t elements = 0;
    if (!parse(arguments, {"--elements", "--input"}, &args) || args.positional.size() != 2 ||
        !args.option("--elements") || !parseCount(*args.option("--elements"), &elements)) {
        std::fprintf(stderr, "usage: krx-exec compute SHADER.comp --elements N [--input IN.bin] OUT.bin\n");
        return 2;
    }
    // Starts as zeros, and these are what the shader sees when no --input is given.
    std::vector<uint32_t> words(elements);
    if (const std::string* input = args.option("--input")) {
        std::string bytes;
        if (!readFile(*input, &bytes))
            return 1;
        // The size has to match exactly, since the copy below goes by the file's length: 16
        // elements need 64 bytes.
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
    // 0x20 is the compute stage bit; the layout parameter and the push range below repeat it.
    if (!run.stage(args.positional[0], 0x20, &stage))
        return 1;

    // The state given here is the one the barrier after the dispatch names as its before state.
    InitialData initial{{0, nullptr}, words.data(), 4ull * elements, stateComputeWrite};
    const KRXBufferDesc bufferDesc{0x8, 0, 4ull * elements, &initial.header};
    uint32_t buffer = 0;
    // The number in parentheses is the operation's slot in the context table and has to agree with
    // the type in angle brackets. The calls below are ordered by the handles they need: the layout
    // before the list, the list before its update, the layout before the pipeline.
    run.contextOp<KRXResourceContextOps::CreateBuffer>(5)(run.state(), &bufferDesc, &buffer);
    const KRXResourceLayoutParam param{1, 7, 1, 0, 0x20}; // a storage buffer at binding 0
    const KRXResourceListLayoutDesc layoutDesc{&param, 1};
    uint32_t layout = 0;
    run.contextOp<KRXResourceContextOps::CreateResourceListLayout>(15)(run.state(), &layoutDesc, &layout);
    const KRXResourceListDesc listDesc{layout, nullptr};
    uint32_t list = 0;
    run.contextOp<KRXResourceContextOps::CreateResourceList>(13)(run.state(), &listDesc, &list);
    // Binds the whole buffer, from offset 0 to its last element.
    const KRXBufferBinding binding{1, 0, buffer, {0, 4ull * elements, 0, 0}};
    const KRXResourceListUpdate update{1, 0, 0, 0, &binding, nullptr, nullptr, nullptr};
    run.contextOp<KRXResourceContextOps::UpdateResourceList>(28)(run.state(), list, &update);
    const KRXPipelineEntry16 pushRange{{4ull, 0x20}}; // 4 bytes at offset 0 for the compute stage
    // Names the same layout the list was created from, so the buffer bound in the list lands where
    // the pipeline looks for it.
    const KRXShaderInput input{{layout, 0, 0}};
    const KRXPipelineDesc pipelineDesc{2, 1, &stage, 0, nullptr, 1, &pushRange, 1, &input, nullptr};
    uint32_t pipeline = 0;
    run.contextOp<KRXResourceContextOps::CreatePipelineWithChain>(45)(run.state(), &pipelineDesc, &pipeline);

    void* entries = nullptr;
    void* constants = nullptr;
    // One resource list and 4 constant bytes, matching the single shader input and the push range
    // of the pipeline.
    uint32_t* dispatch = run.recordPipelineCommand(7, 1, 20, 1, 4, &entries, &constants);
    dispatch[0] = pipeline;
    // Counts 64 elements to a group, rounded up: 100 elements give 2 groups, with room for 128.
    // The exact number reaches the shader as the push constant, so it can leave out the surplus.
    dispatch[1] = (elements + 63) / 64;
    dispatch[2] = dispatch[3] = 1;
    const uint32_t entry[3] = {list, 0, 0};
    std::memcpy(entries, entry, sizeof entry);
    std::memcpy(constants, &elements, 4);
    // Sits between the dispatch and the readback, so that the copy sees what the shader wrote.
    struct {
        uint8_t unread[24];
        uint64_t before, after;
    } barrier{{}, stateComputeWrite, stateCopySource};
    std::memcpy(run.record(21, 2, sizeof barrier), &barrier, sizeof barrier);
    // Before and after are the same state, because the barrier has already made the change.
    struct {
        uint32_t buffer;
        uint64_t offset, size, before, after;
        KRXReadbackCallback callback;
    } readback{buffer, 0, 4ull * elements, stateCopySource, stateCopySource, {}};
    // The handle is obtained while recording, but there are no bytes behind it until submit has
    // returned.
    const uint32_t handle = run.listOp<KRXCommandReadbackFn>(36)(run.recording(), 3, &readback);
    // In each pair the first number is the slot of the matching destroy operation and the second
    // the handle to destroy.
    run.submit({{7, buffer}, {14, list}, {16, layout}, {20, pipeline}});

    std::vector<uint8_t> bytes;
    if (!run.result(handle, &bytes) || bytes.size() != 4ull * elements) {
        std::fprintf(stderr, "krx-exec: the buffer could not be read back\n");
        return 1;
    }
    return writeFile(args.positional[1], bytes.data(), bytes.size()) ? 0 : 1;
}

// Draws once into an off-screen float target and writes its colour channels as a PFM image. The
// return values are those of compute.
int raster(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t width = 0, height = 0, vertices = 3;
    const std::string* size = nullptr;
    // The order of the tests matters: size is assigned inside the chain and used only after it
    // proved non-null. "640x480" splits at the first x into 640 and 480, while "64x32x1" fails
    // because "32x1" is not a number. Zero is refused by parseCount, and vertices stays 3 unless
    // the option is given.
    const bool parsed = parse(arguments, {"--size", "--vertices"}, &args) && args.positional.size() == 3 &&
                        (size = args.option("--size")) && size->find('x') != std::string::npos &&
                        parseCount(size->substr(0, size->find('x')), &width) &&
                        parseCount(size->substr(size->find('x') + 1), &height) && width <= 16384 && height <= 16384 &&
                        (!args.option("--vertices") || parseCount(*args.option("--vertices"), &vertices));
    if (!parsed) {
        std::fprintf(stderr, "usage: krx-exec raster VERT FRAG --size WxH [--vertices N] OUT.pfm\n");
        return 2;
    }
    DeviceRun run(manager);
    if (!run.ready())
        return noDevice();
    KRXPipelineStage stages[2]{};
    // The stage bits 0x1 and 0x10 go with the vertex and the fragment file, in the order of the
    // command line.
    if (!run.stage(args.positional[0], 0x1, &stages[0]) || !run.stage(args.positional[1], 0x10, &stages[1]))
        return 1;

    // Four floats make 16 bytes per texel, which the size check and the row arithmetic after the
    // readback rely on.
    const KRXTextureDesc targetDesc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
    uint32_t target = 0;
    run.contextOp<KRXResourceContextOps::CreateTexture>(8)(run.state(), &targetDesc, &target);
    // Render states by uid: topology (0) triangle list, cull mode (4) none, depth test (11) off.
    const uint64_t renderStates[3] = {3ull << 32, 4, 11};
    // Each word above holds the state's uid in its low half and the value in its high half: 3ull
    // << 32 sets uid 0 to 3, while plain 4 and 11 set those uids to 0.
    const KRXPipelineWordArray states{renderStates, 3};
    const KRXPipelineDesc pipelineDesc{0, 2, stages, 1, &states, 0, nullptr, 0, nullptr, nullptr};
    uint32_t pipeline = 0;
    run.contextOp<KRXResourceContextOps::CreatePipelineWithChain>(45)(run.state(), &pipelineDesc, &pipeline);

    // One colour slot: the target's level 0 as a 2D view, cleared, stored, then a copy source.
    struct Slot {
        // The struct is copied into the payload byte for byte, so member order and padding count:
        // the first five members end at byte 52 and before starts at 56.
        uint32_t texture;
        uint32_t view[7];
        uint32_t flags;
        uint32_t clear[4];
        uint64_t before, after;
    };
    // The payload starts with the slot count, and the slots follow from byte 8. What is not
    // written here stays zero from record.
    auto* pass = static_cast<uint8_t*>(run.record(23, 1, 1232));
    const uint32_t colourCount = 1;
    std::memcpy(pass, &colourCount, 4);
    const Slot slot{target, {0, 1, 0, 0, 1, 0, 1}, 0x1 | 0x4, {}, 0x1, stateCopySource};
    std::memcpy(pass + 8, &slot, sizeof slot);
    // One viewport over the whole target. The other seven entries stay zero, and the full struct
    // is copied so that it fills the payload.
    struct {
        uint32_t first, count;
        float viewports[8][6];
    } viewport{0, 1, {{0, 0, float(width), float(height), 0, 1}}};
    std::memcpy(run.record(30, 2, sizeof viewport), &viewport, sizeof viewport);
    // The same area as the viewport, in whole signed pixels, so nothing inside the target is cut
    // off.
    struct {
        uint32_t first, count;
        int32_t rectangles[8][4];
    } scissor{0, 1, {{0, 0, int32_t(width), int32_t(height)}}};
    std::memcpy(run.record(31, 3, sizeof scissor), &scissor, sizeof scissor);
    // The pipeline has no shader inputs or push ranges, hence no lists, constants or output
    // pointers. Header words not set below keep the zeros of recordPipelineCommand.
    uint32_t* draw = run.recordPipelineCommand(5, 4, 32, 0, 0, nullptr, nullptr);
    draw[0] = pipeline;
    draw[3] = vertices;
    draw[4] = 1;
    run.record(24, 5, 4);
    struct {
        uint32_t texture, x, y, z, width, height, depth, layer, mip;
        // The colour slot already leaves the target as a copy source, so no separate barrier is
        // recorded as in compute.
        uint64_t before, after;
        KRXReadbackCallback callback;
    } readback{target, 0, 0, 0, width, height, 1, 0, 0, stateCopySource, stateCopySource, {}};
    const uint32_t handle = run.listOp<KRXCommandReadbackFn>(37)(run.recording(), 6, &readback);
    run.submit({{10, target}, {20, pipeline}});

    std::vector<uint8_t> bytes;
    // Demands tightly packed rows, which the loop below assumes: 64x32 must give 32768 bytes.
    if (!run.result(handle, &bytes) || bytes.size() != 16ull * width * height) {
        std::fprintf(stderr, "krx-exec: the colour target could not be read back\n");
        return 1;
    }
    // PFM: RGB floats, little-endian (negative scale), the bottom row first.
    std::vector<float> rgb(3ull * width * height);
    for (uint32_t y = 0; y < height; ++y) {
        // Turns the image upside down for the file: with a height of 4, output row 0 reads source
        // row 3 and output row 3 reads source row 0.
        const float* row = reinterpret_cast<const float*>(bytes.data()) + 4ull * width * (height - 1 - y);
        // Twelve bytes are three floats, so alpha is dropped. The 32-bit product y * width cannot
        // overflow, because both sides are limited to 16384.
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(&rgb[3ull * (y * width + x)], row + 4ull * x, 12);
    }
    const std::string head = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    return writeFile(args.positional[2], rgb.data(), rgb.size() * sizeof(float), head) ? 0 : 1;
}

} // namespace KrxExec
