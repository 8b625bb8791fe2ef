// vornik-graph cook and inspect: fixture packages become compiled assemblies, byte for byte
// the same on every deterministic cook; hostile packages end with their diagnostic.
#include "VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace VornikTest;

namespace {

QString toolPath()
{
    return QFileInfo(programPath()).dir().filePath(QStringLiteral("tools/vornik-graph"));
}

struct Fixture
{
    const char* package;
    const char* graph;
};

// The fixtures that cook (tests/data/cooker/README.md).
const Fixture cookable[] = {
    {"chain.qlm", "chain"},
    {"shared.qlm", "shared"},
    {"bypass.qlm", "bypass"},
    {"sizes.qlm", "mismatch"},
};

class GraphCook : public ::testing::Test
{
protected:
    GraphCook()
        : folder(sandbox.copyData(QStringLiteral("cooker")))
    {
    }

    RunResult cook(const QString& package, const char* graph, const QString& output,
                   const QStringList& extra = {QStringLiteral("--deterministic")}) const
    {
        const QString file = QFileInfo(package).isAbsolute() ? package : QDir(folder).filePath(package);
        return sandbox.run(QStringList{QStringLiteral("cook"), file, QStringLiteral("--graph"),
                                       QString::fromLatin1(graph), QStringLiteral("-o"), sandbox.path(output)}
                               + extra,
                           toolPath());
    }
    RunResult inspect(const QString& output) const
    {
        return sandbox.run({QStringLiteral("inspect"), sandbox.path(output)}, toolPath());
    }
    QByteArray bytes(const QString& output) const
    {
        QFile file(sandbox.path(output));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString& output) const { return QFileInfo::exists(sandbox.path(output)); }

    const VornikSandbox sandbox;
    const QString folder;
};

// The lines holding the cooker's diagnostics (each message's first line).
QStringList cookerLines(const RunResult& run)
{
    return run.lines().filter(QStringLiteral("[Cooker]"));
}

} // namespace

TEST_F(GraphCook, EveryFixtureCooksToTheSameBytesTwiceAndReadsBack)
{
    for (const Fixture& fixture : cookable) {
        const QString first = QStringLiteral("%1-1.qlam").arg(QLatin1String(fixture.graph));
        const QString second = QStringLiteral("%1-2.qlam").arg(QLatin1String(fixture.graph));
        const RunResult one = cook(QLatin1String(fixture.package), fixture.graph, first);
        ASSERT_EQ(one.exitCode, 0) << fixture.graph << '\n' << one.out.toStdString() << one.err.toStdString();
        const RunResult two = cook(QLatin1String(fixture.package), fixture.graph, second);
        ASSERT_EQ(two.exitCode, 0) << fixture.graph;
        EXPECT_TRUE(bytes(first).startsWith("QLAM")) << fixture.graph;
        EXPECT_EQ(bytes(first), bytes(second)) << fixture.graph;
        const RunResult dump = inspect(first);
        EXPECT_EQ(dump.exitCode, 0) << fixture.graph << ' ' << dump.err.toStdString();
        EXPECT_FALSE(dump.out.isEmpty()) << fixture.graph;
    }
}

namespace {

// Selected fields of the dump lines that start with `kind`: "node 2 code 5 ... size 8x8 ..."
// gives "5 8x8" for the fields {"code", "size"}.
QStringList dumpFields(const RunResult& dump, const QString& kind, const QStringList& fields)
{
    QStringList result;
    for (const QString& line : dump.lines()) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.value(0) != kind)
            continue;
        QStringList picked;
        for (const QString& field : fields)
            picked.append(words.value(words.indexOf(field) + 1));
        result.append(picked.join(QLatin1Char(' ')));
    }
    return result;
}

} // namespace

TEST_F(GraphCook, TheTransformBlurWarpNormalChainCooks)
{
    const RunResult run = cook(QStringLiteral("filters.qlm"), "filters", QStringLiteral("filters.qlam"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_EQ(dumpFields(inspect(QStringLiteral("filters.qlam")), QStringLiteral("node"), {QStringLiteral("code")}).size(), 6);
}

TEST_F(GraphCook, DumpsShowThePassesAtWork)
{
    struct Row
    {
        const char* package;
        const char* graph;
        // Per node record in order: engine code and log2 size.
        QStringList nodes;
        // Per output descriptor: the node that writes it and its format.
        QStringList outputs;
        int inputs;
    };
    const Row rows[] = {
        // uniform, the image input, levels, blend (the input stays as the engine input).
        {"chain.qlm", "chain", {"13 8x8", "33 8x8", "31 8x8", "3 8x8"}, {"3 0"}, 1},
        // Two outputs on levels and on the blur behind it.
        {"shared.qlm", "shared", {"13 8x8", "31 8x8", "21 8x8"}, {"1 0", "2 0"}, 0},
        // The blend at opacity 0 and the blur of intensity 0 are gone: the background uniform
        // feeds the levels node.
        {"bypass.qlm", "bypass", {"13 8x8", "31 8x8"}, {"1 0"}, 0},
        // A transformation (5) brings the 1024x1024 uniform down to the blend's 256x256.
        {"sizes.qlm", "mismatch", {"13 10x10", "13 8x8", "5 8x8", "3 8x8"}, {"3 0"}, 0},
    };
    for (const Row& row : rows) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.graph));
        ASSERT_EQ(cook(QLatin1String(row.package), row.graph, output).exitCode, 0) << row.graph;
        const RunResult dump = inspect(output);
        ASSERT_EQ(dump.exitCode, 0) << row.graph;
        EXPECT_EQ(dumpFields(dump, QStringLiteral("node"), {QStringLiteral("code"), QStringLiteral("size")}), row.nodes)
            << row.graph;
        EXPECT_EQ(dumpFields(dump, QStringLiteral("output"), {QStringLiteral("node"), QStringLiteral("format")}),
                  row.outputs)
            << row.graph;
        EXPECT_EQ(dumpFields(dump, QStringLiteral("input"), {QStringLiteral("uid")}).size(), row.inputs) << row.graph;
    }
}

TEST_F(GraphCook, OptionsChooseTheNodesAndTheSizeLimit)
{
    struct Row
    {
        const char* package;
        const char* graph;
        QStringList options;
        QStringList nodes;
        const char* diagnostic;
    };
    const Row rows[] = {
        // Only the levels node of the two outputs, and the uniform it reads.
        {"shared.qlm", "shared", {"--node", "2"}, {"13 8x8", "31 8x8"}, nullptr},
        // The 1024x1024 uniform is reported and clamped to 512x512.
        {"sizes.qlm", "mismatch", {"--size-limit", "9"}, {"13 9x9", "13 8x8", "5 8x8", "3 8x8"}, "Size: 1024x1024"},
    };
    for (const Row& row : rows) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.graph));
        const RunResult run = cook(QLatin1String(row.package), row.graph, output,
                                   row.options + QStringList{QStringLiteral("--deterministic")});
        ASSERT_EQ(run.exitCode, 0) << row.graph << ' ' << run.err.toStdString();
        EXPECT_EQ(dumpFields(inspect(output), QStringLiteral("node"), {QStringLiteral("code"), QStringLiteral("size")}),
                  row.nodes)
            << row.graph;
        if (row.diagnostic)
            EXPECT_TRUE(run.out.contains(QLatin1String(row.diagnostic))) << run.out.toStdString();
    }
    const RunResult missing = cook(QStringLiteral("shared.qlm"), "shared", QStringLiteral("none.qlam"),
                                   {QStringLiteral("--node"), QStringLiteral("5")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.trimmed(), QStringLiteral("vornik-graph: no node 5 in the graph"));
    EXPECT_FALSE(exists(QStringLiteral("none.qlam")));
}

TEST_F(GraphCook, TheSmallestFixturesMatchTheirGoldenBytes)
{
    // Written by this cooker and checked by hand against the format; a deliberate change of
    // the format writes them again.
    for (const Fixture& fixture : {Fixture{"bypass.qlm", "bypass"}, Fixture{"shared.qlm", "shared"}}) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(fixture.graph));
        ASSERT_EQ(cook(QLatin1String(fixture.package), fixture.graph, output).exitCode, 0) << fixture.graph;
        QFile golden(QDir(folder).filePath(QStringLiteral("golden/%1.qlam").arg(QLatin1String(fixture.graph))));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
        EXPECT_EQ(bytes(output).toHex(' ').toStdString(), golden.readAll().toHex(' ').toStdString()) << fixture.graph;
    }
}

TEST_F(GraphCook, AGraphNeedingTheSecondStageFailsNamingTheNode)
{
    const RunResult run = cook(QStringLiteral("stage2.qlm"), "gradient", QStringLiteral("gradient.qlam"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(exists(QStringLiteral("gradient.qlam")));
    const QStringList diagnostics = run.lines().filter(QStringLiteral("[2]"));
    ASSERT_EQ(diagnostics.size(), 1) << run.out.toStdString();
    EXPECT_TRUE(diagnostics.first().contains(QStringLiteral("7"))) << diagnostics.first().toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Frontend failure while cooking"))) << run.out.toStdString();
}

TEST_F(GraphCook, HostilePackagesEndWithTheirDiagnostic)
{
    struct Row
    {
        const char* package;
        const char* graph;
        // A text of the diagnostic that names the fault.
        const char* diagnostic;
        int exitCode;
    };
    const Row rows[] = {
        {"hostile/cycle.qlm", "cycle", "Connection cycle through node 3", 1},
        // A connection to a node that does not exist is dropped: the input reads a default.
        {"hostile/missing.qlm", "missing_node", "Unknown filter entry UID", 0},
        {"hostile/missing.qlm", "missing_output", nullptr, 0},
        {"hostile/parameters.qlm", "duplicate", "Duplicated parameter:", 0},
        {"hostile/parameters.qlm", "unknown", "Parameter type is unknown", 0},
        // Reported and clamped to the limit.
        {"hostile/oversized.qlm", "oversized", "Size out of bounds:", 0},
        // An image input carries no default into the assembly.
        {"hostile/wrong_default.qlm", "wrong_default", nullptr, 0},
    };
    for (const Row& row : rows) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.graph));
        const RunResult run = cook(QLatin1String(row.package), row.graph, output);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.graph << '\n' << run.out.toStdString() << run.err.toStdString();
        if (row.diagnostic)
            EXPECT_TRUE(cookerLines(run).join('\n').contains(QLatin1String(row.diagnostic)))
                << row.graph << '\n' << run.out.toStdString();
        // Written whole on success, never in part.
        EXPECT_EQ(exists(output), row.exitCode == 0) << row.graph;
        if (row.exitCode == 0)
            EXPECT_TRUE(bytes(output).startsWith("QLAM")) << row.graph;
    }
}

namespace {

// A package of one graph "big" with `nodes` (XML of <compNode> elements) and `outputs` graph
// outputs (uids 1000000 + i).
QByteArray generatedPackage(const QByteArray& nodes, int outputs)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"big\"/>"
                     "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{big}\"/>"
                     "<versionUID v=\"1\"/><dependencies/>"
                     "<content><graph><identifier v=\"big\"/><uid v=\"100\"/><paraminputs/><graphOutputs>";
    for (int index = 0; index < outputs; ++index)
        xml += "<graphoutput><identifier v=\"o" + QByteArray::number(index) + "\"/><uid v=\""
               + QByteArray::number(1000000 + index) + "\"/></graphoutput>";
    xml += "</graphOutputs><compNodes>" + nodes
           + "</compNodes><baseParameters><parameter><name v=\"outputsize\"/><relativeTo v=\"0\"/><paramValue>"
             "<constantValueInt2 v=\"4 4\"/></paramValue></parameter></baseParameters><root/></graph></content></package>\n";
    return xml;
}

QByteArray filterNode(int uid, const char* filter, int source)
{
    QByteArray node = "<compNode><uid v=\"" + QByteArray::number(uid) + "\"/>";
    if (source)
        node += "<connections><connection><identifier v=\"input1\"/><connRef v=\"" + QByteArray::number(source)
                + "\"/><connRefOutput v=\"" + QByteArray::number(source) + "\"/></connection></connections>";
    return node + "<compOutputs><compOutput><uid v=\"" + QByteArray::number(uid)
           + "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"" + filter
           + "\"/><parameters/></compFilter></compImplementation></compNode>";
}

QByteArray outputNode(int uid, int source, int output)
{
    return "<compNode><uid v=\"" + QByteArray::number(uid)
           + "\"/><connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\""
           + QByteArray::number(source) + "\"/><connRefOutput v=\"" + QByteArray::number(source)
           + "\"/></connection></connections><compImplementation><compOutputBridge><output v=\""
           + QByteArray::number(output) + "\"/></compOutputBridge></compImplementation></compNode>";
}

} // namespace

TEST_F(GraphCook, GeneratedGraphsAtTheLimitsNeitherCrashNorHang)
{
    // 70,000 graph outputs, all fed by one uniform node: cut to the first 65535.
    QByteArray wide = filterNode(1, "uniform", 0);
    for (int index = 0; index < 70000; ++index)
        wide += outputNode(2000000 + index, 1, 1000000 + index);
    // A chain of 100,000 levels nodes.
    QByteArray chain = filterNode(1, "uniform", 0);
    for (int uid = 2; uid <= 100000; ++uid)
        chain += filterNode(uid, "levels", uid - 1);
    chain += outputNode(200000, 100000, 1000000);

    struct Row
    {
        const char* name;
        QByteArray package;
        const char* diagnostic;
    };
    const Row rows[] = {
        {"wide", generatedPackage(wide, 70000), "Too many outputs in graph: 70000. (The maximum is 65535)"},
        {"chain", generatedPackage(chain, 1), nullptr},
    };
    for (const Row& row : rows) {
        QFile file(sandbox.path(QStringLiteral("%1.qlm").arg(QLatin1String(row.name))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(row.package) == row.package.size());
        file.close();
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.name));
        const RunResult run = cook(file.fileName(), "big", output);
        EXPECT_EQ(run.exitCode, 0) << row.name << '\n' << run.out.left(2000).toStdString() << run.err.toStdString();
        EXPECT_TRUE(bytes(output).startsWith("QLAM")) << row.name;
        if (row.diagnostic)
            EXPECT_TRUE(run.out.contains(QLatin1String(row.diagnostic))) << row.name;
    }
}
