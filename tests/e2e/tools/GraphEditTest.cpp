// vornik-graph edit: undoable edits of compositing graphs through their controllers, and
// packages written after them that the real program reads.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace VornikTest;

namespace {

// chain.qlm, graph "g": input 10 -> levels 20 -> output 30; uniform 40 (colour); gradient
// map 50 (greyscale input "input1"); graph "other": uniform 110 -> output 120.
// instance.qlm: graph "g" with the float inputs "gain" (default 0.5) and "amount" (0.25);
// MDL graph "mat" holds node 210, an instance of g whose "gain" still holds the default and
// whose "amount" the user set to 0.75.
struct Edited
{
    RunResult run;
    QStringList created; // the uids of the "created" lines, in order
};

// A sandbox holding a copy of the editing fixtures.
class EditSandbox : public VornikSandbox
{
public:
    EditSandbox()
        : folder(copyData(QStringLiteral("qlm/editing")))
    {
    }
    QString fixture(const QString& name) const { return QDir(folder).filePath(name); }

private:
    QString folder;
};

Edited edit(const EditSandbox& sandbox, const QStringList& edits, const QString& fixture = QStringLiteral("chain.qlm"))
{
    const QString package = sandbox.fixture(fixture);
    Edited result{sandbox.run(QStringList{"edit", package} + edits, toolPath(QStringLiteral("vornik-graph"))), {}};
    const QRegularExpression createdLine(QStringLiteral("^created (\\d+)$"));
    for (const QString& line : result.run.lines())
        if (const QRegularExpressionMatch match = createdLine.match(line); match.hasMatch())
            result.created.append(match.captured(1));
    return result;
}

// The --print block of graph g, up to the next graph.
QStringList graphBlock(const QStringList& lines, qsizetype from = 0)
{
    QStringList block;
    for (qsizetype i = lines.indexOf(QStringLiteral("graph g comp"), from); i >= 0 && i < lines.size(); ++i) {
        if (!block.isEmpty() && lines.at(i).startsWith(QStringLiteral("graph ")))
            break;
        block.append(lines.at(i));
    }
    return block;
}

} // namespace

TEST(GraphEdit, AddedAndLinkedNodeIsWrittenAndUndoRestoresThePrint)
{
    const EditSandbox sandbox;
    const QString written = sandbox.path(QStringLiteral("e.qlm"));
    const QStringList edits{"--graph", "g", "--add-node", "blend", "--link", "10,@1,source", "--link", "40,@1,destination"};
    const Edited made = edit(sandbox, edits + QStringList{"--write", written});
    ASSERT_EQ(made.run.exitCode, 0) << made.run.err.toStdString();
    ASSERT_EQ(made.created.size(), 1) << made.run.out.toStdString();
    EXPECT_EQ(made.run.lines(), QStringList{"created " + made.created.front()});

    const RunResult read = sandbox.run({written}, toolPath(QStringLiteral("qlm-read")));
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QString blend = QStringLiteral("<uid v=\"%1\"/>").arg(made.created.front());
    const qsizetype at = read.out.indexOf(blend);
    ASSERT_GE(at, 0) << read.out.toStdString();
    // The node's element with the layout blanks taken out.
    const QString node = read.out.mid(at, read.out.indexOf(QStringLiteral("</compNode>"), at) - at).remove(QRegularExpression(QStringLiteral("(?<=>)\\s+")));
    EXPECT_TRUE(node.contains(QStringLiteral("<filter v=\"blend\"/>"))) << node.toStdString();
    EXPECT_TRUE(node.contains(QStringLiteral("<identifier v=\"source\"/><connRef v=\"10\"/>"))) << node.toStdString();
    EXPECT_TRUE(node.contains(QStringLiteral("<identifier v=\"destination\"/><connRef v=\"40\"/>"))) << node.toStdString();

    const Edited alone = edit(sandbox, {"--print"});
    const Edited undone = edit(sandbox, edits + QStringList{"--undo", "--undo", "--undo", "--print"});
    ASSERT_EQ(undone.run.exitCode, 0) << undone.run.err.toStdString();
    QStringList printed = undone.run.lines();
    printed.removeFirst(); // the "created" line
    EXPECT_EQ(printed, alone.run.lines());
    // Redo brings the node back with the uid it had.
    const Edited redone = edit(sandbox, edits + QStringList{"--undo", "--redo", "--print"});
    EXPECT_TRUE(graphBlock(redone.run.lines()).contains("node " + redone.created.front() + " blend"))
        << redone.run.out.toStdString();
}

TEST(GraphEdit, RemovalReconnectsAroundTheNodeOnlyWhenAsked)
{
    const EditSandbox sandbox;
    struct Case
    {
        QString argument;
        QString outputInput;
    };
    const Case cases[] = {{"20,reconnect", "  in inputNodeOutput <- 10"}, {"20", "  in inputNodeOutput"}};
    for (const Case& c : cases) {
        const Edited run = edit(sandbox, {"--graph", "g", "--remove-node", c.argument, "--print"});
        ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
        const QStringList block = graphBlock(run.run.lines());
        EXPECT_FALSE(block.join('\n').contains(QStringLiteral("node 20 "))) << c.argument.toStdString();
        const qsizetype output = block.indexOf(QStringLiteral("node 30 output"));
        ASSERT_GE(output, 0);
        EXPECT_EQ(block.value(output + 1), c.outputInput) << c.argument.toStdString();
    }
}

TEST(GraphEdit, ColourIntoGreyscaleIsRefusedOrConvertedAsOneUndoStep)
{
    const EditSandbox sandbox;
    const QStringList edits{"--graph", "g", "--add-node", "gradient", "--link", "40,@1,input1"};
    const Edited refused = edit(sandbox, edits + QStringList{"--print"});
    ASSERT_EQ(refused.created.size(), 1);
    EXPECT_TRUE(refused.run.lines().contains(
        QStringLiteral("refused --link 40,@1,input1: the types do not meet (0x1 into 0x2)")))
        << refused.run.out.toStdString();

    const Edited converted = edit(sandbox, QStringList{"--conversions"} + edits + QStringList{"--print", "--undo", "--print"});
    ASSERT_EQ(converted.run.exitCode, 0) << converted.run.err.toStdString();
    ASSERT_EQ(converted.created.size(), 2) << converted.run.out.toStdString();
    const QString gradient = converted.created.at(0);
    const QString conversion = converted.created.at(1);
    const QStringList lines = converted.run.lines();
    const QStringList linked = graphBlock(lines);
    const qsizetype at = linked.indexOf("node " + conversion + " grayscaleconversion");
    ASSERT_GE(at, 0) << converted.run.out.toStdString();
    EXPECT_EQ(linked.value(at + 1), QStringLiteral("  in input1 <- 40"));
    EXPECT_EQ(linked.value(linked.indexOf("node " + gradient + " gradient") + 1), "  in input1 <- " + conversion);
    // One undo takes the link and the conversion node back; the gradient node stays.
    const QStringList undone = graphBlock(lines, lines.indexOf(QStringLiteral("graph g comp")) + 1);
    EXPECT_FALSE(undone.join('\n').contains(conversion)) << undone.join('\n').toStdString();
    EXPECT_EQ(undone.value(undone.indexOf("node " + gradient + " gradient") + 1), QStringLiteral("  in input1"));
}

TEST(GraphEdit, TweakInputFromAParameterIsWrittenUnderItsName)
{
    const EditSandbox sandbox;
    const QString written = sandbox.path(QStringLiteral("t.qlm"));
    const Edited run = edit(sandbox, {"--graph", "g", "--tweak-from", "20,levelinmid", "--tweak-from", "20,levelinlow,low",
                                      "--move-node", "20,12.5,-3.25", "--write", written});
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
    EXPECT_EQ(run.run.out, QString());
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<identifier v=\"levelinmid\"/>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<identifier v=\"low\"/>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<gpos v=\"12.5 -3.25 0\"/>")));
}

TEST(GraphEdit, BadEditsAreRefusedAndTheRunGoesOn)
{
    const EditSandbox sandbox;
    const Edited run = edit(sandbox, {"--graph", "g", "--link", "999,20,input1", "--add-node", "nosuchfilter", "--link",
                                      "10,20,nosuchinput", "--add-node", "pkg:///g", "--unlink", "40,input1",
                                      "--remove-node", "@3", "--undo", "--add-node", "pkg:///other", "--print"});
    EXPECT_EQ(run.run.exitCode, 1) << "a refused edit fails the run";
    ASSERT_EQ(run.created.size(), 1);
    const QStringList expected{
        "refused --link 999,20,input1: no node 999",
        "refused --add-node nosuchfilter: unknown filter nosuchfilter",
        "refused --link 10,20,nosuchinput: no input nosuchinput on node 20",
        "refused --add-node pkg:///g: the instance would make a cycle",
        "refused --unlink 40,input1: no input input1 on node 40",
        "refused --remove-node @3: no node created as @3",
        "refused --undo: nothing to undo",
        "created " + run.created.front(),
    };
    EXPECT_TRUE(containsInOrder(run.run.lines(), expected)) << run.run.out.toStdString();
    // The graph of the same package is named through its "?himself" dependency.
    const QStringList block = graphBlock(run.run.lines());
    EXPECT_TRUE(std::any_of(block.begin(), block.end(), [&](const QString& line) {
        return line.startsWith("node " + run.created.front() + " instance pkg:///other?dependency=");
    })) << run.run.out.toStdString();
}

TEST(GraphEdit, FailuresAreOneLineAndExitCode1)
{
    const EditSandbox sandbox;
    const QString package = sandbox.fixture(QStringLiteral("chain.qlm"));
    const QString missingFolder = sandbox.path(QStringLiteral("nowhere/e.qlm"));
    const QString written = sandbox.path(QStringLiteral("e.qlm"));
    struct Case
    {
        QStringList arguments;
        QString line;
    };
    const Case cases[] = {
        {{"edit", package, "--graph", "nope"},
         QStringLiteral("vornik-graph: no compositing or MDL graph at nope in %1").arg(package)},
        {{"edit", package, "--graph", "g", "--write", missingFolder},
         QStringLiteral("vornik-graph: cannot write %1").arg(missingFolder)},
        // A package is not written without an edit it was asked for.
        {{"edit", package, "--graph", "g", "--add-node", "nosuchfilter", "--write", written},
         "refused --add-node nosuchfilter: unknown filter nosuchfilter\nvornik-graph: " + written +
             " is not written: an edit before was refused"},
        {{"edit", package, "--bogus"}, QStringLiteral("vornik-graph: unknown option --bogus")},
    };
    for (const Case& c : cases) {
        const RunResult run = sandbox.run(c.arguments, toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
        EXPECT_EQ((run.out + run.err).trimmed(), c.line);
    }
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_FALSE(QFileInfo::exists(written));
    const RunResult unreadable = sandbox.run({"edit", sandbox.path(QStringLiteral("absent.qlm"))}, toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.err.trimmed().count('\n'), 0) << unreadable.err.toStdString();
}

// A package whose dependencies are named through aliases opens as vornik opens it: qlm:// in
// the library, the other aliases from --qlm-alias, a later alias replacing an earlier one (the
// library's "qlm" among them); without the alias the dependency is missing and nothing is written.
TEST(GraphEdit, APackageOpensThroughTheAliasesVornikTakes)
{
    const VornikSandbox sandbox;
    const QDir folder(sandbox.copyData(QStringLiteral("qlm/control/alias")));
    const QString lib = "lib://" + folder.filePath(QStringLiteral("lib"));
    struct Case
    {
        const char* what;
        QStringList options;
        int exitCode;
    };
    const Case cases[] = {
        {"library and alias", {"--qlm-library", folder.filePath(QStringLiteral("library")), "--qlm-alias", lib}, 0},
        {"an alias replacing the library",
         {"--qlm-library", folder.filePath(QStringLiteral("lib")), "--qlm-alias",
          "qlm://" + folder.filePath(QStringLiteral("library")), "--qlm-alias", lib},
         0},
        {"no alias", {"--qlm-library", folder.filePath(QStringLiteral("library"))}, 1},
    };
    for (const Case& c : cases) {
        const QString written = sandbox.path(QString::fromLatin1(c.what) + QStringLiteral(".qlm"));
        const RunResult run = sandbox.run(QStringList{"edit", folder.filePath(QStringLiteral("al.qlm"))} + c.options +
                                              QStringList{"--write", written},
                                          toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(written), c.exitCode == 0) << c.what;
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.err.contains(QStringLiteral("dep.qlm"))) << c.what << ": " << run.err.toStdString();
        }
    }
}

TEST(GraphEdit, NewMdlGraphIsExportedAsAMaterialByTheProgram)
{
    const EditSandbox sandbox;
    const QString written = sandbox.path(QStringLiteral("e.qlm"));
    const Edited run = edit(sandbox, {"--new-mdl-graph", "mat", "--add-node", "mdl::color", "--link", "@2,@1,ior",
                                      "--print", "--write", written});
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
    ASSERT_EQ(run.created.size(), 2) << run.run.out.toStdString();
    const QStringList lines = run.run.lines();
    const qsizetype graph = lines.indexOf(QStringLiteral("graph mat mdl"));
    ASSERT_GE(graph, 0) << run.run.out.toStdString();
    EXPECT_TRUE(lines.value(graph + 1).startsWith("node " + run.created.at(0) + " definition mdl::material(bool,"));
    EXPECT_TRUE(lines.contains("  in ior <- " + run.created.at(1))) << run.run.out.toStdString();
    EXPECT_TRUE(lines.contains("node " + run.created.at(1) + " constant mdl::color")) << run.run.out.toStdString();

    const RunResult exported = sandbox.run({"qlm-pkg-export", written, "--od", sandbox.path(QStringLiteral("out"))});
    ASSERT_EQ(exported.exitCode, 0) << exported.out.toStdString();
    QFile module(sandbox.path(QStringLiteral("out/e.mdl")));
    ASSERT_TRUE(module.open(QIODevice::ReadOnly)) << exported.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(module.readAll()).contains(QStringLiteral("export material mat(")));
}

TEST(GraphEdit, RelocationIsWrittenAndUndoKeepsTheOldPath)
{
    const EditSandbox sandbox;
    struct Case
    {
        QStringList edits;
        QString filepath;
        QString format;
    };
    const Case cases[] = {
        {{"--relocate", "picture=textures/rock.TIF"}, "textures/rock.TIF", "TIF"},
        {{"--relocate", "picture=textures/rock.TIF", "--undo"}, "picture.png", "png"},
        {{"--relocate", "picture=noextension"}, "noextension", ""},
    };
    for (const Case& c : cases) {
        // Beside the package it edits, and in another folder, where the paths lead back to it.
        for (const QString& written :
             {sandbox.fixture(QStringLiteral("r.qlm")), sandbox.path(QStringLiteral("r.qlm"))}) {
            QFile::remove(written);
            const Edited run =
                edit(sandbox, c.edits + QStringList{"--set-resource", "picture:colorSpace=Linear", "--write", written});
            ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            // Written relative to the written package, so that it moves with its files.
            const QString folder = QFileInfo(written).dir() == QDir(sandbox.fixture(QString()))
                                       ? QString()
                                       : QStringLiteral("qlm/editing/");
            EXPECT_TRUE(text.contains(QStringLiteral("<filepath v=\"%1%2\"/>").arg(folder, c.filepath)))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("<format v=\"%1\"/>").arg(c.format))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("<colorSpace v=\"Linear\"/>")));
        }
    }
    const Edited refused =
        edit(sandbox, {"--relocate", "nothing=a.png", "--set-resource", "picture:cookedQuality=high", "--set-resource",
                       "picture:size=3", "--set-resource", "picture:colorSpace=sRBG"});
    EXPECT_EQ(refused.run.lines(),
              (QStringList{"refused --relocate nothing=a.png: no resource at nothing",
                           "refused --set-resource picture:cookedQuality=high: not a value of cookedQuality: high",
                           "refused --set-resource picture:size=3: unknown resource attribute size",
                           "refused --set-resource picture:colorSpace=sRBG: no colour space: sRBG (the known ones are "
                           "sRGB, Linear, Passthru, SNorm, NormalXYZLeft, NormalXYZRight, in any case)"}));
}

TEST(GraphProfile, TimesAreKeyedByTheGraphsOwnNodes)
{
    const EditSandbox sandbox;
    const RunResult run = sandbox.run({"profile", sandbox.fixture(QStringLiteral("chain.qlm")), "--graph", "g", "--size", "5", "5"},
                                      toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    const QStringList lines = run.lines();
    ASSERT_GE(lines.size(), 2) << run.out.toStdString();
    const QStringList graphNodes{"10", "20", "30", "40", "50"};
    std::vector<double> times;
    unsigned int previous = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QStringList parts = lines.at(i).split(' ');
        ASSERT_EQ(parts.size(), 3) << lines.at(i).toStdString();
        EXPECT_EQ(parts.at(0), QStringLiteral("node"));
        EXPECT_TRUE(graphNodes.contains(parts.at(1))) << lines.at(i).toStdString();
        EXPECT_GT(parts.at(1).toUInt(), previous) << "ascending uids";
        previous = parts.at(1).toUInt();
        times.push_back(parts.at(2).toDouble());
    }
    ASSERT_FALSE(times.empty());
    const QStringList summary = lines.last().split(' ');
    ASSERT_EQ(summary.size(), 6) << lines.last().toStdString();
    EXPECT_EQ(summary.at(0), QStringLiteral("total"));
    EXPECT_EQ(summary.at(3).toDouble(), *std::min_element(times.begin(), times.end()));
    EXPECT_EQ(summary.at(5).toDouble(), *std::max_element(times.begin(), times.end()));

    const RunResult notComp = sandbox.run({"profile", sandbox.fixture(QStringLiteral("chain.qlm")), "--graph", "picture"},
                                          toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(notComp.exitCode, 1);
    EXPECT_EQ(notComp.err.trimmed(), QStringLiteral("vornik-graph: not a compositing graph: picture"));
}

TEST(GraphEdit, QlmInstanceOfAnMdlGraphFollowsNewTweakInputs)
{
    const EditSandbox sandbox;
    const Edited run = edit(sandbox, {"--new-mdl-graph", "mat", "--add-node", "pkg:///g", "--graph", "g", "--tweak-from",
                                      "20,levelinmid", "--print", "--undo", "--print"});
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
    ASSERT_EQ(run.created.size(), 2) << run.run.out.toStdString();
    const QStringList lines = run.run.lines();
    const QString instance = "node " + run.created.at(1) + " qlminstance pkg:///g";
    const qsizetype first = lines.indexOf(instance);
    ASSERT_GE(first, 0) << run.run.out.toStdString();
    EXPECT_EQ(lines.mid(first + 1, 3),
              (QStringList{"  in $uvw", "  in $1", "  param levelinmid 0.5,0.5,0.5,0.5 default"}));
    // The undo of the tweak input takes the parameter back with it.
    const qsizetype second = lines.indexOf(instance, first + 1);
    ASSERT_GT(second, first);
    // The new MDL graph is the package's last item.
    EXPECT_EQ(lines.mid(second + 1), (QStringList{"  in $uvw", "  in $1"}));
}

TEST(GraphEdit, ConstantFromAParameterFeedsItAsOneUndoStep)
{
    const EditSandbox sandbox;
    const Edited run = edit(sandbox, {"--new-mdl-graph", "mat", "--constant-from", "@1,ior", "--print", "--undo", "--print"});
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
    ASSERT_EQ(run.created.size(), 2) << run.run.out.toStdString();
    const QStringList lines = run.run.lines();
    const QString constant = "node " + run.created.at(1) + " constant mdl::color";
    EXPECT_EQ(lines.count(constant), 1) << run.run.out.toStdString();
    EXPECT_EQ(lines.count("  in ior <- " + run.created.at(1)), 1);
    // The constant's own input is named after the parameter too; after the undo only the
    // root's unlinked ior is left.
    const qsizetype undone = lines.lastIndexOf(QStringLiteral("graph mat mdl"));
    ASSERT_GT(undone, 0);
    EXPECT_EQ(lines.mid(undone).count(QStringLiteral("  in ior")), 1);
    EXPECT_EQ(lines.mid(undone).count(constant), 0);
}

TEST(GraphEdit, NewMaterialRootTakesLinksIntoItsParts)
{
    const EditSandbox sandbox;
    const QString written = sandbox.path(QStringLiteral("e.qlm"));
    const Edited run = edit(sandbox, {"--new-mdl-graph", "mat,mdl_material", "--add-node", "mdl::material_surface(bsdf,material_emission)",
                                      "--link", "@2,@1,surface", "--print", "--write", written});
    ASSERT_EQ(run.run.exitCode, 0) << run.run.err.toStdString();
    ASSERT_EQ(run.created.size(), 2) << run.run.out.toStdString();
    EXPECT_TRUE(run.run.lines().contains("  in surface <- " + run.created.at(1))) << run.run.out.toStdString();
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<graph_definition_id v=\"mdl_material\"/>"))) << "the source definition is kept";
    // The root, the first node: thin_walled, surface, backface, ior, volume, geometry, hair.
    const qsizetype root = text.indexOf(QStringLiteral("<mdl_node>"));
    ASSERT_GE(root, 0);
    const QString rootNode = text.mid(root, text.indexOf(QStringLiteral("</mdl_node>"), root) - root);
    EXPECT_EQ(rootNode.count(QStringLiteral("<accept_connection v=\"1\"/>")), 7) << rootNode.toStdString();
}

TEST(GraphEdit, InstanceParametersStillHoldingTheDefaultFollowAChangedDefault)
{
    const EditSandbox sandbox;
    const Edited run = edit(sandbox, {"--graph", "mat", "--print", "--graph", "g", "--set-default", "amount=0.5", "--set-default",
                                      "gain=0.125", "--print", "--undo", "--print", "--set-default", "gain=loud"},
                            QStringLiteral("instance.qlm"));
    EXPECT_EQ(run.run.exitCode, 1) << "the refused last edit fails the run";
    QStringList params;
    for (const QString& line : run.run.lines())
        if (line.startsWith(QStringLiteral("  param ")))
            params.append(line);
    EXPECT_EQ(params, (QStringList{"  param gain 0.5 default", "  param amount 0.75", "  param gain 0.125 default",
                                   "  param amount 0.75", "  param gain 0.5 default", "  param amount 0.75"}));
    EXPECT_TRUE(run.run.lines().contains(QStringLiteral("refused --set-default gain=loud: 'loud' is not a value of the "
                                                        "parameter's type FLOAT1, which takes one number (0.5)")));
}

namespace {

// The fixture with every `from` replaced by `to`, written into the sandbox as `name`.
QString variant(const EditSandbox& sandbox, const QString& fixture, const QString& name,
                const std::vector<std::pair<QByteArray, QByteArray>>& edits)
{
    QByteArray text = fileBytes(sandbox.fixture(fixture));
    for (const auto& [from, to] : edits) {
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
    }
    QFile file(sandbox.fixture(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    return file.fileName();
}

// The text of the element of `tag` whose child is `marker`, layout blanks taken out.
QString elementWith(const QString& text, const QString& marker, const QString& tag)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return QString();
    const qsizetype start = text.lastIndexOf('<' + tag + '>', at);
    return text.mid(start, text.indexOf("</" + tag + '>', at) - start)
        .remove(QRegularExpression(QStringLiteral("(?<=>)\\s+")));
}

} // namespace

// What is written holds what was read and what was edited, nothing else: a --print between
// the edits changes nothing, a float is written as it was read, and a graph input made from a
// grey uniform keeps its grey.
TEST(GraphEdit, WrittenValuesAreTheValuesReadAndEdited)
{
    const EditSandbox sandbox;
    // The instance leaves "gain" to the graph's default; the uniform is a grey of 0.9.
    variant(
        sandbox, QStringLiteral("instance.qlm"), QStringLiteral("unset.qlm"),
        {{"<parameter><name v=\"gain\"/><value><float1 v=\"0.5\"/></value><is_default_value v=\"1\"/></parameter>", ""},
         {"<constantValueFloat1 v=\"0.25\"/>", "<constantValueFloat1 v=\"0.06\"/>"}});
    const QString printed = sandbox.path(QStringLiteral("printed.qlm"));
    const Edited run = edit(sandbox,
                            {"--graph", "mat", "--print", "--graph", "g", "--set-default", "gain=0.125",
                             "--set-default", "gain=0.3", "--write", printed},
                            QStringLiteral("unset.qlm"));
    ASSERT_EQ(run.run.exitCode, 0) << run.run.out.toStdString() << run.run.err.toStdString();
    const QString text = QString::fromUtf8(fileBytes(printed));
    // The instance's gain follows the last default, as it does without the --print.
    const QString gain = elementWith(text, QStringLiteral("<name v=\"gain\"/>"), QStringLiteral("parameter"));
    EXPECT_TRUE(gain.isEmpty() || gain.contains(QStringLiteral("<is_default_value v=\"1\"/>"))) << gain.toStdString();
    EXPECT_TRUE(gain.isEmpty() || gain.contains(QStringLiteral("<float1 v=\"0.3\"/>"))) << gain.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<constantValueFloat1 v=\"0.3\"/>")));
    // Values no edit touched are written as read.
    EXPECT_TRUE(text.contains(QStringLiteral("<constantValueFloat1 v=\"0.06\"/>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<float1 v=\"0.75\"/>")));
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("v=\"[^\"]*[0-9]{9}")))) << text.toStdString();

    variant(sandbox, QStringLiteral("chain.qlm"), QStringLiteral("grey.qlm"),
            {{"<filter v=\"uniform\"/><parameters/>",
              "<filter v=\"uniform\"/><parameters><parameter><name v=\"colorswitch\"/><paramValue><constantValueBool "
              "v=\"0\"/></paramValue></parameter><parameter><name v=\"outputcolor\"/><paramValue><constantValueFloat1 "
              "v=\"0.9\"/></paramValue></parameter></parameters>"}});
    const QString tweaked = sandbox.path(QStringLiteral("tweaked.qlm"));
    const Edited tweak = edit(sandbox, {"--graph", "g", "--tweak-from", "40,outputcolor", "--write", tweaked},
                              QStringLiteral("grey.qlm"));
    ASSERT_EQ(tweak.run.exitCode, 0) << tweak.run.out.toStdString() << tweak.run.err.toStdString();
    const QString input = elementWith(QString::fromUtf8(fileBytes(tweaked)),
                                      QStringLiteral("<identifier v=\"outputcolor\"/>"), QStringLiteral("paraminput"));
    EXPECT_TRUE(input.contains(QStringLiteral("<type v=\"256\"/>"))) << input.toStdString();
    EXPECT_TRUE(input.contains(QStringLiteral("<constantValueFloat1 v=\"0.9\"/>"))) << input.toStdString();
}

// An edit that cannot be made as asked is refused with what it takes, and nothing is written
// over the package read, by its own name or through a link to it.
TEST(GraphEdit, RefusalsNameWhatTheEditTakes)
{
    const EditSandbox sandbox;
    const QString package = sandbox.fixture(QStringLiteral("instance.qlm"));
    const QString chain = sandbox.fixture(QStringLiteral("chain.qlm"));
    const QByteArray before = fileBytes(package);
    const QString link = sandbox.path(QStringLiteral("link.qlm"));
    ASSERT_TRUE(QFile::link(package, link));
    // The uniform's colour made a FLOAT4 graph input first.
    const QStringList colourInput{"--graph", "g", "--tweak-from", "40,outputcolor"};
    const struct
    {
        QString package;
        QStringList edits;
        QString line;
    } rows[] = {
        {chain, colourInput + QStringList{"--set-default", "outputcolor=0.9"},
         "refused --set-default outputcolor=0.9: '0.9' is not a value of the parameter's type FLOAT4, which takes 4 "
         "numbers separated by commas, no spaces (0.9,0.9,0.9,1)"},
        {chain, colourInput + QStringList{"--set-default", "outputcolor=0.9 0.9 0.9 1"},
         "refused --set-default outputcolor=0.9 0.9 0.9 1: '0.9 0.9 0.9 1' is not a value of the parameter's type "
         "FLOAT4, which takes 4 numbers separated by commas, no spaces (0.9,0.9,0.9,1)"},
        {package,
         {"--graph", "g", "--set-default", "gain=loud"},
         "refused --set-default gain=loud: 'loud' is not a value of the parameter's type FLOAT1, which takes one "
         "number "
         "(0.5)"},
        {package,
         {"--graph", "g", "--set-default", "gain=0.125", "--write", package},
         "refused --write " + package + ": " + package +
             " is the package being edited, which is never written: write the edit to another file"},
        {package,
         {"--graph", "g", "--set-default", "gain=0.125", "--write", link},
         "refused --write " + link + ": " + link +
             " is the package being edited, which is never written: write the edit to another file"},
    };
    for (const auto& row : rows) {
        const RunResult run =
            sandbox.run(QStringList{"edit", row.package} + row.edits, toolPath(QStringLiteral("vornik-graph")));
        EXPECT_EQ(run.exitCode, 1) << row.edits.join(' ').toStdString();
        EXPECT_EQ(run.lines(), QStringList{row.line}) << run.out.toStdString() << run.err.toStdString();
    }
    // A vector in its form is taken.
    const QString written = sandbox.path(QStringLiteral("colour.qlm"));
    const RunResult taken =
        sandbox.run(QStringList{"edit", chain} + colourInput +
                        QStringList{"--set-default", "outputcolor=0.9,0.9,0.9,1", "--write", written},
                    toolPath(QStringLiteral("vornik-graph")));
    EXPECT_EQ(taken.exitCode, 0) << taken.out.toStdString() << taken.err.toStdString();
    EXPECT_TRUE(fileBytes(written).contains("<constantValueFloat4 v=\"0.9 0.9 0.9 1\"/>"));
    EXPECT_EQ(fileBytes(package), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}
