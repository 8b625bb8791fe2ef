/*
 * Checks how binary settings embedded in packages are read back, migrated and rewritten. The
 * helpers build QDataStream bytes by hand, so the byte positions in the expected error texts
 * follow directly from what a test wrote. The reader tests compare decoded values with their
 * sources and feed in damaged streams. The settings tests wrap a dialog map in two nested streams
 * and inspect the converters that come out. The last test runs a whole format updater against a
 * temporary resources folder, and depends on the process working folder while it does so.
 */
#include "tests/control/updaters/UpdaterTestSupport.h"

#include "control/updaters/streams/BakingSettings.h"
#include "control/updaters/streams/CheckedStreamReader.h"
#include "control/updaters/Updaters.h"

#include <QDataStream>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QSize>
#include <QUrl>

#include <functional>

using namespace Zelk::QLMDataControl;

namespace {

// A stream as older packages wrote it: its version, then what write adds.
QByteArray stream(const std::function<void(QDataStream&)>& write, qint32 version = QDataStream::Qt_5_15)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The version takes the first four bytes, so the payload starts at byte 4; the error positions
    // expected below count from the start of this header.
    out << version;
    out.setVersion(version);
    write(out);
    return bytes;
}

QByteArray sceneWithConverters(const QVariantMap& dialog)
{
    // The dialog map becomes a complete stream with its own version header, stored as a byte array
    // inside the outer map, which has a header too. A reader therefore has to check a version
    // twice.
    const QByteArray state = stream([&](QDataStream& out) { out << dialog; });
    return stream([&](QDataStream& out) { out << QVariantMap{{"dialogState", state}}; });
}

} // namespace

// The version must be read before the map: it sits in front of it in the bytes, and && stops at
// the first failure so that error() belongs to that step.
TEST(CheckedStreamReader, ReadsWhatQtWroteAndRefusesGarbledData)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QVariantMap map{{"bool", true},
                          {"int", -7},
                          {"double", 0.25},
                          {"float", QVariant::fromValue(1.5f)},
                          {"text", QStringLiteral("é")},
                          {"bytes", QByteArray("\0x", 2)},
                          {"list", QVariantList{1, QStringLiteral("a"), QVariantMap{{"k", 2u}}}},
                          {"strings", QStringList{"a", "b"}},
                          {"url", QUrl("file:///a/b.glsl")},
                          {"size", QSize(4, 5)},
                          {"image", image}};
    const QByteArray bytes = stream([&](QDataStream& out) { out << map; });
    {
        CheckedStreamReader reader(bytes);
        QVariantMap read;
        ASSERT_TRUE(reader.readStreamVersion() && reader.readVariantMap(read)) << reader.error().toStdString();
        EXPECT_EQ(read.keys(), map.keys());
        // The image is compared on its own by size and one pixel, which leaves its pixel format
        // after the PNG round trip open.
        for (const QString& key : map.keys()) {
            if (key != "image") {
                EXPECT_EQ(read.value(key), map.value(key)) << key.toStdString();
            }
        }
        EXPECT_EQ(read.value("image").value<QImage>().size(), QSize(3, 2));
        EXPECT_EQ(read.value("image").value<QImage>().pixelColor(1, 1), QColor(Qt::red));
    }

    {
        // A pixmap (type 65) reads as an image; no display is needed.
        const QByteArray pixmap =
            stream([&](QDataStream& out) { out << quint32(1) << QString("p") << quint32(65) << qint8(0) << image; });
        CheckedStreamReader reader(pixmap);
        QVariantMap read;
        ASSERT_TRUE(reader.readStreamVersion() && reader.readVariantMap(read)) << reader.error().toStdString();
        EXPECT_EQ(read.value("p").value<QImage>().size(), QSize(3, 2));
    }

    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* error;
    };
    // A map with one entry is laid out by hand: version 4 bytes, count 4, key 4 + 2, type 4, null
    // flag 1, image marker 4. The PNG signature therefore starts at byte 23, the position the
    // error must name. The signature is intact, but the header chunk declares zero width and
    // height, so decoding has to fail.
    QByteArray badImage = stream([](QDataStream& out) {
        out << quint32(1) << QString("p") << quint32(70) << qint8(0) << qint32(1);
        out.writeRawData("\x89PNG\r\n\x1a\n", 8);
        out << quint32(13) << quint32(0x49484452u) << quint64(0) << quint32(0) << quint8(0) << quint32(0);
        out << quint32(0) << quint32(0x49454E44u) << quint32(0);
    });
    // A valid PNG file whose 32-bit decoding (67 MB) passes the limit of 64 MB.
    QImage large(4100, 4100, QImage::Format_RGB888);
    large.fill(Qt::black);
    QByteArray largeImage = stream([&](QDataStream& out) {
        out << quint32(1) << QString("p") << quint32(70) << qint8(0) << large;
    });
    QByteArray hugeCount = stream([](QDataStream& out) { out << quint32(0xFFFFFFF0u); });
    // The string claims 0x7FFFFFF0 bytes but 16 follow. The stream is 4 + 4 + 4 + 16 = 28 bytes
    // long, and the error names that end rather than the start of the string at byte 12.
    QByteArray hugeString =
        stream([](QDataStream& out) { out << quint32(1) << quint32(0x7FFFFFF0u) << quint64(0) << quint64(0); });
    // The type follows the version (4), the count (4) and the key (4 + 2), hence byte 14 in the
    // expected error. Qt 5 numbers user types from 1024 on.
    QByteArray unknownType =
        stream([](QDataStream& out) { out << quint32(1) << QString("k") << quint32(1024) << qint8(0); });
    // Each turn opens a list holding one value, which is the next list, so 100 levels enclose the
    // final integer and pass the limit of 64.
    QByteArray deep = stream([](QDataStream& out) {
        out << quint32(1) << QString("k");
        for (int i = 0; i < 100; ++i)
            out << quint32(9) << qint8(0) << quint32(1);
        out << quint32(2) << qint8(0) << qint32(1);
    });
    const Case cases[] = {
        {"empty", QByteArray(), "the data ends early (byte 0)"},
        {"truncated", bytes.left(bytes.size() - 40), nullptr},
        {"count beyond the data", hugeCount, "the count 4294967280 at byte 4 exceeds the data"},
        {"string beyond the data", hugeString, "the data ends early (byte 28)"},
        {"type it cannot read", unknownType, "value type 1024 at byte 14 is not readable"},
        {"nesting", deep, "values nested deeper than 64 levels"},
        {"image that does not decode", badImage, "the image at byte 23 is not readable"},
        {"image beyond the decoding limit", largeImage, "the image at byte 23 is not readable"},
        {"Qt 6 stream", stream([](QDataStream& out) { out << QVariantMap(); }, QDataStream::Qt_6_0),
         "stream version 20 is not readable"},
    };
    for (const Case& c : cases) {
        CheckedStreamReader reader(c.bytes);
        QVariantMap read;
        EXPECT_FALSE(reader.readStreamVersion() && reader.readVariantMap(read)) << c.what;
        EXPECT_FALSE(reader.error().isEmpty()) << c.what;
        // A null error marks a case where the exact text is not pinned; for the truncated map it
        // would depend on which value the cut falls into.
        if (c.error) {
            EXPECT_EQ(reader.error().toStdString(), c.error) << c.what;
        }
    }
}

TEST(BakingSettings, MigratesOlderDialogLayouts)
{
    const QByteArray normal("BakerMeshConverterGLMapBakerManager.NormalFromDetail");
    struct Case
    {
        const char* what;
        QVariantMap dialog;
        QString outputFolder;
        QVariant outputSize;
    };
    // The oldest layout: the folder is a plain path under "resourceFilePath" and the output size a
    // single integer. Version 2 and 3 cases use "resourceFileUrl" instead.
    const QVariantMap v1{{"identifier", "a"},
                         {"meshConverterID", normal},
                         {"resourceFilePath", "c:/out"},
                         {"properties", QVariantMap{{"AbstractMapBaker.OutputSize", 6}}}};
    // Below version 3 an integer size n becomes a square QSize of n + 5: 6 gives 11 x 11 and 0
    // gives 5 x 5, so zero counts as a real value. At version 3 the 3 stays an integer, as does
    // the 6 of a dialog without a version.
    const Case cases[] = {
        // "c:/out" is parsed as a URL of scheme "c": no output folder.
        {"version 1", {{"version", 1}, {"converters", QVariantList{v1}}}, QString(), QSize(11, 11)},
        {"no version: not migrated", {{"converters", QVariantList{v1}}}, QString(), 6},
        {"version 2, size 0",
         {{"version", 2},
          {"converters", QVariantList{QVariantMap{{"identifier", "a"},
                                                  {"meshConverterID", normal},
                                                  {"resourceFileUrl", QUrl::fromLocalFile("/out")},
                                                  {"properties", QVariantMap{{"AbstractMapBaker.OutputSize", 0}}}}}}},
         "/out",
         QSize(5, 5)},
        {"version 3: other schemes give no folder",
         {{"version", 3},
          {"converters", QVariantList{QVariantMap{{"identifier", "a"},
                                                  {"meshConverterID", normal},
                                                  {"resourceFileUrl", QUrl("http://host/out")},
                                                  {"properties", QVariantMap{{"AbstractMapBaker.OutputSize", 3}}}}}}},
         QString(),
         3},
    };
    for (const Case& c : cases) {
        const BakingSceneSettings settings = readBakingSceneSettings(sceneWithConverters(c.dialog));
        ASSERT_EQ(settings.converters.size(), 1) << c.what;
        EXPECT_EQ(settings.converters[0].outputFolder, c.outputFolder) << c.what;
        EXPECT_EQ(settings.converters[0].properties.value("AbstractMapBaker.OutputSize"), c.outputSize) << c.what;
    }
    // Calling the migration directly shows what the folder result above hides: the old path key is
    // gone, its text survives as a URL, and the version ends at 4.
    const QVariantMap migrated = migrateDialogState({{"version", 1}, {"converters", QVariantList{v1}}});
    EXPECT_EQ(migrated.value("version"), 4);
    const QVariantMap entry = migrated.value("converters").toList().value(0).toMap();
    EXPECT_FALSE(entry.contains("resourceFilePath"));
    EXPECT_EQ(entry.value("resourceFileUrl").toUrl().toString(), "c:/out");
}

TEST(BakingSettings, KeepsOnlyWellTypedConvertersAndNormalisesPackageUrls)
{
    const QByteArray id("VectorialMeshConverter");
    // The first entry has both keys in the expected types. The others lack the identifier, hold it
    // as bytes instead of text, lack the converter id, or are no map at all; each is dropped
    // without affecting its neighbours.
    const QVariantList converters{
        QVariantMap{{"identifier", "kept"},
                    {"meshConverterID", id},
                    {"properties", QVariantMap{{"a", "pkg://x"},
                                               {"b", "pkg:///x"},
                                               {"c", "PKG://x"},
                                               {"d", "file:///x"},
                                               {"e", QVariantList{"pkg://a", "pkg:///b"}},
                                               {"f", QVariant()},
                                               {"g", 3}}}},
        QVariantMap{{"meshConverterID", id}},
        QVariantMap{{"identifier", QByteArray("bytes")}, {"meshConverterID", id}},
        QVariantMap{{"identifier", "no id"}},
        QStringLiteral("not a map"),
    };
    const BakingSceneSettings settings =
        readBakingSceneSettings(sceneWithConverters({{"version", 4}, {"converters", converters}}));
    ASSERT_EQ(settings.converters.size(), 1);
    const QVariantMap expected{{"a", "pkg:///x"},
                               {"b", "pkg:///x"},
                               {"c", "PKG://x"},
                               {"d", "file:///x"},
                               {"e", QStringList{"pkg:///a", "pkg:///b"}},
                               {"g", 3}};
    EXPECT_EQ(settings.converters[0].properties, expected);

    // A dialog state stored as text is no nested stream.
    const QByteArray text = stream([](QDataStream& out) { out << QVariantMap{{"dialogState", QString("x")}}; });
    // One error string serves both calls, so the order matters: it must still be empty after the
    // text state, which counts as having no converters, before the empty input fills it.
    QString error;
    EXPECT_TRUE(readBakingSceneSettings(text, &error).converters.isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(readBakingSceneSettings(QByteArray(), &error).converters.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

// Program URLs of the stored scene map move to this installation's shaders folder (the
// resources folder found from the working folder here) when the file is there.
TEST(SceneProgramUrls, PointAtThisInstallationsShaders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shaders = dir.path() + "/resources/view3d/shaders";
    ASSERT_TRUE(QDir().mkpath(shaders));
    // An empty file is enough, since the updater's result here turns on the file being present.
    QFile shader(shaders + "/foo.glsl");
    ASSERT_TRUE(shader.open(QIODevice::WriteOnly));
    shader.close();

    // The object owns the updater; the cast pointer is borrowed and must not outlive it.
    std::unique_ptr<QObject> object(createUpdaterObject(VornikTest::updaterRecord("QLMFormatUpdater20174")));
    auto* updater = dynamic_cast<Zelk::Core::Extensions::IDataFormatUpdater*>(object.get());
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->formatVersion(), Zelk::Core::Version());
    const QByteArray input = VornikTest::updaterFixture("20174/input.qlm");
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process. It is restored right after the two runs,
    // with no ASSERT in between that could return early and leave later tests in a folder about to
    // be deleted.
    QDir::setCurrent(dir.path());
    const VornikTest::FormatRun run(*updater, input);
    // The second run takes the output of the first, to show that a converted package is stable.
    const VornikTest::FormatRun again(*updater, run.text);
    QDir::setCurrent(previous);

    // The expected map: the first entity's URL as the text of the new file URL.
    const QByteArray blob = input.mid(input.indexOf("<name v=\"scene\"/><value v=\"") + 27);
    QVariantMap scene;
    QDataStream in(QByteArray::fromBase64(blob.left(blob.indexOf('"'))));
    // This map has no version header, unlike the streams built by the helper above, so the version
    // is set by hand for reading and again for writing. A different one could change the bytes
    // compared below.
    in.setVersion(19);
    in >> scene;
    const QString newUrl = QUrl::fromLocalFile(shaders + "/foo.glsl").toString();
    scene["database/scene/entities/1/components/material/program/url"] = newUrl;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(19);
    out << scene;
    const QByteArray expected = VornikTest::updaterFixture("20174/expected.qlm").replace("%SCENE%", bytes.toBase64());

    EXPECT_TRUE(run.result);
    EXPECT_EQ(VornikTest::elementLines(run.text), VornikTest::elementLines(expected));
    const QString missing = "Program File not found '" + shaders + "/missing.glsl'|2";
    const QString unreadable = "Unreadable option \"scene\" of \"broken\": the data ends early (byte 3)|3";
    EXPECT_EQ(run.lines(), QStringList({"Fix: file:///D:/old/resources/view3d/shaders/foo.glsl to " + newUrl + "|2",
                                        missing, unreadable}));
    // Already pointing here, or still missing: nothing written.
    EXPECT_TRUE(again.result);
    EXPECT_EQ(again.text, run.text);
    EXPECT_EQ(again.lines(), QStringList({missing, unreadable}));
}
