// The peer of the whole-process render benchmark: one libvips process that reads PNG files,
// computes what a one-filter graph of bench/peers/ computes (or a chain of them) and writes a
// PNG, as a user of libvips would run it. The box blur wraps at the edges as the engine does on a
// tiled graph, the curve and gradient tables are made from the graphs' own keys, and the multiply
// is the graph's alpha-aware blend; README.md says where the results still differ.
//
//   vips_peer make OUT.png SIZE SEED [gray]    seeded noise of SIZE x SIZE: RGBA8 opaque, or gray8
//   vips_peer tile IN.png SIZE OUT.png         IN repeated to SIZE x SIZE (IN at most SIZE)
//   vips_peer OP IN.png [IN2.png] OUT.png      OP: levels blur multiply curve hsl gradient copy lbc chain3
//                                              chain10 chain50
//   vips_peer same A.png B.png                 prints 1 when both hold the same pixels, else 0
//
// The multiply reads IN as the blend's source and IN2 as its destination; the gradient map reads
// a gray IN. Threads: VIPS_CONCURRENCY, as for any libvips program. VIPS_PEER_SIZE reduces
// larger inputs to that size as they are read.
#include <vips/vips.h>

#include <algorithm>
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

// A 256-entry table of `bands` bands from f(band, x in [0, 1]) -> [0, 1], rounded to 8 bits.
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

// The graph's levels: input range 0.1 to 0.9 on every channel, alpha included.
Image levels(VipsImage* in)
{
    VipsImage* out = nullptr;
    return check(vips_linear1(in, &out, 1.0 / 0.8, -0.1 / 0.8 * 255.0, "uchar", TRUE, nullptr), out, "levels");
}

// The graph's luminance curve: one Bezier segment from (0, 0) to (1, 1) with the handles (0.3, 0)
// and (0.7, 1), evaluated at x by bisection on its parameter; alpha kept.
double curveAt(double x)
{
    double lo = 0.0, hi = 1.0;
    for (int step = 0; step < 50; ++step) {
        const double t = 0.5 * (lo + hi), u = 1.0 - t;
        (3.0 * u * t * (0.3 * u + 0.7 * t) + t * t * t < x ? lo : hi) = t;
    }
    const double t = 0.5 * (lo + hi);
    return t * t * (3.0 - 2.0 * t);
}

Image curve(VipsImage* in)
{
    Image lut = table(4, [](int band, double x) { return band == 3 ? x : curveAt(x); });
    VipsImage* out = nullptr;
    return check(vips_maplut(in, &out, lut.p, nullptr), out, "curve");
}

// The graph's blur: a box of 2 radius + 1 texels each way, separable, wrapping at the edges as
// the tiled graph does (the image repeated around it, blurred, cropped back).
Image blur(VipsImage* in, int radius)
{
    const int w = in->Xsize, h = in->Ysize, taps = 2 * radius + 1;
    VipsImage *embedded = nullptr, *blurred = nullptr, *cropped = nullptr, *cast = nullptr;
    Image e = check(vips_embed(in, &embedded, radius, radius, w + 2 * radius, h + 2 * radius, "extend",
                               VIPS_EXTEND_REPEAT, nullptr),
                    embedded, "blur edges");
    VipsImage* maskImage = vips_image_new_matrix(taps, 1);
    if (!maskImage)
        fail("mask");
    Image mask(maskImage);
    for (int i = 0; i < taps; ++i)
        *VIPS_MATRIX(mask.p, i, 0) = 1.0;
    vips_image_set_double(mask.p, "scale", taps);
    vips_image_set_double(mask.p, "offset", 0.0);
    Image b = check(vips_convsep(e.p, &blurred, mask.p, "precision", VIPS_PRECISION_INTEGER, nullptr), blurred, "blur");
    Image c = check(vips_crop(b.p, &cropped, radius, radius, w, h, nullptr), cropped, "blur crop");
    return check(vips_cast_uchar(c.p, &cast, nullptr), cast, "blur cast");
}

// The graph's multiply blend, alpha-aware: with k the source's alpha, colour d + k (d s - d) and
// alpha da + k (1 - da), in 8-bit codes.
Image multiply(VipsImage* source, VipsImage* destination)
{
    VipsImage *ds = nullptr, *ss = nullptr, *da = nullptr, *sa = nullptr, *k = nullptr, *product = nullptr,
              *scaled = nullptr, *diff = nullptr, *step = nullptr, *rgb = nullptr, *rest = nullptr,
              *restStep = nullptr, *alpha = nullptr, *joined = nullptr, *out = nullptr;
    Image dColour = check(vips_extract_band(destination, &ds, 0, "n", 3, nullptr), ds, "multiply bands");
    Image sColour = check(vips_extract_band(source, &ss, 0, "n", 3, nullptr), ss, "multiply bands");
    Image dAlpha = check(vips_extract_band(destination, &da, 3, nullptr), da, "multiply alpha");
    Image sAlpha = check(vips_extract_band(source, &sa, 3, nullptr), sa, "multiply alpha");
    Image kk = check(vips_linear1(sAlpha.p, &k, 1.0 / 255.0, 0.0, nullptr), k, "multiply k");
    Image p = check(vips_multiply(dColour.p, sColour.p, &product, nullptr), product, "multiply");
    Image f = check(vips_linear1(p.p, &scaled, 1.0 / 255.0, 0.0, nullptr), scaled, "multiply scale");
    Image d = check(vips_subtract(f.p, dColour.p, &diff, nullptr), diff, "multiply difference");
    Image s = check(vips_multiply(d.p, kk.p, &step, nullptr), step, "multiply step");
    Image c = check(vips_add(s.p, dColour.p, &rgb, nullptr), rgb, "multiply colour");
    Image r = check(vips_linear1(dAlpha.p, &rest, -1.0, 255.0, nullptr), rest, "multiply alpha rest");
    Image rs = check(vips_multiply(r.p, kk.p, &restStep, nullptr), restStep, "multiply alpha step");
    Image a = check(vips_add(rs.p, dAlpha.p, &alpha, nullptr), alpha, "multiply alpha sum");
    Image j = check(vips_bandjoin2(c.p, a.p, &joined, nullptr), joined, "multiply join");
    return check(vips_linear1(j.p, &out, 1.0, 0.5, "uchar", TRUE, nullptr), out, "multiply round");
}

// The graph's HSL: hue 0.6, a turn of 0.1 (25.6 of libvips's 256 hue codes); saturation and
// lightness unchanged; alpha carried through.
Image hsl(VipsImage* in)
{
    VipsImage *hsv = nullptr, *turned = nullptr, *wrapped = nullptr, *cast = nullptr, *back = nullptr;
    Image h = check(vips_sRGB2HSV(in, &hsv, nullptr), hsv, "hsv");
    const double one[4] = {1.0, 1.0, 1.0, 1.0}, add[4] = {25.6, 0.0, 0.0, 0.0};
    Image t = check(vips_linear(h.p, &turned, const_cast<double*>(one), const_cast<double*>(add), 4, nullptr), turned,
                    "hue");
    Image w = check(vips_remainder_const1(t.p, &wrapped, 256.0, nullptr), wrapped, "hue wrap");
    Image c = check(vips_cast_uchar(w.p, &cast, nullptr), cast, "hue cast");
    c.p->Type = VIPS_INTERPRETATION_HSV;
    return check(vips_HSV2sRGB(c.p, &back, nullptr), back, "rgb");
}

// The graph's colour gradient map of a gray image: (1, 0, 0.2) at 0 to (0, 0.8, 0.8) at 1, opaque.
Image gradient(VipsImage* in)
{
    VipsImage *gray = nullptr, *mapped = nullptr, *out = nullptr;
    static const double from[3] = {1.0, 0.0, 0.2}, to[3] = {0.0, 0.8, 0.8};
    Image g = check(vips_extract_band(in, &gray, 0, nullptr), gray, "gradient gray");
    Image lut = table(3, [](int band, double x) { return from[band] + (to[band] - from[band]) * x; });
    Image m = check(vips_maplut(g.p, &mapped, lut.p, nullptr), mapped, "gradient");
    return check(vips_bandjoin_const1(m.p, &out, 255.0, nullptr), out, "gradient alpha");
}

// With VIPS_PEER_SIZE, a larger input is reduced to that size as it is read (vips_shrink, the
// box average of each factor x factor block), as the graphs reduce an input larger than their
// nodes; for random access the reduced image is then held in memory, as a PNG read for random
// access is (shrunk again for every region, the wide blur took minutes).
Image load(const char* path, VipsAccess access = VIPS_ACCESS_SEQUENTIAL)
{
    VipsImage* image = vips_image_new_from_file(path, "access", access, nullptr);
    if (!image)
        fail(path);
    Image read(image);
    const char* size = std::getenv("VIPS_PEER_SIZE");
    const int target = size ? std::atoi(size) : 0;
    if (target <= 0 || read.p->Xsize <= target)
        return read;
    if (access != VIPS_ACCESS_SEQUENTIAL) {
        image = vips_image_new_from_file(path, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (!image)
            fail(path);
        read = Image(image);
    }
    VipsImage* shrunk = nullptr;
    const double factor = double(read.p->Xsize) / target;
    Image reduced = check(vips_shrink(read.p, &shrunk, factor, factor, nullptr), shrunk, "shrink");
    if (access == VIPS_ACCESS_SEQUENTIAL)
        return reduced;
    VipsImage* held = vips_image_copy_memory(reduced.p);
    return check(held ? 0 : -1, held, "copy to memory");
}

// The blur radius of the graphs at intensity 1: 8 texels at 2048 (it is relative to the image
// size and grows with the intensity).
int blurRadius(const VipsImage* in)
{
    return std::max(1, in->Xsize / 256);
}

// The 50-node chain: five kinds in turn after the bitmap, the multiply blending the step before
// as its source over the image three operations back. Each step is made in memory before the
// next, as a libvips user would chain them (left lazy, the five wrapped blurs and the
// multiplies' second reads recompute the chain many times over), and an image goes once no
// later step reads it.
Image chain50(Image first)
{
    const int radius = blurRadius(first.p);
    std::vector<Image> steps;
    steps.push_back(std::move(first));
    for (int n = 1; n < 50; ++n) {
        VipsImage* last = steps.back().p;
        Image made;
        switch ((n - 1) % 5) {
        case 0: made = levels(last); break;
        case 1: made = hsl(last); break;
        case 2: made = blur(last, radius); break;
        case 3: made = multiply(last, steps[size_t(n - 3)].p); break;
        default: made = curve(last); break;
        }
        VipsImage* memory = vips_image_copy_memory(made.p);
        if (!memory)
            fail("chain step");
        steps.emplace_back(memory);
        if (n >= 3)
            steps[size_t(n - 3)] = Image();
    }
    return std::move(steps.back());
}

// A chain of `count` pointwise filters after the bitmap: levels, HSL and curve in turn, each
// reading the one before, left lazy (every step reads its input once, in order).
Image pointwiseChain(Image first, int count)
{
    Image last = std::move(first);
    for (int n = 0; n < count; ++n)
        last = n % 3 == 0 ? levels(last.p) : n % 3 == 1 ? hsl(last.p) : curve(last.p);
    return last;
}

void save(VipsImage* image, const char* path)
{
    if (vips_pngsave(image, path, nullptr) != 0)
        fail(path);
}

// Seeded noise, opaque, so that the PNG neither compresses to nothing nor is incompressible.
void make(const char* path, int size, int seed, bool gray)
{
    const int bands = gray ? 1 : 3;
    std::vector<Image> planes;
    for (int b = 0; b < bands; ++b) {
        VipsImage *noise = nullptr, *scaled = nullptr, *cast = nullptr;
        Image p = check(vips_perlin(&noise, size, size, "cell_size", 64 + 32 * b, "seed", seed * 3 + b, nullptr),
                        noise, "perlin");
        Image s = check(vips_linear1(p.p, &scaled, 127.0, 128.0, nullptr), scaled, "perlin scale");
        planes.push_back(check(vips_cast_uchar(s.p, &cast, nullptr), cast, "perlin cast"));
    }
    if (gray) {
        VipsImage* out = nullptr;
        Image t = check(vips_copy(planes[0].p, &out, "interpretation", VIPS_INTERPRETATION_B_W, nullptr), out, "copy");
        save(t.p, path);
        return;
    }
    VipsImage* rgb[3] = {planes[0].p, planes[1].p, planes[2].p};
    VipsImage *colour = nullptr, *alpha = nullptr, *out = nullptr;
    Image c = check(vips_bandjoin(rgb, &colour, 3, nullptr), colour, "join");
    Image a = check(vips_bandjoin_const1(c.p, &alpha, 255.0, nullptr), alpha, "alpha");
    Image t = check(vips_copy(a.p, &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), out, "copy");
    save(t.p, path);
}

// An input of another size from a smaller one, repeated across and down.
void tile(const char* in, int size, const char* path)
{
    Image source = load(in, VIPS_ACCESS_RANDOM); // read again for every repetition downwards
    if (source.p->Xsize > size || source.p->Ysize > size || size % source.p->Xsize || size % source.p->Ysize)
        fail("tile: the image does not divide the size");
    VipsImage* out = nullptr;
    Image t = check(vips_replicate(source.p, &out, size / source.p->Xsize, size / source.p->Ysize, nullptr), out,
                    "tile");
    save(t.p, path);
}

// Whether two files decode to the same size, bands, sample format and pixels, whatever their
// row filters and compression.
bool samePixels(const char* first, const char* second)
{
    Image a = load(first), b = load(second);
    if (a.p->Xsize != b.p->Xsize || a.p->Ysize != b.p->Ysize || a.p->Bands != b.p->Bands ||
        a.p->BandFmt != b.p->BandFmt)
        return false;
    std::size_t sizeA = 0, sizeB = 0;
    void* pixelsA = vips_image_write_to_memory(a.p, &sizeA);
    void* pixelsB = vips_image_write_to_memory(b.p, &sizeB);
    if (!pixelsA || !pixelsB)
        fail("same");
    const bool same = sizeA == sizeB && !std::memcmp(pixelsA, pixelsB, sizeA);
    g_free(pixelsA);
    g_free(pixelsB);
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        fail("init");
    const std::string op = argc > 1 ? argv[1] : "";
    if (op == "make" && (argc == 5 || (argc == 6 && !std::strcmp(argv[5], "gray")))) {
        make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc == 6);
    } else if (op == "tile" && argc == 5) {
        tile(argv[2], std::atoi(argv[3]), argv[4]);
    } else if (op == "same" && argc == 4) {
        std::printf("%d\n", int(samePixels(argv[2], argv[3])));
    } else if (op == "multiply" && argc == 5) {
        Image source = load(argv[2]), destination = load(argv[3]);
        save(multiply(source.p, destination.p).p, argv[4]);
    } else if (argc == 4 && op != "make" && op != "tile" && op != "multiply" && op != "same") {
        // The wrapped edges read the image's far rows first: the blurs need random access.
        const bool wraps = op == "blur" || op == "blur8" || op == "lbc" || op == "chain50";
        Image in = load(argv[2], wraps ? VIPS_ACCESS_RANDOM : VIPS_ACCESS_SEQUENTIAL);
        Image out;
        if (op == "copy")
            out = std::move(in);
        else if (op == "lbc")
            out = curve(blur(levels(in.p).p, blurRadius(in.p)).p);
        else if (op == "levels")
            out = levels(in.p);
        else if (op == "blur")
            out = blur(in.p, blurRadius(in.p));
        else if (op == "blur8")
            out = blur(in.p, 8 * blurRadius(in.p));
        else if (op == "curve")
            out = curve(in.p);
        else if (op == "hsl")
            out = hsl(in.p);
        else if (op == "gradient")
            out = gradient(in.p);
        else if (op == "chain50")
            out = chain50(std::move(in));
        else if (op == "chain3" || op == "chain10")
            out = pointwiseChain(std::move(in), op == "chain3" ? 3 : 10);
        else {
            std::fprintf(stderr, "vips_peer: unknown operation '%s'\n", op.c_str());
            return 2;
        }
        save(out.p, argv[3]);
    } else {
        std::fprintf(stderr, "usage: vips_peer make OUT.png SIZE SEED [gray] | tile IN.png SIZE OUT.png | "
                             "OP IN.png [IN2.png] OUT.png | same A.png B.png\n");
        return 2;
    }
    vips_shutdown();
    return 0;
}
