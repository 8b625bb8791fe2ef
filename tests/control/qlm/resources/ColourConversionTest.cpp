/*
 * Checks the conversion of images to the working colour space with an engine whose transform
 * counts the rows it gets and marks each of them. Two tests call the conversion functions
 * directly; the last one registers the engine as a component and lets an image resolver pick it
 * up. The engine and the test share one transform object, so its precision flag is set before a
 * conversion and its row count read afterwards.
 */
#include "ResourcesFixture.h"

#include "image/surfaces/ResourceImage.h"
#include "image/codecs/SurfaceCodecOptions.h"
#include "control/qlm/resources/ColourConversion.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ImageResolver.h"
#include "tests/colour/TestColourEngine.h"

#include <mutex>

using namespace Zelk::QLMDataControl;
using namespace Zelk::ColorManagement;
using namespace Zelk::Surfaces;
using VornikTest::ResourcesTest;

namespace {

// Records every row it is applied to and zeroes the red of each row's first pixel.
class RecordingTransform : public ColorSpaceTransform
{
public:
    RecordingTransform(bool noOp, bool precision)
        : noOp(noOp)
        , precision(precision)
    {
    }
    bool isNoOp() const override { return noOp; }
    bool needsHigherPrecision() const override { return precision; }
    void applyToColor(float*, uint32_t) const override {}
    void apply(uint32_t width, uint32_t height, int64_t stride, float* pixels) const override
    {
        // The stride counts bytes while pixels points at floats, hence the division by 4. The
        // width check avoids a write into rows that have no pixel.
        for (uint32_t y = 0; y < height && width > 0; ++y)
            pixels[int64_t(y) * stride / 4] = 0;
        // Bands of one image may be handled at the same time, so the count shared by them is
        // raised under a lock.
        std::lock_guard lock(mutex);
        rows += height;
    }
    std::shared_ptr<const GPUShaderPass> makeGPUShaderPass(const GPUShaderPassNames& names) const override
    {
        return makeIdentityShaderPass(names.functionName);
    }

    bool noOp;
    bool precision;
    mutable std::mutex mutex;
    mutable uint32_t rows = 0;
};

class FakeEngine : public VornikTest::TestColourEngine
{
public:
    FakeEngine()
    {
        spaces = {"working", "sRGB", "raw"};
        // Members are initialised before the constructor body runs, so recording is already set
        // here although it is declared further down.
        transform = recording;
    }
    std::string getICCProfileDescriptionImpl(const uint8_t*, uint32_t) const override { return "Good profile"; }
    std::shared_ptr<RecordingTransform> recording = std::make_shared<RecordingTransform>(false, true);
};

class Provider : public QObject, public IColorManagementEngineProvider
{
public:
    // Every call hands out the same engine, so the test can read the row count of the very engine
    // that the resolver used.
    std::shared_ptr<ColorManagementEngine> getColorManagementEngine() override { return engine; }
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
};

// Makes a surface four pixels wide, filled with ones so that a zeroed red stands out. For height 0
// one row is allocated and the height is lowered only after the fill, which gives a surface with
// real memory that claims to have no rows.
std::shared_ptr<Surface> filled(SurfaceFormat format, uint32_t height)
{
    auto surface = makeSharedSurface(Surface(SurfaceDesc(4, height == 0 ? 1 : height, format), 64));
    surface->fill(1, 1, 1, 1);
    surface->desc.height = height;
    return surface;
}

} // namespace

TEST(ColourConversion, TransformsWidenWhenAskedAndRunOverEveryRow)
{
    // Widening happens only if the transform asks for it and really runs. RGBA8 then becomes
    // RGBA16 and BGR8 becomes RGB16, which also changes the channel order, while RGBA32F stays as
    // it is. The cases with 0 transformed rows keep their format although precision is requested.
    const struct
    {
        SurfaceFormat format;
        uint32_t height;
        const char* space;
        bool precision;
        SurfaceFormat converted;
        uint32_t rows; // rows the transform saw
    } cases[] = {
        {PF_RGBA8, 1, "sRGB", true, PF_RGBA16, 1},
        {PF_RGBA8, 1, "sRGB", false, PF_RGBA8, 1},
        {PF_BGR8, 1, "sRGB", true, PF_RGB16, 1},
        {PF_RGBA32F, 1, "sRGB", true, PF_RGBA32F, 1},
        {PF_RGBA8, 0, "sRGB", true, PF_RGBA8, 0},                    // no rows: untouched
        {PF_RGBA8, 1, "working", true, PF_RGBA8, 0},                 // no-op transform
        {PF_RGBA8, 1, "raw", true, PF_RGBA8, 0},                     // the pass-through space
        {PF_RGBA8, 1, "[use_embedded_profile]", true, PF_RGBA8, 0}, // no profile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(surfaceFormatName(c.format)) + " " + c.space + " " + std::to_string(c.height));
        // A new engine for each case starts the row count at 0.
        FakeEngine engine;
        engine.recording->precision = c.precision;
        auto surface = filled(c.format, c.height);
        convertImageToWorkingSpace(engine, surface, c.space, true, Zelk::Image::Codec::SurfaceCodecOptions());
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->desc.pixelFormat, c.converted);
        EXPECT_EQ(engine.recording->rows, c.rows);
        if (c.rows) {
            EXPECT_EQ(surface->row(0)[0], 0) << "the red of the first pixel, in the surface's own layout";
        }
    }

    // Many rows: bands cover each row once, in place.
    FakeEngine engine;
    engine.recording->precision = false;
    auto surface = filled(PF_RGBA8, 64);
    convertImageToWorkingSpace(engine, surface, "sRGB", false, Zelk::Image::Codec::SurfaceCodecOptions());
    EXPECT_EQ(engine.recording->rows, 64u);
    // A total of 64 could also come from one band done twice and another left out, so each row is
    // checked for its own mark.
    for (uint32_t y = 0; y < 64; ++y)
        EXPECT_EQ(surface->row(y)[0], 0) << y;
    // A format without a counterpart falls back to RGB8 instead of failing.
    EXPECT_EQ(toColorManagementPixelFormat(PF_UNKNOWN), RGB8);
    EXPECT_EQ(toColorManagementPixelFormat(PF_LUM16), Gray16);
}

TEST(ColourConversion, EmbeddedProfilesAreDescribed)
{
    FakeEngine engine;
    Zelk::Resource::ResourceImage image;
    image.setIccProfileName(QStringLiteral("before"));
    Zelk::Image::Codec::SurfaceCodecOptions options;
    describeEmbeddedProfile(engine, options, image);
    EXPECT_EQ(image.getIccProfileName(), QStringLiteral("before")) << "no profile, no change";
    // The description given by FakeEngine is the same for any bytes, so the text expected for this
    // profile has to be decided before that method is asked. It replaces the earlier name, whereas
    // a missing profile leaves the name alone.
    options.setValue(QStringLiteral("ICCProfile"), QByteArray("Bad"));
    describeEmbeddedProfile(engine, options, image);
    EXPECT_EQ(image.getIccProfileName(), QStringLiteral("Invalid ICC Profile"));
    options.setValue(QStringLiteral("ICCProfile"), QByteArray("Good"));
    describeEmbeddedProfile(engine, options, image);
    EXPECT_EQ(image.getIccProfileName(), QStringLiteral("Good profile"));
}

TEST_F(ResourcesTest, ARegisteredEngineConvertsResolvedImages)
{
    // The provider is registered before the package is opened, so the engine is in place by the
    // time an image is resolved.
    const QSharedPointer<Provider> provider = Zelk::Core::ComponentsTable::instance()->add(new Provider);
    // Without the wish for higher precision the surface is not widened, and the check of the first
    // byte below looks at the format as it was loaded.
    provider->engine->recording->precision = false;
    open(QStringLiteral("textures.qlm"));
    using ObjectBox = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>;
    ImageListener* listener = ImageListener::sGetListener(ObjectBox(resource("pattern").get()));
    ASSERT_NE(listener, nullptr);
    auto handle = listener->getImageResolver(Zelk::Core::UVTileCoordinate::invalid);
    const auto surface = resolverAs<ImageResolver>(handle)->getCachedSurface()->getSurface();
    ASSERT_TRUE(surface);
    EXPECT_EQ(provider->engine->recording->rows, 2u) << "the pattern's colour space is sRGB";
    EXPECT_EQ(surface->row(0)[0], 0);
}
