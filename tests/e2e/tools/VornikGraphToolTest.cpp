// The developer tool vornik-graph: a compositing graph as its controllers see it, as JSON.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <tuple>

using namespace VornikTest;

namespace {

// Gives the first node with the uid, or an empty object if there is none. Reading a missing key
// from that object gives empty arrays, 0 or false instead of a crash, so a missing node shows up
// as failed comparisons in the tests.
QJsonObject nodeByUid(const QJsonArray& nodes, int uid)
{
    for (const QJsonValue& node : nodes)
        if (node[QStringLiteral("uid")].toInt() == uid)
            return node.toObject();
    return {};
}

// With an empty key the elements themselves are taken as strings. With a key, its value goes
// through a variant, so that numbers become text too: a type of 256 is compared as "256". An
// element without the key still adds an empty text, which keeps the positions of the others.
QStringList texts(const QJsonArray& array, const QString& key)
{
    QStringList result;
    for (const QJsonValue& value : array)
        result.append(key.isEmpty() ? value.toString() : value[key].toVariant().toString());
    return result;
}

} // namespace

TEST(VornikGraphTool, InfoPrintsTheControllerTree)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/control/graphs"));
    const RunResult run = sandbox.run({QStringLiteral("info"), QDir(folder).filePath(QStringLiteral("material.qlm")),
                                       QStringLiteral("--graph"), QStringLiteral("mat")},
                                      toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    // Standard output must be one JSON document and nothing else. Parsing stops the test here on
    // an error; the object taken before is then merely empty.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();

    const QJsonObject graph = document[QStringLiteral("graph")].toObject();
    EXPECT_EQ(graph[QStringLiteral("identifier")].toString(), QStringLiteral("mat"));
    EXPECT_EQ(graph[QStringLiteral("uid")].toInt(), 100);
    EXPECT_EQ(graph[QStringLiteral("type")].toString(), QStringLiteral("material"));

    // The kinds are compared as one list, which fixes the number of the nodes and their order as
    // well.
    const QJsonArray nodes = document[QStringLiteral("nodes")].toArray();
    EXPECT_EQ(texts(nodes, QStringLiteral("kind")),
              (QStringList{"input", "filter", "passthrough", "valueprocessor", "fxmap", "instance", "output", "output"}));
    // The connectors expected on one node. The names and types of its inputs run in parallel: for
    // node 2, "opacity" is the third input and "2" its type.
    struct Row
    {
        int uid;
        QStringList inputs;
        QStringList inputTypes;
        QStringList outputTypes;
    };
    const Row rows[] = {
        {1, {}, {}, {"1"}},
        {2, {"source", "destination", "opacity"}, {"1", "1", "2"}, {"1"}},
        {3, {"input"}, {"1"}, {"1"}},
        {4, {"input"}, {"3"}, {"256"}},
        {5, {"background", "inputpattern"}, {"2", "3"}, {"2"}},
        // The instance follows the instanced graph: its entry input and its greyscale output.
        {6, {"source"}, {"1"}, {"2"}},
        {8, {"inputNodeOutput"}, {"1"}, {}},
        {9, {"inputNodeOutput"}, {"2"}, {}},
    };
    // Each row expects at least one connector, so a uid that is not in the output cannot pass
    // unnoticed.
    for (const Row& row : rows) {
        const QJsonObject node = nodeByUid(nodes, row.uid);
        EXPECT_EQ(texts(node[QStringLiteral("inputs")].toArray(), QStringLiteral("identifier")), row.inputs) << row.uid;
        EXPECT_EQ(texts(node[QStringLiteral("inputs")].toArray(), QStringLiteral("type")), row.inputTypes) << row.uid;
        EXPECT_EQ(texts(node[QStringLiteral("outputs")].toArray(), QStringLiteral("type")), row.outputTypes) << row.uid;
    }
    const QJsonObject instance = nodeByUid(nodes, 6);
    EXPECT_EQ(instance[QStringLiteral("instance")].toString(), QStringLiteral("pkg:///lib/tile?dependency=7"));
    // The instanced graph was found and can be shown; the test of the endless graphs further down
    // expects the opposite.
    EXPECT_FALSE(instance[QStringLiteral("ghost")].toBool());
    EXPECT_EQ(texts(nodeByUid(nodes, 5)[QStringLiteral("fxmap")].toArray(), QStringLiteral("kind")),
              (QStringList{"passthrough", "paramset"}));
    // The link of the instance's first input leads to node 3, the passthrough: such a node stays
    // in the tree as a node of its own and is not skipped in favour of its source.
    const QJsonObject dotLink = nodeByUid(nodes, 6)[QStringLiteral("inputs")].toArray().at(0)[QStringLiteral("links")].toArray().at(0).toObject();
    EXPECT_EQ(dotLink[QStringLiteral("node")].toInt(), 3);

    const QJsonArray outputs = document[QStringLiteral("outputs")].toArray();
    EXPECT_EQ(texts(outputs, QStringLiteral("identifier")), (QStringList{"basecolor", "rough"}));
    // The usage expected on an output, which is given by its position in the list of outputs and
    // not by its uid. Only the first usage of an output is looked at.
    struct UsageRow
    {
        int output;
        QString name;
        QString components;
        QString effective;
    };
    const UsageRow usages[] = {{0, "baseColor", "RGBA", "sRGB"}, {1, "roughness", "R", "Passthru"}};
    for (const UsageRow& row : usages) {
        const QJsonObject usage = outputs.at(row.output)[QStringLiteral("usages")].toArray().at(0).toObject();
        EXPECT_EQ(usage[QStringLiteral("name")].toString(), row.name);
        EXPECT_EQ(usage[QStringLiteral("components")].toString(), row.components);
        EXPECT_EQ(usage[QStringLiteral("effectiveColorSpace")].toString(), row.effective);
    }
    // This list holds the entry input together with the two tweaks, while "tweakInputs", read
    // below, holds the tweaks alone.
    EXPECT_EQ(texts(document[QStringLiteral("inputs")].toArray(), QStringLiteral("kind")),
              (QStringList{"entry", "tweak", "tweak"}));
    // A tweak as the tool describes it. Its default is text whatever its type, and a tweak without
    // a drop-down list has no labels.
    struct TweakRow
    {
        QString identifier;
        int type;
        QString defaultText;
        QString widget;
        QStringList dropDownLabels;
    };
    const TweakRow tweaks[] = {{"roughness", 256, "0.5", "", {}}, {"mode", 16, "1", "dropdownlist", {"Off", "On"}}};
    const QJsonArray tweakInputs = document[QStringLiteral("tweakInputs")].toArray();
    // The loop takes its length from the output but also indexes the two rows above, so any other
    // size must end the test before it.
    ASSERT_EQ(tweakInputs.size(), 2);
    for (qsizetype i = 0; i < tweakInputs.size(); ++i) {
        const QJsonObject input = tweakInputs.at(i).toObject();
        const TweakRow& row = tweaks[i];
        EXPECT_EQ(input[QStringLiteral("identifier")].toString(), row.identifier);
        EXPECT_EQ(input[QStringLiteral("type")].toInt(), row.type) << row.identifier.toStdString();
        EXPECT_EQ(input[QStringLiteral("default")].toString(), row.defaultText) << row.identifier.toStdString();
        EXPECT_EQ(input[QStringLiteral("widget")].toString(), row.widget) << row.identifier.toStdString();
        EXPECT_EQ(texts(input[QStringLiteral("dropDown")].toArray(), QStringLiteral("label")), row.dropDownLabels)
            << row.identifier.toStdString();
    }
    EXPECT_EQ(document[QStringLiteral("primaryInput")].toString(), QStringLiteral("base"));
    EXPECT_EQ(document[QStringLiteral("presets")].toArray().size(), 3);
    // The root outputs name the graph's outputs by uid, which the helper turns into text.
    EXPECT_EQ(texts(document[QStringLiteral("rootOutputs")].toArray(), QStringLiteral("output")), (QStringList{"600", "601"}));
}

TEST(VornikGraphTool, FailuresAreOneLineAndExitCode1)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("qlm/control/graphs"));
    const QString material = QDir(folder).filePath(QStringLiteral("material.qlm"));
    const QString library = QDir(folder).filePath(QStringLiteral("library.qlm"));
    const QString missing = QDir(folder).filePath(QStringLiteral("none.qlm"));
    const QString notes = QDir(folder).filePath(QStringLiteral("notes.qlm"));
    // This file exists but holds plain text, whereas none.qlm is never made: the two must fail
    // with different messages.
    QFile text(notes);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("not a package\n") > 0);
    // Closing writes out the buffered text before the tool opens the file.
    text.close();
    struct Case
    {
        QStringList arguments;
        QString line;
    };
    // The cases go from the outside in: no file, a file that is no package, a package without the
    // graph, a path that goes on below a graph, and a graph of another kind. The first message is
    // the one without the tool's name in front.
    const Case cases[] = {
        {{"info", missing, "--graph", "mat"}, QStringLiteral("Cannot load: %1").arg(missing)},
        {{"info", notes, "--graph", "mat"},
         QStringLiteral("vornik-graph: '%1' is not a package: the file is not XML: a package is an XML document with a "
                        "format version")
             .arg(notes)},
        {{"info", material, "--graph", "nope"}, QStringLiteral("vornik-graph: no graph at nope in %1").arg(material)},
        {{"info", material, "--graph", "mat/deeper"},
         QStringLiteral("vornik-graph: no graph at mat/deeper in %1").arg(material)},
        {{"info", library, "--graph", "lib"}, QStringLiteral("vornik-graph: not a compositing graph: lib")},
    };
    for (const Case& c : cases) {
        const RunResult run = sandbox.run(c.arguments, toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(run.exitCode, 1) << c.line.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        // The whole error text is compared, so a second line or an added hint fails the test.
        EXPECT_EQ(run.err.trimmed(), c.line);
    }
}

// A package of an older format whose nested entities expand past their bound fails in a
// format updater: the tool's one line names the file and the cause.
TEST(VornikGraphTool, APackageThatFailsInAFormatUpdaterIsNamedWithItsCause)
{
    const VornikSandbox sandbox;
    const QString folder = sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
    QByteArray text = fileBytes(QDir(folder).filePath(QStringLiteral("uniform.qlm")));
    // The lowered version matters: a package in the current format runs no format updater, and the
    // failure is to come from one.
    text.replace("1.1.0.202501", "1.1.0.201901");
    // The entity is used in an attribute, where it would have to be expanded to read the value.
    text.replace("<usertag v=\"\"/>", "<usertag v=\"&e4;\"/>");
    // Each entity ten of the one before: e4 would be 10,000 characters.
    QByteArray entities = "<!DOCTYPE package [<!ENTITY e1 \"xxxxxxxxxx\">";
    // Writes e2 to e4, each as ten references to the entity before it. Their lengths are 100, 1000
    // and 10,000 characters, so e4 is the first to pass the bound of 4096.
    for (int level = 2; level <= 4; ++level)
        entities += "<!ENTITY e" + QByteArray::number(level) + " \"" +
                    ("&e" + QByteArray::number(level - 1) + ';').repeated(10) + "\">";
    // The document type has to stand before the root element. Written on one line it has 19 + 25 +
    // 3 * 55 + 2 = 211 characters, and this is the column in the expected error: a change to the
    // entities' text moves it.
    text.insert(text.indexOf("<package>"), entities + "]>\n");
    const QString package = QDir(folder).filePath(QStringLiteral("nested.qlm"));
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    const RunResult run = sandbox.run({"render", package, "--graph", "flat", "--od", sandbox.path(QStringLiteral("o"))},
                                      toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(run.exitCode, 1);
    // The updater's failure is the one line, naming the file and where.
    EXPECT_EQ(run.err.trimmed().split(u'\n'),
              QStringList{QStringLiteral("vornik-graph: Xml read error in \"%1\" at line 2, column 211: entity 'e4' "
                                         "expands beyond 4096 characters")
                              .arg(package)});
    // The render stopped before it wrote an image.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("o/color.png"))));
}

// A graph that instances itself, directly (s.qlm's "top" through its own package, loop_a's
// "self") or through another graph (loop_a's "g" and loop_b's "g"), has no end: its
// instance node is shown as a ghost with no connectors.
TEST(VornikGraphTool, InfoShowsTheInstanceOfAnEndlessGraphWithoutConnectors)
{
    const VornikSandbox sandbox;
    const QString graphs = sandbox.copyData(QStringLiteral("qlm/control/graphs"));
    const QString self = sandbox.copyData(QStringLiteral("qlm/control/self"));
    // A row holds the package, the graph to show and the uid of the instance node in it that
    // closes the loop.
    for (const auto& [package, graph, uid] : {std::tuple{QDir(self).filePath(QStringLiteral("s.qlm")), "top", 101},
                                              std::tuple{QDir(graphs).filePath(QStringLiteral("loop_a.qlm")), "self", 201},
                                              std::tuple{QDir(graphs).filePath(QStringLiteral("loop_a.qlm")), "g", 101}}) {
        const RunResult run = sandbox.run({QStringLiteral("info"), package, QStringLiteral("--graph"), QLatin1String(graph)}, toolPath(QStringLiteral("vornik-graph")));
        // An endless graph is no failure of the tool: it still prints the tree and exits with 0.
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject node =
            nodeByUid(QJsonDocument::fromJson(run.out.toUtf8()).object()[QStringLiteral("nodes")].toArray(), uid);
        // The flag and the label also prove that the node was found; on a missing node the two
        // checks for empty lists would hold by themselves.
        EXPECT_TRUE(node[QStringLiteral("ghost")].toBool()) << graph;
        EXPECT_EQ(node[QStringLiteral("label")].toString(), QStringLiteral("Ghost Graph")) << graph;
        EXPECT_TRUE(node[QStringLiteral("outputs")].toArray().isEmpty()) << graph;
        EXPECT_TRUE(node[QStringLiteral("inputs")].toArray().isEmpty()) << graph;
    }
}
