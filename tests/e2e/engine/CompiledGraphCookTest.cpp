// vornik-graph cook of graphs that instance compiled graphs: the graph "gradients" compiled
// once into tests/data/cooker/compiled (as a ".qlmar" archive and as a ".qlmasm" with its
// description) is instanced from a package, cooks to the node records of its source and links.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace VornikTest;

namespace {

class CompiledGraphCook : public ::testing::Test
{
protected:
    CompiledGraphCook()
        : folder(sandbox.copyData(QStringLiteral("cooker")))
    {
    }

    RunResult cook(const QString& package, const char* graph, const QString& output) const
    {
        return sandbox.run({QStringLiteral("cook"), QDir(folder).filePath(package), QStringLiteral("--graph"),
                            QString::fromLatin1(graph), QStringLiteral("-o"), sandbox.path(output),
                            QStringLiteral("--deterministic")},
                           toolPath(QStringLiteral("vornik-graph")));
    }
    // The node and program lines of the dump (header and output uids are drawn per cook).
    QStringList records(const QString& output) const
    {
        const RunResult dump = sandbox.run({QStringLiteral("inspect"), sandbox.path(output)}, toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        QStringList kept;
        for (const QString& line : dump.lines())
            if (!line.startsWith(QLatin1String("header")) && !line.startsWith(QLatin1String("output ")))
                kept << line;
        return kept;
    }

    const VornikSandbox sandbox;
    const QString folder;
};

TEST_F(CompiledGraphCook, InstancedCompiledGraphsCookToTheRecordsOfTheirSource)
{
    const RunResult direct = cook(QStringLiteral("gradients.qlm"), "gradients", QStringLiteral("direct.qlam"));
    ASSERT_EQ(direct.exitCode, 0) << direct.out.toStdString();
    const QStringList expected = records(QStringLiteral("direct.qlam"));
    ASSERT_GT(expected.filter(QStringLiteral("node ")).size(), 3);
    for (const char* graph : {"from_archive", "from_assembly"}) {
        const QString output = QLatin1String(graph) + QStringLiteral(".qlam");
        const RunResult run = cook(QStringLiteral("compiled/instancing.qlm"), graph, output);
        ASSERT_EQ(run.exitCode, 0) << graph << '\n' << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(records(output), expected) << graph;
        const RunResult link = sandbox.run({QStringLiteral("link"), sandbox.path(output), QStringLiteral("-o"),
                                            sandbox.path(output + QStringLiteral(".lnk")), QStringLiteral("--platform"),
                                            QStringLiteral("0x13")},
                                           toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(link.exitCode, 0) << graph << ' ' << link.out.toStdString() << link.err.toStdString();
    }
}

TEST_F(CompiledGraphCook, ADamagedCompiledGraphFailsTheCookWithItsDiagnostic)
{
    // The assembly cut short: its description still reads, the assembly does not.
    QFile assembly(QDir(folder).filePath(QStringLiteral("compiled/gradients.qlmasm")));
    ASSERT_TRUE(assembly.open(QIODevice::ReadWrite));
    ASSERT_TRUE(assembly.resize(40));
    assembly.close();
    const RunResult run = cook(QStringLiteral("compiled/instancing.qlm"), "from_assembly", QStringLiteral("x.qlam"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QLatin1String("QLMASM with invalid format and/or version"))) << run.out.toStdString();
}

} // namespace
