// The peer of the whole-process render benchmark: one libvips process that reads a PNG, applies
// the operation a one-filter graph of bench/peers/ applies (or the 50-operation chain) and writes
// a PNG, as a user of libvips would run it. The lookup tables use the same formulas and
// parameters as the graphs; README.md says where the operations still differ.
//
//   vips_peer make OUT.png SIZE SEED      a seeded RGBA8 noise image of SIZE x SIZE
//   vips_peer OP IN.png [IN2.png] OUT.png  OP: levels blur multiply curve hsl gradient chain50
//
// Threads: VIPS_CONCURRENCY, as for any libvips program.
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns one VipsImage reference.
struct Image {
    VipsImage* p = nullptr;
    Image() = default;
    explicit Image(VipsImage* image) : p(image) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept : p(other.p) { other.p = nullptr; }
    Image& operator=(Image&& other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }
    ~Image()
    {
        if (p)
            g_object_unref(p);
    }
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "vips_peer: %s: %s\n", what, vips_error_buffer());
    std::exit(1);
}

Image check(int status, VipsImage*& out, const char* what)
{
    if (status != 0)
        fail(what);
    return Image(out);
}

// A 256-entry table of `bands` bands from f(band, x in [0, 1]) -> [0, 1].
template <typename F>
Image table(int bands, F f)
{
    std::vector<unsigned char> bytes(256 * size_t(bands));
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < bands; ++b) {
            const double y = std::fmin(std::fmax(f(b, i / 255.0), 0.0), 1.0);
            bytes[size_t(i) * bands + b] = static_cast<unsigned char>(std::lround(y * 255.0));
        }
    VipsImage* lut = vips_image_new_from_memory_copy(bytes.data(), bytes.size(), 256, 1, bands, VIPS_FORMAT_UCHAR);
    if (!lut)
        fail("table");
    return Image(lut);
}

// Levels of the graph: midtone 0.4 on red, green and blue, 0.5 (unchanged) on alpha.
Image levels(VipsImage* in)
{
    const double g = std::log(0.5) / std::log(0.4);
    Image lut = table(4, [g](int band, double x) { return band == 3 ? x : std::pow(x, g); });
    VipsImage* out = nullptr;
    return check(vips_maplut(in, &out, lut.p, nullptr), out, "levels");
}

// The graph's curve: the straight line from (0, 0.1) to (1, 0.9) on red, green and blue.
Image curve(VipsImage* in)
{
    Image lut = table(4, [](int band, double x) { return band == 3 ? x : 0.1 + 0.8 * x; });
    VipsImage* out = nullptr;
    return check(vips_maplut(in, &out, lut.p, nullptr), out, "curve");
}

// A box blur of radius 8 (the mean of 17 x 17 texels), separable, edges extended.
Image blur(VipsImage* in)
{
    VipsImage* maskImage = vips_image_new_matrix(17, 1);
    if (!maskImage)
        fail("mask");
    Image mask(maskImage);
    for (int i = 0; i < 17; ++i)
        *VIPS_MATRIX(mask.p, i, 0) = 1.0;
    vips_image_set_double(mask.p, "scale", 17.0);
    vips_image_set_double(mask.p, "offset", 0.0);
    VipsImage* out = nullptr;
    return check(vips_convsep(in, &out, mask.p, "precision", VIPS_PRECISION_INTEGER, nullptr), out, "blur");
}

// Multiply of two RGBA8 images: d s on every channel.
Image multiply(VipsImage* a, VipsImage* b)
{
    VipsImage* product = nullptr;
    Image p = check(vips_multiply(a, b, &product, nullptr), product, "multiply");
    VipsImage* scaled = nullptr;
    Image s = check(vips_linear1(p.p, &scaled, 1.0 / 255.0, 0.0, "uchar", TRUE, nullptr), scaled, "multiply scale");
    return s;
}

// The graph's HSL: hue turned by 0.1 (hue 0.6), saturation and lightness unchanged, alpha kept.
// A hue rotation is the same in the hexcone HSL and HSV models.
Image hsl(VipsImage* in)
{
    VipsImage *rgb = nullptr, *alpha = nullptr, *hsv = nullptr, *turned = nullptr, *wrapped = nullptr,
              *back = nullptr, *joined = nullptr;
    Image colour = check(vips_extract_band(in, &rgb, 0, "n", 3, nullptr), rgb, "hsl bands");
    Image a = check(vips_extract_band(in, &alpha, 3, nullptr), alpha, "hsl alpha");
    colour.p->Type = VIPS_INTERPRETATION_sRGB;
    Image h = check(vips_colourspace(colour.p, &hsv, VIPS_INTERPRETATION_HSV, nullptr), hsv, "hsv");
    double add[3] = {25.6, 0.0, 0.0}, one[3] = {1.0, 1.0, 1.0};
    Image t = check(vips_linear(h.p, &turned, one, add, 3, nullptr), turned, "hue");
    Image w = check(vips_remainder_const1(t.p, &wrapped, 256.0, nullptr), wrapped, "hue wrap");
    VipsImage* cast = nullptr;
    Image c = check(vips_cast_uchar(w.p, &cast, nullptr), cast, "hue cast");
    c.p->Type = VIPS_INTERPRETATION_HSV;
    Image r = check(vips_colourspace(c.p, &back, VIPS_INTERPRETATION_sRGB, nullptr), back, "rgb");
    return check(vips_bandjoin2(r.p, a.p, &joined, nullptr), joined, "hsl join");
}

// The graph's colour gradient map of the gray: black at 0 to (1, 0.5, 0.1) at 1, opaque.
Image gradient(VipsImage* in)
{
    VipsImage *rgb = nullptr, *grey = nullptr, *out = nullptr;
    Image colour = check(vips_extract_band(in, &rgb, 0, "n", 3, nullptr), rgb, "gradient bands");
    colour.p->Type = VIPS_INTERPRETATION_sRGB;
    Image g = check(vips_colourspace(colour.p, &grey, VIPS_INTERPRETATION_B_W, nullptr), grey, "gray");
    static const double key[4] = {1.0, 0.5, 0.1, 1.0};
    Image lut = table(4, [](int band, double x) { return band == 3 ? 1.0 : key[band] * x; });
    return check(vips_maplut(g.p, &out, lut.p, nullptr), out, "gradient");
}

Image load(const char* path)
{
    VipsImage* image = vips_image_new_from_file(path, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!image)
        fail(path);
    return Image(image);
}

// The chain of the 50-node graph: six kinds in turn, the multiply reading the image three
// operations back.
Image chain50(Image first)
{
    std::vector<Image> steps;
    steps.push_back(std::move(first));
    for (int n = 1; n < 50; ++n) {
        VipsImage* last = steps.back().p;
        switch (n % 6) {
        case 0: steps.push_back(levels(last)); break;
        case 1: steps.push_back(blur(last)); break;
        case 2: steps.push_back(multiply(last, steps[size_t(std::max(0, n - 3))].p)); break;
        case 3: steps.push_back(curve(last)); break;
        case 4: steps.push_back(hsl(last)); break;
        default: steps.push_back(gradient(last)); break;
        }
    }
    return std::move(steps.back());
}

void save(VipsImage* image, const char* path)
{
    if (vips_pngsave(image, path, nullptr) != 0)
        fail(path);
}

// Seeded noise in four bands, opaque alpha, so that the PNG neither compresses to nothing nor
// is incompressible.
void make(const char* path, int size, int seed)
{
    VipsImage *noise = nullptr, *scaled = nullptr, *cast = nullptr, *alpha = nullptr, *joined = nullptr;
    Image bands[3];
    for (int b = 0; b < 3; ++b) {
        Image p = check(vips_perlin(&noise, size, size, "cell_size", 64 + 32 * b, "seed", seed * 3 + b, nullptr),
                        noise, "perlin");
        Image s = check(vips_linear1(p.p, &scaled, 127.0, 128.0, nullptr), scaled, "perlin scale");
        bands[b] = check(vips_cast_uchar(s.p, &cast, nullptr), cast, "perlin cast");
    }
    VipsImage* rgb[3] = {bands[0].p, bands[1].p, bands[2].p};
    VipsImage* colour = nullptr;
    Image c = check(vips_bandjoin(rgb, &colour, 3, nullptr), colour, "join");
    Image a = check(vips_bandjoin_const1(c.p, &alpha, 255.0, nullptr), alpha, "alpha");
    Image t = check(vips_copy(a.p, &joined, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), joined, "copy");
    save(t.p, path);
}

} // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        fail("init");
    const std::string op = argc > 1 ? argv[1] : "";
    if (op == "make" && argc == 5) {
        make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (op == "multiply" && argc == 5) {
        Image a = load(argv[2]), b = load(argv[3]);
        save(multiply(a.p, b.p).p, argv[4]);
    } else if (argc == 4 && op != "make" && op != "multiply") {
        Image in = load(argv[2]);
        Image out;
        if (op == "levels")
            out = levels(in.p);
        else if (op == "blur")
            out = blur(in.p);
        else if (op == "curve")
            out = curve(in.p);
        else if (op == "hsl")
            out = hsl(in.p);
        else if (op == "gradient")
            out = gradient(in.p);
        else if (op == "chain50")
            out = chain50(std::move(in));
        else {
            std::fprintf(stderr, "vips_peer: unknown operation '%s'\n", op.c_str());
            return 2;
        }
        save(out.p, argv[3]);
    } else {
        std::fprintf(stderr, "usage: vips_peer make OUT.png SIZE SEED | OP IN.png [IN2.png] OUT.png\n");
        return 2;
    }
    vips_shutdown();
    return 0;
}
