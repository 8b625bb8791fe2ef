// The three exporting actions on graphs that use package images, light profiles and measured
// BSDFs (tests/data/mdl_resources): the MDLE holds every resource, saved modules have their
// textures in a folder named after the module and the other files beside it, copied files are
// the package's bytes, encoded images its pixels, and what is written loads again.

#include "tests/e2e/support/ImageFiles.h"
#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include "tests/support/TestPaths.h"

#include "image/surfaces/Surface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>


#include <gtest/gtest.h>

#include <cstring>

using VornikTest::jsonAt;
using VornikTest::readJson;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

const QString resourceFixtures = QStringLiteral("mdl_resources");

// Both files decode to the same size, pixel format and pixels.
bool samePixels(const QString& written, const QString& source)
{
    const auto a = readImage(written);
    const auto b = readImage(source);
    if (!a || !b || a->desc.width != b->desc.width || a->desc.height != b->desc.height ||
        a->desc.pixelFormat != b->desc.pixelFormat)
        return false;
    const std::size_t rowBytes = std::size_t(a->desc.width) * Zelk::Surfaces::getBytesPerPixel(a->desc.pixelFormat);
    for (std::uint32_t y = 0; y < a->desc.height; ++y)
        if (std::memcmp(a->row(y), b->row(y), rowBytes) != 0)
            return false;
    return true;
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class ExportedResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.copyData(resourceFixtures);
        mdlRoot = sandbox.path(resourceFixtures + "/mdl");
        // The graph with a plain file path finds "maps/corners.png" from the working folder.
        ASSERT_TRUE(QDir().mkpath(sandbox.path("maps")));
        ASSERT_TRUE(QFile::copy(source("corners.png"), sandbox.path("maps/corners.png")));
    }

    QString source(const QString& file) const { return sandbox.path(resourceFixtures + "/maps/" + file); }

    RunResult exportGraph(const char* action, const QString& graph, const QString& out) const
    {
        QStringList arguments{QString::fromLatin1(action), resourceFixtures + "/textured.qlm", "--mdl-root-dir", mdlRoot, "--od", out};
        if (!graph.isEmpty())
            arguments << "--qlm-graph-url" << graph;
        return sandbox.run(arguments);
    }

    // The material's entry in module-info's description of the module over the given roots.
    QJsonObject describe(const QStringList& roots, const QString& module, const QString& material) const
    {
        QStringList arguments{"module-info"};
        for (const QString& root : roots)
            arguments << "--mdl-root-dir" << root;
        const QString info = sandbox.path("info" + QString::number(++descriptions));
        arguments << "--module-path" << module << "--od" << info;
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        const QJsonObject description = readJson(info + "/mdl" + QString(module).replace("::", "__") + ".json");
        for (const QJsonValue& entry : description.value("materials").toArray())
            if (entry.toObject().value("mdl_path").toString() == material)
                return entry.toObject();
        ADD_FAILURE() << "no material " << material.toStdString() << " in " << module.toStdString() << "\n" << result.out.toStdString();
        return {};
    }

    // The parameters "map", "profile" and "measurement" of a material of ::resourced::resourced,
    // their defaults naming the texture written as `texture` and the other two files in `beside`.
    static void expectResourceParameters(const QJsonObject& material, const QString& texture, const QString& beside)
    {
        const std::vector<std::pair<QString, QString>> expected = {
            {"parameters/0/name", "map"},
            {"parameters/0/type_mdl_path", "mdl::texture_2d"},
            {"parameters/1/name", "profile"},
            {"parameters/1/type_mdl_path", "mdl::light_profile"},
            {"parameters/1/default_value", "MI_default_lightprofile_" + beside + "/spot.ies"},
            {"parameters/2/name", "measurement"},
            {"parameters/2/type_mdl_path", "mdl::bsdf_measurement"},
            {"parameters/2/default_value", "MI_default_bsdf_measurement_" + beside + "/satin.mbsdf"},
        };
        for (const auto& [path, value] : expected)
            EXPECT_EQ(jsonAt(material, path), value) << path.toStdString();
        const QString map = jsonAt(material, "parameters/0/default_value");
        EXPECT_TRUE(map.startsWith("MI_default_texture_" + texture)) << map.toStdString();
        EXPECT_EQ(material.value("parameters").toArray().size(), 3);
    }

    // The only file of the folder with that suffix; empty when there is none or more.
    static QString only(const QString& folder, const QString& suffix)
    {
        const QStringList found = QDir(folder).entryList({"*." + suffix}, QDir::Files);
        return found.size() == 1 ? QDir(folder).filePath(found.front()) : QString();
    }

    VornikSandbox sandbox;
    QString mdlRoot;
    mutable int descriptions = 0;
};

TEST_F(ExportedResources, mdleHoldsEveryResourceAndLoadsAgainExtracted)
{
    const RunResult result = exportGraph("qlm-graph-export-mdle", "resourced", sandbox.path("out"));
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    const QString unpacked = sandbox.path("unpacked");
    const QStringList members = unzip(sandbox.path("out/textured_resourced.mdle"), unpacked);
    ASSERT_FALSE(members.isEmpty());
    const QString image = only(unpacked + "/resources", "png");
    ASSERT_FALSE(image.isEmpty()) << members.join(' ').toStdString();
    EXPECT_EQ(members, (QStringList{"main.mdl", "resources/" + QFileInfo(image).fileName(), "resources/spot.ies",
                                    "resources/satin.mbsdf"}));
    EXPECT_EQ(mdleProblem(sandbox.path("out/textured_resourced.mdle")), QString());
    EXPECT_TRUE(samePixels(image, source("corners.png")));
    EXPECT_EQ(bytes(unpacked + "/resources/spot.ies"), bytes(source("spot.ies")));
    EXPECT_EQ(bytes(unpacked + "/resources/satin.mbsdf"), bytes(source("satin.mbsdf")));
    const QByteArray main = bytes(unpacked + "/main.mdl");
    for (const QString& file : {QFileInfo(image).fileName(), QStringLiteral("spot.ies"), QStringLiteral("satin.mbsdf")})
        EXPECT_TRUE(main.contains(("\"./resources/" + file + "\"").toUtf8())) << file.toStdString() << "\n" << main.toStdString();

    expectResourceParameters(describe({unpacked}, "::main", "mdl::main::main"), image, unpacked + "/resources");
}

TEST_F(ExportedResources, presetHasItsTexturesInItsFolderAndTheOtherFilesBesideIt)
{
    const QString out = sandbox.path("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const RunResult result = exportGraph("qlm-graph-export-preset", "resourced", out);
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(entries(out), (QStringList{"resourced_preset", "resourced_preset.mdl", "satin.mbsdf", "spot.ies"}));
    const QString image = only(out + "/resourced_preset", "png");
    // The texture and the record of what the export wrote there.
    EXPECT_EQ(entries(out + "/resourced_preset"), (QStringList{".vornik-export", QFileInfo(image).fileName()}));
    EXPECT_TRUE(samePixels(image, source("corners.png")));
    EXPECT_EQ(bytes(out + "/spot.ies"), bytes(source("spot.ies")));
    EXPECT_EQ(bytes(out + "/satin.mbsdf"), bytes(source("satin.mbsdf")));
    EXPECT_TRUE(bytes(out + "/resourced_preset.mdl").contains(("\"./resourced_preset/" + QFileInfo(image).fileName() + "\"").toUtf8()));

    expectResourceParameters(describe({out, mdlRoot}, "::resourced_preset", "mdl::resourced_preset::resourced_preset"), image, out);
}

TEST_F(ExportedResources, packageModuleCarriesTheResourcesOfEveryGraph)
{
    const QString out = sandbox.path("out");
    const RunResult result = exportGraph("qlm-pkg-export", QString(), out);
    ASSERT_EQ(result.exitCode, 0) << result.out.toStdString();
    EXPECT_EQ(entries(out), (QStringList{"satin.mbsdf", "spot.ies", "textured", "textured.mdl"}));
    EXPECT_EQ(bytes(out + "/spot.ies"), bytes(source("spot.ies")));
    EXPECT_EQ(bytes(out + "/satin.mbsdf"), bytes(source("satin.mbsdf")));

    // Package images are encoded (8-bit as PNG, the float EXR as EXR); the plain file path
    // is copied as it is. Every texture lies in "textured/".
    bool corners = false, sky = false, copied = false;
    for (const QString& name : entries(out + "/textured")) {
        if (name == QStringLiteral(".vornik-export")) // the record of what the export wrote
            continue;
        const QString file = out + "/textured/" + name;
        EXPECT_TRUE(readImage(file)) << name.toStdString();
        if (bytes(file) == bytes(source("corners.png"))) {
            copied = true;
            continue;
        }
        corners = corners || samePixels(file, source("corners.png"));
        sky = sky || (name.endsWith(".exr") && samePixels(file, source("sky.exr")));
    }
    EXPECT_TRUE(corners && sky && copied) << entries(out + "/textured").join(' ').toStdString();

    // The same material as the MDLE's: names and types alike, defaults naming this export's files.
    const QStringList roots{out, mdlRoot};
    const QJsonObject resourced = describe(roots, "::textured", "mdl::textured::resourced");
    expectResourceParameters(resourced, out + "/textured/", out);
    EXPECT_EQ(jsonAt(describe(roots, "::textured", "mdl::textured::lit_constants"), "parameters/0/default_value"),
              "MI_default_lightprofile_" + out + "/spot.ies");
}

// Resources named by paths that lead out of the package ("..", an absolute path) are copied
// under their own file names into the output folder; nothing is written anywhere else.
TEST_F(ExportedResources, resourcesFromOutsideThePackageLandInTheOutputFolderOnly)
{
    const QString shared = sandbox.path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(sandbox.path("far")));
    for (const auto& [from, to] : {std::pair{"corners.png", "pattern.png"}, std::pair{"spot.ies", "lamp.ies"},
                                   std::pair{"satin.mbsdf", "satin.mbsdf"}})
        ASSERT_TRUE(QFile::copy(source(from), shared + "/" + to));
    QFile package(sandbox.path("far/far.qlm"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(bytes(QString::fromStdString(VornikTest::dataDir()) + "/mdl/resources/far/far.qlm").replace("@SHARED@", shared.toUtf8()));
    package.close();

    const QString out = sandbox.path("out");
    ASSERT_TRUE(QDir().mkpath(out));
    for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset", "qlm-pkg-export"}) {
        QStringList arguments{QString::fromLatin1(action), "far/far.qlm", "--mdl-root-dir", mdlRoot, "--od", out};
        if (std::string(action) != "qlm-pkg-export")
            arguments << "--qlm-graph-url" << "far";
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 0) << action << "\n" << result.out.toStdString();
    }
    EXPECT_EQ(entries(out), (QStringList{"far", "far.mdl", "far_far.mdle", "far_preset", "far_preset.mdl", "lamp.ies", "satin.mbsdf"}));
    EXPECT_EQ(bytes(out + "/lamp.ies"), bytes(shared + "/lamp.ies"));
    EXPECT_TRUE(samePixels(only(out + "/far", "png"), shared + "/pattern.png"));
    EXPECT_EQ(entries(shared), (QStringList{"lamp.ies", "pattern.png", "satin.mbsdf"}));
    EXPECT_EQ(entries(sandbox.path("far")), QStringList{"far.qlm"});
    // Beside the program's own folders and the test's, the sandbox holds nothing new.
    QStringList others = entries(sandbox.path(QString()));
    for (const char* known : {"cache", "config", "data", "far", "home", "maps", "mdl_resources", "out", "runtime", "shared", "state", "tmp"})
        others.removeAll(QString::fromLatin1(known));
    EXPECT_EQ(others, QStringList());
}

} // namespace
