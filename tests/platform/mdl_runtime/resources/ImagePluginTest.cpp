// The image plug-in "nv_freeimage" through the runtime's image codecs: decoding every format
// top row first, hostile files, encode/decode round trips, and what the library exports.

#include "platform/mdl_runtime/src/resources/TiledCanvas.h"
#include "platform/mdl_runtime/src/resources/ImageCodecs.h"
#include "tests/platform/mdl_runtime/RuntimeFixture.h"
#include "tests/support/HostileImages.h"
#include "tests/support/TestPaths.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

using mi::base::Handle;
namespace nl = mi::neuraylib;
namespace fs = std::filesystem;

namespace {

using mdlrt::ImageCodecs;
using mdlrt::test::binDir;

std::string pluginPath() { return binDir() + "/plugins/mdl/nv_freeimage.so"; }

// The plug-in loaded the way the runtime loads it, into codecs of the test's own.
std::shared_ptr<ImageCodecs> loadCodecs()
{
    // RTLD_NOW makes a missing symbol fail here instead of at the first call into the plug-in, and
    // RTLD_LOCAL keeps the plug-in's own symbols from resolving references in libraries loaded
    // later.
    void* handle = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {};
    // The deleter closes the library when its last owner goes. It is declared before the two
    // interface handles below, so on an early return they are released first, while the plug-in's
    // code is still mapped.
    std::shared_ptr<void> library(handle, [](void* h) { dlclose(h); });
    auto factory = reinterpret_cast<mdlrt::PluginFactory>(dlsym(handle, mdlrt::pluginEntryName));
    // A missing entry point, a factory that returns null for this ABI version and an object
    // without the interface all end in a null plug-in, and so in an empty result that SetUp
    // reports.
    Handle<mi::base::IInterface> object(factory ? factory(mdlrt::pluginAbiVersion) : nullptr);
    Handle<const mdlrt::IImage_plugin> plugin(object ? object->get_interface<mdlrt::IImage_plugin>() : nullptr);
    if (!plugin)
        return {};
    auto codecs = std::make_shared<ImageCodecs>();
    // The library goes in together with the plug-in, because the local reference to it ends on
    // return and the plug-in's code must stay mapped for as long as the codecs call it.
    codecs->add(plugin, library);
    return codecs;
}

// The codecs are loaded once and shared by the tests of the suite, while each test gets a folder
// of its own for the files it writes.
class ImagePlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { codecs = loadCodecs(); }
    // Dropping the codecs here, rather than leaving it to static destruction at exit, lets go of
    // the plug-in while the test program is still fully alive.
    static void TearDownTestSuite() { codecs.reset(); }
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so the tests can use the
        // codecs without checking them again.
        ASSERT_TRUE(codecs) << "cannot load " << pluginPath();
        // The process id and the test's name together keep test programs running at the same time,
        // and tests of one program, out of each other's files.
        folder = fs::temp_directory_path() / ("mdlrt_images_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (folder / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode and std::string keep NUL
        // bytes intact.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const std::string& path)
    {
        // A file that cannot be opened reads as an empty string, so callers that need content have
        // to check the size.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static inline std::shared_ptr<ImageCodecs> codecs;
    fs::path folder;
};

// The canvas FreeImage's loaders gave before our readers replaced them: its pixel type by the
// plug-in's colour-type rules and its rows top first in RGB(A) order. Empty for a file
// FreeImage does not decode.
std::pair<std::string, std::string> freeImageCanvas(const std::string& bytes, FREE_IMAGE_FORMAT fif, int flags)
{
    // The memory stream wraps the caller's bytes without copying them and is only read from here,
    // which is why casting away const is acceptable. The bytes must outlive the stream.
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), DWORD(bytes.size()));
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(fif, memory, flags);
    FreeImage_CloseMemory(memory);
    if (!bitmap)
        return {};
    // Any image type other than FIT_BITMAP is treated as three floats a pixel, 12 bytes, which is
    // how the Radiance loader delivers its pixels. An image type with another pixel size would
    // need a branch of its own.
    std::string type = "Rgb_fp";
    unsigned bytesPerPixel = 12;
    if (FreeImage_GetImageType(bitmap) == FIT_BITMAP) {
        const FREE_IMAGE_COLOR_TYPE colour = FreeImage_GetColorType(bitmap);
        const bool grey = colour == FIC_MINISBLACK;
        // A paletted image with transparent entries counts as having alpha even though its colour
        // type is not RGBA. Grey is decided first, so a grey image never becomes "Rgba".
        const bool alpha = !grey && (colour == FIC_RGBALPHA || FreeImage_IsTransparent(bitmap));
        type = grey ? "Sint8" : alpha ? "Rgba" : "Rgb";
        bytesPerPixel = grey ? 1 : alpha ? 4 : 3;
        // A conversion returns a new bitmap and leaves its source alone, so the source is unloaded
        // afterwards and only the converted one is carried on.
        FIBITMAP* converted = grey ? FreeImage_ConvertTo8Bits(bitmap)
                            : alpha ? FreeImage_ConvertTo32Bits(bitmap)
                                    : FreeImage_ConvertTo24Bits(bitmap);
        FreeImage_Unload(bitmap);
        bitmap = converted;
    }
    const unsigned width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
    std::string rows;
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(bitmap, int(height - 1 - y));
        for (unsigned x = 0; x < width; ++x) {
            std::string pixel(reinterpret_cast<const char*>(row) + x * bytesPerPixel, bytesPerPixel);
            // 8-bit colour lies in memory as blue, green, red, so exchanging bytes 0 and 2 gives
            // RGB and leaves an alpha at index 3 in place. Grey and float pixels, of 1 and 12
            // bytes, need no exchange.
            if (bytesPerPixel == 3 || bytesPerPixel == 4)
                std::swap(pixel[0], pixel[2]);
            rows += pixel;
        }
    }
    FreeImage_Unload(bitmap);
    return {type, rows};
}

// RGBA of the canvas pixel (x, y), y = 0 the top row.
std::vector<float> pixelAt(const nl::ICanvas& canvas, mi::Uint32 x, mi::Uint32 y)
{
    Handle<const nl::ITile> tile(canvas.get_tile(0));
    std::vector<float> rgba(4);
    tile->get_pixel(x, y, rgba.data());
    return rgba;
}

// A FreeImage bitmap whose pixel (x, y) (y = 0 the top row) has the colour of `colour`,
// in [0, 1], saved in a format the plug-in reads.
using Colour = std::function<std::vector<float>(unsigned x, unsigned y)>;

// Red rises with x and green falls with y, so a mirrored or flipped image cannot match. The values
// stay within [0, 1] for the 4 x 3 bitmaps made here; at x = 5 red would be 1.1 and would wrap
// when stored as a byte.
std::vector<float> pattern(unsigned x, unsigned y)
{
    return {0.1f + 0.2f * float(x), 0.9f - 0.3f * float(y), y == 0 ? 1.0f : 0.25f, 0.5f + 0.1f * float(x)};
}

// The caller owns the bitmap and must unload it. Pixels are filled in for 8, 24 and 32-bit
// FIT_BITMAP, FIT_RGB16, FIT_RGBF and FIT_RGBAF; another type would keep the contents it was
// allocated with.
FIBITMAP* makeBitmap(FREE_IMAGE_TYPE type, int bpp, unsigned width, unsigned height)
{
    FIBITMAP* bitmap = FreeImage_AllocateT(type, int(width), int(height), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                           FI_RGBA_BLUE_MASK);
    for (unsigned y = 0; y < height; ++y) {
        // Lines are counted from the bottom, so the row is turned over here and pattern's y = 0
        // lands in the top row.
        BYTE* row = FreeImage_GetScanLine(bitmap, int(height - 1 - y));
        for (unsigned x = 0; x < width; ++x) {
            const std::vector<float> c = pattern(x, y);
            // A grey pixel keeps only the pattern's red value, so a test can compare no more than
            // the first channel of such an image.
            if (type == FIT_BITMAP && bpp == 8) {
                row[x] = BYTE(std::lround(c[0] * 255));
            } else if (type == FIT_BITMAP) {
                BYTE* p = row + x * unsigned(bpp / 8);
                // The FI_RGBA_ constants give each channel's byte position in FreeImage's own
                // order, so this code does not have to assume blue first.
                p[FI_RGBA_RED] = BYTE(std::lround(c[0] * 255));
                p[FI_RGBA_GREEN] = BYTE(std::lround(c[1] * 255));
                p[FI_RGBA_BLUE] = BYTE(std::lround(c[2] * 255));
                if (bpp == 32)
                    p[FI_RGBA_ALPHA] = BYTE(std::lround(c[3] * 255));
            } else if (type == FIT_RGB16) {
                // The 16-bit and float types have structs with named channels, so they need no
                // position constants. A value of 1.0 becomes 65535 here, while the float types
                // take the value unscaled.
                auto* p = reinterpret_cast<FIRGB16*>(row) + x;
                p->red = WORD(std::lround(c[0] * 65535));
                p->green = WORD(std::lround(c[1] * 65535));
                p->blue = WORD(std::lround(c[2] * 65535));
            } else if (type == FIT_RGBF) {
                auto* p = reinterpret_cast<FIRGBF*>(row) + x;
                p->red = c[0];
                p->green = c[1];
                p->blue = c[2];
            } else if (type == FIT_RGBAF) {
                auto* p = reinterpret_cast<FIRGBAF*>(row) + x;
                p->red = c[0];
                p->green = c[1];
                p->blue = c[2];
                p->alpha = c[3];
            }
        }
    }
    // The stored bytes are palette indices. Mapping index i to grey level i makes an index equal
    // to its brightness, so the image is read as plain grey.
    if (type == FIT_BITMAP && bpp == 8) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (unsigned i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
    return bitmap;
}

// Saves the 4 x 3 pattern and returns its path, or an empty string if FreeImage could not write
// it, so callers have to check before they decode. The bitmap is unloaded before the library is
// shut down.
std::string savedFile(FREE_IMAGE_FORMAT fif, FREE_IMAGE_TYPE type, int bpp, int flags, const std::string& path)
{
    FreeImage_Initialise(FALSE);
    FIBITMAP* bitmap = makeBitmap(type, bpp, 4, 3);
    const bool saved = FreeImage_Save(fif, bitmap, path.c_str(), flags);
    FreeImage_Unload(bitmap);
    FreeImage_DeInitialise();
    return saved ? path : std::string();
}

TEST_F(ImagePlugin, DecodesEveryFormatTopRowFirst)
{
    struct Case {
        const char* file;
        FREE_IMAGE_FORMAT fif;
        FREE_IMAGE_TYPE type;
        int bpp;
        int flags;
        const char* pixelType;
        // The largest difference allowed per channel. Rounding to 8 bits can be off by half a
        // step, 0.5/255, so 0.6/255 leaves a little room for float arithmetic. The lossy JPEG and
        // the shared-exponent HDR get wider bounds, and the float TIFF and EXR files must match
        // exactly.
        float tolerance;
        // Whether the file stores alpha. Where it does not, the decoded fourth component is left
        // unchecked.
        bool alpha;
    };
    const Case cases[] = {
        {"rgb.png", FIF_PNG, FIT_BITMAP, 24, 0, "Rgb", 0.6f / 255, false},
        {"rgba.png", FIF_PNG, FIT_BITMAP, 32, 0, "Rgba", 0.6f / 255, true},
        {"grey.png", FIF_PNG, FIT_BITMAP, 8, 0, "Sint8", 0.6f / 255, false},
        {"rgb16.png", FIF_PNG, FIT_RGB16, 48, 0, "Rgb_16", 0.5f / 65535, false},
        {"rgb.jpg", FIF_JPEG, FIT_BITMAP, 24, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444, "Rgb", 0.08f, false},
        {"rgb.tif", FIF_TIFF, FIT_BITMAP, 24, TIFF_NONE, "Rgb", 0.6f / 255, false},
        {"rgbf.tif", FIF_TIFF, FIT_RGBF, 96, TIFF_NONE, "Rgb_fp", 0, false},
        {"rgbf.exr", FIF_EXR, FIT_RGBF, 96, EXR_FLOAT, "Rgb_fp", 0, false},
        {"rgbaf.exr", FIF_EXR, FIT_RGBAF, 128, EXR_FLOAT | EXR_ZIP, "Color", 0, true},
        {"rgb.hdr", FIF_HDR, FIT_RGBF, 96, 0, "Rgb_fp", 0.01f, false},
        {"rgba.tga", FIF_TARGA, FIT_BITMAP, 32, TARGA_SAVE_RLE, "Rgba", 0.6f / 255, true},
        {"rgb.bmp", FIF_BMP, FIT_BITMAP, 24, 0, "Rgb", 0.6f / 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = savedFile(c.fif, c.type, c.bpp, c.flags, (folder / c.file).string());
        ASSERT_FALSE(path.empty());
        std::string error;
        const Handle<nl::ICanvas> canvas = codecs->decodeFile(path, error);
        ASSERT_TRUE(canvas) << error;
        EXPECT_STREQ(canvas->get_type(), c.pixelType);
        EXPECT_EQ(canvas->get_resolution_x(), 4u);
        EXPECT_EQ(canvas->get_resolution_y(), 3u);
        // Float files are expected to be linear, with gamma 1, and integer files to carry the
        // display gamma of 2.2.
        EXPECT_FLOAT_EQ(canvas->get_gamma(), c.type == FIT_RGBF || c.type == FIT_RGBAF ? 1.0f : 2.2f);
        for (mi::Uint32 y = 0; y < 3; ++y)
            for (mi::Uint32 x = 0; x < 4; ++x) {
                const std::vector<float> got = pixelAt(*canvas, x, y);
                const std::vector<float> want = pattern(x, y);
                // makeBitmap stored only the red value in a grey image, so the other channels of
                // the pattern have nothing to be compared with.
                const unsigned channels = std::strcmp(c.pixelType, "Sint8") == 0 ? 1 : 3;
                for (unsigned i = 0; i < channels; ++i)
                    EXPECT_NEAR(got[i], want[i], c.tolerance) << x << "," << y << " channel " << i;
                if (c.alpha) {
                    EXPECT_NEAR(got[3], want[3], c.tolerance) << x << "," << y;
                }
            }
    }
}

// Files put together byte by byte, independent of FreeImage's writer: row 0 of the canvas
// is the top row whatever order the file stores its rows in.
// Our readers give the canvases FreeImage's loaders gave, on every file of the test data of
// their formats that FreeImage decodes safely (not run-length 15/16-bit Targa pixels, which its
// loader wrote past its bitmap on, nor Radiance header lines that fill its 256-byte line
// buffer); JPEG files as FreeImage decoded them with the plug-in's flag JPEG_ACCURATE.
TEST_F(ImagePlugin, OwnReadersGiveFreeImagesCanvases)
{
    struct Format {
        std::set<std::string> suffixes;
        FREE_IMAGE_FORMAT fif;
        int flags;
        // The number of files that must really have been compared. Without it the test would pass
        // on an empty data folder, or if our readers refused every file.
        int atLeast;
    };
    // The first entry covers two formats, so its FIF_UNKNOWN is a placeholder and the real format
    // is chosen from each file's suffix in the loop.
    const Format formats[] = {
        {{".tga", ".hdr"}, FIF_UNKNOWN, 0, 20},
        {{".jpg", ".jpeg"}, FIF_JPEG, JPEG_ACCURATE, 14},
    };
    FreeImage_Initialise(FALSE);
    for (const Format& format : formats) {
        int compared = 0;
        for (const auto& entry : fs::recursive_directory_iterator(VornikTest::dataDir())) {
            const std::string suffix = entry.path().extension().string();
            // The suffix is compared as it is spelt, so a file ending in ".TGA" is not taken in.
            if (!format.suffixes.count(suffix))
                continue;
            SCOPED_TRACE(entry.path().string());
            const std::string bytes = read(entry.path().string());
            std::string error;
            // The bytes are decoded from memory under a made-up name that keeps only the suffix,
            // so the codecs get the format hint but nothing of the real path.
            Handle<nl::ICanvas> ours(codecs->decode(bytes, "texture" + suffix, error));
            const bool targa = suffix == ".tga", hdr = suffix == ".hdr";
            // Byte 2 of a Targa header is the image type, where 9 and above are the run-length
            // forms, and byte 16 is the bits per pixel. The size check comes first so that neither
            // index runs past a short file.
            bool faulting = targa && bytes.size() > 16 && static_cast<unsigned char>(bytes[2]) >= 9 && (bytes[16] == 15 || bytes[16] == 16);
            const std::size_t headerEnd = bytes.find("\n\n");
            // Walks the header line by line up to the blank line that ends it. For "A\nB\n\n"
            // headerEnd is 3, and the lines start at 0 and 2 before `at` becomes 4 and the loop
            // stops. A start at or before headerEnd still has a newline ahead of it, so `next` is
            // always found.
            for (std::size_t at = 0; hdr && headerEnd != std::string::npos && at <= headerEnd;) {
                const std::size_t next = bytes.find('\n', at);
                faulting |= next - at >= 255;
                at = next + 1;
            }
            // The comparison runs one way: a file our reader refuses is passed over here, but a
            // file it accepts must also be one that FreeImage decodes.
            if (!ours || faulting)
                continue;
            const FREE_IMAGE_FORMAT fif = targa ? FIF_TARGA : hdr ? FIF_HDR : format.fif;
            const auto [type, rows] = freeImageCanvas(bytes, fif, format.flags);
            ASSERT_FALSE(type.empty()) << "FreeImage refuses what we decode";
            EXPECT_EQ(ours->get_type(), type);
            Handle<const nl::ITile> tile(ours->get_tile(0));
            // Compares the raw tile with FreeImage's rows laid end to end, so it also checks that
            // the tile starts with the top row and has no padding between rows.
            ASSERT_EQ(std::string(static_cast<const char*>(tile->get_data()), rows.size()), rows);
            ++compared;
        }
        EXPECT_GE(compared, format.atLeast) << *format.suffixes.begin();
    }
    FreeImage_DeInitialise();
}

// A decode tells how far it is as it works: a JPEG by its rows, a PNG (FreeImage's loader) by
// the bytes of the file it has read; the parts rise to 1 in small steps.
TEST_F(ImagePlugin, ADecodeTellsItsPartDoneAsItGoes)
{
    const struct
    {
        const char* file;
        FREE_IMAGE_FORMAT fif;
        // Storing the PNG uncompressed keeps the file at roughly its 256 x 256 x 3 = 196608 pixel
        // bytes, large enough to be read in many pieces and so to report many steps.
        int flags;
    } cases[] = {{"rows.jpg", FIF_JPEG, JPEG_QUALITYNORMAL}, {"bytes.png", FIF_PNG, PNG_Z_NO_COMPRESSION}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FreeImage_Initialise(FALSE);
        FIBITMAP* bitmap = FreeImage_Allocate(256, 256, 24);
        ASSERT_TRUE(bitmap);
        // Noise, so that the file's bytes grow with its rows.
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256 * 3; ++x)
                FreeImage_GetScanLine(bitmap, int(y))[x] = static_cast<BYTE>((x * 7919u + y * 104729u) >> 3);
        const std::string path = (folder / c.file).string();
        const bool saved = FreeImage_Save(c.fif, bitmap, path.c_str(), c.flags);
        // The bitmap and the library are released before `saved` is asserted, because a failed
        // assertion leaves the test at once.
        FreeImage_Unload(bitmap);
        FreeImage_DeInitialise();
        ASSERT_TRUE(saved);
        std::vector<float> parts;
        std::string error;
        // The callback collects the reported parts in the order they arrive, so the checks below
        // can judge the whole course of one decode.
        ASSERT_TRUE(codecs->decodeFile(path, error, [&](float part) { parts.push_back(part); })) << error;
        ASSERT_GE(parts.size(), 16u);
        // Equal neighbours pass as sorted, so a part may be reported twice, but it may never fall
        // back.
        EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end()));
        // The first report must come within the first eighth of the work. A decoder that reported
        // only near its end would fail here even with enough steps.
        EXPECT_LE(parts.front(), 0.125f);
        EXPECT_EQ(parts.back(), 1.0f);
    }
}

TEST_F(ImagePlugin, HandMadeFilesKeepTheTopRowFirst)
{
    // 2x2: top row red, green; bottom row blue, white.
    const std::vector<std::vector<float>> expected = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    // The length is given because the bytes contain NULs, at which a plain literal would end. In
    // blue, green, red order, 00 00 FF is red and 00 FF 00 is green.
    const std::string bgrTop = std::string("\x00\x00\xFF\x00\xFF\x00", 6);
    const std::string bgrBottom = std::string("\xFF\x00\x00\xFF\xFF\xFF", 6);
    // BMP stores the bottom row first, rows padded to 4 bytes.
    std::string bmp = "BM";
    // Both file formats store numbers with the low byte first: 70 becomes 46 00 00 00.
    const auto put32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += char((v >> (8 * i)) & 0xFF);
    };
    const auto put16 = [](std::string& s, std::uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); };
    // The file header gives the total size, a reserved field and the offset of the pixels. The
    // headers take 54 bytes, and two rows of 6 colour bytes plus 2 of padding add 16.
    put32(bmp, 54 + 16), put32(bmp, 0), put32(bmp, 54);
    // The info header describes 2 x 2 pixels in one plane at 24 bits, uncompressed. The height is
    // positive, which is what tells a reader that the bottom row comes first.
    put32(bmp, 40), put32(bmp, 2), put32(bmp, 2), put16(bmp, 1), put16(bmp, 24), put32(bmp, 0), put32(bmp, 16);
    put32(bmp, 2835), put32(bmp, 2835), put32(bmp, 0), put32(bmp, 0);
    bmp += bgrBottom + std::string(2, '\0') + bgrTop + std::string(2, '\0');
    // Targa with the top-left origin flag stores the top row first.
    std::string tga(12, '\0');
    // Image type 2 is uncompressed true colour. The 12 zero bytes and the fields added next make
    // up the 18-byte Targa header.
    tga[2] = 2;
    // Bit 0x20 of the last header byte puts the origin at the top. Without it the same pixels
    // would mean an image with its bottom row first.
    put16(tga, 2), put16(tga, 2), tga += char(24), tga += char(0x20);
    tga += bgrTop + bgrBottom;

    const std::string files[] = {write("hand.bmp", bmp), write("hand.tga", tga),
                                 VornikTest::dataDir() + "/mdl/images/top_red_green.png"};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string error;
        const Handle<nl::ICanvas> canvas = codecs->decodeFile(file, error);
        ASSERT_TRUE(canvas) << error;
        ASSERT_EQ(canvas->get_resolution_x(), 2u);
        for (mi::Uint32 i = 0; i < 4; ++i) {
            // The index runs through the image row by row: i = 2 is pixel (0, 1), the blue one at
            // the left of the bottom row.
            const std::vector<float> got = pixelAt(*canvas, i % 2, i / 2);
            for (unsigned k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(got[k], expected[i][k]) << "pixel " << i;
        }
    }
}

// An EXR file of one channel is read by the channel's name: "R" red over black with alpha 1
// ("Color"), "Y" grey ("Float32"); tests/data/image/make_images.py writes both (quarters 0.25,
// 0.5, ... over 3 x 2 pixels, the second in half floats and tiles).
TEST_F(ImagePlugin, LoneExrChannelsAreReadByTheirName)
{
    struct Case {
        const char* file;
        const char* type;
        // For a grey file only the first component is checked; for the red one all four are,
        // including the zeros and the alpha that the file does not store.
        bool grey;
    };
    for (const Case& c : {Case{"one-channel-r-float.exr", "Color", false}, Case{"one-channel-y-half-tiled.exr", "Float32", true}}) {
        SCOPED_TRACE(c.file);
        std::string error;
        const Handle<nl::ICanvas> canvas = codecs->decodeFile(VornikTest::dataDir() + "/image/fuzz/exr/" + c.file, error);
        ASSERT_TRUE(canvas) << error;
        const Handle<const nl::ITile> tile(canvas->get_tile(0));
        EXPECT_STREQ(tile->get_type(), c.type);
        ASSERT_EQ(canvas->get_resolution_x(), 3u);
        ASSERT_EQ(canvas->get_resolution_y(), 2u);
        for (mi::Uint32 y = 0; y < 2; ++y)
            for (mi::Uint32 x = 0; x < 3; ++x) {
                // Numbers the pixels from 1 in quarters: (0, 0) is 0.25 and (2, 1) is 1.5.
                // Quarters are exact in half floats, so the comparison can be exact, and the
                // values above 1 show that nothing is clamped.
                const float sample = float(x + 3 * y + 1) * 0.25f;
                const std::vector<float> got = pixelAt(*canvas, x, y);
                EXPECT_EQ(got[0], sample) << x << "," << y;
                if (!c.grey) {
                    EXPECT_EQ(got, (std::vector<float>{sample, 0, 0, 1})) << x << "," << y;
                }
            }
    }
}

// Big-endian 32-bit value.
std::string be32(std::uint32_t v)
{
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A PNG chunk with its CRC.
std::string pngChunk(const std::string& type, const std::string& data)
{
    // The checksum covers the chunk's type and data but not its length field.
    const std::string covered = type + data;
    // The CRC-32 starts with all bits set and is inverted at the end, as PNG requires.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : covered) {
        crc ^= byte;
        // Handles one bit a round. `0u - (crc & 1u)` is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The length counts the data alone: an IHDR chunk says 13, although its type and checksum add
    // another 8 bytes.
    return be32(std::uint32_t(data.size())) + covered + be32(~crc);
}

// A well-formed PNG whose header claims the given size, with a few bytes of pixel data.
std::string pngClaiming(std::uint32_t width, std::uint32_t height)
{
    // The signature and the checksums are correct, so a decoder gets as far as the size and has to
    // refuse the file for that. The five bytes after the size mean 8 bits a channel, RGB, with
    // default compression and filter and no interlacing.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           pngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + pngChunk("IEND", "");
}

TEST_F(ImagePlugin, HostileFilesFailWithAReason)
{
    struct Case {
        std::string name;
        std::string bytes;
        // A piece of text the error must contain. It is a bare pointer, so the string behind it
        // has to live until the cases have run.
        const char* reason;
    };
    std::vector<Case> cases = {
        {"huge.png", pngClaiming(100000, 100000), "the image size 100000x100000 is over the bound of 65536 pixels a side"},
        {"wide.png", pngClaiming(70000, 1), "the image size 70000x1 is over the bound of 65536 pixels a side"},
        {"empty.png", "", "signature"},
        {"text.png", "this is no image at all", "signature"},
        {"text.jpg", "\xFF\xD8 but not really", "signature"},
        {"text.exr", "v/1 plain text", "signature"},
        {"noise.tga", std::string("\x00\x07\x63", 3) + std::string(30, 'x'), "Targa"},
        {"plain.txt", "hello", "not an image format"},
    };
    // Targa and BMP headers claiming 65535 x 65535 pixels, with no pixels behind them.
    std::string tga(12, '\0');
    tga[2] = 2;
    // Width and height are both 65535, just within the 65536 a side, so it is the bound on the
    // pixel count that must refuse the file: about 4.29 billion pixels against 268435456.
    tga += std::string("\xFF\xFF\xFF\xFF\x20\x20", 6);
    cases.push_back({"huge.tga", tga, "the image size 65535x65535 is over the bound of 268435456 pixels (16384x16384)"});
    // EA60 is 60000, stored low byte first. Again each side is within bounds, and the product of
    // 3.6 billion pixels is not.
    std::string bmp = std::string("BM", 2) + std::string(12, '\0') + std::string("\x28\0\0\0", 4) +
                      std::string("\x60\xEA\0\0\x60\xEA\0\0\x01\0\x18\0", 12) + std::string(24, '\0');
    cases.push_back({"huge.bmp", bmp, "the image size 60000x60000 is over the bound of 268435456 pixels (16384x16384)"});
    // EXR files whose pixels would take minutes and gigabytes, and headers the decoder would
    // trust: refused by the header check before FreeImage sees them.
    const std::vector<VornikTest::HostileImages::HostileFile> exrFiles = VornikTest::HostileImages::hostileExrFiles();
    for (const VornikTest::HostileImages::HostileFile& file : exrFiles)
        cases.push_back({file.name + ".exr", file.bytes, file.reason.c_str()});
    // Palette and colour-map counts beyond what the pixels index.
    std::string palette = std::string("BM", 2) + VornikTest::HostileImages::le32(1100) + std::string(4, '\0') +
                          VornikTest::HostileImages::le32(54) + VornikTest::HostileImages::le32(40) +
                          VornikTest::HostileImages::le32(4) + VornikTest::HostileImages::le32(4) +
                          std::string("\x01\0\x08\0", 4) + std::string(16, '\0') +
                          VornikTest::HostileImages::le32(100000) + std::string(1050, '\0');
    // The header claims 100000 palette entries for an image of 8 bits a pixel, which can index
    // only 256.
    cases.push_back({"palette.bmp", palette, "palette"});
    // The map has 100 entries starting at index 200, so it reaches to 299, beyond the 255 that an
    // 8-bit pixel can name. Each field is within its own range, and only the sum shows the excess.
    std::string map = std::string("\0\x01\x01", 3) + VornikTest::HostileImages::le16(200) +
                      VornikTest::HostileImages::le16(100) + std::string("\x18\0\0\0\0\x04\0\x04\0\x08\x20", 11) +
                      std::string(400, '\x40');
    cases.push_back({"map.tga", map, "colour map"});
    // Every format cut short at several places.
    struct Source {
        const char* file;
        FREE_IMAGE_FORMAT fif;
        FREE_IMAGE_TYPE type;
        int bpp;
        int flags;
    };
    for (const Source& s : {Source{"cut.png", FIF_PNG, FIT_BITMAP, 24, 0}, Source{"cut.exr", FIF_EXR, FIT_RGBAF, 128, EXR_FLOAT},
                            Source{"cutzip.exr", FIF_EXR, FIT_RGBF, 96, EXR_ZIP}, Source{"cut.hdr", FIF_HDR, FIT_RGBF, 96, 0},
                            Source{"cut.tif", FIF_TIFF, FIT_BITMAP, 24, TIFF_NONE},
                            Source{"cut.jpg", FIF_JPEG, FIT_BITMAP, 24, 0}, Source{"cut.bmp", FIF_BMP, FIT_BITMAP, 24, 0}}) {
        // A failed save gives an empty path and then an empty string, which the size check below
        // catches. That check also keeps `whole.size() - 16` from going below zero.
        const std::string whole = read(savedFile(s.fif, s.type, s.bpp, s.flags, (folder / s.file).string()));
        ASSERT_GT(whole.size(), 40u) << s.file;
        // The lengths end a file within its first bytes, part of the way through and just short of
        // its end. They carry no expected text, since the point of failure differs from format to
        // format.
        for (std::size_t keep : {std::size_t(4), std::size_t(12), whole.size() / 3, whole.size() / 2, whole.size() - 16})
            cases.push_back({s.file, whole.substr(0, keep), ""});
        // OpenEXR's header parser is the one known to loop on a cut file: cut it everywhere.
        for (std::size_t keep = 5; s.fif == FIF_EXR && keep < whole.size() - 16; keep += 5)
            cases.push_back({s.file, whole.substr(0, keep), ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " (" + std::to_string(c.bytes.size()) + " bytes)");
        std::string error;
        // Decodes from memory, so the name serves only as a hint and the cases can share one.
        EXPECT_FALSE(codecs->decode(c.bytes, c.name, error));
        EXPECT_FALSE(error.empty());
        // An empty reason is found at position 0 of any text, so for the cut files the check
        // before this one, that some error was given, is what counts.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Files above 256 MiB are refused unread (a sparse file costs no disk).
    const std::string big = write("big.png", "");
    // One byte above the bound. The file is extended without writing data, and the cast keeps the
    // shift in 64 bits.
    fs::resize_file(big, (std::uintmax_t(256) << 20) + 1);
    std::string error;
    EXPECT_FALSE(codecs->decodeFile(big, error));
    EXPECT_NE(error.find("larger than 256 MiB"), std::string::npos) << error;
}

// A canvas of the pixel type whose components run through values that differ per pixel and
// channel, including floats that half precision would round.
Handle<nl::ICanvas> patternCanvas(const char* pixelType)
{
    Handle<nl::ICanvas> canvas(mdlrt::createCanvas(pixelType, 5, 3, 1, false, 0.0f));
    Handle<nl::ITile> tile(canvas->get_tile(0));
    // The byte count of all 15 pixels of the 5 x 3 canvas, assuming the tile's rows follow each
    // other without gaps.
    const std::size_t bytes = mdlrt::pixelLayout(pixelType).bytesPerPixel() * 15;
    auto* data = static_cast<unsigned char*>(tile->get_data());
    // Four-byte components are filled as floats, except in "Sint32", which is filled byte by byte
    // like the narrower types.
    if (mdlrt::pixelLayout(pixelType).bytesPerComponent == 4 && std::string(pixelType) != "Sint32") {
        // Every fifth value is lowered by 3.3, so negative numbers occur as well as numbers above
        // 1: i = 0 gives -3.3 and i = 11 about 1.1. A clamp to [0, 1] on the way to the file or
        // back would show.
        auto* floats = reinterpret_cast<float*>(data);
        for (std::size_t i = 0; i < bytes / 4; ++i)
            floats[i] = 0.1f * float(i) + 1e-7f * float(i % 3) - (i % 5 == 0 ? 3.3f : 0.0f);
    } else {
        // The factor 37 is odd, so 256 bytes in a row would all differ before the sequence
        // repeats. For i = 7 the value is 270, stored as 14.
        for (std::size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    return canvas;
}

TEST_F(ImagePlugin, EncodedCanvasesDecodeToTheSamePixels)
{
    struct Case {
        const char* pixelType;
        const char* format;
        // A file keeps the pixels but not the name of their type, so "Float32<3>" comes back as
        // "Rgb_fp" and "Float32<4>" as "Color", with the same bytes.
        const char* decodedAs;
    };
    const Case cases[] = {
        {"Sint8", "png", "Sint8"},     {"Rgb", "png", "Rgb"},           {"Rgba", "png", "Rgba"},
        {"Rgb_16", "png", "Rgb_16"},   {"Rgba_16", "png", "Rgba_16"},   {"Float32", "exr", "Float32"},
        {"Rgb_fp", "exr", "Rgb_fp"},   {"Float32<3>", "exr", "Rgb_fp"}, {"Color", "exr", "Color"},
        {"Float32<4>", "exr", "Color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelType);
        EXPECT_EQ(ImageCodecs::encodedFormat(c.pixelType), c.format);
        const Handle<nl::ICanvas> canvas = patternCanvas(c.pixelType);
        // Cases with the same format write to the same path, so each later one also checks that an
        // existing file is replaced.
        const std::string path = (folder / (std::string("out.") + c.format)).string();
        std::string error;
        ASSERT_TRUE(codecs->encodeFile(*canvas, path, error)) << error;
        const Handle<nl::ICanvas> back = codecs->decodeFile(path, error);
        ASSERT_TRUE(back) << error;
        EXPECT_STREQ(back->get_type(), c.decodedAs);
        ASSERT_EQ(back->get_resolution_x(), 5u);
        ASSERT_EQ(back->get_resolution_y(), 3u);
        Handle<const nl::ITile> before(canvas->get_tile(0));
        Handle<const nl::ITile> after(back->get_tile(0));
        // Compares bits rather than values, so floats must survive to the last digit.
        EXPECT_EQ(std::memcmp(before->get_data(), after->get_data(), mdlrt::pixelLayout(c.pixelType).bytesPerPixel() * 15), 0);
    }
    // Shared-exponent pixels are written as the floats they stand for.
    const Handle<nl::ICanvas> rgbe = patternCanvas("Rgbe");
    const std::string path = (folder / "rgbe.exr").string();
    std::string error;
    ASSERT_TRUE(codecs->encodeFile(*rgbe, path, error)) << error;
    const Handle<nl::ICanvas> back = codecs->decodeFile(path, error);
    ASSERT_TRUE(back) << error;
    // The two canvases differ in pixel type and their bytes cannot be compared, so row 1 is
    // compared through the floats that get_pixel gives for both.
    for (mi::Uint32 x = 0; x < 5; ++x)
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(pixelAt(*back, x, 1)[k], pixelAt(*rgbe, x, 1)[k]);

    // No file form, or no place to write: a reason and no file.
    EXPECT_EQ(ImageCodecs::encodedFormat("Sint32"), "");
    EXPECT_FALSE(codecs->encodeFile(*patternCanvas("Sint32"), (folder / "int.exr").string(), error));
    EXPECT_NE(error.find("Sint32"), std::string::npos) << error;
    EXPECT_FALSE(codecs->encodeFile(*patternCanvas("Rgb"), (folder / "no/such/folder/x.png").string(), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder / "int.exr"));
    // Lists the folder instead of looking for single names, so a partly written or temporary file
    // left by a failed or finished encode would show up too.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"out.exr", "out.png", "rgbe.exr"}));
}

// FreeImage's PNG of the canvas's pixels, as the plug-in once saved it: a bitmap of the
// canvas's rows, bottom row first, 8-bit colour in FreeImage's channel order.
std::string freeImagePng(const nl::ICanvas& canvas)
{
    const mi::Uint32 width = canvas.get_resolution_x(), height = canvas.get_resolution_y();
    const mdlrt::PixelLayout layout = mdlrt::pixelLayout(canvas.get_type());
    const unsigned channels = layout.components, depth = layout.bytesPerComponent;
    // Chooses among three bitmap types, so the canvas must have one or two bytes a component:
    // 8-bit grey, RGB or RGBA, or 16-bit RGB or RGBA.
    const FREE_IMAGE_TYPE type = depth == 1 ? FIT_BITMAP : channels == 3 ? FIT_RGB16 : FIT_RGBA16;
    FreeImage_Initialise(FALSE);
    FIBITMAP* bitmap = FreeImage_AllocateT(type, int(width), int(height), int(channels * depth * 8), FI_RGBA_RED_MASK,
                                           FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    Handle<const nl::ITile> tile(canvas.get_tile(0));
    const auto* data = static_cast<const unsigned char*>(tile->get_data());
    // The length of a row in the tile, without padding. FreeImage pads its scan lines to 4 bytes,
    // so the image is copied row by row and not as one block.
    const std::size_t rowBytes = std::size_t(width) * channels * depth;
    for (mi::Uint32 y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, int(height - 1 - y));
        const unsigned char* source = data + rowBytes * y;
        // FreeImage keeps 16-bit colour in red, green, blue order, as the canvas does, and grey
        // has no order at all, so such rows are copied whole. Only 8-bit colour has to be
        // reordered.
        if (depth == 2 || channels == 1) {
            std::memcpy(row, source, rowBytes);
            continue;
        }
        for (mi::Uint32 x = 0; x < width; ++x) {
            const unsigned char* from = source + std::size_t(x) * channels;
            BYTE* to = row + std::size_t(x) * channels;
            to[FI_RGBA_RED] = from[0];
            to[FI_RGBA_GREEN] = from[1];
            to[FI_RGBA_BLUE] = from[2];
            if (channels == 4)
                to[FI_RGBA_ALPHA] = from[3];
        }
    }
    // Grey pixels are palette indices to FreeImage, so they need the identity ramp to mean their
    // own brightness.
    if (channels == 1) {
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (unsigned i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    std::string bytes;
    // If the save fails the result stays empty, which the caller asserts against before comparing.
    if (FreeImage_SaveToMemory(FIF_PNG, bitmap, memory, PNG_DEFAULT)) {
        BYTE* saved = nullptr;
        DWORD size = 0;
        // The pointer leads into the stream's own buffer, so the bytes are copied out before the
        // stream is closed.
        FreeImage_AcquireMemory(memory, &saved, &size);
        bytes.assign(reinterpret_cast<const char*>(saved), size);
    }
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    FreeImage_DeInitialise();
    return bytes;
}

// The plug-in writes a PNG canvas from its own rows through libpng, with FreeImage's settings
// and chunks: the same file byte for byte, on rows that make libpng's filters and the
// deflate's matches differ from row to row.
TEST_F(ImagePlugin, PngFilesAreTheBytesFreeImageWrites)
{
    struct Case {
        const char* pixelType;
        bool opaque;
    };
    for (const Case& c : {Case{"Sint8", false}, Case{"Rgb", false}, Case{"Rgba", false}, Case{"Rgba", true},
                          Case{"Rgb_16", false}, Case{"Rgba_16", false}, Case{"Rgba_16", true}}) {
        SCOPED_TRACE(std::string(c.pixelType) + (c.opaque ? " opaque" : ""));
        // Chosen so that rows do not fall on a 4-byte boundary: 203 RGB pixels take 609 bytes,
        // which FreeImage pads to 612. Padding that leaked into the file would change its bytes.
        const mi::Uint32 width = 203, height = 71;
        const Handle<nl::ICanvas> canvas(mdlrt::createCanvas(c.pixelType, width, height, 1, false, 0.0f));
        Handle<nl::ITile> tile(canvas->get_tile(0));
        const mdlrt::PixelLayout layout = mdlrt::pixelLayout(c.pixelType);
        auto* data = static_cast<unsigned char*>(tile->get_data());
        // Smooth ramps with a little noise, as renders have; an opaque case keeps every alpha at its maximum.
        unsigned noise = 12345;
        for (mi::Uint32 y = 0; y < height; ++y)
            for (mi::Uint32 x = 0; x < width; ++x)
                for (unsigned k = 0; k < layout.components; ++k) {
                    // A linear congruential step in unsigned arithmetic, which wraps by
                    // definition, so each run of the test produces the same pixels.
                    noise = noise * 1103515245u + 12345u;
                    // The top four bits add noise of 0 to 15 to the ramp. For x = 1, y = 2, k = 1
                    // and a noise of 5 this is (2 + 6 + 5) * 97 = 1261, stored as 78 in 8 bits or
                    // as 1261 in 16. Larger values wrap when they are narrowed.
                    const unsigned value = (x * (k + 1) + y * 3 + (noise >> 28)) * 97u;
                    const bool alpha = k == 3 && c.opaque;
                    unsigned char* sample = data + ((std::size_t(y) * width + x) * layout.components + k) * layout.bytesPerComponent;
                    if (layout.bytesPerComponent == 1)
                        *sample = alpha ? 0xFF : static_cast<unsigned char>(value >> 4);
                    else {
                        const std::uint16_t wide = alpha ? 0xFFFF : static_cast<std::uint16_t>(value);
                        // Copies the sample in the machine's own byte order, which both writers
                        // then take as their input.
                        std::memcpy(sample, &wide, 2);
                    }
                }
        const std::string path = (folder / "out.png").string();
        std::string error;
        ASSERT_TRUE(codecs->encodeFile(*canvas, path, error)) << error;
        const std::string expected = freeImagePng(*canvas);
        ASSERT_FALSE(expected.empty());
        // Compares inside EXPECT_TRUE so that a mismatch prints the two sizes and not the whole
        // binary content of both files.
        EXPECT_TRUE(read(path) == expected) << read(path).size() << " bytes against FreeImage's " << expected.size();
    }
}

// The runtime library and its plug-in export their entry points and nothing else.
TEST(ImagePluginLibrary, LibrariesExportOnlyTheirEntryPoints)
{
    for (const auto& [file, entry] : {std::pair<std::string, std::string>{pluginPath(), "mdlrt_plugin_factory"},
                                      {binDir() + "/plugins/mdl/libmdl_sdk.so", "mi_factory"}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(file));
        // Lists the symbols the library defines for the dynamic linker. The quotes keep a path
        // with spaces in one piece for the shell.
        FILE* pipe = popen(("nm -D --defined-only '" + file + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<std::string> symbols;
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // The name is the last field of a line, so "0000 T mi_factory" gives "mi_factory".
            // Without a space rfind returns npos, and adding 1 wraps to 0 and keeps the whole
            // line.
            symbols.push_back(text.substr(text.rfind(' ') + 1));
        }
        // A missing or failing nm is reported through the exit status, so it can be told apart
        // from a library that exports nothing.
        EXPECT_EQ(pclose(pipe), 0);
        // The whole list must equal the one name, so a missing entry point fails just as an
        // additional symbol does.
        EXPECT_EQ(symbols, std::vector<std::string>{entry});
    }
}

} // namespace
