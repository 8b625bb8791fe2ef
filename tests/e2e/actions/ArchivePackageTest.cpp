// archive-create packs its folder as the MDL package of the folder's name, and only what that
// package holds: the archive of "pk/" holding "m.mdl" is "pk.mdr", holding "::pk::m", and a
// resource its module finds outside the folder, which the archive would not hold, refuses it.

#include "tests/e2e/support/VornikRun.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

class ArchivePackage : public ::testing::Test
{
protected:
    void write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(sandbox.makeFile(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void copyData(const QString& data, const QString& relative) const
    {
        QFile::remove(sandbox.makeFile(relative));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(VornikTest::dataDir()) + QLatin1Char('/') + data,
                                sandbox.path(relative)));
    }

    VornikSandbox sandbox;
};

// The module's own name does not name the archive: importers of "::pk::m" find it in "pk.mdr".
TEST_F(ArchivePackage, TheArchiveIsNamedAfterTheFolder)
{
    write(QStringLiteral("root/pk/m.mdl"),
          "mdl 1.7;\nexport material m(uniform texture_2d t = texture_2d(\"./grey.png\")) = material();\n");
    copyData(QStringLiteral("mdl_export/mdl/textures/grey.png"), QStringLiteral("root/pk/grey.png"));
    const RunResult create = sandbox.run({QStringLiteral("archive-create"), QStringLiteral("root/pk")});
    ASSERT_EQ(create.exitCode, 0) << create.out.toStdString();
    EXPECT_TRUE(create.out.contains("MDL archive written: '" + sandbox.path(QStringLiteral("root/pk/pk.mdr")) + "'"))
        << create.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("root/pk/m.mdr"))));

    const RunResult info =
        sandbox.run({QStringLiteral("archive-info"), sandbox.path(QStringLiteral("root/pk/pk.mdr"))});
    EXPECT_TRUE(info.out.contains(QStringLiteral("module=::pk::m"))) << info.out.toStdString();
    // Alone in a search root, the archive gives the module with its texture.
    const QString archives = sandbox.path(QStringLiteral("archives"));
    ASSERT_TRUE(QDir().mkpath(archives) &&
                QFile::rename(sandbox.path(QStringLiteral("root/pk/pk.mdr")), archives + QStringLiteral("/pk.mdr")));
    const RunResult load = sandbox.run({QStringLiteral("--mdl-root-dir"), archives, QStringLiteral("::pk::m")},
                                       VornikTest::toolPath(QStringLiteral("mdl-load")));
    EXPECT_EQ(load.exitCode, 0) << load.out.toStdString() << load.err.toStdString();
}

// Each resource kind found outside the folder (beside it, under a search root, a tile set) is
// named with the file it is and the folder; nothing is written.
TEST_F(ArchivePackage, ResourcesOutsideTheFolderRefuseIt)
{
    copyData(QStringLiteral("mdl_export/mdl/textures/grey.png"), QStringLiteral("root/shared/a.png"));
    copyData(QStringLiteral("mdl_export/mdl/textures/grey.png"), QStringLiteral("root/shared/tiles_1001.png"));
    copyData(QStringLiteral("mdl/root/grammar/measured.mbsdf"), QStringLiteral("root/shared/m.mbsdf"));
    copyData(QStringLiteral("mdl/root/grammar/profile.ies"), QStringLiteral("root/shared/p.ies"));
    copyData(QStringLiteral("mdl_export/mdl/textures/grey.png"), QStringLiteral("root/pk/inside.png"));
    write(QStringLiteral("root/pk/m.mdl"),
          "mdl 1.7;\n"
          "export material m(\n"
          "    uniform texture_2d beside = texture_2d(\"../shared/a.png\"),\n"
          "    uniform texture_2d rooted = texture_2d(\"/shared/a.png\"),\n"
          "    uniform texture_2d tiles = texture_2d(\"../shared/tiles_<UDIM>.png\"),\n"
          "    uniform bsdf_measurement measured = bsdf_measurement(\"../shared/m.mbsdf\"),\n"
          "    uniform light_profile profile = light_profile(\"../shared/p.ies\"),\n"
          "    uniform texture_2d inside = texture_2d(\"/pk/inside.png\"))\n"
          "= material();\n");
    const RunResult create = sandbox.run({QStringLiteral("archive-create"), QStringLiteral("root/pk"),
                                          QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("root"))});
    EXPECT_EQ(create.exitCode, 1) << create.out.toStdString();
    const QString folder = sandbox.path(QStringLiteral("root/pk"));
    const QString shared = sandbox.path(QStringLiteral("root/shared/"));
    const QStringList outside =
        create.out.split(QLatin1Char('\n')).filter(QStringLiteral("which lies outside the package folder"));
    for (const auto& [named, file] : {std::pair{"../shared/a.png", "a.png"}, std::pair{"/shared/a.png", "a.png"},
                                      std::pair{"../shared/tiles_<UDIM>.png", "tiles_<UDIM>.png"},
                                      std::pair{"../shared/m.mbsdf", "m.mbsdf"}, std::pair{"../shared/p.ies", "p.ies"}})
        EXPECT_EQ(outside
                      .filter("The resource '" + QLatin1String(named) + "' of '::pk::m' is the file '" + shared +
                              QLatin1String(file) + "', which lies outside the package folder '" + folder +
                              "': the archive would not hold it.")
                      .size(),
                  1)
            << named << "\n"
            << create.out.toStdString();
    EXPECT_EQ(outside.size(), 5) << create.out.toStdString();
    EXPECT_EQ(VornikTest::errorLines(create).size(), 1) << create.out.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({QStringLiteral("inside.png"), QStringLiteral("m.mdl")}));
}

} // namespace
