/*
 * Checks the image object that ties a named database element to pixels from a canvas record or a
 * file. Setting either one announces the attempt with a first signal and confirms it with a second
 * one if it succeeded; setting what is already there does neither. The tests read the element back
 * through its own transaction to see what the runtime holds. An unchanged transaction time stamp
 * serves as proof that nothing was written. Lifetimes matter throughout: the creating image
 * removes its element, while pixels last as long as the runtime refers to them.
 */
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/TestPaths.h"

#include "image/surfaces/Surface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace Zelk::IRay;
using mi::base::Handle;

class ImageTest : public VornikTest::SuiteRuntimeTest<ImageTest>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        context = runtime->context();
        // Start-up messages are dropped, so the tests find just what their own calls log.
        runtime->log->clear();
    }

    // Compares whole entries, so a message with additional text around it does not count.
    bool logged(const std::string& text) const
    {
        const auto texts = runtime->log->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Gives an empty handle when the name is not stored or is not an image, which lets the tests
    // use it as an existence check.
    Handle<const mi::neuraylib::IImage> element(const std::string& name) const
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        return Handle<const mi::neuraylib::IImage>(transaction->access<mi::neuraylib::IImage>(name.c_str()));
    }

    static std::shared_ptr<Canvas> rgbaRecord()
    {
        Zelk::Surfaces::SurfaceDesc desc;
        desc.width = 4;
        desc.height = 2;
        desc.pixelFormat = Zelk::Surfaces::PF_RGBA8;
        // Four pixels of 4 bytes make packed rows. Together with the RGBA8 format this lets the
        // wrap share the surface, so the record's data is the surface's own memory.
        desc.stride = 16;
        auto surface = std::make_shared<Zelk::Surfaces::Surface>(desc, 64);
        surface->clear();
        return Canvas::wrapSurface(surface);
    }

    // Counts the image's two seen.
    struct SignalCount
    {
        int about = 0;
        int changed = 0;
        explicit SignalCount(Image& image)
        {
            // The lambdas capture this object's address, so it must not be copied or moved and
            // must outlive the signals it counts.
            QObject::connect(&image, &Image::signalCanvasAboutToChanged, [this] { ++about; });
            QObject::connect(&image, &Image::signalCanvasChanged, [this] { ++changed; });
        }
    };

    IRayContext* context = nullptr;
};

TEST_F(ImageTest, CreatesOrAdoptsTheElement)
{
    {
        Image owner(context, "image_adopt");
        EXPECT_EQ(owner.getDBName(), "image_adopt");
        ASSERT_TRUE(element("image_adopt"));
        {
            // Adopting an existing element must not write to the database, which the equal stamps
            // prove.
            const auto stamp = context->getTransactionTimeStamp();
            Image adopter(context, "image_adopt");
            EXPECT_EQ(context->getTransactionTimeStamp(), stamp);
            EXPECT_EQ(adopter.getFileName(), "");
        }
        // The adopter leaves the element where it found it.
        EXPECT_TRUE(element("image_adopt"));
    }
    // The element goes with the image that created it, whereas the end of the adopter left it in
    // place.
    EXPECT_FALSE(element("image_adopt"));
    EXPECT_TRUE(runtime->log->texts().empty()) << ::testing::PrintToString(runtime->log->texts());
}

TEST_F(ImageTest, DefaultImageNamesReportTheirFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("tex.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is no picture, because the name is reported for a file that exists, whether or
    // not it can be decoded.
    file.write("x");
    file.close();

    // Relative to the working folder, reported absolute.
    const QString relative = QDir::current().relativeFilePath(path);
    // Guards the premise: with the working folder on another drive Qt would return an absolute
    // path, and the conversion would not be tested.
    ASSERT_FALSE(QDir::isAbsolutePath(relative));
    Image present(context, "MI_default_image_" + relative.toStdString());
    EXPECT_EQ(present.getFileName(), path.toStdString());
    // A path without a file behind it yields an empty name instead of the path.
    Image missing(context, "MI_default_image_" + folder.filePath("missing.png").toStdString());
    EXPECT_EQ(missing.getFileName(), "");
}

TEST_F(ImageTest, CanvasIsSharedWithTheElement)
{
    Image image(context, "image_canvas");
    SignalCount seen(image);
    const auto record = rgbaRecord();
    ASSERT_TRUE(image.setCanvas(record));
    EXPECT_EQ(seen.about, 1);
    EXPECT_EQ(seen.changed, 1);
    EXPECT_EQ(image.getCanvas(), record);

    // Same record again: nothing happens.
    const auto stamp = context->getTransactionTimeStamp();
    EXPECT_TRUE(image.setCanvas(record));
    EXPECT_EQ(seen.about, 1);
    EXPECT_EQ(context->getTransactionTimeStamp(), stamp);

    // The element reads the record's own memory.
    const auto stored = element("image_canvas");
    ASSERT_TRUE(stored);
    const Handle<const mi::neuraylib::ICanvas> canvas(stored->get_canvas());
    ASSERT_TRUE(canvas);
    const Handle<const mi::neuraylib::ITile> tile(canvas->get_tile(0));
    ASSERT_TRUE(tile);
    // Equal addresses show that the runtime reads the record directly, so a change to its bytes
    // needs no copy to reach the element.
    EXPECT_EQ(tile->get_data(), record->data);
    EXPECT_STREQ(tile->get_type(), "Rgba");

    // A file the runtime cannot load keeps the canvas.
    EXPECT_FALSE(image.setFile("/nonexistent/texture.png"));
    EXPECT_TRUE(logged("Fail to set a canvas to an Image from file '/nonexistent/texture.png'"));
    EXPECT_EQ(image.getCanvas(), record);
    EXPECT_EQ(seen.about, 2);
    EXPECT_EQ(seen.changed, 1);
    // So does a file the image plug-in finds damaged.
    QTemporaryDir folder;
    const std::string png = (VornikTest::dataDir() + "/mdl/images/top_red_green.png");
    QFile whole(QString::fromStdString(png));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const std::string cut = folder.filePath("cut.png").toStdString();
    QFile cutFile(QString::fromStdString(cut));
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    // Cutting the end leaves the PNG header whole, so the damage shows up only when the image data
    // is read.
    cutFile.write(bytes.left(bytes.size() - 20));
    // Closed first, so that the buffered bytes are on disk when the image opens the file.
    cutFile.close();
    EXPECT_FALSE(image.setFile(cut));
    EXPECT_TRUE(logged("Fail to set a canvas to an Image from file '" + cut + "'"));
    EXPECT_EQ(image.getCanvas(), record);

    // A file the plug-in decodes replaces the canvas.
    ASSERT_TRUE(image.setFile(png)) << ::testing::PrintToString(runtime->log->texts());
    // Four attempts so far: the record, the missing file, the damaged file and this one. Two of
    // them succeeded.
    EXPECT_EQ(seen.about, 4);
    EXPECT_EQ(seen.changed, 2);
    // The pixels now come from the file, so there is no record to return, and the old one is given
    // up.
    EXPECT_FALSE(image.getCanvas());
    EXPECT_EQ(image.getFileName(), png);
    // The element is accessed anew, because the earlier handle was taken before the file was set.
    const Handle<const mi::neuraylib::ICanvas> decoded(element("image_canvas")->get_canvas());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->get_resolution_x(), 2u);
    float topLeft[4];
    // The temporary Handle lives until the end of the statement, long enough for the read, and
    // then releases the tile.
    Handle<const mi::neuraylib::ITile>(decoded->get_tile(0))->get_pixel(0, 0, topLeft);
    EXPECT_EQ(topLeft[0], 1.0f);
    EXPECT_EQ(topLeft[1], 0.0f);
    const auto again = context->getTransactionTimeStamp();
    EXPECT_TRUE(image.setFile(png)); // the same path: nothing happens
    EXPECT_EQ(context->getTransactionTimeStamp(), again);

    // An empty record on an image without one is no change at all.
    Image empty(context, "image_empty");
    SignalCount emptySeen(empty);
    // Null equals the canvas the image already has, so the rule for an unchanged record applies
    // and no signal is sent.
    EXPECT_TRUE(empty.setCanvas(nullptr));
    EXPECT_EQ(emptySeen.about, 0);
}

TEST_F(ImageTest, CanvasOutlivesTheImageWhileTheRuntimeHoldsIt)
{
    auto record = rgbaRecord();
    const std::weak_ptr<Canvas> watch = record;
    // Declared outside the block so that it outlives the image.
    Handle<const mi::neuraylib::ICanvas> held;
    {
        Image image(context, "image_held");
        ASSERT_TRUE(image.setCanvas(record));
        // From here on the test has no share of its own, and the weak pointer shows whether
        // anybody else does.
        record.reset();
        held = Handle<const mi::neuraylib::ICanvas>(element("image_held")->get_canvas());
        ASSERT_TRUE(held);
    }
    // Image and element are gone, yet the runtime's canvas still holds the record and its pixels.
    EXPECT_FALSE(watch.expired());
    // Releasing this handle must free the record at once, which shows that no other reference was
    // left behind.
    held.reset();
    EXPECT_TRUE(watch.expired());
}
