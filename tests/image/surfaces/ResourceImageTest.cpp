/*
 * Follows one ResourceImage from empty, through holding a cached surface, to cleared and then to a
 * surface without pixels, counting its modified signals on the way. The steps share that image and
 * counter, so their order matters.
 */
#include "image/surfaces/CachedSurface.h"
#include "image/surfaces/ResourceImage.h"

#include <gtest/gtest.h>

using Zelk::Image::Core::CachedSurface;
using Zelk::Resource::ResourceImage;
using namespace Zelk::Surfaces;

namespace {

std::shared_ptr<CachedSurface> cached(uint32_t width, uint32_t height)
{
    auto surface = makeSharedSurface(Surface(SurfaceDesc(width, height, PF_RGBA8), 64));
    return std::make_shared<CachedSurface>(nullptr, surface);
}

} // namespace

TEST(ResourceImage, HoldsOneSurfaceAndSignalsOnlyRealChanges)
{
    ResourceImage image;
    int modified = 0;
    QObject::connect(&image, &ResourceImage::modified, [&] { ++modified; });
    EXPECT_FALSE(image.getSurface());
    EXPECT_EQ(image.getSurfaceDesc().pixelFormat, PF_UNKNOWN);
    EXPECT_FALSE(image.getSize().isValid());
    EXPECT_FALSE(image.isValid());
    EXPECT_TRUE(image.getIccProfileName().isEmpty());

    const auto first = cached(3, 2);
    image.setCachedSurface(first);
    // Setting the pointer already held must not signal again, so two calls count once.
    image.setCachedSurface(first);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(image.getSize(), QSize(3, 2));
    EXPECT_TRUE(image.isValid());
    ASSERT_TRUE(image.getSurface());
    EXPECT_EQ(image.getSurface()->desc.width, 3u);

    // Changing the profile name leaves the signal count as it was; only the surface counts.
    image.setIccProfileName(QStringLiteral("sRGB IEC61966-2.1"));
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(image.getIccProfileName(), QStringLiteral("sRGB IEC61966-2.1"));

    image.setCachedSurface(nullptr);
    image.setCachedSurface(nullptr);
    EXPECT_EQ(modified, 2);

    // A zero-width surface still reports its size. QSize(0, 5) counts as valid in Qt, so the
    // image's own validity must depend on more than its size.
    image.setCachedSurface(std::make_shared<CachedSurface>(
        nullptr, std::make_shared<Surface>(nullptr, SurfaceDesc(0, 5, PF_RGBA8))));
    EXPECT_FALSE(image.isValid());
    EXPECT_EQ(image.getSize(), QSize(0, 5));
}
