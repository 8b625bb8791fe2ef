// vornik-graph edit on MDL graphs: node additions with their undo and redo, the conversion
// chains of mismatched links, and refusals that change nothing.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace VornikTest;

namespace {

// materials.qlm: compositing graph "g" (connectable input "source", output "out"); MDL graph
// "inner" with the exposed constants "weight" (float) and "tint" (colour); "outer", which
// instances "inner"; resources "picture" (bitmap), "lamp" (light profile), "glyphs" (font).
struct MdlEdited
{
    RunResult run;
    QStringList created;
    // One entry per --print, each the lines it printed.
    std::vector<QStringList> prints;
};

MdlEdited edit(const QStringList& edits)
{
    const VornikSandbox sandbox;
    const QString package = QDir(sandbox.copyData(QStringLiteral("mdl/editing"))).filePath(QStringLiteral("materials.qlm"));
    const QString tool = toolPath(QStringLiteral("vornik-graph"));
    MdlEdited result{sandbox.run(QStringList{"edit", package} + edits, tool), {}, {}};
    const QRegularExpression createdLine(QStringLiteral("^created (\\d+)$"));
    for (const QString& line : result.run.lines()) {
        if (const QRegularExpressionMatch match = createdLine.match(line); match.hasMatch())
            result.created.append(match.captured(1));
        else if (line == QLatin1String("graph g comp"))
            result.prints.emplace_back();
        if (!result.prints.empty()
            && (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1String("node ")) || line.startsWith(QLatin1String("graph "))))
            result.prints.back().append(line);
    }
    return result;
}

QString nodeLine(const MdlEdited& run, int created, const QString& kind)
{
    return "node " + run.created.value(created) + ' ' + kind;
}

} // namespace

// Each addition is one command: undo gives back the print before it, redo the print after
// it, the node's uid included.
TEST(GraphEditMdl, EachAdditionIsUndoneAndRedoneWhole)
{
    const struct
    {
        const char* kind;
        QString expected; // the node's kind on --print
        QStringList inputs;
    } rows[] = {
        {"selector", "selector", {"  in input"}},
        {"passthrough", "passthrough", {"  in input"}},
        {"arrayconstructor", "definition mdl::T[](...)", {"  in element"}},
        {"arrayindexoperator", "definition mdl::operator[](<0>[],int)", {"  in a", "  in i"}},
        {"arraylengthoperator", "definition mdl::operator_len(<0>[])", {"  in a"}},
        {"ternaryoperator", "definition mdl::operator?(bool,<0>,<0>)", {"  in cond", "  in true_exp", "  in false_exp"}},
        {"mdl::float3", "constant mdl::float3", {"  in float3"}},
        {"resource:picture", "resource pkg:///picture", {"  in name", "  in gamma", "  in selector"}},
        {"resource:lamp", "resource pkg:///lamp", {"  in name"}},
        {"pkg:///inner", "mdlinstance pkg:///inner", {"  in weight", "  in tint"}},
        {"pkg:///g", "qlminstance pkg:///g", {"  in $uvw", "  in $1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const MdlEdited run = edit({"--graph", "outer", "--print", "--add-node", row.kind, "--print", "--undo", "--print", "--redo",
                                 "--print"});
        ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
        ASSERT_EQ(run.created.size(), 1) << run.run.out.toStdString();
        ASSERT_EQ(run.prints.size(), 4u);
        const QStringList& added = run.prints[1];
        const qsizetype node = added.indexOf(nodeLine(run, 0, row.expected));
        ASSERT_GE(node, 0) << added.join('\n').toStdString();
        EXPECT_EQ(added.mid(node + 1, row.inputs.size()), row.inputs);
        EXPECT_EQ(run.prints[2], run.prints[0]);
        EXPECT_EQ(run.prints[3], run.prints[1]);
    }
}

TEST(GraphEditMdl, AdditionsTheRulesRefuseChangeNothing)
{
    const struct
    {
        const char* graph;
        const char* kind;
        const char* reason;
    } rows[] = {
        {"outer", "Selector", "no MDL type, definition or atomic kind Selector"},
        {"outer", "nosuch::thing", "no MDL type, definition or atomic kind nosuch::thing"},
        {"outer", "resource:nosuch", "no resource nosuch"},
        {"outer", "resource:glyphs", "no MDL resource node for the resource glyphs (of type font)"},
        {"inner", "pkg:///inner", "the instance would make a cycle"},
        // outer instances inner already: the cycle closes through another graph.
        {"inner", "pkg:///outer", "the instance would make a cycle"},
        {"outer", "pkg:///nosuch", "no QLM or MDL graph at pkg:///nosuch"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const MdlEdited run = edit({"--graph", row.graph, "--print", "--add-node", row.kind, "--print"});
        EXPECT_EQ(run.run.exitCode, 1) << "a refused edit fails the run";
        EXPECT_TRUE(run.created.isEmpty());
        EXPECT_TRUE(run.run.lines().contains(QStringLiteral("refused --add-node %1: %2").arg(row.kind, row.reason)))
            << run.run.out.toStdString();
        ASSERT_EQ(run.prints.size(), 2u);
        EXPECT_EQ(run.prints[1], run.prints[0]);
    }
}

// A mismatched link is refused without a generator provider; with --conversions one of the
// four chains is made, and one undo takes the chain and the link back.
TEST(GraphEditMdl, MismatchedLinksGoThroughOneOfTheFourConversionChains)
{
    const QString fileTexture = QStringLiteral(
        "definition mdl::base::file_texture(texture_2d,color,color,::base::mono_mode,::base::texture_coordinate_info,float2,"
        "float2,::tex::wrap_mode,::tex::wrap_mode,bool,float,int2,::tex::wrap_mode,float)");
    const QString geometry = QStringLiteral("mdl::material_geometry(float3,float,float3)");
    const struct
    {
        const char* name;
        QStringList sourceEdits; // @1 is the target, @2 the source
        QString input;
        QString sourceType;
        QString inputType;
        QStringList chain; // kinds of the created nodes, the last feeding the target
    } rows[] = {
        {"texture into colour", {"--add-node", "mdl::base::file_texture", "--add-node", "resource:picture"}, "color_offset",
         "mdl::texture_2d", "mdl::color", {fileTexture, "selector"}},
        {"texture into float", {"--add-node", geometry, "--add-node", "resource:picture"}, "cutout_opacity", "mdl::texture_2d",
         "mdl::float", {fileTexture, "selector"}},
        {"texture into float3",
         {"--add-node", geometry, "--add-node", "resource:picture"},
         "displacement",
         "mdl::texture_2d",
         "mdl::float3",
         {"definition mdl::base::tangent_space_normal_texture(texture_2d,float,bool,bool,::base::texture_coordinate_info,"
          "float2,float2,::tex::wrap_mode,::tex::wrap_mode,bool,float,float,float,int2,::tex::wrap_mode,float)"}},
        {"float into colour", {"--add-node", "mdl::base::file_texture", "--add-node", "mdl::float"}, "color_offset", "mdl::float",
         "mdl::color", {"definition mdl::color(float)"}},
        {"struct member", {"--add-node", geometry, "--add-node", "mdl::base::file_texture"}, "cutout_opacity",
         "mdl::base::texture_return", "mdl::float", {"selector"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList& sourceEdits = row.sourceEdits;
        const QString link = "@2,@1," + row.input;
        const MdlEdited refused = edit(QStringList{"--graph", "outer"} + sourceEdits + QStringList{"--link", link, "--print"});
        EXPECT_TRUE(refused.run.lines().contains(
            QStringLiteral("refused --link %1: the types do not meet (%2 into %3)").arg(link, row.sourceType, row.inputType)))
            << refused.run.out.toStdString();

        const MdlEdited run = edit(QStringList{"--conversions", "--graph", "outer"} + sourceEdits
                                + QStringList{"--print", "--link", link, "--print", "--undo", "--print"});
        ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
        ASSERT_EQ(run.created.size(), 2 + row.chain.size()) << run.run.out.toStdString();
        ASSERT_EQ(run.prints.size(), 3u);
        const QStringList& linked = run.prints[1];
        for (qsizetype i = 0; i < row.chain.size(); ++i)
            EXPECT_TRUE(linked.contains(nodeLine(run, int(2 + i), row.chain[i]))) << linked.join('\n').toStdString();
        const qsizetype target = linked.indexOf(nodeLine(run, 0, row.sourceEdits[1].startsWith("mdl::material")
                                                                     ? "definition " + geometry
                                                                     : fileTexture));
        ASSERT_GE(target, 0);
        EXPECT_TRUE(linked.mid(target).contains("  in " + row.input + " <- " + run.created.last()));
        // The chain's first node is fed by the source.
        const qsizetype first = linked.indexOf(nodeLine(run, 2, row.chain[0]));
        ASSERT_GE(first, 0);
        EXPECT_TRUE(linked.at(first + 1).endsWith(" <- " + run.created.at(1))) << linked.join('\n').toStdString();
        EXPECT_EQ(run.prints[2], run.prints[0]);
    }
}

// A QLM-graph instance follows its graph inside each edit of the graph: inputs give
// bridgings and parameters, a removed input or output takes its bridging and the links that
// used it, and the undo of the edit gives them back.
TEST(GraphEditMdl, QlmInstanceBridgingsFollowTheGraph)
{
    const MdlEdited run = edit({"--graph", "outer", "--add-node", "pkg:///g", "--add-node", "mdl::base::file_texture", "--link",
                             "@1,@2,color_offset", "--print", "--graph", "g", "--add-node", "input:1", "--tweak-from",
                             "20,levelinmid", "--print", "--remove-node", "10", "--remove-node", "30", "--print", "--undo",
                             "--print"});
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
    ASSERT_EQ(run.prints.size(), 4u);
    const QString instance = nodeLine(run, 0, QStringLiteral("qlminstance pkg:///g"));
    const QString linked = "  in color_offset <- " + run.created.at(0);
    const auto instanceLines = [&](const QStringList& print) {
        const qsizetype at = print.indexOf(instance);
        QStringList lines;
        for (qsizetype i = at + 1; at >= 0 && i < print.size() && print.at(i).startsWith(QLatin1Char(' ')); ++i)
            lines.append(print.at(i));
        return lines;
    };
    EXPECT_EQ(instanceLines(run.prints[0]), (QStringList{"  in $uvw", "  in $1"}));
    EXPECT_TRUE(run.prints[0].contains(linked));
    // A connectable input gets the next connector, a value input its parameter.
    EXPECT_EQ(instanceLines(run.prints[1]),
              (QStringList{"  in $uvw", "  in $1", "  in $2", "  param levelinmid 0.5,0.5,0.5,0.5 default"}));
    // Input "source" and output "out" are gone, and the link that used the output with it.
    EXPECT_EQ(instanceLines(run.prints[2]),
              (QStringList{"  in $uvw", "  in $2", "  param levelinmid 0.5,0.5,0.5,0.5 default"}));
    EXPECT_FALSE(run.prints[2].contains(linked));
    // Undoing the output's removal gives back its bridging and the link.
    EXPECT_TRUE(run.prints[3].contains(linked)) << run.prints[3].join('\n').toStdString();
}

TEST(GraphEditMdl, QlmInstanceGainsTheBridgingOfANewOutput)
{
    const VornikSandbox sandbox;
    const QString package = QDir(sandbox.copyData(QStringLiteral("mdl/editing"))).filePath(QStringLiteral("materials.qlm"));
    const QString written = sandbox.path(QStringLiteral("e.qlm"));
    const RunResult run = sandbox.run({"edit", package, "--graph", "outer", "--add-node", "pkg:///g", "--graph", "g",
                                       "--add-node", "output", "--write", written},
                                      toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll()).remove(QRegularExpression(QStringLiteral("\\n\\s*")));
    const QRegularExpression bridgings(QStringLiteral("<outputBridgings>(.*?)</outputBridgings>"));
    const QRegularExpressionMatch match = bridgings.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_TRUE(match.captured(1).startsWith(QStringLiteral("<outputBridging><uid v=\"3\"/><identifier v=\"out\"/></outputBridging>")));
    EXPECT_TRUE(match.captured(1).contains(QStringLiteral("<identifier v=\"output\"/>"))) << match.captured(1).toStdString();
}

// A node made from a parameter: a constant for a plain value (with the annotations of what
// the parameter stands for), the constructor of a struct holding its members, the array
// constructor for a deferred-size array; each linked into the parameter and undone whole.
TEST(GraphEditMdl, NodesFromParametersOfEveryKind)
{
    const struct
    {
        const char* name;
        QStringList owner; // edits that make the owner, @1
        const char* parameter;
        QStringList kinds; // of the created nodes after the owner
    } rows[] = {
        {"struct", {"--add-node", "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)"},
         "surface", {"definition mdl::material_surface(bsdf,material_emission)"}},
        {"empty deferred array", {"--add-node", "mdl::df::normalized_mix"}, "components", {"definition mdl::T[](...)"}},
        {"exposed constant", {"--add-node", "pkg:///inner"}, "weight", {"constant mdl::float"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString from = QStringLiteral("@1,%1").arg(row.parameter);
        const MdlEdited run = edit(QStringList{"--graph", "outer"} + row.owner
                                + QStringList{"--print", "--constant-from", from, "--print", "--undo", "--print"});
        ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
        ASSERT_EQ(run.created.size(), 1 + row.kinds.size()) << run.run.out.toStdString();
        ASSERT_EQ(run.prints.size(), 3u);
        for (qsizetype i = 0; i < row.kinds.size(); ++i)
            EXPECT_TRUE(run.prints[1].contains(nodeLine(run, int(1 + i), row.kinds[i]))) << run.prints[1].join('\n').toStdString();
        EXPECT_TRUE(run.prints[1].contains(QStringLiteral("  in %1 <- %2").arg(row.parameter, run.created.at(1))));
        EXPECT_EQ(run.prints[2], run.prints[0]);
    }
}

TEST(GraphEditMdl, ConstantFromAnInstanceInputTakesTheReferencedAnnotations)
{
    const VornikSandbox sandbox;
    const QString package = QDir(sandbox.copyData(QStringLiteral("mdl/editing"))).filePath(QStringLiteral("materials.qlm"));
    const QString written = sandbox.path(QStringLiteral("e.qlm"));
    const RunResult run = sandbox.run({"edit", package, "--graph", "outer", "--add-node", "pkg:///inner", "--constant-from",
                                       "@1,weight", "--write", written},
                                      toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll()).remove(QRegularExpression(QStringLiteral("\\n\\s*")));
    // The graph "outer" from its identifier on: the new constant is its last node.
    text = text.mid(text.indexOf(QStringLiteral("<identifier v=\"outer\"/>")));
    text = text.left(text.indexOf(QStringLiteral("</mdl_graph>")));
    const QString constant = text.mid(text.lastIndexOf(QStringLiteral("<mdl_node_implementation_constant>")));
    EXPECT_TRUE(constant.contains(QStringLiteral("<name v=\"weight\"/><type v=\"mdl::float\"/><value v=\"0.5\"/>"))) << constant.toStdString();
    EXPECT_TRUE(constant.contains(QStringLiteral("<mdl_path v=\"mdl::anno::display_name(string)\"/><mdl_operands><mdloperandvalue><name v=\"name\"/><type v=\"mdl::string\"/><value v=\"Weight\"/>")))
        << constant.toStdString();
    EXPECT_TRUE(constant.contains(QStringLiteral("<mdl_path v=\"mdl::anno::soft_range(float,float)\"/>"))) << constant.toStdString();
}
