#include "CodecTestSupport.h"

#include "image/FreeImageLibrary.h"
#include "image/SurfaceCodecManager.h"

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace Zelk::Image::Codec;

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
// no image never loads it. A fresh process of its own, where no other test opened it.
TEST(FreeImageLibraryDeathTest, OpenedOnFirstUseOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto loaded = [] { return dlopen("libfreeimage.so.3", RTLD_LAZY | RTLD_NOLOAD) != nullptr; };
            SurfaceCodecManager* manager = ImageTest::codecManager();
            const bool before = loaded();
            const bool png = manager->formatForSuffix("png") == "png";
            std::fprintf(stderr, "before=%d png=%d after=%d\n", before, png, loaded());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "before=0 png=1 after=1");
}
