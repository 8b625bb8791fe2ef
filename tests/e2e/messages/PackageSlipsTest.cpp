// The slips of someone who writes a package by hand, each made in a copy of an example: each
// is named where it stands (graph, node, element, what is wrong, and the nearest names that
// exist), and the run fails unless the slip leaves the package exportable as its author meant.

#include "tests/e2e/support/VornikRun.h"

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

using Edits = std::vector<std::pair<QByteArray, QByteArray>>;

QString example(const char* file)
{
    return QDir(QString::fromStdString(VornikTest::dataDir())).filePath(QStringLiteral("../../examples/") + QLatin1String(file));
}

// The example with each edit made once (the first match), written into the sandbox under the
// example's name; empty when an edit finds nothing to change.
QString slipped(const VornikSandbox& sandbox, const char* file, const Edits& edits)
{
    QByteArray text = VornikTest::fileBytes(example(file));
    for (const auto& [from, to] : edits) {
        const qsizetype at = text.indexOf(from);
        if (at < 0)
            return QString();
        text.replace(at, from.size(), to);
    }
    QFile written(sandbox.path(QLatin1String(file)));
    if (!written.open(QIODevice::WriteOnly) || written.write(text) != text.size())
        return QString();
    return written.fileName();
}

// The tint example's diffuse roughness made an exposed parameter of its MDL graph, beside the
// instance of the compositing graph.
const Edits exposedRoughness{
    {"   <mdl_node>\n     <uid v=\"2\"/><connections>",
     "   <mdl_node>\n     <uid v=\"5\"/>\n     <mdl_node_implementation><mdl_node_implementation_constant><mdl_operands>"
     "<mdloperandvalue><name v=\"roughness\"/><type v=\"mdl::float\"/><value v=\"0.6\"/><mdl_operand_meta_data>"
     "<accept_connection v=\"1\"/></mdl_operand_meta_data></mdloperandvalue></mdl_operands><is_exposed v=\"1\"/>"
     "<type_modifier v=\"1\"/></mdl_node_implementation_constant></mdl_node_implementation>\n    </mdl_node>\n"
     "    <mdl_node>\n     <uid v=\"2\"/><connections><connection><identifier v=\"roughness\"/><connRef v=\"5\"/></connection>"},
    {"   <outputs>", "   <inputs><mdl_input><nodeuid v=\"5\"/><identifier v=\"roughness\"/></mdl_input></inputs>\n   <outputs>"},
};

TEST(PackageSlips, eachSlipIsNamedWhereItStands)
{
    const struct
    {
        const char* name;
        const char* example;
        Edits edits;
        const char* graph;
        // The lines expected in order; "<n>" stands for a number.
        QStringList lines;
        int exitCode;
        // The action run on the graph; the MDLE export when none.
        const char* action = nullptr;
    } rows[] = {
        // Lines that name the cause: the run that a line ends ends on it, and a cook that fails
        // stops before the link.
        {"a cycle in a function graph", "ceramic.qlm",
         {{"<connection><identifier v=\"a\"/><connRef v=\"2\"/>", "<connection><identifier v=\"a\"/><connRef v=\"9\"/>"}}, "ceramic",
         {"[WARNING][Cooker]Connection cycle in a function graph:", "    While Evaluating Parameter: perpixel",
          "    In Graph: pkg:///glaze [2]",
          "[ERROR][MDLE Exporter]MDL Graph 'ceramic': node 1 instances the QLM graph 'pkg:///glaze', which has no rendered "
          "result: the cook failed: Connection cycle in a function graph: While Evaluating Parameter: perpixel In Graph: "
          "pkg:///glaze"},
         1},
        {"a vector for a float", "tint.qlm", {{"<constantValueFloat1 v=\"2\"/>", "<constantValueFloat4 v=\"2 2 2 2\"/>"}}, "painted",
         {"[WARNING][Cooker]Node 3 of graph pkg:///colour: parameter \"intensity\" is given a value of type FLOAT4, where it "
          "takes type FLOAT1 [2]"},
         1},
        {"a string for a float", "tint.qlm", {{"<constantValueFloat1 v=\"2\"/>", "<constantValueString v=\"two\"/>"}}, "painted",
         {"[WARNING][Cooker]Node 3 of graph pkg:///colour: parameter \"intensity\" is given a value of type STRING, where it "
          "takes type FLOAT1 [2]"},
         1},
        {"an output bridge of an output the graph lacks", "tint.qlm",
         {{"<compOutputBridge><output v=\"600\"/>", "<compOutputBridge><output v=\"601\"/>"}}, "painted",
         {"[WARNING][Cooker]Node 2 of graph pkg:///colour: the output bridge names the output uid 601, which the graph does "
          "not declare: its outputs are 600 ('basecolor') [2]"},
         1},
        {"two compositing nodes of one uid", "tint.qlm", {{"<uid v=\"3\"/>", "<uid v=\"1\"/>"}}, "painted",
         {"[WARNING][Cooker]Graph pkg:///colour: two nodes have the uid 1: each node of a graph needs a uid of its own [2]"}, 1},
        {"a graph named to the package export", "tint.qlm", {}, "painted",
         {"[ERROR][App]qlm-pkg-export exports every MDL graph of the package and takes no --qlm-graph-url: "
          "qlm-graph-export-mdle exports one graph"},
         1, "qlm-pkg-export"},
        {"an empty graph path", "tint.qlm", {}, "",
         {"[ERROR][App]Option '--qlm-graph-url' is given an empty path: the package's MDL graphs are 'painted'"}, 1},

        // Slips of the package's content.
        {"a misspelt filter", "ceramic.qlm", {{"<filter v=\"levels\"/>", "<filter v=\"level\"/>"}}, "ceramic",
         {"[ERROR][Vornik]Graph 'glaze': node 2 uses the filter 'level', which is no built-in filter: did you mean "
          "'levels'?"},
         1},
        // A package of another version may carry parameters this one does not know: left out.
        {"a misspelt filter parameter", "tint.qlm", {{"<name v=\"intensity\"/>", "<name v=\"intensty\"/>"}}, "painted",
         {"[WARNING][Cooker]Node 3 of graph pkg:///colour: the filter 'blur' has no parameter \"intensty\", "
          "which is left out (its default is used): did you mean \"intensity\"? [1]"},
         0},
        {"a misspelt function", "ceramic.qlm", {{"<function v=\"sin\"/>", "<function v=\"cosine\"/>"}}, "ceramic",
         {"[WARNING][Cooker]Node 1 of graph pkg:///glaze, parameter \"perpixel\": function node 6 uses the "
          "function 'cosine', which is no built-in function; the node is skipped [2]",
          "[WARNING][Cooker]Node 1 of graph pkg:///glaze, parameter \"perpixel\": input \"a\" of function "
          "node 9 is connected to node 6, which was skipped [2]"},
         1},
        {"a signature of wrong parameters", "tint.qlm",
         {{"mdl::df::diffuse_reflection_bsdf(color,float,string)", "mdl::df::diffuse_reflection_bsdf(color)"}}, "painted",
         {"[ERROR][MDLE Exporter]MDL Graph 'painted': node 2 uses the MDL definition 'mdl::df::diffuse_reflection_bsdf(color)': "
          "the module 'mdl::df' has no such overload; its overloads are 'mdl::df::diffuse_reflection_bsdf(color,float,string)'"},
         1},
        {"a bridging of an output the graph lacks", "tint.qlm",
         {{"<identifier v=\"basecolor\"/></outputBridging>", "<identifier v=\"basecolour\"/></outputBridging>"}}, "painted",
         {"[ERROR][MDLE Exporter]MDL Graph 'painted': node 1 bridges the output 'basecolour', which the compositing graph "
          "'pkg:///colour' does not have: its outputs are 'basecolor'"},
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const VornikSandbox sandbox;
        const QString package = slipped(sandbox, row.example, row.edits);
        ASSERT_FALSE(package.isEmpty());
        const RunResult result = sandbox.run({QLatin1String(row.action ? row.action : "qlm-graph-export-mdle"), package,
                                              QStringLiteral("--qlm-graph-url"), QLatin1String(row.graph), QStringLiteral("--od"),
                                              QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, row.exitCode) << result.out.toStdString();
        qsizetype at = 0;
        const QStringList lines = result.lines();
        const auto pattern = [](const QString& text) {
            QStringList parts = text.split(QStringLiteral("<n>"));
            for (QString& part : parts)
                part = QRegularExpression::escape(part);
            return parts.join(QStringLiteral("\\d+"));
        };
        for (const QString& line : row.lines) {
            const QRegularExpression expected(QRegularExpression::anchoredPattern(pattern(line)));
            while (at < lines.size() && !expected.match(lines[at]).hasMatch())
                ++at;
            EXPECT_LT(at, lines.size()) << line.toStdString() << " in\n" << result.out.toStdString();
            // Said once: no other line says the message, whatever its level and channel (a line
            // that gives it as the cause of its own failure may quote it).
            static const QRegularExpression prefix(QStringLiteral("^\\[[A-Z]+\\]\\[[^\\]]+\\]"));
            static const QRegularExpression level(QStringLiteral(" \\[[12]\\]$"));
            if (!prefix.match(line).hasMatch())
                continue; // a continuation line
            const QRegularExpression message(prefix.pattern() + pattern(QString(line).remove(prefix).remove(level)));
            EXPECT_EQ(lines.filter(message).size(), 1) << line.toStdString() << " in\n" << result.out.toStdString();
        }
        // A failed cook hands the linker nothing.
        EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("[Linker]")), QStringList()) << result.out.toStdString();
        // The line that names the slip is the run's last word on it.
        EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("Fail to load QLM Package")), QStringList()) << result.out.toStdString();
        EXPECT_FALSE(result.out.contains(QStringLiteral("does not exist"))) << result.out.toStdString();
        EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).exists(), row.exitCode == 0);
    }
}

// A file of another kind given as the package says which files are packages.
TEST(PackageSlips, aFileThatIsNoPackageIsNamedWithTheKindsThatAre)
{
    const VornikSandbox sandbox;
    const QString readme = QDir::cleanPath(example("README.md"));
    const RunResult result = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), readme, QStringLiteral("--qlm-graph-url"),
                                          QStringLiteral("painted"), QStringLiteral("--od"), QStringLiteral("out")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(VornikTest::containsInOrder(
        result.lines(), {"[ERROR][Vornik]'" + readme +
                             "' is not a package file: packages are '.qlm' files, '.qlmar' archives and '.qlmasm' compiled graphs"}));
    EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("Fail to load QLM Package")), QStringList()) << result.out.toStdString();
}

// An exposed parameter beside an instanced graph is placed without a word: nothing is wrong.
TEST(PackageSlips, anExposedParameterBesideAnInstancedGraphExportsWithoutWarnings)
{
    const VornikSandbox sandbox;
    const QString package = slipped(sandbox, "tint.qlm", exposedRoughness);
    ASSERT_FALSE(package.isEmpty());
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--qlm-graph-url"), QStringLiteral("painted")},
          QStringList{QStringLiteral("qlm-pkg-export"), package}}) {
        const RunResult result = sandbox.run(arguments + QStringList{QStringLiteral("--od"), QStringLiteral("out")});
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        EXPECT_EQ(VornikTest::linesWith(result, QStringLiteral("[WARNING][IRay]")), QStringList()) << result.out.toStdString();
    }
    EXPECT_TRUE(VornikTest::fileBytes(sandbox.path(QStringLiteral("out/tint.mdl"))).contains("float roughness = 0.6f"));
}

// Whatever identifier a package gives itself, its outputs take its file's name, in every action.
TEST(PackageSlips, aPackagesOutputsAreNamedAfterItsFile)
{
    const VornikSandbox sandbox;
    const QString package = sandbox.path(QStringLiteral("my-tint.qlm"));
    ASSERT_TRUE(QFile::copy(example("tint.qlm"), package));
    const RunResult mdle = sandbox.run({QStringLiteral("qlm-graph-export-mdle"), package, QStringLiteral("--qlm-graph-url"),
                                        QStringLiteral("painted"), QStringLiteral("--od"), QStringLiteral("out")});
    const RunResult module = sandbox.run({QStringLiteral("qlm-pkg-export"), package, QStringLiteral("--od"), QStringLiteral("out")});
    ASSERT_EQ(mdle.exitCode, 0) << mdle.out.toStdString();
    ASSERT_EQ(module.exitCode, 0) << module.out.toStdString();
    EXPECT_EQ(QDir(sandbox.path(QStringLiteral("out"))).entryList(QDir::Files),
              QStringList({QStringLiteral("my_tint.mdl"), QStringLiteral("my_tint_painted.mdle")}));
}

} // namespace
