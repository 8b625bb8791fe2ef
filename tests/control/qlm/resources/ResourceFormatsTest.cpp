/*
 * Checks the table that maps resource kinds to file formats, in both directions: from a kind to
 * its filters and from a file extension back to its kind. The non-bitmap kinds are tested on a
 * local ResourceFormats object, while the bitmap formats depend on the codec factories registered
 * in a singleton shared by the whole process.
 */
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/codecs/ImageFileFilters.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "control/qlm/resources/ResourceFormats.h"

#include <gtest/gtest.h>

using Zelk::Core::FileFilter;
using Zelk::QLMDataControl::ResourceFormats;

namespace {

// Keeps order and duplicates, so comparing name lists also checks the order of the filters.
QStringList names(const QList<FileFilter>& filters)
{
    QStringList result;
    for (const FileFilter& filter : filters)
        result.append(filter.name);
    return result;
}

} // namespace

TEST(ResourceFormats, KindsListFormatsInKindOrderAndFindKindsByExtension)
{
    ResourceFormats formats;
    formats.addReadableFormats("lightprofile", {FileFilter(QStringLiteral("Light profile files"), {QStringLiteral("ies")})});
    formats.addReadableFormats("bsdfmeasurement",
                               {FileFilter(QStringLiteral("BSDF measurement files"), {QStringLiteral("mbsdf")})});

    // Font formats are present without being added, unlike the two kinds registered above.
    EXPECT_EQ(names(formats.readableFormats("font")), (QStringList{"TrueType Font", "OpenType Font"}));
    EXPECT_TRUE(formats.writableFormats("lightprofile").isEmpty());
    // An empty kind asks for the formats of all kinds. They come sorted by kind, not by time of
    // adding: lightprofile was added before bsdfmeasurement but is listed after it and font.
    const QStringList all = names(formats.readableFormats(""));
    // Taken from the object rather than written out, because the bitmap list depends on which
    // codecs earlier tests have registered in this process.
    const QStringList bitmaps = names(formats.readableFormats("bitmap"));
    EXPECT_EQ(all, (bitmaps + QStringList{"BSDF measurement files", "TrueType Font", "OpenType Font",
                                          "Light profile files", "SVG"}));

    const struct
    {
        QStringList extensions;
        // Extensions match regardless of case (TTF finds font). No extension, or an unknown one,
        // gives an empty kind.
        std::string kind;
    } cases[] = {{{"TTF"}, "font"}, {{"ies"}, "lightprofile"}, {{}, ""}, {{"xyz"}, ""}, {{"svg"}, "svg"}};
    for (const auto& c : cases)
        EXPECT_EQ(formats.kindOf(FileFilter(QStringLiteral("any"), c.extensions)), c.kind) << c.extensions.join(',').toStdString();

    // SVG is already known, so adding the same filter again makes two entries.
    formats.addReadableFormats("svg", {FileFilter(QStringLiteral("SVG"), {QStringLiteral("svg")})});
    EXPECT_EQ(formats.readableFormats("svg").size(), 2) << "duplicates stay";
}

TEST(ResourceFormats, BitmapFormatsComeFromTheCodecs)
{
    using namespace Zelk::Image::Codec;
    // The factory stays registered after this test ends, for every later test in the process.
    SurfaceCodecManager::instance()->addFactory(
        QSharedPointer<SurfaceCodecFactory>(new FreeimageSurfaceCodecFactory({})));
    const QList<FileFilter> readable = readableImageFileFilters();
    ASSERT_FALSE(readable.isEmpty());
    EXPECT_TRUE(std::is_sorted(readable.begin(), readable.end(),
                               [](const FileFilter& a, const FileFilter& b) { return a.name < b.name; }));
    EXPECT_TRUE(FileFilter::containsExtension(QStringLiteral("exr"), readable));
    const FileFilter png = defaultWritableImageFileFilter();
    EXPECT_TRUE(png.extensions.contains(QStringLiteral("png")));
    EXPECT_EQ(readableImageFormatTexts().size(), readable.size());
    // A newly made object already knows the codecs' formats, and the upper-case extension still
    // matches.
    EXPECT_EQ(ResourceFormats().kindOf(FileFilter(QStringLiteral("x"), {QStringLiteral("PNG")})), "bitmap");
}
