#include "tests/image/CodecTestSupport.h"

#include "image/freeimage/FreeImageContext.h"
#include "image/freeimage/FreeImageLibrary.h"
#include "image/codecs/SurfaceCodecManager.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace Zelk::Image::Codec;
using Zelk::Surfaces::PF_LUM16;
using Zelk::Surfaces::PF_RGBA8;

TEST(FreeImageLibraryTest, MissingLibraryOrFunctionIsReportedNotLoaded)
{
    QString error;
    EXPECT_EQ(loadFreeImageApi("libvornik-no-such-image-library.so.3").usable(error), nullptr);
    EXPECT_TRUE(error.startsWith("cannot load libvornik-no-such-image-library.so.3: ")) << error.toStdString();

    // A library that loads but is not FreeImage: the first function it lacks is named.
    error.clear();
    EXPECT_EQ(loadFreeImageApi("libz.so.1").usable(error), nullptr);
    EXPECT_EQ(error, QStringLiteral("libz.so.1 has no function FreeImage_AllocateT"));

    ASSERT_TRUE(FreeImageLibrary::available()) << FreeImageLibrary::loadError().toStdString();
    EXPECT_TRUE(FreeImageLibrary::loadError().isEmpty());
    EXPECT_GT(freeImage().GetFIFCount(), 0);
}

// Start-up registers the FreeImage factory without opening the library: a run that reads
// no image never loads it, and PNG files are written by our own writer without it. A fresh
// process of its own, where no other test opened it.
TEST(FreeImageLibraryDeathTest, OpenedOnFirstUseOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto loaded = [] { return dlopen("libfreeimage.so.3", RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
            SurfaceCodecManager* manager = ImageTest::codecManager();
            const bool before = loaded();
            QTemporaryDir dir;
            const bool saved =
                manager->save(ImageTest::patternSurface(PF_RGBA8, 4, 3), dir.filePath("a.png"), nullptr) &&
                manager->save(ImageTest::patternSurface(PF_LUM16, 2, 2), dir.filePath("b.png"), nullptr);
            const bool afterPng = loaded();
            const bool tiff = manager->formatForSuffix("tif") == "tif";
            std::fprintf(stderr, "before=%d saved=%d png=%d tif=%d after=%d\n", before, saved, afterPng, tiff,
                         loaded());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "before=0 saved=1 png=0 tif=1 after=1");
}

// Our writer takes the image types FreeImage's PNG plug-in exports, and no others.
TEST(FreeImageLibraryTest, PngExportTypesAreThoseOfFreeImagesPlugin)
{
    ASSERT_TRUE(FreeImageLibrary::available()) << FreeImageLibrary::loadError().toStdString();
    for (int type = FIT_UNKNOWN; type <= FIT_RGBAF; ++type)
        EXPECT_EQ(FreeImageContext::supportsExportType(FIF_PNG, type),
                  freeImage().FIFSupportsExportType(FIF_PNG, FREE_IMAGE_TYPE(type)) == TRUE)
            << "image type " << type;
}
