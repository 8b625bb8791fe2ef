/*
 * Runs the texture step alone, on lines of module text and small files in a temporary folder. The
 * step reads the texture_2d paths in the text, moves the files they name into a folder called
 * after the module and rewrites the paths to match. The tests compare both sides, the returned
 * lines and the files on disk, since a text that no longer fits the files would make a module
 * without its textures.
 */
#include "mdl/wrapper/saving/MDLModuleSaverSteps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Zelk::IRay;
using Lines = std::list<std::string>;

// The test framework makes a new fixture object for each test, so the folder starts empty and the
// step keeps nothing from an earlier test.
class MoveTexturesStepTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::string path(const QString& relative) const { return folder.filePath(relative).toStdString(); }
    void write(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(folder.filePath(relative)).absolutePath());
        QFile file(folder.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file reads as a marker text, so it cannot be mistaken for an empty one.
    QByteArray read(const QString& relative) const
    {
        QFile file(folder.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(folder.filePath(relative)); }

    QTemporaryDir folder;
    std::shared_ptr<MDLModuleSaver::PostProcess> step = createMoveTexturesStep();
};

TEST_F(MoveTexturesStepTest, TexturesMoveIntoTheModuleFolder)
{
    // The files differ in content, so a later read tells which of the two wood.png ended up in the
    // module folder.
    write("wood.png", "W");
    write("sub/wood.png", "other");
    write("dots.png", "D");
    // The texture folder is named by the part before the first dot: "look.v2.mdl" gives "look".
    const Lines out = step->process(path("look.v2.mdl"), {
        "mdl 1.7;",
        "  a: texture_2d(\"./wood.png\", ::tex::gamma_srgb), b: texture_2d(\"./dots.png\")",
        "  c: texture_2d(\"./wood.png\")",
        "  d: texture_2d(\"./sub/wood.png\")",
        "  e: texture_2d(\"./missing.png\"), f: texture_2d(), g: texture_3d(\"./dots.png\")",
        "  h: texture_2d(\"",
    });
    // The second mention of ./wood.png is rewritten although the file has already moved by then. A
    // missing file, an empty call, a texture_3d and a string without its end pass unchanged.
    EXPECT_EQ(out, (Lines{
        "mdl 1.7;",
        "  a: texture_2d(\"./look/wood.png\", ::tex::gamma_srgb), b: texture_2d(\"./look/dots.png\")",
        "  c: texture_2d(\"./look/wood.png\")",
        "  d: texture_2d(\"./look/wood.png\")",
        "  e: texture_2d(\"./missing.png\"), f: texture_2d(), g: texture_3d(\"./dots.png\")",
        "  h: texture_2d(\"",
    }));
    EXPECT_EQ(read("look/wood.png"), "W") << "the first of two files of one name is moved";
    EXPECT_EQ(read("look/dots.png"), "D");
    EXPECT_FALSE(exists("wood.png"));
    EXPECT_FALSE(exists("dots.png"));
    EXPECT_EQ(read("sub/wood.png"), "other") << "the second one stays where it was";
}

// A texture that cannot be moved fails the save with the system's reason, never leaving the
// module naming textures beside it.
TEST_F(MoveTexturesStepTest, AMoveThatFailsFailsTheSave)
{
    write("wood.png", "W");
    // This makes look/wood.png a folder with a file in it, so the texture cannot be moved to that
    // name.
    write("look/wood.png/user", "a folder where the texture goes");
    step->process(path("look.mdl"), {"  a: texture_2d(\"./wood.png\")"});
    EXPECT_EQ(step->error(), "cannot move the texture to '" + path("look/wood.png") + "': Is a directory");
    EXPECT_EQ(read("wood.png"), "W");
}

TEST_F(MoveTexturesStepTest, PathsLeadingOutOfTheModuleFolderAreLeftAlone)
{
    // The paths cover three ways out of the module folder: a leading "..", an absolute path, and
    // one that starts with "./" but climbs out after "deep".
    write("outside.png", "O");
    write("module/inside.png", "I");
    const Lines text = {
        "  a: texture_2d(\"../outside.png\")",
        "  b: texture_2d(\"" + path("outside.png") + "\")",
        "  c: texture_2d(\"./deep/../../outside.png\")",
    };
    EXPECT_EQ(step->process(path("module/look.mdl"), text), text);
    EXPECT_EQ(read("outside.png"), "O") << "a file outside the module folder is neither moved nor removed";
    // This holds whether the folder was never made or was made and left empty.
    EXPECT_TRUE(QDir(folder.filePath("module/look")).isEmpty());
    EXPECT_EQ(read("module/inside.png"), "I");
}

TEST_F(MoveTexturesStepTest, TextWithoutTexturesPassesUnchanged)
{
    const Lines text = {"mdl 1.7;", "export material m() = material();"};
    EXPECT_EQ(step->process(path("m.mdl"), text), text);
    EXPECT_EQ(step->getName(), "MoveTextures");
}

} // namespace
