// What an MDL graph connects reaches what is written: for every MDL graph of the fixture
// packages, each export that succeeds (MDLE, preset, package module) calls every function and
// material that the graph links into its root, its BSDFs, EDFs and VDFs among them. A material
// whose connected BSDF was replaced by a default `bsdf()` renders black and must fail the
// export instead.

#include "tests/e2e/support/VornikRun.h"
#include "tests/e2e/support/ZipFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// Parses a package's XML into graphs of nodes and links, runs the exports in a sandbox and
// searches the MDL text they wrote for the calls the links require. The three readers share one
// QXmlStreamReader: readGraphs hands over at the start of an "mdl_graph", readGraph at the start
// of an "mdl_node", and the inner reader consumes everything up to and including that element's
// end. The caller must therefore treat the element as already closed. connectedCalls turns a graph
// into the expected names, and writtenMdl gathers the text they are looked up in.
struct GraphNode
{
    QString definition; // the mdl_path of an MDL instance node, else empty
    // The uids named by the node's connRef elements; a uid here need not belong to a node that was
    // read.
    std::vector<unsigned> sources;
};

// "mdl::df::diffuse_reflection_bsdf(color,float,string)" gives "diffuse_reflection_bsdf".
QString simpleName(const QString& definition)
{
    // The parameter list goes first, because its types may hold "::" too: "mdl::a::f(mdl::b::T)"
    // would otherwise give "T)". In the example above the last "::" is then at index 7, so the
    // name starts at 9. Without a parenthesis indexOf gives -1, and left(-1) keeps the whole
    // string.
    const QString name = definition.left(definition.indexOf(QLatin1Char('(')));
    return name.mid(name.lastIndexOf(QLatin1String("::")) + 2);
}

struct MdlGraph
{
    QString path; // inside the package: "folder/graph"
    unsigned root = 0;
    // Tells a graph without an output from one whose root has uid 0.
    bool hasRoot = false;
    std::map<unsigned, GraphNode> nodes;

    // The simple names of the functions and materials (operators aside, which MDL writes as
    // signs) that the root reaches through links.
    std::set<QString> connectedCalls() const
    {
        std::set<QString> names;
        std::set<unsigned> seen;
        // Depth-first walk from the root against the direction of data flow. With 1 fed by 2 and
        // 3, and 3 fed by 2, the stack goes {1}, {2, 3}, {2, 2}, and the second 2 is dropped by
        // `seen`. That check also ends the walk on a cycle.
        std::vector<unsigned> open{root};
        while (hasRoot && !open.empty()) {
            const unsigned uid = open.back();
            open.pop_back();
            const auto node = nodes.find(uid);
            if (node == nodes.end() || !seen.insert(uid).second)
                continue;
            // A node without an MDL definition gives an empty name and adds nothing, but its
            // sources are still followed below, so calls behind it count as connected.
            const QString name = simpleName(node->second.definition);
            if (!name.isEmpty() && !name.startsWith(QLatin1String("operator")) && name != QLatin1String("T[]"))
                names.insert(name);
            open.insert(open.end(), node->second.sources.begin(), node->second.sources.end());
        }
        return names;
    }
};

// The format keeps an element's value in its "v" attribute. A missing one reads as an empty
// string, which toUInt() turns into 0.
QString attribute(QXmlStreamReader& xml)
{
    return xml.attributes().value(QLatin1String("v")).toString();
}

// Expects the reader on the start of an "mdl_node" and leaves it on the matching end.
void readNode(QXmlStreamReader& xml, MdlGraph& graph)
{
    unsigned uid = 0;
    GraphNode node;
    // The names of the elements now open, outermost first. While a start element is examined its
    // own name is not yet pushed, so open.back() is its parent and size 1 means a direct child of
    // the node. The list runs empty at the node's own end, and atEnd() also stops the loop on
    // malformed XML.
    QStringList open{QStringLiteral("mdl_node")};
    while (!open.isEmpty() && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Only a direct child is the node's own uid; one nested deeper is ignored.
        if (xml.name() == QLatin1String("uid") && open.size() == 1)
            uid = attribute(xml).toUInt();
        else if (xml.name() == QLatin1String("connRef"))
            node.sources.push_back(attribute(xml).toUInt());
        else if (xml.name() == QLatin1String("mdl_path") && open.back() == QLatin1String("mdl_node_implementation_mdl_instance"))
            node.definition = attribute(xml); // annotations name theirs deeper down
        open.push_back(xml.name().toString());
    }
    // emplace keeps the first node if a uid comes twice.
    graph.nodes.emplace(uid, node);
}

// Expects the reader on the start of an "mdl_graph" and leaves it on the matching end; `folder` is
// empty or ends with a slash.
void readGraph(QXmlStreamReader& xml, const QString& folder, std::vector<MdlGraph>& graphs)
{
    MdlGraph graph;
    QStringList open{QStringLiteral("mdl_graph")};
    while (!open.isEmpty() && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mdl_node")) {
            // readNode has consumed the node's end element, so its name must not be pushed:
            // nothing would pop it again, and the loop would run past the graph's end.
            readNode(xml, graph);
            continue;
        }
        if (xml.name() == QLatin1String("identifier") && open.size() == 1)
            graph.path = folder + attribute(xml);
        else if (xml.name() == QLatin1String("nodeuid") && open.back() == QLatin1String("mdl_output") && !graph.hasRoot) {
            graph.root = attribute(xml).toUInt(); // the first output's node
            graph.hasRoot = true;
        }
        open.push_back(xml.name().toString());
    }
    graphs.push_back(std::move(graph));
}

// The MDL graphs of a package with their folder paths.
std::vector<MdlGraph> readGraphs(const QString& file)
{
    std::vector<MdlGraph> graphs;
    QFile package(file);
    if (!package.open(QIODevice::ReadOnly))
        return graphs;
    QXmlStreamReader xml(&package);
    QStringList folders;
    // Runs parallel to `folders`: the element depth at which each open group started. A group at
    // depth 3 has its own identifier at depth 4, and is closed by the end element met while depth
    // is 3.
    QList<int> folderDepths;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Compared before depth goes down, since depth still counts the element that is
            // ending.
            if (!folderDepths.isEmpty() && folderDepths.back() == depth) {
                folderDepths.pop_back();
                folders.pop_back();
            }
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (xml.name() == QLatin1String("mdl_graph")) {
            readGraph(xml, folders.isEmpty() ? QString() : folders.join(QLatin1Char('/')) + QLatin1Char('/'), graphs);
            // readGraph consumed the end element, so the count made for its start is taken back
            // here.
            --depth;
        } else if (xml.name() == QLatin1String("group")) {
            folderDepths.push_back(depth);
            // Holds the group's place until its identifier is read; the identifier has to come
            // before the group's graphs for their paths to hold the name.
            folders.push_back(QString());
        } else if (xml.name() == QLatin1String("identifier") && !folderDepths.isEmpty() && folderDepths.back() == depth - 1) {
            folders.back() = attribute(xml);
        }
    }
    return graphs;
}

// The MDL text of everything an export wrote: modules, and the modules inside MDLE files.
QString writtenMdl(const QString& folder)
{
    QString text;
    QDirIterator files(folder, {QStringLiteral("*.mdl"), QStringLiteral("*.mdle")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (file.endsWith(QLatin1String(".mdle"))) {
            // An MDLE is a zip archive, so its module text cannot be searched until it is
            // unpacked; the recursion then reads the unpacked folder like any other.
            const QString unpacked = file + QStringLiteral(".unpacked");
            unzip(file, unpacked);
            text += writtenMdl(unpacked);
            continue;
        }
        QFile module(file);
        if (module.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(module.readAll());
    }
    return text;
}

class ConnectedFunctions : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ConnectedFunctions, everyExportWritesWhatItsGraphsConnect)
{
    const QString package = QString::fromLatin1(GetParam());
    // Drops the file name: "e2e/qlm_instances/sizes.qlm" gives "e2e/qlm_instances". The whole
    // folder is copied, so the package keeps its neighbours.
    const QString dataFolder = package.section(QLatin1Char('/'), 0, -2);
    VornikSandbox sandbox;
    sandbox.copyData(dataFolder);
    // exportInto overwrites the element after "--od" for each run.
    QStringList common{QStringLiteral("--od"), QString()};
    if (QFileInfo(sandbox.path(dataFolder + QStringLiteral("/mdl"))).isDir())
        common << QStringLiteral("--mdl-root-dir") << sandbox.path(dataFolder + QStringLiteral("/mdl"));
    const std::vector<MdlGraph> graphs = readGraphs(sandbox.path(package));
    ASSERT_FALSE(graphs.empty()) << package.toStdString();

    int run = 0;
    const auto exportInto = [&](const QStringList& arguments) {
        QStringList line = arguments + common;
        // Each run gets a new folder, "out1", "out2" and so on. In a shared one, a call written by
        // an earlier export would hide its loss in a later one.
        line[line.indexOf(QStringLiteral("--od")) + 1] = sandbox.path(QStringLiteral("out%1").arg(++run));
        return std::pair{sandbox.run(line), line[line.indexOf(QStringLiteral("--od")) + 1]};
    };
    std::set<QString> everyConnected;
    for (const MdlGraph& graph : graphs) {
        const std::set<QString> connected = graph.connectedCalls();
        everyConnected.insert(connected.begin(), connected.end());
        if (connected.empty())
            continue;
        for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset"}) {
            const auto [result, out] = exportInto({QLatin1String(action), package, QStringLiteral("--qlm-graph-url"), graph.path});
            // An export may refuse a graph, but only with exit code 1 and an error line; a crash
            // or a silent failure fails the test.
            if (result.exitCode != 0) {
                EXPECT_EQ(result.exitCode, 1) << action << " " << graph.path.toStdString();
                EXPECT_FALSE(VornikTest::errorLines(result).isEmpty()) << result.out.toStdString();
                continue;
            }
            const QString written = writtenMdl(out);
            // The parenthesis asks for a call: a name that stands only in an import does not
            // count.
            for (const QString& name : connected)
                EXPECT_TRUE(written.contains(name + QLatin1Char('(')))
                    << action << " " << graph.path.toStdString() << " loses " << name.toStdString() << ":\n"
                    << written.toStdString();
        }
    }
    if (everyConnected.empty())
        return;
    const auto [result, out] = exportInto({QStringLiteral("qlm-pkg-export"), package});
    // A refused package has no output to check, and its graphs have already been checked one by
    // one above.
    if (result.exitCode != 0)
        return;
    const QString written = writtenMdl(out);
    // The names are worked out again for each graph, so that a failure can say which graph lost
    // the call.
    for (const MdlGraph& graph : graphs)
        for (const QString& name : graph.connectedCalls())
            EXPECT_TRUE(written.contains(name + QLatin1Char('(')))
                << "qlm-pkg-export of " << graph.path.toStdString() << " loses " << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    FixturePackages, ConnectedFunctions,
    ::testing::Values("mdl_graph/kinds.qlm", "mdl_graph/folders.qlm", "mdl_graph/dependent.qlm", "mdl_graph/broken_links.qlm",
                      "mdl_export/materials.qlm", "mdl_export/mapped.qlm", "mdl_export/instanced_twice.qlm",
                      "mdl_export/3-tone set.qlm", "mdl_export/disabled.qlm", "mdl_export/distill.qlm",
                      "mdl_export/distill_over.qlm", "mdl_export/evaluation.qlm", "mdl_export/failures.qlm",
                      "mdl_resources/textured.qlm", "mdl_resources/broken.qlm", "mdl_control/controls.qlm",
                      "mdl_control/arrays.qlm", "mdl_control/instances.qlm", "mdl_control/described.qlm",
                      "mdl_control/qlm_instances.qlm", "mdl_control/templates.qlm", "e2e/qlm_instances/instances.qlm",
                      "e2e/qlm_instances/sizes.qlm", "e2e/qlm_instances/uniform.qlm", "e2e/qlm_instances/failures.qlm"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        // GoogleTest takes only letters, digits and underscores in a parameter name, and each must
        // be unique: "mdl_export/3-tone set.qlm" becomes "mdl_export_3_tone_set_qlm". The folder
        // stays in because file names such as "failures.qlm" occur in two folders.
        std::string name = info.param;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// The graph of every node kind links its glossy BSDF into "surface.scattering", an input the
// material constructor does not have: the export fails naming the graph, the node and what
// would be lost, and writes nothing.
TEST(ConnectedFunctionsLost, aLinkIntoNoInputFailsTheExport)
{
    VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_graph"));
    for (const char* action : {"qlm-graph-export-mdle", "qlm-graph-export-preset", "qlm-pkg-export"}) {
        QStringList arguments{QLatin1String(action), QStringLiteral("mdl_graph/kinds.qlm"), QStringLiteral("--od"), sandbox.path("out")};
        // Compared as std::string, since comparing the pointers would not compare the text. The
        // package export takes the whole package and so gets no graph.
        if (std::string(action) != "qlm-pkg-export")
            arguments << QStringLiteral("--qlm-graph-url") << QStringLiteral("all_kinds");
        const RunResult result = sandbox.run(arguments);
        EXPECT_EQ(result.exitCode, 1) << action;
        EXPECT_EQ(result.lines().filter("MDL Graph 'all_kinds': node 9 links node 8 into 'surface.scattering', which is no "
                                        "input of the node: node 8 and what feeds it would be lost").size(),
                  1)
            << result.out.toStdString();
        // The three actions share "out", which works because each must leave it empty. A folder
        // that was never created counts as empty too, and Hidden makes a leftover dot file count
        // as output.
        EXPECT_TRUE(QDir(sandbox.path("out")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << action;
    }
}

} // namespace
