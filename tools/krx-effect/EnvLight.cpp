// krx-effect envlight: the seven preparation kernels of an environment light on the device, from
// an equirectangular PFM image to its luminance, normalised probability mass, maximum, sum and
// alias tables.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "krx/formats/PixelFormat.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-common/EffectKernels.h"
#include "tools/krx-common/Pfm.h"
#include "tools/krx-common/ToolSession.h"
#include "tools/krx-effect/KrxEffect.h"

namespace KrxEffect {

using namespace KrxTools;

namespace {

// The image's texels as RGBA floats (a greyscale image in every colour channel, alpha 1).
std::vector<float> rgbaTexels(const PfmImage& image)
{
    const size_t count = size_t(image.width) * image.height;
    // The fill value is what makes alpha 1, as the loop writes three of the four floats. In a
    // three-channel image texel 5 reads floats 15 to 17 and writes 20 to 22, leaving 23 at 1.
    std::vector<float> texels(4 * count, 1.0f);
    for (size_t i = 0; i < count; ++i)
        for (uint32_t c = 0; c < 3; ++c)
            texels[4 * i + c] = image.pixels[i * image.channels + (image.channels == 3 ? c : 0)];
    return texels;
}

bool writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that could not be opened is caught here too, since writing to a failed stream leaves
    // it failed.
    if (out.good())
        return true;
    std::fprintf(stderr, "krx-effect: cannot write %s\n", path.c_str());
    return false;
}

bool writeGrey(const std::filesystem::path& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes)
{
    // Expects one packed float per texel: a 4x2 image takes 32 bytes. More bytes than that would
    // overrun the pixels, so envLight checks the size first.
    PfmImage image{width, height, 1, std::vector<float>(size_t(width) * height)};
    std::memcpy(image.pixels.data(), bytes.data(), bytes.size());
    std::string error;
    if (writePfm(path.string(), image, &error))
        return true;
    std::fprintf(stderr, "krx-effect: %s\n", error.c_str());
    return false;
}

float firstFloat(const std::vector<uint8_t>& bytes)
{
    float value = 0.0f;
    // Copying avoids reading a float through a byte pointer. The vector must hold at least four
    // bytes.
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

} // namespace

int envLight(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    Arguments args;
    if (!parse(arguments, {}, &args) || args.positional.size() != 2) {
        std::fprintf(stderr, "usage: krx-effect envlight IN.pfm OUTDIR\n");
        return 2;
    }
    PfmImage environment;
    std::string error;
    if (!readPfm(args.positional[0], &environment, &error)) {
        std::fprintf(stderr, "krx-effect: %s\n", error.c_str());
        return 1;
    }
    // Bad arguments and an unreadable image have already returned, so neither gets as far as
    // constructing a DeviceRun.
    DeviceRun run(manager);
    if (!run.ready())
        return noDevice();
    const std::filesystem::path folder = args.positional[1];
    std::error_code made;
    // This overload reports through the error code instead of throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(folder, made);
    if (made) {
        std::fprintf(stderr, "krx-effect: cannot make %s: %s\n", folder.c_str(), made.message().c_str());
        return 1;
    }

    const uint32_t w = environment.width, h = environment.height;
    // Widened before multiplying, because the byte sizes below are multiples of this count.
    const uint64_t texels = uint64_t(w) * h;
    EffectKernels kernels(manager, run);
    const std::vector<float> rgba = rgbaTexels(environment);
    // Sixteen bytes per texel match the four floats that rgbaTexels lays out; the single-channel
    // images below take four.
    const uint32_t source = kernels.image(w, h, KRX_FORMAT_R32G32B32A32_SFLOAT, 16, rgba.data());
    const uint32_t luminance = kernels.image(w, h, KRX_FORMAT_R32_SFLOAT, 4);
    const uint32_t mass = kernels.image(w, h, KRX_FORMAT_R32_SFLOAT, 4);
    const uint32_t normalized = kernels.image(w, h, KRX_FORMAT_R32_SFLOAT, 4);
    const uint32_t maximum = kernels.buffer(4); // starts at the bits of 0.0
    const uint32_t sum = kernels.buffer(4);
    // Eight bytes per entry, with one entry per row for y and one per texel for x. A 512x256 image
    // gives 2048 and 1048576 bytes.
    const uint64_t rowTable = 8ull * h, columnTables = 8ull * texels;
    // The work buffers are bound beside their tables in the same dispatch and are not read back.
    const uint32_t aliasY = kernels.buffer(rowTable), workY = kernels.buffer(rowTable);
    const uint32_t aliasX = kernels.buffer(columnTables), workX = kernels.buffer(columnTables);

    // Rounded up so that a partial block of 8 texels still gets a group: a width of 100 gives 13
    // groups, enough for 104.
    const uint32_t groupsX = (w + 7) / 8, groupsY = (h + 7) / 8;
    // The order follows the data: luminance feeds the maximum and the mass, the mass feeds the
    // sum, mass and sum feed the normalised image, and both table builders read that. The && stops
    // at the first dispatch that fails. The last one takes a group per 64 rows, rounded up, so 100
    // rows give 2.
    const bool recorded =
        kernels.dispatch("vumo_ibl_pixel_center_luminance", {{0, source, 0}, {1, luminance, 0}}, groupsX, groupsY) &&
        kernels.dispatch("vumo_ibl_pixel_max_luminance", {{0, luminance, 0}, {1, maximum, 4}}, groupsX, groupsY) &&
        kernels.dispatch("vumo_unnormalized_probability_mass", {{0, luminance, 0}, {1, mass, 0}}, groupsX, groupsY) &&
        kernels.dispatch("vumo_texture_reduction", {{0, mass, 0}, {1, sum, 4}}, 1) &&
        kernels.dispatch("vumo_normalization", {{0, mass, 0}, {1, sum, 4}, {2, normalized, 0}}, groupsX, groupsY) &&
        kernels.dispatch("vumo_build_y_prob_and_alias_table",
                         {{0, normalized, 0}, {1, aliasY, rowTable}, {2, workY, rowTable}}, 1) &&
        kernels.dispatch("vumo_build_x_prob_and_alias_tables",
                         {{0, normalized, 0}, {1, aliasX, columnTables}, {2, workX, columnTables}}, (h + 63) / 64);
    if (!recorded)
        return 1;
    // The position in this array fixes the meaning of results[0] to results[5]; the expected sizes
    // and the writes below use the same order.
    const uint32_t reads[6] = {kernels.readImage(luminance, w, h), kernels.readImage(normalized, w, h),
                               kernels.readBuffer(maximum, 4),     kernels.readBuffer(sum, 4),
                               kernels.readBuffer(aliasY, rowTable), kernels.readBuffer(aliasX, columnTables)};
    // The readbacks are requested before this call and their bytes fetched after it.
    kernels.submit();
    std::vector<uint8_t> results[6];
    const uint64_t expected[6] = {4 * texels, 4 * texels, 4, 4, rowTable, columnTables};
    for (int i = 0; i < 6; ++i) {
        results[i] = kernels.bytes(reads[i]);
        // An empty or short result ends the run here, which keeps the later copies in writeGrey
        // and firstFloat within bounds.
        if (results[i].size() != expected[i]) {
            std::fprintf(stderr, "krx-effect: the results could not be read back\n");
            return 1;
        }
    }
    // The first write that fails stops the rest, and files already written stay in the folder. The
    // helpers print their own message.
    if (!writeGrey(folder / "luminance.pfm", w, h, results[0]) || !writeGrey(folder / "pmf.pfm", w, h, results[1]) ||
        !writeBytes(folder / "alias_y.bin", results[4]) || !writeBytes(folder / "alias_x.bin", results[5]))
        return 1;
    // Nine significant digits are enough to get the same 32-bit float back from the text.
    std::printf("max_luminance %.9g\nsum %.9g\n", double(firstFloat(results[2])), double(firstFloat(results[3])));
    return 0;
}

} // namespace KrxEffect
