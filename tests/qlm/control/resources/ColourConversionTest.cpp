/*
 * Checks when a surface is converted to the working colour space, which pixel format it ends up in
 * and how an embedded ICC profile is named. A fake engine hands out two recording transforms, one
 * effective and one no-op, and the tests read their logs to see what was applied. The first two
 * tests call the conversion functions directly, while the last registers the engine as a component
 * and resolves an image from a document.
 */
#include "ResourcesFixture.h"

#include "image/ResourceImage.h"
#include "image/SurfaceCodecOptions.h"
#include "qlm/control/resources/ColourConversion.h"
#include "qlm/control/resources/ImageListener.h"
#include "qlm/control/resources/ImageResolver.h"

#include <mutex>

using namespace Zelk::QLMDataControl;
using namespace Zelk::ColorManagement;
using namespace Zelk::Surfaces;
using VornikTest::ResourcesTest;

namespace {

// Records every band it is applied to and zeroes the first byte of each row.
class RecordingTransform : public ColorSpaceTransform
{
public:
    RecordingTransform(bool noOp, bool precision)
        : noOp(noOp)
        , precision(precision)
    {
    }
    bool isNoOp() const override { return noOp; }
    bool requiresHigherPrecision() const override { return precision; }
    void applyToImage(uint32_t, uint32_t height, PixelFormat format, AlphaMode alpha, int64_t stride,
                      void* pixels) const override
    {
        // The stride is in bytes, so this touches just the first byte of a row, whatever the pixel
        // format.
        for (uint32_t y = 0; y < height; ++y)
            static_cast<unsigned char*>(pixels)[int64_t(y) * stride] = 0;
        // Bands may arrive from several threads. The logs are shared and need the lock; the pixel
        // writes above do not, as long as the bands have separate rows.
        std::lock_guard lock(mutex);
        formats.push_back(format);
        alphas.push_back(alpha);
        rows += height;
    }

    bool noOp;
    // Left writable so that a test can switch it off after the engine has been built.
    bool precision;
    // The interface makes applyToImage const, so the lock and the logs have to be mutable.
    mutable std::mutex mutex;
    mutable std::vector<PixelFormat> formats;
    mutable std::vector<AlphaMode> alphas;
    mutable uint32_t rows = 0;
};

class FakeEngine : public ColorManagementEngine
{
public:
    std::string getWorkingColorSpace() const override { return "working"; }
    std::shared_ptr<ColorSpaceTransform> createTransform(const std::string& source, const std::string&) override
    {
        // The source name alone decides: the working space itself needs no conversion, and any
        // other name gets the recording transform.
        return source == "working" ? noOp : transform;
    }
    std::shared_ptr<ColorSpaceTransform> createTransformFromICCProfile(const void*, size_t count) override
    {
        return count ? transform : noOp;
    }
    bool supportsICCProfiles() const override { return true; }
    bool isValidICCProfile(const void* bytes, uint32_t count) const override
    {
        // The count is tested first so that an empty profile is never read. A leading G marks a
        // valid profile, so "Good" passes and "Bad" fails.
        return count > 0 && static_cast<const char*>(bytes)[0] == 'G';
    }
    std::string getICCProfileDescription(const void*, uint32_t) const override { return "Good profile"; }

    std::shared_ptr<RecordingTransform> transform = std::make_shared<RecordingTransform>(false, true);
    // This one asks for higher precision as well, so a surface widened before the no-op check
    // would show up as a changed format.
    std::shared_ptr<RecordingTransform> noOp = std::make_shared<RecordingTransform>(true, true);
};

class Provider : public QObject, public IColorManagementEngineProvider
{
public:
    std::shared_ptr<ColorManagementEngine> getColorManagementEngine() override { return engine; }
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
};

std::shared_ptr<Surface> filled(SurfaceFormat format, uint32_t height)
{
    // Even a surface meant to have no rows is created and filled with one, and its height is set
    // to 0 only afterwards. Filling with ones makes a first byte zeroed by the transform stand
    // out.
    auto surface = makeSharedSurface(Surface(SurfaceDesc(4, height == 0 ? 1 : height, format), 64));
    surface->fill(1, 1, 1, 1);
    surface->desc.height = height;
    return surface;
}

} // namespace

TEST(ColourConversion, TransformsWidenWhenAskedAndRunOverEveryRow)
{
    // Widening applies to the 8-bit formats, and BGR8 also changes its channel order on the way to
    // RGB16. The float format already has the precision and stays as it is.
    const struct
    {
        SurfaceFormat format;
        uint32_t height;
        const char* space;
        bool precision;
        SurfaceFormat converted;
        std::vector<PixelFormat> seen; // one entry per band
    } cases[] = {
        {PF_RGBA8, 1, "sRGB", true, PF_RGBA16, {RGBA16}},
        {PF_RGBA8, 1, "sRGB", false, PF_RGBA8, {RGBA8}},
        {PF_BGR8, 1, "sRGB", true, PF_RGB16, {RGB16}},
        {PF_RGBA32F, 1, "sRGB", true, PF_RGBA32F, {RGBA32F}},
        {PF_RGBA8, 0, "sRGB", true, PF_RGBA8, {}},    // no rows: untouched
        {PF_RGBA8, 1, "working", true, PF_RGBA8, {}}, // no-op transform
        {PF_RGBA8, 1, "[use_embedded_profile]", true, PF_RGBA8, {}}, // no profile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(surfaceFormatName(c.format)) + " " + c.space + " " + std::to_string(c.height));
        // A new engine for each case starts with empty logs.
        FakeEngine engine;
        engine.transform->precision = c.precision;
        auto surface = filled(c.format, c.height);
        convertImageToWorkingSpace(engine, surface, c.space, true, Zelk::Image::Codec::SurfaceCodecOptions());
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->desc.pixelFormat, c.converted);
        EXPECT_EQ(engine.transform->formats, c.seen);
        EXPECT_TRUE(engine.noOp->formats.empty());
    }

    // Many rows: bands cover each row once, in place, with the alpha mode passed through.
    FakeEngine engine;
    // Without widening the surface stays at 8 bits per channel.
    engine.transform->precision = false;
    auto surface = filled(PF_RGBA8, 64);
    convertImageToWorkingSpace(engine, surface, "sRGB", false, Zelk::Image::Codec::SurfaceCodecOptions());
    // The total and the loop below work together: 64 rows counted and all 64 rows marked means
    // that none was skipped or handled twice.
    EXPECT_EQ(engine.transform->rows, 64u);
    for (uint32_t y = 0; y < 64; ++y)
        EXPECT_EQ(surface->row(y)[0], 0) << y;
    for (AlphaMode alpha : engine.transform->alphas)
        EXPECT_EQ(alpha, StraightAlpha);
    // An unknown format falls back to RGB8.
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
    // The same image and options carry on through the steps, so each call has to replace the name
    // left by the one before.
    options.setValue(QStringLiteral("ICCProfile"), QByteArray("Bad"));
    describeEmbeddedProfile(engine, options, image);
    EXPECT_EQ(image.getIccProfileName(), QStringLiteral("Invalid ICC Profile"));
    options.setValue(QStringLiteral("ICCProfile"), QByteArray("Good"));
    describeEmbeddedProfile(engine, options, image);
    EXPECT_EQ(image.getIccProfileName(), QStringLiteral("Good profile"));
}

TEST_F(ResourcesTest, ARegisteredEngineConvertsResolvedImages)
{
    // The provider has to be registered before the document is opened and its image resolved, so
    // that the conversion can find the engine.
    const QSharedPointer<Provider> provider = Zelk::Core::ComponentsTable::instance()->add(new Provider);
    provider->engine->transform->precision = false;
    open(QStringLiteral("textures.qlm"));
    using ObjectBox = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>;
    ImageListener* listener = ImageListener::sGetListener(ObjectBox(resource("pattern").get()));
    ASSERT_NE(listener, nullptr);
    auto handle = listener->getImageResolver(Zelk::Core::UVTileCoordinate::invalid);
    const auto surface = resolverAs<ImageResolver>(handle)->getCachedSurface()->getSurface();
    ASSERT_TRUE(surface);
    EXPECT_EQ(provider->engine->transform->rows, 2u) << "the pattern's colour space is sRGB";
    // The zeroed byte shows that the resolver's cached surface holds the converted pixels, not
    // only that the transform ran.
    EXPECT_EQ(surface->row(0)[0], 0);
}
