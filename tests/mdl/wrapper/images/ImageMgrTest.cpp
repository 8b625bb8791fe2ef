/*
 * Checks how the image manager hands out images by buffer key or file path. An image is shared as
 * long as somebody holds it, and the manager alone does not keep it alive. For a buffer key,
 * providers are asked in the order they were added until one returns a canvas; invalidating the
 * key leads to a new question. The counting provider makes these questions visible, so sharing and
 * reloading can be told apart.
 */
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/CanvasProvider.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/images/ImageMgr.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Zelk::IRay;

namespace {

// Answers one key with a fresh canvas each time, counting the questions.
class CountingProvider : public CanvasProvider
{
public:
    explicit CountingProvider(std::string key) : key(std::move(key)) {}
    std::shared_ptr<Canvas> getCanvas(Context*, const std::string& asked) override
    {
        // Counted before the key is compared, so a provider that has to decline is seen as asked
        // too. Null tells the manager to go on to the next provider.
        ++asked_;
        return asked == key ? Canvas::create(3, 2, 2) : nullptr;
    }
    int asked_ = 0;
    std::string key;
};

} // namespace

class ImageMgrTest : public VornikTest::SuiteRuntimeTest<ImageMgrTest>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test uses the manager
        // of a runtime that did not start.
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        manager = runtime->context()->getImageMgr();
        ASSERT_TRUE(manager);
    }

    std::shared_ptr<ImageMgr> manager;
};

TEST_F(ImageMgrTest, BufferImagesAreSharedReloadedAndRemade)
{
    const auto empty = std::make_shared<CountingProvider>("none");
    const auto first = std::make_shared<CountingProvider>("pkg://a.png");
    const auto later = std::make_shared<CountingProvider>("pkg://a.png");
    // The order matters: the first provider declines, the second answers, and the third could
    // answer as well but must not be reached.
    manager->addCanvasProvider(empty);
    manager->addCanvasProvider(first);
    manager->addCanvasProvider(later);

    std::string firstName;
    {
        // This local pointer keeps the image alive; leaving the block is what makes the key dead
        // further down.
        const auto image = manager->getImageFromBuffer("pkg://a.png");
        ASSERT_TRUE(image->getCanvas());
        EXPECT_EQ(image->getDBName(), "image_a_png") << "named after the key, the same in every run";
        // The second request finds the living image, so the counts below stay at 1, 1 and 0.
        EXPECT_EQ(manager->getImageFromBuffer("pkg://a.png"), image);
        EXPECT_EQ(empty->asked_, 1);
        EXPECT_EQ(first->asked_, 1);
        EXPECT_EQ(later->asked_, 0);

        // Holding the old canvas keeps its address in use, so the new canvas cannot get the same
        // one and look unchanged.
        const auto oldCanvas = image->getCanvas();
        manager->invalidate("pkg://a.png");
        // The image object survives the invalidation and receives a new canvas, so existing
        // holders see the new pixels.
        EXPECT_EQ(manager->getImageFromBuffer("pkg://a.png"), image);
        EXPECT_EQ(first->asked_, 2);
        EXPECT_NE(image->getCanvas(), oldCanvas);
        EXPECT_TRUE(manager->isImageAlive("pkg://a.png"));
        firstName = image->getDBName();
    }
    EXPECT_FALSE(manager->isImageAlive("pkg://a.png"));
    // Remade under the same name, or its first free numbered form while the old element is stored.
    EXPECT_EQ(manager->getImageFromBuffer("pkg://a.png")->getDBName().rfind(firstName, 0), 0u);

    // Unknown keys still give an image, without pixels.
    EXPECT_FALSE(manager->getImageFromBuffer("pkg://unknown.png")->getCanvas());
    manager->invalidate("never asked");
    EXPECT_FALSE(manager->isImageAlive("never asked"));

    // A provider registered twice is removed one registration at a time.
    manager->addCanvasProvider(empty);
    // This provider was added at the start and again just now, so two removals succeed and the
    // third finds nothing.
    EXPECT_TRUE(manager->removeCanvasProvider(empty));
    EXPECT_TRUE(manager->removeCanvasProvider(empty));
    EXPECT_FALSE(manager->removeCanvasProvider(empty));
    EXPECT_TRUE(manager->removeCanvasProvider(first));
    EXPECT_TRUE(manager->removeCanvasProvider(later));
}

TEST_F(ImageMgrTest, FileImagesRetryTheFile)
{
    runtime->log->clear();
    const auto image = manager->getImageFromFile("/nonexistent/a.png");
    ASSERT_TRUE(image);
    // Only the beginning is compared, because more text follows the path in the name.
    EXPECT_EQ(image->getDBName().rfind("image_file_/nonexistent/a.png_", 0), 0u);
    // A failed load still gives a shared image, not null, so callers must look at its canvas to
    // learn whether there are pixels.
    EXPECT_EQ(manager->getImageFromFile("/nonexistent/a.png"), image);
    // Without a canvas each request tries the file again.
    const auto texts = runtime->log->texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Fail to set a canvas to an Image from file '/nonexistent/a.png'"), 2);
}
