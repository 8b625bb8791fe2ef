// krx-effect draw: one full-screen triangle of an effect's pass through an immediate state
// context into a cleared float target on the Vulkan device, written as a PFM file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "krx/services/Hasher.h"
#include "krx/formats/PixelFormat.h"
#include "krx/renderer/Readback.h"
#include "krx/states/StateContext.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-common/DeviceRun.h"
#include "tools/krx-common/Pfm.h"
#include "tools/krx-effect/KrxEffect.h"

namespace KrxEffect {
namespace {

using namespace KrxTools;

constexpr uint64_t stateFragmentShaderRead = 0x100 | 0x4000;

// "MEMBER=V[,V]...": 32-bit floats, or integers when a value ends in 'u' or 'i'.
bool parsePush(const std::string& text, std::string* member, std::vector<uint32_t>* words)
{
    // The first '=' splits the text, and a member name before it is required.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    *member = text.substr(0, equals);
    size_t start = equals + 1;
    // The bound includes the end of the text on purpose: after a trailing comma `start` equals the
    // size, so an empty value is read and rejected. For "a=1,2" `start` goes 2, 4, 6 and the loop
    // ends past size 5.
    while (start <= text.size()) {
        // Without a further comma find returns npos, which the minimum turns into the end of the
        // text.
        const size_t comma = std::min(text.find(',', start), text.size());
        std::string value = text.substr(start, comma - start);
        char* end = nullptr;
        uint32_t word = 0;
        // Decided for each value on its own, so one list may mix integers and floats. The suffix
        // is removed first so that the check for leftover characters below can demand a fully
        // consumed number.
        if (!value.empty() && (value.back() == 'u' || value.back() == 'i')) {
            value.pop_back();
            // Parsed wider than 32 bits and then cut to the low word, so "4294967295u" and "-1i"
            // both give 0xffffffff.
            word = uint32_t(std::strtoll(value.c_str(), &end, 10));
        } else {
            // The bit pattern is kept, not the numeric value: 1.0 becomes 0x3f800000.
            const float number = std::strtof(value.c_str(), &end);
            std::memcpy(&word, &number, sizeof word);
        }
        // The empty test also catches a lone "u" or "i", which has nothing left once its suffix is
        // removed and would otherwise pass as 0.
        if (value.empty() || *end)
            return false;
        words->push_back(word);
        start = comma + 1;
    }
    return true;
}

// `Fn` must match the real signature of the operation at `index`; the cast hides any mismatch from
// the compiler.
template <typename Fn>
Fn slot(KRXStateContextRecord* context, uint32_t index)
{
    return reinterpret_cast<Fn>(context->operations[index]);
}

// A PFM image as RGBA floats (alpha 1; a greyscale value in red, green and blue); false after one
// line.
bool readTexels(const std::string& path, PfmImage* image, std::vector<float>* texels)
{
    std::string error;
    if (!readPfm(path, image, &error)) {
        std::fprintf(stderr, "krx-effect: %s\n", error.c_str());
        return false;
    }
    const size_t count = size_t(image->width) * image->height;
    // Filling with 1 sets the alpha values, as the loop below writes only the first three floats
    // of each texel.
    texels->assign(4 * count, 1.0f);
    // For RGB, pixel 2 copies floats 6 to 8 into 8 to 10; for greyscale, it copies float 2 into
    // all three.
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            (*texels)[4 * i + c] = image->pixels[i * image->channels + (image->channels == 3 ? c : 0)];
    return true;
}

// A texture that fragment shaders read, holding `texels`.
uint32_t createTexture(const DeviceRun& run, const PfmImage& image, const std::vector<float>& texels)
{
    // Holds a pointer to the caller's texels, not a copy of them.
    InitialData initial{{0, nullptr}, texels.data(), texels.size() * sizeof(float), stateFragmentShaderRead};
    KRXTextureDesc desc{1, image.width, image.height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x1, &initial.header};
    uint32_t texture = 0;
    run.contextOp<KRXResourceContextOps::CreateTexture>(8)(run.state(), &desc, &texture);
    return texture;
}

} // namespace

int draw(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t width = 0, height = 0;
    // The order of the tests matters: --size must be known to be present before its value is
    // dereferenced.
    const bool parsed = parse(arguments, {"--technique", "--effect-path", "--options", "--size", "--push", "--texture"},
                              &args) &&
                        args.positional.size() == 2 && args.option("--size") &&
                        parseSize(*args.option("--size"), &width, &height);
    if (!parsed) {
        std::fprintf(stderr, "usage: krx-effect draw NAME [--technique TAG] [--effect-path DIR]... [--options ...] "
                             "--size WxH [--push MEMBER=V[,V]...]... [--texture NAME=FILE.pfm]... OUT.pfm\n");
        return 2;
    }
    uint32_t config = 0;
    if (const std::string* text = args.option("--options"); text && !parseOptions(manager, *text, &config))
        return 2;
    // Pushes and textures are parsed before a device is opened, so malformed arguments return 2
    // even on a machine without one.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> pushes;
    for (const std::string& text : args.all("--push")) {
        pushes.emplace_back();
        if (!parsePush(text, &pushes.back().first, &pushes.back().second)) {
            std::fprintf(stderr, "krx-effect: bad push constant \"%s\" (MEMBER=V[,V]... expected)\n", text.c_str());
            return 2;
        }
    }
    struct Texture {
        std::string name;
        PfmImage image;
        std::vector<float> texels;
    };
    // Declared at function level so that the texel arrays outlive the submission; the created
    // textures refer to them by pointer. Those pointers are taken only after this list is
    // complete.
    std::vector<Texture> textures;
    for (const std::string& text : args.all("--texture")) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "krx-effect: bad texture \"%s\" (NAME=FILE.pfm expected)\n", text.c_str());
            return 2;
        }
        // Splits at the first '=', so the file name may itself contain one. Bad syntax is a usage
        // error (2), while an unreadable image is a failed run (1).
        textures.push_back({text.substr(0, equals), {}, {}});
        if (!readTexels(text.substr(equals + 1), &textures.back().image, &textures.back().texels))
            return 1;
    }
    DeviceRun run(manager);
    if (!run.ready())
        return noDevice();
    IKRXHasher* hasher = nullptr;
    IKRXStateContext* states = nullptr;
    krxRequest(manager, "IKRXHasher", sizeof(IKRXHasher), &hasher);
    krxRequest(manager, "IKRXStateContext", sizeof(IKRXStateContext), &states);
    const EffectSession session(manager, args.all("--effect-path"), {});
    KRXEffect* effect = session.effect(args.positional[0]);
    if (!effect)
        return 1;
    const std::string* tag = args.option("--technique");
    // Hash 0 stands for no technique named. The same hash and `config` go to the variant below and
    // to the state context later, so the offsets and bindings looked up here belong to the pass
    // that is drawn.
    const uint64_t techniqueHash = tag ? hasher->hashString64(tag->c_str()) : 0;

    // The reflected names of the pass: push-constant members and textures.
    const VariantDesc variant(effect, {techniqueHash, 0, config, 0});
    if (!variant.built())
        return 1;
    const KRXRenderPipelineDesc& desc = variant.desc();
    // One block starting at offset 0 that grows to the highest end of the members given; gaps are
    // zero. A single member at offset 16 with size 8 makes 24 bytes, the first 16 of them zero.
    // When a member is given twice, the later values win.
    std::vector<uint8_t> constants;
    for (const auto& [member, words] : pushes) {
        const KRXPushConstantDesc* found = nullptr;
        // Members are matched by the hash of their name, since the description identifies them by
        // `uid`.
        for (uint32_t i = 0; i < desc.pushConstantRangeCount; ++i)
            if (desc.pushConstantRanges[i].uid == hasher->hashString64(member.c_str()))
                found = &desc.pushConstantRanges[i];
        if (!found) {
            std::fprintf(stderr, "krx-effect: %s is no push constant of the effect\n", member.c_str());
            return 1;
        }
        // Every value of the member is given: a short list would leave the rest silently 0.
        if (words.size() * 4 != found->size) {
            std::fprintf(stderr, "krx-effect: %s takes %u values, %zu given\n", member.c_str(), found->size / 4,
                         words.size());
            return 1;
        }
        // The maximum keeps the block from shrinking when a member with a lower offset follows one
        // with a higher offset.
        constants.resize(std::max<size_t>(constants.size(), found->offset + found->size));
        std::memcpy(constants.data() + found->offset, words.data(), words.size() * 4);
    }
    struct Bound {
        uint32_t set, binding, texture;
    };
    std::vector<Bound> bound;
    for (const Texture& texture : textures) {
        const uint64_t uid = hasher->hashString64(texture.name.c_str());
        bool found = false;
        // `found` ends both loops, so a name is bound once, at its first match. The texture is
        // created only after a match, because the binding needs its handle.
        for (uint32_t l = 0; l < desc.resourceListCount && !found; ++l) {
            const KRXPipelineResourceListDesc& list = desc.resourceLists[l];
            for (uint32_t r = 0; r < list.count && !found; ++r) {
                if (list.resources[r].uid == uid) {
                    bound.push_back({list.set, list.resources[r].bindingPoint, createTexture(run, texture.image, texture.texels)});
                    found = true;
                }
            }
        }
        if (!found) {
            std::fprintf(stderr, "krx-effect: %s is no texture of the effect\n", texture.name.c_str());
            return 1;
        }
    }

    const KRXTextureDesc targetDesc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
    uint32_t target = 0;
    run.contextOp<KRXResourceContextOps::CreateTexture>(8)(run.state(), &targetDesc, &target);
    // Linear filtering, clamped to the edge.
    const uint32_t samplerFields[12] = {1, 1, 0, 2, 2, 2, 0, 0, 1, 0, 0x447a0000 /* 1000.0f */, 0};
    KRXSamplerDesc samplerDesc{};
    // Copies as many bytes as the description has, so the descriptor must not be larger than the
    // 48 bytes of the field array, and the order of the fields must follow its layout.
    std::memcpy(&samplerDesc, samplerFields, sizeof samplerDesc);
    uint32_t sampler = 0;
    run.contextOp<KRXResourceContextOps::CreateSampler>(11)(run.state(), &samplerDesc, &sampler);

    run.renderPass(1, {target, {0, 1, 0, 0, 1, 0, 1}, 0x1 | 0x4, {}, 0x1, stateCopySource});
    // The context records into the run's own list, inside the render pass just begun, so its
    // creation has to come after the renderPass call.
    KRXStateContextRecord* context = states->createImmediate(run.context(), run.list());
    // Effect, configuration and technique are set before the bindings, constants and draw that
    // depend on them.
    slot<void (*)(KRXStateContextRecord*, uint64_t)>(context, 0)(context, reinterpret_cast<uint64_t>(effect));
    slot<void (*)(KRXStateContextRecord*, uint32_t)>(context, 2)(context, config);
    slot<void (*)(KRXStateContextRecord*, uint64_t)>(context, 3)(context, techniqueHash);
    // All textures share the one sampler.
    for (const Bound& b : bound)
        slot<void (*)(KRXStateContextRecord*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(context, 15)(
            context, b.set, b.binding, 0, b.texture, sampler);
    // Skipped when no --push was given, so an effect without push constants gets no empty update.
    // Members that were not named but lie below the block's end are sent as zero.
    if (!constants.empty())
        slot<void (*)(KRXStateContextRecord*, uint64_t, uint64_t, const void*)>(context, 21)(context, 0,
                                                                                          constants.size(),
                                                                                          constants.data());
    // Three vertices and one instance: the single triangle that covers the target.
    slot<void (*)(KRXStateContextRecord*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t)>(context, 25)(context, 2, 3,
                                                                                                       1, 0, 0);
    run.record(24, 3, 4);
    // Only records the copy and returns a handle; the pixels exist once the submission has
    // finished, so the file is written after submit.
    const uint32_t handle = run.readbackColourTarget(4, target, width, height);
    // The last call on the context, made once nothing more is to be recorded through it.
    slot<void (*)(KRXStateContextRecord*)>(context, 28)(context);
    for (const Bound& b : bound)
        run.contextOp<KRXResourceContextOps::Destroy>(10)(run.state(), b.texture);
    // The pairs are a destroy slot and a handle: 10 is the slot used for the textures above, and
    // 12 is the sampler's.
    run.submit({{10, target}, {12, sampler}});
    return run.writeColourTarget(handle, width, height, args.positional[1]);
}

} // namespace KrxEffect
