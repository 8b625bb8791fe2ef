/*
 * Follows a resource URL to its file and on to the runtime element made from it. One test stands
 * apart from the fixture and looks at the process-wide format registry. The others open
 * textured.qlm and use its URLs, first for file paths, then for textures, light profiles and
 * measurements created in the runtime context, and finally for the pixels found on a texture's
 * canvas.
 */
#include "tests/export/resources/ResourceGraphsFixture.h"

#include "control/mdl/resources/MDLResources.h"
#include "control/mdl/resources/PackageResourceResolution.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/resources/Texture.h"
#include "control/qlm/resources/ResourceFormats.h"
#include "tests/export/resources/TexturePixels.h"

#include <QFileInfo>

namespace ResourceGraphsTest {
namespace {

using namespace Dyx::MDLDataControl;

class ResourceResolution : public ResourceGraphsFixture
{
protected:
    void SetUp() override
    {
        ResourceGraphsFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(open(QStringLiteral("textured.qlm")));
        // Fetched last, because the context belongs to the runtime that the base SetUp starts.
        sdk = Zelk::Core::ComponentsTable::get<Zelk::IRay::IRayMgr>()->getContext();
    }
    // Borrowed from the runtime manager and not released here; null until SetUp has run to its
    // end.
    Zelk::IRay::Context* sdk = nullptr;
};

TEST(MDLResourcesComponent, AddsTheLightProfileAndMeasuredBSDFFormatsEachTimeItIsMade)
{
    auto& formats = Zelk::QLMDataControl::ResourceFormats::instance();
    // The registry outlives this test, so the counts are relative to what is already there. The
    // same start value serves both kinds, which requires both lists to be equally long beforehand.
    const auto before = formats.readableFormats("lightprofile").size();
    for (int made = 1; made <= 2; ++made) {
        // Made only for what its constructor adds to the registry. It is destroyed at the end of
        // each pass but its formats remain, so starting from 0 the sizes are 1 and then 2.
        MDLResources resources;
        const auto profiles = formats.readableFormats("lightprofile");
        const auto measurements = formats.readableFormats("bsdfmeasurement");
        ASSERT_EQ(profiles.size(), before + made); // a second component appends, nothing is merged
        ASSERT_EQ(measurements.size(), before + made);
        // New formats go to the end of the list, so the last one belongs to the component just
        // made. The size checks above ensure that there is a last one.
        EXPECT_EQ(profiles.last().name, QStringLiteral("Light profile files"));
        EXPECT_EQ(profiles.last().extensions, QStringList{QStringLiteral("ies")});
        EXPECT_EQ(measurements.last().name, QStringLiteral("BSDF measurement files"));
        EXPECT_EQ(measurements.last().extensions, QStringList{QStringLiteral("mbsdf")});
    }
    EXPECT_TRUE(formats.writableFormats("lightprofile").isEmpty());
    // The filter has an empty name, so the kind has to be found from the extension.
    EXPECT_EQ(formats.kindOf(Zelk::Core::FileFilter(QString(), {QStringLiteral("mbsdf")})), "bsdfmeasurement");
}

TEST_F(ResourceResolution, UrlsGiveTheExistingFileOfAResourceOfTheAskedKindOnly)
{
    struct Case
    {
        const char* url;
        const char* type;
        const char* file; // null: nothing resolves
    };
    const Case cases[] = {
        {"pkg:///spot", "lightprofile", "maps/spot.ies"},
        {"pkg:///satin", "bsdfmeasurement", "maps/satin.mbsdf"},
        {"pkg:///corners", "bitmap", "maps/corners.png"},
        {"pkg:///grid", "bitmap", "maps/grid.1001.png"}, // a UDIM set reads its first tile
        {"pkg:///spot", "bsdfmeasurement", nullptr},     // a resource of another kind
        {"pkg:///spot", "LightProfile", nullptr},        // type names compare exactly
        {"pkg:///nothing", "lightprofile", nullptr},
        {"PKG:///spot", "lightprofile", nullptr},        // no package URL: a path naming no file
        {"maps/spot.ies", "lightprofile", "maps/spot.ies"}, // a plain path, as it stands
        {"maps/none.ies", "lightprofile", nullptr},
        {"", "lightprofile", nullptr},
    };
    for (const Case& c : cases) {
        const QString resolved = resolveResourceFilePath(QString::fromLatin1(c.url), c.type);
        // Rows with a file compare canonical paths, because the result may be relative to the
        // working folder or reach the temporary folder through a symbolic link.
        if (!c.file)
            EXPECT_TRUE(resolved.isEmpty()) << c.url << " " << c.type << " -> " << resolved.toStdString();
        else
            EXPECT_EQ(QFileInfo(resolved).canonicalFilePath(), QFileInfo(path(QString::fromLatin1(c.file))).canonicalFilePath())
                << c.url << " " << c.type;
    }
    // UDIM numbers are 1001 + u + 10 * v, so the first tile, 1001, lies at (0, 0). A null listener
    // gives the same coordinate.
    EXPECT_EQ(getResourceTile(getResourceListener(QStringLiteral("pkg:///grid"))), (Zelk::Core::UVTileCoordinate{0, 0}));
    EXPECT_EQ(getResourceTile(nullptr), (Zelk::Core::UVTileCoordinate{0, 0}));
    // The resource exists but is a light profile, so there is no bitmap to return.
    EXPECT_FALSE(getBitmapResourceImage(QStringLiteral("pkg:///spot")));
    EXPECT_FALSE(getBitmapResourceImage(QStringLiteral("maps/corners.png"))); // plain paths have no package image
}

TEST_F(ResourceResolution, RuntimeElementsAreMadeOnlyForReadableResourcesOfTheirKind)
{
    struct Case
    {
        const char* url;
        bool texture;
        bool lightProfile;
        bool measurement;
    };
    // No row expects more than one kind, and the plain paths behave like the package URLs of the
    // same files.
    const Case cases[] = {
        {"pkg:///corners", true, false, false}, {"pkg:///sky", true, false, false},
        {"pkg:///grid", true, false, false},    {"maps/corners.png", true, false, false},
        {"pkg:///spot", false, true, false},    {"maps/spot.ies", false, true, false},
        {"pkg:///satin", false, false, true},   {"maps/satin.mbsdf", false, false, true},
        {"pkg:///nothing", false, false, false}, {"maps/none.png", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromLatin1(c.url);
        // Each URL is offered to all three functions, so a row for a texture also proves that no
        // light profile or measurement is made from it.
        EXPECT_EQ(createTextureFromUrl(sdk, url) != nullptr, c.texture) << c.url;
        EXPECT_EQ(createLightProfileFromUrl(sdk, url) != nullptr, c.lightProfile) << c.url;
        EXPECT_EQ(createBSDFMeasurementFromUrl(sdk, url) != nullptr, c.measurement) << c.url;
    }
    // Without a context there is no texture, even for a URL that resolves.
    EXPECT_FALSE(createTextureFromUrl(nullptr, QStringLiteral("pkg:///corners")));
}

TEST_F(ResourceResolution, PackageBitmapsReachTheRuntimeUprightThroughTheCanvasProvider)
{
    const auto corners = createTextureFromUrl(sdk, QStringLiteral("pkg:///corners"));
    ASSERT_TRUE(corners);
    EXPECT_EQ(corners->getDBName().rfind("texture_", 0), 0u) << corners->getDBName();
    // Checked before the canvas is dereferenced below.
    ASSERT_TRUE(corners->getImage() && corners->getImage()->getCanvas());
    EXPECT_EQ(corners->getImage()->getCanvas()->width, 4u);
    // The corners differ in colour to expose wrong orientation: upside down, red and blue would
    // change places; mirrored, red and green would.
    EXPECT_EQ(pixel(corners, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(corners, 3, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel(corners, 0, 3), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(corners, 1, 1), (Rgb{128, 128, 128}));
    // If no texture were made, pixel would give {-1, -1, -1}, and the line would fail without a
    // crash.
    EXPECT_EQ(pixel(createTextureFromUrl(sdk, QStringLiteral("pkg:///grid")), 1, 1), (Rgb{10, 20, 30}));
    // The same URL asks the image manager for the same image.
    EXPECT_EQ(createTextureFromUrl(sdk, QStringLiteral("pkg:///corners"))->getImage()->getDBName(),
              corners->getImage()->getDBName());
}

} // namespace
} // namespace ResourceGraphsTest
