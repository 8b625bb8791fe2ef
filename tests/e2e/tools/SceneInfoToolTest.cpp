// The developer tool scene-info: the stage-less scene library seen from a shell.
#include "tests/e2e/support/VornikRun.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace VornikTest;

namespace {

// Hands back the whole result without checking the exit code, because some tests expect the tool
// to fail.
RunResult sceneInfo(const VornikSandbox& sandbox, const QStringList& arguments)
{
    return sandbox.run(arguments, toolPath(QStringLiteral("scene-info")));
}

// Like containsInOrder, for lines that start with the expected texts (hashes that fold an
// address differ from run to run).
::testing::AssertionResult startsInOrder(const QStringList& lines, const QStringList& expected)
{
    // The position is kept from one expected text to the next and never goes back, so the order
    // counts while other lines may lie between. With the lines "a1", "b1", the texts {"a", "b"}
    // succeed, but {"b", "a"} fail at "a", since the search for it starts after "b1".
    qsizetype at = 0;
    for (const QString& start : expected) {
        while (at < lines.size() && !lines[at].startsWith(start))
            ++at;
        // The search ran off the end: the message names the first text that was not found and
        // shows all the lines.
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: " << start.toStdString() << "\nin:\n"
                                                 << lines.join('\n').toStdString();
        // A matched line is used up, so a text expected twice needs two lines.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(SceneInfoTool, HandlersHashFilesAndRefuseWhatNoProviderServes)
{
    const VornikSandbox sandbox;
    // The three bytes must stand without a line end, as the expected hash is that of "abc" alone.
    writeFile(sandbox.path("a.bin"), "abc");
    sandbox.makeFile("empty.bin");
    QDir(sandbox.path("")).mkdir("folder");
    const QString a = QDir(sandbox.path("")).absoluteFilePath("a.bin");
    // Seven addresses give seven lines in the same order. An empty file and a folder are served
    // with a zero hash, while a missing file, an empty path and the scheme in capitals give
    // "none". The last address is relative and must come out with the absolute URL and the hash of
    // a.bin.
    const RunResult run = sceneInfo(sandbox, {"handler", "file:" + a, "file:" + sandbox.path("empty.bin"),
                                              "file:" + sandbox.path("folder"), "file:" + sandbox.path("missing.bin"),
                                              "file:", "FILE:" + a, "file:a.bin"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString url = QUrl::fromLocalFile(a).toString();
    // MurmurHash3 x86 32 of "abc" with seed 0.
    EXPECT_EQ(run.lines(), QStringList({url + " b3dd93fa",
                                        QUrl::fromLocalFile(sandbox.path("empty.bin")).toString() + " 00000000",
                                        QUrl::fromLocalFile(sandbox.path("folder")).toString() + " 00000000", "none",
                                        "none", "none", url + " b3dd93fa"}));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(SceneInfoTool, AScriptPrintsTheEventsOfASceneTree)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("scene"));
    const RunResult run = sceneInfo(sandbox, {"script", QDir(folder).filePath("tree.scene")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.lines();
    // Each parent re-emits its sub-scenes' signals after the sub-scene's own printer.
    EXPECT_TRUE(containsInOrder(lines, {"sub entityAdded D", "leaf entityAdded E", "sub entityAdded E",
                                        "root entityAdded D", "root entityAdded E"}));
    // The warnings are looked for in the same list as the change events, so their order among each
    // other is checked too: the near clip change of C, for instance, comes after the three camera
    // warnings.
    EXPECT_TRUE(containsInOrder(
        lines, {"warning SceneGraph/Camera: Can't set a Near Clip distance higher than Far Clip distance (Far=1000)",
                "warning SceneGraph/Camera: Can't set a negative or null zoom factor (0)",
                "warning SceneGraph/Camera: Invalid projection type (2)", "C camera.changed near_clip_plane",
                "E location.changed parent", "warning SceneGraph: Can't set a parent location that would make a cycle",
                "B light.changed color", "D display.changed is_visible"}));
    // The scene line goes on after the count, so only its start is compared. The blank that ends
    // the expected text closes the number: without it, "count=2" would also match a count of 20.
    EXPECT_TRUE(startsInOrder(lines, {"scene sub name=scene1 count=2 ", "entities D E", "lights E", "cameras",
                                        "environments D", "meshes E"}));
    // The root's lists take in the entities of its sub-scenes: D and E, listed for the sub-scene
    // above, stand here beside A, B and C, and the light E beside the light B.
    EXPECT_TRUE(containsInOrder(lines, {"entities A B C D E", "lights B E", "cameras C", "environments D", "meshes A E"}));
    // Light B: type 0, colour (1, 0.5, 0.25, 1), intensity 1, folded as the component hash rules say.
    EXPECT_TRUE(lines.contains("light type=0 color=1,0.5,0.25,1 intensity=1 hash=82ccb2702e7587bc"))
        << lines.join('\n').toStdString();
    // A visible mesh display with the default subdivision settings: fold(1, 0, float 10, int 1).
    EXPECT_EQ(lines.count("display kind=mesh visible=true hash=7afc2c7ae8d29cee"), 2);
    // E under A: its global transform carries A's translation.
    EXPECT_TRUE(startsInOrder(lines, {"entity E display-name=E enabled=true", "location hash="}));
    // The sixteen numbers are a matrix written row by row, with the translation (5, 0, 0) in its
    // last row. The pattern is anchored at both ends and the hash left open, and exactly two lines
    // must match.
    EXPECT_TRUE(lines.filter(QRegularExpression("^location hash=[0-9a-f]{16} global=1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1$"))
                    .size() == 2)
        << "E under A carries A's translation";
    // Removing E is announced from the innermost scene outwards, first as about to happen in all
    // three scenes and then as done; a second removal of E answers false. The root still counts 4
    // (C, B, D and the entry printed as "-") until D is removed from it, which brings the count to
    // 2, C and B.
    EXPECT_TRUE(startsInOrder(
        lines, {"root entityAboutToBeRemoved A", "root entityRemoved A", "leaf entityAboutToBeRemoved E",
                "sub entityAboutToBeRemoved E", "root entityAboutToBeRemoved E", "leaf entityRemoved E",
                "sub entityRemoved E", "root entityRemoved E", "remove E true", "remove E false",
                // E left the sub-sub-scene: the root's cached count and lists wait for its own change.
                "scene root name=- count=4 ", "entities C B D -", "lights B", "root entityAboutToBeRemoved D",
                "root entityRemoved D", "scene root name=- count=2 ", "entities C B"}));
}

TEST(SceneInfoTool, ScriptMistakesNameTheirLine)
{
    const VornikSandbox sandbox;
    writeFile(sandbox.path("bad.scene"), "scene s\nentity s A location\nprint s\nset A location.parent nobody\nprint s\n");
    const RunResult run = sceneInfo(sandbox, {"script", sandbox.path("bad.scene")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.trimmed(), "line 4: no entity named nobody");
    EXPECT_TRUE(run.lines().contains("entities A")) << "lines printed before stay";
    // The first print followed directly by another scene header would mean that the script went on
    // after its mistake.
    EXPECT_FALSE(run.out.contains("entities A\nlights\ncameras\nenvironments\nmeshes\nscene s"));
}

TEST(SceneInfoTool, ValuesUnitsValueSpacesCamerasAndShaders)
{
    const VornikSandbox sandbox;
    // One call of the tool and the complete list of lines it must print.
    struct Case {
        QStringList arguments;
        QStringList expected;
    };
    // The value space row shows scale and bias at work: 0.5 * 2 - 1 = 0, 0.75 * -2 + 1 = -0.5 and
    // 1 * 2 - 1 = 1. In the units rows, 100 inches are 100 / 36 = 2.77777778 yards, and
    // 0.0100000005 is still recognized as a centimeter, so the comparison allows a small
    // difference.
    const Case cases[] = {
        {{"value", "float3", "1", "2", "3"}, {"type float3", "module float3(1,2,3)", "usd GfVec3f 1 2 3"}},
        {{"value", "token", "x"},
         {"warning SceneGraph: Do Not recognize Type: TfToken", "type ",
          "warning SceneGraph: Do Not recognize Type: TfToken", "module empty", "usd empty"}},
        {{"tovt", "ColorRGBA", "0.25", "0.5", "1", "1"}, {"usd GfVec4f 0.25 0.5 1 1"}},
        {{"tovt", "Matrix4f", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1"},
         {"usd empty"}},
        {{"units", "convert", "1", "Mile", "Kilometer"}, {"1.609344"}},
        {{"units", "normalize", "100", "in"}, {"2.77777778 Yard"}},
        {{"units", "recognize", "0.0100000005"}, {"Centimeter"}},
        {{"valuespace", "zero_to_one_ypos", "minus_one_to_one_yneg", "0.5", "0.75", "1"},
         {"scale 2,-2,2,1 bias -1,1,-1,0", "value 0,-0.5,1"}},
        {{"valuespace", "zero_to_one_ypos", "zero_to_one_ypos"}, {"none"}},
        {{"camera", "aspect", "1920", "0"}, {"1"}},
        {{"camera", "clip", "5", "2"}, {"5 6"}},
        {{"camera", "focal", "90", "36"}, {"18"}},
    };
    // The camera rows hold edge cases: a height of 0 gives the aspect 1 instead of a division by
    // zero, and a far clip of 2 below the near clip of 5 becomes 6. The focal length is 36 / 2 /
    // tan(90 / 2 degrees) = 18. Values without a USD counterpart print "usd empty" and still exit
    // with 0.
    for (const Case& c : cases) {
        const RunResult run = sceneInfo(sandbox, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.lines(), c.expected) << c.arguments.join(' ').toStdString();
    }

    const RunResult standard = sceneInfo(sandbox, {"shaders", "2"});
    const QStringList lines = standard.lines();
    // One line for the model and one for each of its 42 inputs. The size is asserted because the
    // lines are then read by index, up to 42.
    ASSERT_EQ(lines.size(), 43);
    EXPECT_TRUE(lines[0].startsWith("model 2 inputs=42 description=\"The Ostrell Standard Material"));
    EXPECT_TRUE(lines[1].startsWith("baseColor channel=15 group=surface label=\"Base Color\""));
    EXPECT_EQ(lines[42], "is_directx_coat_normal channel=0 group=coat label=\"DirectX Coat Normal\" colorspace=0 "
                         "normal=- valuespace=- widget=- property=true,hidden");
    EXPECT_TRUE(lines.contains("ambientOcclusion channel=47 group=auxiliary_properties label=\"Ambient Occlusion\" "
                               "colorspace=0 normal=- valuespace=- widget=color_lum_float property=-"));

    // An unknown unit, an unknown command and a float3 with two numbers: each must fail with no
    // more than one line of error.
    for (const QStringList& misuse : {QStringList{"units", "convert", "1", "Parsec", "Meter"}, QStringList{"bogus"},
                                      QStringList{"value", "float3", "1", "2"}}) {
        const RunResult run = sceneInfo(sandbox, misuse);
        EXPECT_EQ(run.exitCode, 1) << misuse.join(' ').toStdString();
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
    }
}

TEST(SceneInfoTool, PrimitiveMeshesAndUVTiles)
{
    const VornikSandbox sandbox;
    struct Case {
        QStringList arguments;
        QStringList expected;
    };
    // Points are not shared between triangles, so there are three for each: a box has 6 * 2 = 12
    // triangles and 36 points, the sphere 2 * 8 * 16 = 256 and 768. The box of size (2, 4, 6)
    // around (1, 1, 1) reaches from (0, -1, -2) to (2, 3, 4). In the tile rows six numbers make a
    // triangle, and a v of -0.5 lies in tile -1, not 0.
    const Case cases[] = {
        {{"mesh", "box", "1", "2", "3", "0", "0", "0", "normals"}, {"triangles 12 points 36 uvs 36 normals 36"}},
        {{"mesh", "sphere", "1", "8", "16", "0", "0", "0", "normals"}, {"triangles 256 points 768 uvs 768 normals 768"}},
        // 2 * (2 * 8 * 2 + 3 * 8)
        {{"mesh", "cylinder", "1", "2", "3", "8", "2", "0", "0", "0", "nonormals"},
         {"triangles 112 points 336 uvs 336 normals 0"}},
        {{"mesh", "plane", "2", "4", "1", "1", "normals", "--dump"},
         {"triangles 2 points 6 uvs 6 normals 6", "p 1 0 -2 uv 1 1 n 0 1 0", "p -1 0 -2 uv 0 1 n 0 1 0",
          "p 1 0 2 uv 1 0 n 0 1 0", "p 1 0 2 uv 1 0 n 0 1 0", "p -1 0 -2 uv 0 1 n 0 1 0", "p -1 0 2 uv 0 0 n 0 1 0"}},
        {{"mesh", "box", "2", "4", "6", "1", "1", "1", "nonormals", "--dump"},
         {"triangles 12 points 36 uvs 36 normals 0", "p 0 -1 -2 uv 0 0", "p 0 -1 4 uv 1 0", "p 0 3 -2 uv 0 1"}},
        {{"uvtiles", "0.5", "0.5", "2.5", "0.5", "0.5", "0.6"}, {"0 0", "1 0", "2 0"}},
        {{"uvtiles", "0.5", "0.5", "4.5", "0.5", "0.5", "4.5", "0.2", "-0.5", "0.3", "-0.5", "0.2", "-0.6"},
         // Row by row; (1, 1) lies inside the big triangle, and the hypotenuse meets the
         // corners (4, 1), (3, 2), (2, 3), (1, 4), so both tiles beside each crossing count.
         {"0 -1", "0 0", "1 0", "2 0", "3 0", "4 0", "0 1", "2 1", "3 1", "0 2", "1 2", "2 2", "0 3", "1 3", "0 4"}},
        {{"uvtiles"}, {}},
    };
    for (const Case& c : cases) {
        const RunResult run = sceneInfo(sandbox, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << c.arguments.join(' ').toStdString() << ": " << run.err.toStdString();
        const QStringList lines = run.lines();
        // As many lines are compared as the case lists, so a dump can be checked by its first
        // points.
        EXPECT_EQ(lines.mid(0, c.expected.size()), c.expected) << c.arguments.join(' ').toStdString();
    }
    // The line of counts and the 36 points of the box, one line each.
    EXPECT_EQ(sceneInfo(sandbox, {"mesh", "box", "2", "4", "6", "0", "0", "0", "normals", "--dump"}).lines().size(), 37);

    // Besides unknown words and wrong argument counts, this holds a negative subdivision and one
    // of 65536 by 65536, whose product, 4294967296, no longer fits 32 bits. Three numbers are only
    // half a triangle for uvtiles.
    for (const QStringList& misuse :
         {QStringList{"mesh", "cone", "1"}, QStringList{"mesh", "box", "1", "2", "3", "0", "0", "normals"},
          QStringList{"mesh", "box", "1", "2", "3", "0", "0", "0", "yes"},
          QStringList{"mesh", "plane", "1", "1", "-1", "1", "normals"},
          QStringList{"mesh", "plane", "1", "1", "65536", "65536", "normals"},
          QStringList{"mesh", "sphere", "1", "8", "16", "0", "0", "0", "normals", "extra"},
          QStringList{"uvtiles", "0", "0", "1"}, QStringList{"uvtiles", "0", "0", "1", "x", "0", "0"}}) {
        const RunResult run = sceneInfo(sandbox, misuse);
        EXPECT_EQ(run.exitCode, 1) << misuse.join(' ').toStdString();
        EXPECT_EQ(run.err.trimmed().count('\n'), 0) << run.err.toStdString();
        // The arguments are refused before anything is printed, so no half-written mesh reaches
        // standard output.
        EXPECT_TRUE(run.out.isEmpty()) << misuse.join(' ').toStdString();
    }
}
