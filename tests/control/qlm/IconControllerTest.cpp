/*
 * Checks how a graph's icon is written, read back, cleared and announced. Each test starts with a
 * newly made graph in a registered package and reaches its icon through the attributes controller.
 * Images go in through the icon controller and come back either from it or straight from the
 * stored fields, so both sides can be compared. Edits are recorded as commands for undo and redo,
 * and a counter notes the change signals. Controllers must be released before the package they
 * point into is closed.
 */
#include "ControlTestSupport.h"

#include "core/commands/UndoableCommand.h"
#include "package/content/Attributes.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/controllers/parameters/AttributesController.h"
#include "control/qlm/controllers/parameters/IconController.h"

#include <QColor>
#include <QImage>

using namespace Zelk::QLMDataControl;
namespace IconContent = Zelk::QLMData::Content;

namespace {

// A graph of an open package, its attributes block and one icon controller on it.
class IconControllerTest : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        auto* package = IconContent::createPackage(QStringLiteral("icons"), QString());
        graph = IconContent::createGraph(QStringLiteral("g"), QString());
        package->content.pushBackWithoutHistory(graph);
        // From here on the package counts as open, so the inherited TearDown closes it. The graph
        // pointer is only valid until then.
        manager->registerPackages({{0, QStringLiteral("/tmp/icons.qlm"), PackageBox(package), {}}});
        attributes = std::make_unique<AttributesController>(
            Zelk::Data::DataPointerBox<IconContent::Attributes>(&graph->attributes));
        icon = attributes->getIconController();
        QObject::connect(icon.data(), &IconController::iconChangedSignal, [this] { ++told; });
        // Drops what the setup recorded, so each test counts only its own commands.
        commands.clear();
    }
    void TearDown() override
    {
        // The icon controller and then the attributes controller go first, because both refer to
        // data in the graph that the inherited TearDown lets go.
        icon.reset();
        attributes.reset();
        ControlTest::TearDown();
    }

    static QImage pattern()
    {
        QImage image(5, 3, QImage::Format_ARGB32);
        // Colour and alpha differ from pixel to pixel, so swapped axes or a lost alpha channel
        // would show. Values stay in range: at x 4 and y 2 red and green are 160 and alpha is 135.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor(40 * x, 80 * y, 7, 255 - 30 * x));
        return image;
    }
    // Reads the raw fields past the controller, to check what was really stored.
    const IconContent::Icon& stored() const { return graph->attributes.icon; }

    IconContent::Graph* graph = nullptr;
    std::unique_ptr<AttributesController> attributes;
    QSharedPointer<IconController> icon;
    int told = 0;
};

TEST_F(IconControllerTest, ImageRoundTripsThroughTheStoredIcon)
{
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->getImage().isNull()) << "no icon yet";
    EXPECT_TRUE(icon->getImageData().isEmpty());

    const QImage image = pattern();
    icon->setImage(image);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->getName(), QStringLiteral("Change graph icon"));
    EXPECT_GE(told, 1);
    EXPECT_EQ(stored().format.value(), "png");
    const QByteArray png = icon->getImageData();
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    // datalength counts the bytes of the PNG itself, not the length of the encoded text in
    // strdata.
    EXPECT_EQ(static_cast<unsigned int>(png.size()), stored().datalength.value());
    // A decoded image may come in another pixel format, so it is converted before pixels are
    // compared.
    const QImage back = icon->getImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(back.pixel(x, y), image.pixel(x, y)) << x << "," << y;
}

TEST_F(IconControllerTest, ClearingIsOneUndoableEditAndEveryRoadTells)
{
    icon->setImage(pattern());
    // Copies are taken, because the clearing below empties the fields they are later compared
    // with.
    const std::string data = stored().strdata.value();
    const unsigned int length = stored().datalength.value();
    commands.clear();
    told = 0;

    icon->setImage(QImage());
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(stored().strdata.value(), "");
    EXPECT_EQ(stored().datalength.value(), 0u);
    EXPECT_EQ(stored().format.value(), "");
    EXPECT_TRUE(icon->getImage().isNull());
    EXPECT_GE(told, 1);

    told = 0;
    // The list was emptied after the first setImage, so this reverts the clearing alone and the
    // first image returns.
    undoAll();
    EXPECT_EQ(stored().strdata.value(), data);
    EXPECT_EQ(stored().datalength.value(), length);
    EXPECT_EQ(stored().format.value(), "png");
    EXPECT_GE(told, 1) << "undo";
    told = 0;
    redoAll();
    EXPECT_EQ(stored().strdata.value(), "");
    EXPECT_GE(told, 1) << "redo";

    // An edit made through another controller of the same icon.
    IconController other(Zelk::Data::DataPointerBox<IconContent::Icon>(&graph->attributes.icon));
    told = 0;
    // This edit does not pass through the fixture's controller, which must still signal it and
    // read the new bytes.
    other.setImage(pattern());
    EXPECT_GE(told, 1);
    EXPECT_EQ(icon->getImageData(), other.getImageData());
}

TEST_F(IconControllerTest, DamagedDataReadsAsNoImage)
{
    // strdata is base64 over a four-byte big-endian length and a zlib stream, the layout of
    // qCompress. Explicit sizes are needed because the literals contain zero bytes: 4 plus the 7
    // letters of "garbage" make 11. The third entry is well formed but holds "abcd", which is no
    // image.
    const std::vector<std::string> damaged = {
        "not base64 at all !!",
        QByteArray("\x00\x00\x00\x10garbage", 11).toBase64().toStdString(), // promises 16 bytes, no zlib stream
        QByteArray("\x00\x00\x00\x04", 4).append(qCompress(QByteArray("abcd")).mid(4)).toBase64().toStdString(),
    };
    for (const std::string& text : damaged) {
        edit([&](Zelk::Data::ModificationContext& context) { graph->attributes.icon.strdata.setValue(context, text); });
        EXPECT_TRUE(icon->getImage().isNull()) << text;
    }
    // Relies on the "abcd" entry being the last one written by the loop.
    EXPECT_EQ(icon->getImageData(), QByteArray("abcd")) << "bytes that are no image still decompress";
}

} // namespace
