// colour-apply: runs a colour-space transform or a display transform over a raw image, or
// prints a display transform's GLSL pass (tools/README.md).
//
//   colour-apply --format F --width W --height H [--stride S] [--transform none|pass|invert]
//                [--alpha straight|premultiplied] IN.raw OUT.raw
//   colour-apply --display [display options] --format F --width W --height H [--stride S]
//                [--transform none|pass|invert] IN.raw OUT.raw
//   colour-apply --glsl [--identity] [--function NAME] [--prefix P] [display options]
//
// Display options: --channel rgba|red|green|blue|alpha|N, --gain r,g,b,a, --exposure e,
// --offset r,g,b,a, --in straight|premultiplied, --out straight|premultiplied.

#include "colour/ColorSpaceTransform.h"
#include "colour/DisplayTransform.h"
#include "tools/ToolHelp.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace Zelk::ColorManagement;

namespace {

// Turns the command line into one run over a raw image or into a printed shader pass, and exits
// with 0 on success and 1 on failure. The parse helpers return an empty optional or false for text
// they refuse, and main reports that through fail. Once the options are read, main builds one
// transform and hands it to the display settings. With --glsl it then prints a pass and stops;
// otherwise it reads the whole input into one buffer, checks its size against height and stride,
// transforms it in place and writes it out with the same layout.
constexpr const char* usageText =
    "usage: colour-apply --format F --width W --height H [--stride S] [--transform none|pass|invert]\n"
    "                    [--alpha straight|premultiplied] IN.raw OUT.raw\n"
    "       colour-apply --display [display options] --format F --width W --height H [--stride S]\n"
    "                    [--transform none|pass|invert] IN.raw OUT.raw\n"
    "       colour-apply --glsl [--identity] [--function NAME] [--prefix P] [display options]\n"
    "display options: --channel rgba|red|green|blue|alpha|N, --gain r,g,b,a, --exposure e,\n"
    "                 --offset r,g,b,a, --in straight|premultiplied, --out straight|premultiplied\n";

// Leaves the pixels as they are, but is not a no-op: the conversion path runs.
class PassTransform : public ColorSpaceTransform
{
public:
    bool isNoOp() const override { return false; }
    void applyToColor(float*, uint32_t) const override {}
    void apply(uint32_t, uint32_t, int64_t, float*) const override {}
    // Hands back an identity pass under the function name the caller asked for, so the GPU side
    // leaves colours alone just as the empty CPU methods do.
    std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames& names) const override
    {
        return makeIdentityShaderPass(names.functionName);
    }
};

// 1 - value for red, green and blue; alpha kept. No GPU pass.
class InvertTransform : public ColorSpaceTransform
{
public:
    bool isNoOp() const override { return false; }
    // Treats the colours as one row of count pixels, 16 bytes each for four 32-bit floats. The
    // cast comes before the multiplication because 2^28 pixels times 16 would wrap to 0 in 32
    // bits.
    void applyToColor(float* rgba, uint32_t count) const override { apply(count, 1, int64_t(count) * 16, rgba); }
    void apply(uint32_t width, uint32_t height, int64_t stride, float* pixels) const override
    {
        // The stride counts bytes, not floats, so rows are stepped through a byte pointer and
        // viewed as floats one row at a time. Padding between the end of a row and the next stride
        // is not touched.
        auto* row = reinterpret_cast<unsigned char*>(pixels);
        for (uint32_t y = 0; y < height; ++y, row += stride) {
            auto* p = reinterpret_cast<float*>(row);
            // Four floats make a pixel; c stops at 2, which leaves the alpha at index 3. Nothing
            // is clamped: 0.25 becomes 0.75, and 1.5 becomes -0.5.
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    p[4 * x + c] = 1.0f - p[4 * x + c];
        }
    }
    std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames&) const override { return {}; }
};

// Returns the exit code as well as printing, so that main can report and leave in one return
// statement. Messages go to standard error, which keeps them out of the shader text on standard
// output.
int fail(const std::string& message)
{
    std::fprintf(stderr, "colour-apply: %s\n", message.c_str());
    return 1;
}

// Reads a whole decimal number no greater than limit. A leading minus is refused up front because
// strtoull would accept "-1" and wrap it to 2^64 - 1. Text left over after the digits is refused
// too, so "12x" gives nothing.
std::optional<uint64_t> parseUnsigned(const std::string& text, uint64_t limit)
{
    if (text.empty() || text[0] == '-')
        return std::nullopt;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would otherwise look like a failure here.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno || *end || value > limit)
        return std::nullopt;
    return value;
}

// The whole text must be consumed, and empty text is refused. Any form strtof knows is accepted,
// such as "1e-2", "-3" or "inf".
std::optional<float> parseFloat(const std::string& text)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end)
        return std::nullopt;
    return value;
}

// Reads exactly four numbers separated by commas. When it returns false, out may already hold the
// first few values, so callers must not use it then.
bool parseFour(const std::string& text, float out[4])
{
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        // The first three numbers need a comma after them and the fourth must have none. "1,2,3"
        // fails at i = 2, where no comma is found, and "1,2,3,4,5" fails at i = 3, where one is
        // left.
        if ((i < 3) != (comma != std::string::npos))
            return false;
        const auto value = parseFloat(text.substr(start, i < 3 ? comma - start : std::string::npos));
        if (!value)
            return false;
        out[i] = *value;
        start = comma + 1;
    }
    return true;
}

std::optional<PixelFormat> parseFormat(const std::string& text)
{
    static const std::map<std::string, PixelFormat> names = {
        {"Gray8", Gray8},         {"GrayAlpha8", GrayAlpha8},   {"RGB8", RGB8},
        {"BGR8", BGR8},           {"RGBA8", RGBA8},             {"BGRA8", BGRA8},
        {"BGRA8Alias", BGRA8Alias}, {"Gray16", Gray16},         {"GrayAlpha16", GrayAlpha16},
        {"RGB16", RGB16},         {"RGBA16", RGBA16},           {"Gray16F", Gray16F},
        {"GrayAlpha16F", GrayAlpha16F}, {"RGB16F", RGB16F},     {"RGBA16F", RGBA16F},
        {"Gray32F", Gray32F},     {"GrayAlpha32F", GrayAlpha32F}, {"RGB32F", RGB32F},
        {"RGBA32F", RGBA32F},
    };
    if (const auto found = names.find(text); found != names.end())
        return found->second;
    // Text that is no known name may be a plain number, which is cast without checking that it
    // names a format. This lets a caller pass the library a format value outside the table.
    if (const auto number = parseUnsigned(text, UINT32_MAX))
        return PixelFormat(*number);
    return std::nullopt;
}

std::optional<AlphaMode> parseAlpha(const std::string& text)
{
    if (text == "straight")
        return Straight;
    if (text == "premultiplied")
        return Premultiplied;
    return std::nullopt;
}

// Names are tried first, then a number up to INT32_MAX, cast as it stands; "7" therefore reaches
// the display transform as mode 7.
std::optional<DisplayTransform::ChannelMode> parseChannel(const std::string& text)
{
    static const std::map<std::string, DisplayTransform::ChannelMode> names = {
        {"rgba", DisplayTransform::RGBA}, {"red", DisplayTransform::Red}, {"green", DisplayTransform::Green},
        {"blue", DisplayTransform::Blue}, {"alpha", DisplayTransform::Alpha},
    };
    if (const auto found = names.find(text); found != names.end())
        return found->second;
    if (const auto number = parseUnsigned(text, INT32_MAX))
        return DisplayTransform::ChannelMode(*number);
    return std::nullopt;
}

int printPass(const GPUShaderPass& pass)
{
    std::fputs(pass.getShaderSource().c_str(), stdout);
    const GPUShaderCacheKey key = pass.getCacheKey();
    // Both halves of the key are padded to 16 hex digits, so the line has a fixed width and keys
    // compare as text.
    std::printf("key %016" PRIx64 " %016" PRIx64 "\n", key.first, key.second);
    for (uint32_t i = 0; i < pass.getUniformCount(); ++i) {
        const GPUShaderUniform uniform = pass.getUniform(i);
        const float* v = uniform.value.data;
        // Nine significant digits are enough to get the same 32-bit float back from the text. Four
        // values are printed whatever the uniform's kind.
        std::printf("uniform %s %u %.9g %.9g %.9g %.9g\n", uniform.name, uniform.value.kind, double(v[0]), double(v[1]),
                    double(v[2]), double(v[3]));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the option loop, which would take "--help" for an option that needs a value
    // and "-h" for a file name.
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    bool display = false, glsl = false, identity = false;
    std::optional<PixelFormat> format;
    std::optional<uint64_t> width, height, stride;
    std::string transformName = "none", functionName = "displayTransform", prefix = "displayTransform";
    AlphaMode alpha = Straight;
    DisplayTransform settings;
    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The conditional picks one of the three flags itself, not a copy, so the assignment sets
        // that flag. These options take no value and must be handled before the next argument is
        // consumed.
        if (option == "--display" || option == "--glsl" || option == "--identity") {
            (option == "--display" ? display : option == "--glsl" ? glsl : identity) = true;
            continue;
        }
        if (option.rfind("--", 0) != 0) {
            files.push_back(option);
            continue;
        }
        // All options from here on take a value. The next argument is taken whatever it looks
        // like, so "--exposure -1" works; an unknown option in last place is reported as missing
        // its value.
        if (i + 1 >= argc)
            return fail("missing value of " + option);
        const std::string value = argv[++i];
        const auto bad = [&] { return fail("bad value of " + option + ": " + value); };
        if (option == "--format") {
            if (!(format = parseFormat(value)))
                return fail("unknown pixel format: " + value);
        } else if (option == "--width" || option == "--height" || option == "--stride") {
            // The limits match the casts made later: width and height are passed on as uint32_t
            // and the stride as int64_t, so no accepted number changes in them.
            const auto number = parseUnsigned(value, option == "--stride" ? uint64_t(INT64_MAX) : UINT32_MAX);
            if (!number)
                return bad();
            (option == "--width" ? width : option == "--height" ? height : stride) = number;
        } else if (option == "--transform") {
            if (value != "none" && value != "pass" && value != "invert")
                return bad();
            transformName = value;
        } else if (option == "--alpha") {
            const auto mode = parseAlpha(value);
            if (!mode)
                return bad();
            alpha = *mode;
        } else if (option == "--in" || option == "--out") {
            const auto mode = parseAlpha(value);
            if (!mode)
                return bad();
            option == "--in" ? settings.setInputAlphaMode(*mode) : settings.setOutputAlphaMode(*mode);
        } else if (option == "--channel") {
            const auto mode = parseChannel(value);
            if (!mode)
                return bad();
            settings.setChannelMode(*mode);
        } else if (option == "--gain" || option == "--offset") {
            float four[4];
            if (!parseFour(value, four))
                return bad();
            option == "--gain" ? settings.setGains(four) : settings.setOffsets(four);
        } else if (option == "--exposure") {
            const auto exposure = parseFloat(value);
            if (!exposure)
                return bad();
            settings.setExposure(*exposure);
        } else if (option == "--function") {
            functionName = value;
        } else if (option == "--prefix") {
            prefix = value;
        } else {
            return fail("unknown option: " + option);
        }
    }

    // Built after the loop, so the order of the options does not matter and the last --transform
    // given wins.
    std::shared_ptr<const ColorSpaceTransform> transform = makeNoOpTransform();
    if (transformName == "pass")
        transform = std::make_shared<PassTransform>();
    else if (transformName == "invert")
        transform = std::make_shared<InvertTransform>();
    // A display transform with "none" holds no colour-space transform at all.
    settings.setColorSpaceTransform(transformName == "none" ? nullptr : transform);

    if (glsl) {
        if (!files.empty())
            return fail("unexpected argument: " + files.front());
        const GPUShaderPassNames names{functionName, prefix, 0};
        // With --identity the pass comes from the no-op transform, and the display options have no
        // effect on it.
        const auto pass = identity ? makeNoOpTransform()->makeGPUShaderPass(names) : settings.makeGPUShaderPass(names);
        return printPass(*pass);
    }

    // These test whether the options were given, not their values: "--width 0" passes.
    if (!format || !width || !height)
        return fail("--format, --width and --height are required");
    if (files.size() != 2)
        return fail("expected IN.raw and OUT.raw");
    if (!stride) {
        // A size of 0 means the row length cannot be derived from the width. Such a format can
        // still be used when the caller states the stride.
        if (bytesPerPixel(*format) == 0)
            return fail("--stride is required for pixel format " + std::to_string(uint32_t(*format)));
        stride = *width * bytesPerPixel(*format);
    }
    std::ifstream in(files[0], std::ios::binary);
    if (!in)
        return fail("cannot read " + files[0]);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail("cannot read " + files[0]);
    const uint64_t expected = *height * *stride;
    // Dividing back reveals a product that wrapped: height 4 with stride 2^62 gives 0, and 0 /
    // 2^62 is not 4. The first test avoids a division by zero.
    if (*stride && expected / *stride != *height)
        return fail("the image size overflows");
    // The last row must carry its padding too: height 2 with stride 32 needs exactly 64 bytes,
    // however narrow the image is.
    if (pixels.size() != expected)
        return fail(files[0] + " holds " + std::to_string(pixels.size()) + " bytes, not " + std::to_string(expected));

    // The display path takes its alpha modes from --in and --out; --alpha matters only to the
    // plain transform below.
    if (display)
        settings.apply(uint32_t(*width), uint32_t(*height), *format, int64_t(*stride), pixels.data());
    else
        parallelApplyTransform(uint32_t(*width), uint32_t(*height), *format, alpha, int64_t(*stride), pixels.data(),
                               *transform);

    // The output is opened, and truncated, only after the input is wholly in memory and
    // transformed, so both names may be the same file and an earlier failure leaves the output as
    // it was.
    std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    // Closing flushes what is still buffered and records a failure in the stream, so the one test
    // after it covers opening, writing and flushing.
    out.close();
    if (!out)
        return fail("cannot write " + files[1]);
    return 0;
}
