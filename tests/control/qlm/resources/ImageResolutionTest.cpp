/*
 * These tests follow a bitmap from its resource to its pixels: a boxed resource yields an
 * ImageListener, the listener a resolver handle for a tile, and the resolver a cached image whose
 * surface is compared sample by sample. Each test calls the fixture's open() first, because
 * resource() searches the package it loads and the codecs are registered there. The later tests
 * change or damage what lies beneath, to pin down what a held handle or image still shows
 * afterwards.
 */
#include "ResourcesFixture.h"

#include "image/surfaces/ResourceImage.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ImageResolver.h"
#include "control/qlm/resources/ResourceResolver.h"

#include <array>

using namespace Zelk::QLMDataControl;
using Zelk::Core::UVTileCoordinate;
using VornikTest::ResourcesTest;
using VornikTest::waitFor;

namespace {

using ObjectBox = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>;

// The pixel as RGBA floats in [0, 1] for 8-bit images, as stored for float images.
std::array<float, 4> pixel(const Zelk::Surfaces::Surface& surface, uint32_t x, uint32_t y)
{
    Zelk::Surfaces::Surface rgba;
    surface.convert(rgba, Zelk::Surfaces::PF_RGBA32F, Zelk::Surfaces::DitherMask());
    // A pixel takes four floats, so pixel x starts 4 * x floats into its row: x = 2 starts at
    // float 8. The values are returned by copy because p points into a surface that is local to
    // this function.
    const float* p = reinterpret_cast<const float*>(rgba.row(y)) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// Null when the handle holds no ImageResolver, so callers must check the result before they read
// pixels.
std::shared_ptr<Zelk::Surfaces::Surface> imageOf(const ResolverHandle& handle)
{
    auto* resolver = resolverAs<ImageResolver>(handle);
    return resolver ? resolver->getCachedSurface()->getSurface() : nullptr;
}

} // namespace

TEST_F(ResourcesTest, BitmapsDecodeFromFilesEmbeddedDataAndTiles)
{
    open(QStringLiteral("textures.qlm"));
    // Only bitmap resources get an image listener. Other kinds yield null, so code that walks
    // mixed resources must test the pointer.
    EXPECT_EQ(ImageListener::sGetListener(ObjectBox(resource("profile").get())), nullptr) << "not a bitmap";
    EXPECT_FALSE(isBitmapResource(ObjectBox(resource("measure").get())));
    ImageListener* listener = ImageListener::sGetListener(ObjectBox(resource("pattern").get()));
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(ImageListener::sGetListener(ObjectBox(resource("pattern").get())), listener);
    // This resource has one file and no tile placeholder, so every coordinate tried leads to the
    // same resolver.
    EXPECT_EQ(listener->getImageResolver({2, 2}), listener->getImageResolver(UVTileCoordinate::invalid));

    // 128 of 255 is about 0.502, the float form of an 8-bit sample of 128. The value is not one
    // third, whatever the name suggests.
    const float third = 128.0f / 255.0f;
    const struct
    {
        std::string id;
        UVTileCoordinate tile;
        QSize size;
        uint32_t x, y;
        // The hdr rows expect values above 1, such as 16.0, so decoding and conversion must not
        // clamp float images to the 8-bit range.
        std::array<float, 4> colour;
    } cases[] = {
        {"pattern", UVTileCoordinate::invalid, {4, 2}, 0, 0, {1, 0, 0, 1}}, // top row first
        {"pattern", UVTileCoordinate::invalid, {4, 2}, 1, 1, {third, third, third, 1}},
        {"embedded", UVTileCoordinate::invalid, {4, 2}, 2, 1, {1, 1, 0, 1}},
        {"copy", UVTileCoordinate::invalid, {4, 2}, 3, 0, {1, 1, 1, 1}},
        {"hdr", UVTileCoordinate::invalid, {2, 2}, 1, 1, {16.0f, 0.125f, 1.0f, 1}},
        {"hdr", UVTileCoordinate::invalid, {2, 2}, 1, 0, {2.0f, 4.0f, 8.0f, 1}},
        {"tiles", {1, 0}, {2, 2}, 1, 1, {40 / 255.0f, 50 / 255.0f, 60 / 255.0f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + " " + c.tile.toString());
        ImageListener* images = ImageListener::sGetListener(ObjectBox(resource(c.id).get()));
        ASSERT_NE(images, nullptr);
        // The handle stays in a local variable for the whole iteration because resolver is a raw
        // pointer to what the handle owns.
        const ResolverHandle handle = images->getImageResolver(c.tile);
        auto* resolver = resolverAs<ImageResolver>(handle);
        ASSERT_NE(resolver, nullptr);
        // The embedded case passes with either answer here; every other case must report that it
        // is available.
        EXPECT_TRUE(resolver->isAvailable() || c.id == "embedded");
        EXPECT_EQ(resolver->getCachedSurface()->getSize(), c.size);
        const auto surface = imageOf(handle);
        // This must stop the test rather than just record a failure, since pixel() dereferences
        // the surface and reads a row from it.
        ASSERT_TRUE(surface && surface->hasPixels());
        SCOPED_TRACE(Zelk::Surfaces::surfaceFormatName(surface->desc.pixelFormat));
        const std::array<float, 4> found = pixel(*surface, c.x, c.y);
        // The tolerance of 0.001 is smaller than one 8-bit step (1/255, about 0.0039), so a sample
        // that is off by one still fails.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(found[i], c.colour[i], 1e-3) << "channel " << i;
    }
}

TEST_F(ResourcesTest, AnImageFollowsItsFileAndOutlivesItsResource)
{
    open(QStringLiteral("textures.qlm"));
    ImageListener* listener = ImageListener::sGetListener(ObjectBox(resource("pattern").get()));
    const ResolverHandle handle = listener->getImageResolver(UVTileCoordinate::invalid);
    // The image is held by its own shared pointer, apart from the resolver handle. That is what
    // lets it be read after the resolver is gone.
    const QSharedPointer<Zelk::Resource::ResourceImage> image = resolverAs<ImageResolver>(handle)->getCachedSurface();
    int imageChanges = 0;
    // Declared after imageChanges and so destroyed before it: no slot can run with a reference to
    // a dead counter.
    const QObject scope; // the connections end with the test
    QObject::connect(listener, &ImageListener::imageChanged, &scope, [&] { ++imageChanges; });
    // Let the resolver set up its watches before the file changes.
    auto resourceResolver = ResourceListener::sGetListener(resource("pattern"))->getResolver(UVTileCoordinate::invalid);
    VornikTest::settle(100);

    // The old file has to go first, because QFile::copy refuses to overwrite an existing one.
    ASSERT_TRUE(QFile::remove(path("maps/pattern.png")));
    ASSERT_TRUE(QFile::copy(path("maps/tile.1001.png"), path("maps/pattern.png")));
    // The old picture is 4 by 2 and the new one 2 by 2, so the size alone tells when the reload
    // has arrived. The same image object changes in place; nobody asks the resolver for a new one.
    ASSERT_TRUE(waitFor([&] { return image->getSize() == QSize(2, 2); }));
    EXPECT_GT(imageChanges, 0);

    // The resource goes: handles empty at once, the image copy keeps its last pixels.
    auto& content = package_->content;
    // The child is found by pointer identity. The loop must end right after the erase, since the
    // iterator can't be relied on once its element is gone.
    for (auto it = content.begin(); it != content.end(); ++it)
        if (*it == resource("pattern").get()) {
            content.eraseWithoutHistory(it);
            break;
        }
    // The handle is a shared pointer to an owning pointer. The outer one is still held here, and
    // only the inner one has become null, so holders must test *handle before each use.
    EXPECT_FALSE(*handle);
    EXPECT_EQ(image->getSize(), QSize(2, 2));
}

// A damaged file must lead to an empty result that can be queried, not to a null resolver or a
// crash.
TEST_F(ResourcesTest, HostileFilesGiveAnEmptyImageOrTheirBytesUnread)
{
    open(QStringLiteral("hostile/hostile.qlm"));
    for (const char* id : {"truncated", "liar"}) {
        SCOPED_TRACE(id);
        ImageListener* listener = ImageListener::sGetListener(ObjectBox(resource(id).get()));
        ASSERT_NE(listener, nullptr);
        auto* resolver = resolverAs<ImageResolver>(listener->getImageResolver(UVTileCoordinate::invalid));
        ASSERT_NE(resolver, nullptr);
        EXPECT_TRUE(resolver->isAvailable()) << "the file is there";
        // Availability speaks of the file and validity of the decoded picture, so a broken file is
        // available and invalid at once.
        EXPECT_FALSE(resolver->getCachedSurface()->isValid());
        // With nothing decoded there is no pixel format to match, so the answer is false.
        EXPECT_FALSE(resolver->isGray8OrRgba8Image());
    }
    // Light profiles and measurements are handed on as bytes; their readers judge them.
    for (const auto& [id, file] : {std::pair{"profile", "hostile/damaged.ies"}, {"measure", "hostile/damaged.mbsdf"}}) {
        auto handle = ResourceListener::sGetListener(resource(id))->getResolver(UVTileCoordinate::invalid);
        auto* resolver = resolverAs<ResourceResolver>(handle);
        ASSERT_NE(resolver, nullptr);
        // The resolver doesn't parse these formats, so even a damaged file must come back byte for
        // byte.
        EXPECT_EQ(resolver->getData(), bytes(path(QString::fromLatin1(file))));
    }
}
