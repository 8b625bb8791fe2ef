// vornik-graph watch: each change of a compositing graph invalidates exactly the nodes that
// read what changed, and those downstream of them.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFileInfo>

using namespace VornikTest;

// live_graph.qlm, graph "live": 1 plain bitmap -> 2 -> 90; 3 UDIM bitmap -> 4 -> 91; 5 instance
// of a graph with a UDIM bitmap -> 6 -> 92; 7 instance of inner_edit -> 8 -> 93; 10 reads
// "$uvtile" -> 14; 11 reads "$physicalsize"; 12 reads the tweak input "scale"; 13 instances
// a graph whose value processor reads "$uvtile"; 15 reads nothing.
TEST(GraphWatch, EachChangeInvalidatesItsReadersAndWhatTheyFeed)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/functions"));
    struct Step
    {
        QStringList change;
        QString lines;
    };
    const Step steps[] = {
        {{"--uv-tile", "2x0"}, "invalidated 3 4 5 6 10 14 13 91 92"},
        {{"--uv-tile", "2x0"}, "invalidated -"},
        {{"--physical-size", "1,2,3"}, "invalidated 11"},
        {{"--tweak", "scale=2"}, "invalidated 12"},
        {{"--tweak", "other=2"}, "invalidated -"},
        {{"--set", "inner_edit:1:outputcolor=0.1,0.2,0.3,1"}, "invalidated 7 8 93"},
        {{"--set", "live:15:outputcolor=0.1,0.2,0.3,1"}, "invalidated 15"},
        {{"--touch", "plain", QDir(folder).filePath("live_resources/touched.png")}, "invalidated 1 2 90"},
        {{"--parent-size", "garbage"}, "invalidated 1 2 3 4 5 6 7 8 10 14 11 12 13 15 90 91 92 93"},
        // The graph's tile (2x0) is not listed for it in the first map: its first tile.
        {{"--choose-tile", "scene:body:0"}, "tiles 0x0 1x0 chosen 0x0"},
        // Unreadable tokens beside 3x1 and 2x0 are skipped; the current tile is listed.
        {{"--choose-tile", "scene:body:1"}, "tiles 2x0 3x1 chosen 2x0"},
        {{"--choose-tile", "scene:body:2"}, "tiles - chosen 0x0"},
        {{"--tweak", "nope=1"}, "refused --tweak nope=1: no tweak input"},
        {{"--choose-tile", "scene:nobody:0"}, "refused --choose-tile scene:nobody:0: no UV set material map"},
    };
    QStringList arguments{"watch", QDir(folder).filePath("live_graph.qlm"), "--graph", "live"};
    QStringList expected;
    int number = 0;
    for (const Step& step : steps) {
        arguments += step.change;
        ++number;
        if (!step.lines.startsWith(QStringLiteral("refused")))
            expected += QStringLiteral("change %1 %2").arg(number).arg(step.change.join(' '));
        expected += step.lines;
    }
    const RunResult run = sandbox.run(arguments, toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), expected.size()) << run.out.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines.at(i), expected.at(i));
}

TEST(GraphWatch, FailuresAreOneLineAndExitCode1)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/functions"));
    const QString package = QDir(folder).filePath(QStringLiteral("live_graph.qlm"));
    struct Case
    {
        QStringList arguments;
        QString line;
    };
    const Case cases[] = {
        {{"watch", package, "--graph", "nope"}, QStringLiteral("vornik-graph: no graph at nope in %1").arg(package)},
        {{"watch", package, "--graph", "scene"}, QStringLiteral("vornik-graph: not a compositing graph: scene")},
        {{"watch", package, "--graph", "live", "--touch", "plain"}, QStringLiteral("vornik-graph: --touch takes two values")},
    };
    for (const Case& c : cases) {
        const RunResult run = sandbox.run(c.arguments, toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(run.exitCode, 1) << c.line.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(run.err.trimmed(), c.line);
    }
}
