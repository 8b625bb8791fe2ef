// krx-frame cull: scene texts culled by the engine's flat and frustum culling systems, against
// bits and distances worked out by hand from the culling rules (tests/data/krx/cull/).
#include "VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <gtest/gtest.h>

using namespace VornikTest;

namespace {

// Runs the krx-frame tool's cull command on scene texts in a sandbox and checks what it prints or
// how it refuses. Good scenes are compared line by line with expected files, through fileLines and
// expectCullOutput, or as one whole text. Bad scenes are written out by the test itself, one file
// per case, and must give exit code 1, no output and a single error line that names the faulty
// line.
QString krxFramePath()
{
    return QFileInfo(programPath()).dir().filePath(QStringLiteral("tools/krx-frame"));
}

// Drops empty parts, as the split of the program's output does, so a final newline adds no line on
// either side. An unreadable file gives an empty list, which then fails the size check against any
// output that has lines.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The header and the bits must match exactly, the distances within float rounding.
void expectCullOutput(const QStringList& actual, const QStringList& expected)
{
    // Returns from this helper on a mismatch, before the loop could index past the end of the
    // shorter list.
    ASSERT_EQ(actual.size(), expected.size()) << actual.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(actual[0], expected[0]);
    for (qsizetype i = 1; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        const QStringList got = actual[i].split(QLatin1Char(' '));
        const QStringList want = expected[i].split(QLatin1Char(' '));
        // Guards got[3] below. The first three fields are compared as text and the fourth as a
        // number.
        ASSERT_EQ(got.size(), 4);
        EXPECT_EQ(got.mid(0, 3), want.mid(0, 3));
        const double distance = want[3].toDouble();
        // The tolerance is relative to the expected value: 250 allows a difference of 0.00025,
        // while 0 allows none and has to be met exactly.
        EXPECT_NEAR(got[3].toDouble(), distance, 1e-6 * distance);
        // Nine significant digits.
        EXPECT_LE(QString(got[3]).remove(QLatin1Char('.')).remove(QLatin1Char('-')).size(), 9);
    }
}

TEST(KrxFrame, cullPrintsTheBitsAndDistancesOfTheRules)
{
    const VornikSandbox sandbox;
    const QString data = sandbox.copyData(QStringLiteral("krx/cull"));
    struct Case {
        QStringList arguments;
        const char* expected;
    };
    // Both runs read the same scene, so the two expected files differ only by what --flat changes.
    const Case cases[] = {
        {{QStringLiteral("cull"), data + QStringLiteral("/scene.txt")}, "scene.expected"},
        {{QStringLiteral("cull"), QStringLiteral("--flat"), data + QStringLiteral("/scene.txt")}, "scene_flat.expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const RunResult run = sandbox.run(c.arguments, krxFramePath());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        expectCullOutput(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                         fileLines(data + QLatin1Char('/') + QLatin1String(c.expected)));
    }
    // A single view is culled alone, where an any mask of 0 lets nothing pass.
    const RunResult one = sandbox.run({QStringLiteral("cull"), data + QStringLiteral("/one_view.txt")}, krxFramePath());
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    // Compared as one text, so the spacing, the final newline and the way a zero is printed count
    // too.
    EXPECT_EQ(one.out, QStringLiteral("handles 3 views 1\n1 0 0 0\n2 0 0 0\n"));
}

TEST(KrxFrame, cullRefusesBadScenesWithTheLineNumber)
{
    const VornikSandbox sandbox;
    const QString view = QStringLiteral(
        "view eye=0,0,0 center=0,0,-1 up=0,1,0 fovy=90 size=100,100 near=1 far=100 masks=0,1,0\n");
    struct Case {
        QString scene;
        const char* line; // the start of the one error line
    };
    const Case cases[] = {
        {QStringLiteral("# comment\n\ncube flags=1\n"), "krx-frame: line 3: unknown word 'cube'"},
        {view + QStringLiteral("sphere flags=1 center=0,0 radius=1\n"), "krx-frame: line 2: center needs 3 numbers"},
        {view + QStringLiteral("sphere flags=1 center=0,0,1,2 radius=1\n"), "krx-frame: line 2: center needs 3"},
        {QStringLiteral("sphere flags=1 center=0,0,x radius=1\n"), "krx-frame: line 1: center needs 3"},
        {QStringLiteral("sphere flags=1 center=0,0,1\n"), "krx-frame: line 1: missing radius="},
        {QStringLiteral("sphere flags=-1 center=0,0,1 radius=1\n"), "krx-frame: line 1: flags needs an unsigned"},
        {QStringLiteral("box flags=1 min=0,0,0 max=1,1,1 matrix=1,0,0\n"), "krx-frame: line 1: matrix needs 16"},
        {QStringLiteral("none flags=1 color=2\n"), "krx-frame: line 1: unknown word 'color'"},
        {QStringLiteral("none flags=1 flags=2\n"), "krx-frame: line 1: flags is given twice"},
        {QStringLiteral("view eye=0,0,0 center=0,0,-1 up=0,1,0 fovy=90 size=100 near=1 far=100 masks=0,1,0\n"),
         "krx-frame: line 1: size needs 2 numbers"},
        {QStringLiteral("view eye=0,0,0 center=0,0,-1 up=0,1,0 fovy=90 size=1,1 near=1 far=100 masks=0,1,0 wide\n"),
         "krx-frame: line 1: unknown word 'wide'"},
        {QStringLiteral("none flags=1\nremove 2\n"), "krx-frame: line 2: handle 2 is not live"},
        {QStringLiteral("none flags=1\nremove 1\nremove 1\n"), "krx-frame: line 3: handle 1 is not live"},
        {QStringLiteral("remove\n"), "krx-frame: line 1: remove needs one handle"},
    };
    // Gives each case a file of its own: bad0.txt, bad1.txt and so on.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene.toStdString());
        const QString path = sandbox.makeFile(QStringLiteral("bad%1.txt").arg(index++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.scene.toUtf8());
        // Flushes the buffered text to disk before the program reads it.
        file.close();
        const RunResult run = sandbox.run({QStringLiteral("cull"), path}, krxFramePath());
        EXPECT_EQ(run.exitCode, 1);
        // A scene is refused whole: valid lines before the faulty one must not lead to partial
        // output.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Exactly one error line is allowed, and the ASSERT keeps lines[0] from being read out of
        // an empty list.
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String(c.line))) << lines[0].toStdString();
    }
    // This file is never created. The comparison below stops before the path, which differs from
    // sandbox to sandbox.
    const RunResult missing = sandbox.run({QStringLiteral("cull"), sandbox.path(QStringLiteral("none.txt"))},
                                          krxFramePath());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith(QLatin1String("krx-frame: cannot read "))) << missing.err.toStdString();
}

} // namespace
