// krx-frame postfx: an image through the engine's post effects on its Vulkan device.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "krx/formats/PixelFormat.h"
#include "krx/renderer/Readback.h"
#include "krx/postfx/PostFX.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-common/DeviceRun.h"
#include "tools/krx-common/Pfm.h"
#include "tools/krx-frame/KrxFrame.h"

namespace KrxFrame {
namespace {

using namespace KrxTools;

// The state both input textures are created in, and the one each frame's description gives for
// them before and after, so the inputs never change state between frames.
constexpr uint64_t stateFragmentShaderRead = 0x4100;
constexpr uint64_t stateUndefined = 0x1;

// The names of the effect kinds 0 to 11.
const char* const kindNames[KRXPostFXEffectKind_EffectCount] = {
    "LateralAberration", "Vignette", "Sharpen",      "FilmGrain", "ColorGrading", "ColorCorrection",
    "ToneMapping",       "Dithering", "DepthOfField", "Bloom",     "Glare",        "LensFlare"};

// One --effect: its kind and its record, the defaults with the named fields set.
struct EffectArgument {
    // An index into kindNames, passed on unchanged as the engine's effect kind.
    uint32_t kind;
    // Raw bytes sized by the reflection's getDescSize; empty if the kind has no record. The
    // entries built in postfx point into this storage.
    std::vector<uint8_t> record;
};

// The result is always false, so a caller can report and give up in one return statement.
bool fail(const std::string& line)
{
    std::fprintf(stderr, "krx-frame: %s\n", line.c_str());
    return false;
}

// Keeps empty parts and always returns at least one: "a::b" gives "a", "" and "b", and an empty
// text gives one empty part. That is why parseEffect may read parts[0] without a check.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Succeeds only if strtof consumed the whole text, so "0.1x" fails. *out is written even then; on
// failure postfx goes on to the usage message without using it.
bool parseFloat(const std::string& text, float* out)
{
    char* end = nullptr;
    *out = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == 0;
}

// The value of one field in its type's bytes: floats (comma-separated for vectors), an enum's
// index or item name, a boolean as 0, 1, true or false, a texture handle.
bool parseValue(const KRXDataFieldInfo& field, const std::string& text, std::vector<uint8_t>* bytes)
{
    // Sized from the field's type and zeroed, so the cases below only copy their value in. The
    // caller must drop the bytes when the result is false.
    bytes->assign(KRXDataField_GetTypeSize(field.type), 0);
    switch (field.type) {
    case KRXDataFieldType_Float:
    case KRXDataFieldType_Float2:
    case KRXDataFieldType_Float3: {
        const std::vector<std::string> parts = split(text, ',');
        // The byte size gives the number of components: a Float3 has 12 bytes, so "1,0.5,0" fits
        // and "1,0.5" is refused.
        if (parts.size() != bytes->size() / 4)
            return false;
        for (size_t i = 0; i < parts.size(); ++i) {
            float value = 0;
            if (!parseFloat(parts[i], &value))
                return false;
            std::memcpy(bytes->data() + 4 * i, &value, 4);
        }
        return true;
    }
    case KRXDataFieldType_Enum: {
        const char* items = nullptr;
        for (uint32_t i = 0; i < field.annotationCount; ++i)
            if (field.annotations[i].kind == KRXDataFieldAnnotationKind_EnumItems)
                items = *static_cast<const char* const*>(field.annotations[i].value);
        const std::vector<std::string> names = split(items ? items : "", ';');
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == text || std::to_string(i) == text) {
                const int32_t index = static_cast<int32_t>(i);
                std::memcpy(bytes->data(), &index, 4);
                return true;
            }
        return false;
    }
    case KRXDataFieldType_Bool: {
        // Any text other than "1" and "true" gives 0 here; the return below then lets only "0" and
        // "false" through as a real zero. The value takes four bytes in the record.
        const uint32_t value = text == "1" || text == "true" ? 1 : 0;
        std::memcpy(bytes->data(), &value, 4);
        return value == 1 || text == "0" || text == "false";
    }
    case KRXDataFieldType_Texture: {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str(), &end, 10);
        const uint32_t handle = static_cast<uint32_t>(value);
        std::memcpy(bytes->data(), &handle, 4);
        // The range test uses the unnarrowed value, so where unsigned long has 64 bits, 4294967296
        // is refused and does not wrap to handle 0.
        return !text.empty() && *end == 0 && value <= 0xFFFFFFFFul;
    }
    default:
        return false;
    }
}

// "KIND[:PATH=VALUE]...": false after one line naming the unknown kind, path or value.
bool parseEffect(const KRXPostFXReflection& reflection, const std::string& text, EffectArgument* out)
{
    // Splitting at ':' comes first, so neither a path nor a value can contain a colon. A value may
    // contain '=', since only the first one in a part separates path from value.
    const std::vector<std::string> parts = split(text, ':');
    uint32_t kind = 0;
    // The position in kindNames is the kind number, so the table must keep the order of the
    // engine's enumeration. Running off the end means that no name matched.
    while (kind < KRXPostFXEffectKind_EffectCount && parts[0] != kindNames[kind])
        ++kind;
    if (kind == KRXPostFXEffectKind_EffectCount)
        return fail("unknown effect kind \"" + parts[0] + "\"");
    out->kind = kind;
    // Defaults go in before any named field is set; the other way round they would overwrite the
    // user's values.
    out->record.assign(reflection.getDescSize(reflection.context, static_cast<int32_t>(kind)), 0);
    if (!out->record.empty())
        reflection.fillDefaults(reflection.context, static_cast<int32_t>(kind), out->record.data());
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t equals = parts[i].find('=');
        const std::string path = parts[i].substr(0, equals);
        KRXDataFieldInfo field{};
        // A part without '=' is refused before any lookup, and path then holds the whole part, so
        // the message shows what was typed. A lookup result other than 0 means that the path is
        // not a field of this kind.
        if (equals == std::string::npos ||
            reflection.findFieldByPath(reflection.context, static_cast<int32_t>(kind), path.c_str(), &field) != 0)
            return fail("unknown field \"" + path + "\" of " + parts[0]);
        std::vector<uint8_t> value;
        const std::string valueText = parts[i].substr(equals + 1);
        if (!parseValue(field, valueText, &value))
            return fail("bad value \"" + valueText + "\" for " + parts[0] + ":" + path);
        // Fields are written in the order given on the command line, each through the handle that
        // the lookup put into field.
        reflection.setFieldValue(reflection.context, static_cast<int32_t>(kind), out->record.data(), field.handle,
                                 value.data());
    }
    return true;
}

bool readImage(const std::string& path, PfmImage* image)
{
    std::string error;
    return readPfm(path, image, &error) || fail(error);
}

// A texture the post effects sample, holding `texels` (`channels` floats per pixel).
uint32_t createInput(const DeviceRun& run, uint32_t width, uint32_t height, uint32_t format,
                     const std::vector<float>& texels)
{
    // The description only points to this local and to the texels, so both must stay alive through
    // the CreateTexture call. texels has to hold width * height * channels floats to match the
    // format.
    InitialData initial{{0, nullptr}, texels.data(), texels.size() * sizeof(float), stateFragmentShaderRead};
    const KRXTextureDesc desc{1, width, height, 1, 1, 1, 0, 1, format, 0x1, &initial.header};
    uint32_t texture = 0;
    run.contextOp<KRXResourceContextOps::CreateTexture>(8)(run.state(), &desc, &texture);
    return texture;
}

} // namespace

// Runs in stages: arguments, effects, images, device, frames, readback. All checks of user input
// come before the device is created. Returns 2 for wrong usage and 1 for a bad effect or image.
int postfx(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    uint32_t frames = 1;
    float nearPlane = 0.1f, farPlane = 1000.0f;
    // Each later step is guarded by parsed, so the first failure skips the rest and leads to the
    // usage text.
    bool parsed = parse(arguments, {"--depth", "--near", "--far", "--frames", "--effect"}, &args) &&
                  args.positional.size() == 2;
    // At least one frame is needed: the readback expects an output that a frame has written and
    // left in the copy-source state.
    if (parsed && args.option("--frames"))
        parsed = parseCount(*args.option("--frames"), &frames) && frames >= 1;
    if (parsed && args.option("--near"))
        parsed = parseFloat(*args.option("--near"), &nearPlane);
    if (parsed && args.option("--far"))
        parsed = parseFloat(*args.option("--far"), &farPlane);
    if (!parsed) {
        std::fprintf(stderr, "usage: krx-frame postfx IN.pfm OUT.pfm [--depth DEPTH.pfm] [--near N] [--far F] "
                             "[--frames K] [--effect KIND[:PATH=VALUE]...]...\n");
        return 2;
    }

    // The effect list, checked before anything touches a device.
    KRXPostFXReflection reflection = KRXPostFX_CreateDefaultReflection();
    std::vector<EffectArgument> effects;
    bool effectsParsed = true;
    // --effect may be repeated, and the order given is the order of the entries passed to the
    // engine.
    for (const std::string& text : args.all("--effect")) {
        effects.emplace_back();
        // The assignment in the condition is intended: it keeps the outcome for after the loop, so
        // the reflection is destroyed on success and on failure alike.
        if (!(effectsParsed = parseEffect(reflection, text, &effects.back())))
            break;
    }
    KRXPostFX_DestroyReflection(&reflection);
    if (!effectsParsed)
        return 1;

    PfmImage input, depth;
    if (!readImage(args.positional[0], &input))
        return 1;
    const uint32_t width = input.width, height = input.height;
    // Filling with 1 settles what the image does not supply: alpha is 1 throughout, and depth is 1
    // everywhere without --depth. The size is computed in a wide type, as width * height * 4 could
    // exceed 32 bits.
    std::vector<float> color(4ull * width * height, 1.0f), depths(size_t(width) * height, 1.0f);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            color[4 * i + c] = input.pixels[i * input.channels + (input.channels == 3 ? c : 0)];
    if (const std::string* path = args.option("--depth")) {
        if (!readImage(*path, &depth))
            return 1;
        // Depth is paired with colour pixel by pixel, so another size would give the texture a
        // texel array of the wrong length.
        if (depth.channels != 1 || depth.width != width || depth.height != height) {
            fail(*path + ": a greyscale depth image of " + std::to_string(width) + "x" + std::to_string(height) +
                 " expected");
            return 1;
        }
        depths = depth.pixels;
    }

    DeviceRun run(manager);
    if (!run.ready())
        return noDevice();
    const uint32_t colorTexture = createInput(run, width, height, KRX_FORMAT_R32G32B32A32_SFLOAT, color);
    const uint32_t depthTexture = createInput(run, width, height, KRX_FORMAT_R32_SFLOAT, depths);
    const KRXTextureDesc outputDesc{1, width, height, 1, 1, 1, 0, 1, KRX_FORMAT_R32G32B32A32_SFLOAT, 0x5, nullptr};
    uint32_t output = 0;
    run.contextOp<KRXResourceContextOps::CreateTexture>(8)(run.state(), &outputDesc, &output);
    // Submits the texture creation work before the post effects start to use the textures.
    run.submit({});

    IKRXPostFX* postFX = nullptr;
    krxRequest(manager, "IKRXPostFX", sizeof(IKRXPostFX), &postFX);
    KRXPostFXInstance* instance = postFX->create(nullptr);
    std::vector<KRXPostFXEffectEntry> entries;
    // The entries borrow pointers into effects, which must not change until the last frame has
    // run. A kind without a record passes null.
    for (const EffectArgument& effect : effects)
        entries.push_back({effect.kind, effect.record.empty() ? nullptr : effect.record.data()});
    for (uint32_t frame = 0; frame < frames; ++frame) {
        // The first frame finds the output in its initial undefined state. Every frame leaves it
        // as a copy source, so later frames start from there, and the readback after the loop
        // finds it in that state.
        const uint64_t outputBefore = frame == 0 ? stateUndefined : stateCopySource;
        const KRXPostFXRenderDesc desc{width,
                                       height,
                                       frame,
                                       nearPlane,
                                       farPlane,
                                       0,
                                       entries.data(),
                                       entries.size(),
                                       {colorTexture, {stateFragmentShaderRead, stateFragmentShaderRead}},
                                       {depthTexture, {stateFragmentShaderRead, stateFragmentShaderRead}},
                                       {output, {outputBefore, stateCopySource}}};
        instance->execute(instance->context, &desc);
    }
    // Destroying the instance waits for its release list, submitted after the last frame.
    postFX->destroy(instance);

    // The readback is recorded in a frame of its own and submitted before writeColourTarget
    // fetches the pixels through the handle.
    run.beginFrame();
    const uint32_t handle = run.readbackColourTarget(0, output, width, height);
    run.submit({{10, colorTexture}, {10, depthTexture}, {10, output}});
    return run.writeColourTarget(handle, width, height, args.positional[1]);
}

} // namespace KrxFrame
