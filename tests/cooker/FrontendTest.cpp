// The cooker's front end over small packages: graph loading, nodes, parameters, inputs,
// outputs and presets, requested outputs and finalisation, and the content it refuses.

#include "cooker/Errors.h"
#include "cooker/frontend/Frontend.h"
#include "core/log/Log.h"
#include "data/xml/XmlDataReader.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/values/ConstantValues.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "tests/cooker/OpenPackage.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <boost/variant/get.hpp>

#include <gtest/gtest.h>

#include <memory>

using namespace Zelk;
using namespace Zelk::Cooker;
using namespace Zelk::Cooker::Detail;
namespace Content = Zelk::QLMData::Content;

namespace {

// A package read from its file text, in a packages list of its own (the data root).
using Fixtures::OpenPackage;
using Fixtures::readFixture;
using Fixtures::readPackage;

// A package "p" holding the graphs (XML of <graph> elements).
OpenPackage packageOf(const QString& graphs)
{
    // The argument is pasted right after the opening content tag, so it may hold resources beside
    // graphs, and the first graph given becomes item 0 of the package content, which some tests
    // rely on. Plain concatenation leaves percent signs in the XML untouched.
    return readPackage(QStringLiteral("<package><identifier v=\"p\"/><formatVersion v=\"1.1.0.202501\"/>"
                                      "<fileUID v=\"{p}\"/><versionUID v=\"1\"/><dependencies/><content>")
                       + graphs + QStringLiteral("</content></package>"));
}

// A graph "g" with the given inner XML (inputs, outputs, nodes...); the lists it leaves out
// are given empty.
QString graphXml(const QString& inner, const QString& identifier = QStringLiteral("g"))
{
    // Every graph gets uid 100 whatever its identifier, which is where names such as "icon100.png"
    // come from. The identifier is filled in before the inner XML is appended, so placeholders
    // there could not be replaced by accident.
    QString xml = QStringLiteral("<graph><identifier v=\"%1\"/><uid v=\"100\"/>").arg(identifier) + inner;
    // A list counts as present when its bare opening tag occurs in the inner XML. The closing
    // bracket belongs to the search text, so "<rootOutputs>" does not pass for "<root>". Missing
    // lists are appended after the inner XML, not in a fixed order.
    for (const char* list : {"paraminputs", "graphOutputs", "compNodes", "baseParameters", "root"})
        if (!inner.contains(QStringLiteral("<%1>").arg(QLatin1String(list))))
            xml += QStringLiteral("<%1/>").arg(QLatin1String(list));
    return xml + QStringLiteral("</graph>");
}

// The URL of a graph of the test package.
// The graph as messages name it: its URL without the package's id.
QString nameOf(const char* graph)
{
    return QStringLiteral("pkg:///%1").arg(QLatin1String(graph));
}

QString urlOf(const char* graph)
{
    return QStringLiteral("pkg:///%1?dependency=1").arg(QLatin1String(graph));
}

// Describes one link as the reading node sees it: its own input name, the uid of the node it reads
// and the uid of that node's output. Output 0 stands for the single output of the source.
QString connectionXml(const char* input, unsigned int source, unsigned int output = 0)
{
    return QStringLiteral("<connection><identifier v=\"%1\"/><connRef v=\"%2\"/><connRefOutput v=\"%3\"/></connection>")
        .arg(QLatin1String(input))
        .arg(source)
        .arg(output);
}

// A filter node of colour output: uid, filter identifier, connections and parameters XML.
QString filterXml(unsigned int uid, const char* filter, const QString& connections = {}, const QString& parameters = {},
                  unsigned int type = 1)
{
    // The node's one output gets the uid ten times the node's plus one, so node 3 has output 31;
    // connections in the tests spell these numbers out. The arg calls run one after the other and
    // rescan text already inserted, so the connections XML must not contain percent placeholders.
    // Parameters go in last and are not rescanned.
    return QStringLiteral("<compNode><uid v=\"%1\"/><connections>%2</connections>"
                          "<compOutputs><compOutput><uid v=\"%3\"/><comptype v=\"%4\"/></compOutput></compOutputs>"
                          "<compImplementation><compFilter><filter v=\"%5\"/><parameters>%6</parameters>"
                          "</compFilter></compImplementation></compNode>")
        .arg(uid)
        .arg(connections)
        .arg(uid * 10 + 1)
        .arg(type)
        .arg(QLatin1String(filter))
        .arg(parameters);
}

// Builds an output bridge that reads its source by the same numbering as the filter nodes: source
// 4 is read at output 41. The output argument is the uid of a graph output, so it has to match one
// made by graphOutputXml for the bridge to belong to it.
QString outputNodeXml(unsigned int uid, unsigned int output, unsigned int source)
{
    return QStringLiteral("<compNode><uid v=\"%1\"/><connections>%2</connections><compImplementation>"
                          "<compOutputBridge><output v=\"%3\"/></compOutputBridge></compImplementation></compNode>")
        .arg(uid)
        .arg(connectionXml("inputNodeOutput", source, source * 10 + 1))
        .arg(output);
}

// The uid is the one that an output bridge and a root output description refer to; the identifier
// is just the name of the output.
QString graphOutputXml(unsigned int uid, const char* identifier)
{
    return QStringLiteral("<graphoutput><identifier v=\"%1\"/><uid v=\"%2\"/></graphoutput>")
        .arg(QLatin1String(identifier))
        .arg(uid);
}

// A null relativeTo leaves the element out altogether, which is not the same as passing "0": for
// "outputsize" the left-out element is read as 2, while an explicit "0" stays 0.
QString parameterXml(const char* name, const QString& value, const char* relativeTo = nullptr)
{
    QString relative;
    if (relativeTo)
        relative = QStringLiteral("<relativeTo v=\"%1\"/>").arg(QLatin1String(relativeTo));
    // The three strings are substituted in one pass, so the value XML may itself contain percent
    // signs.
    return QStringLiteral("<parameter><name v=\"%1\"/>%2<paramValue>%3</paramValue></parameter>")
        .arg(QLatin1String(name), relative, value);
}

// Gives every test its own error collection, front end and log recorder. Member order matters: the
// front end is built on the error collection and therefore comes after it, which also means it is
// destroyed first.
struct FrontendTest : ::testing::Test
{
    Errors errors;
    // Held by the fixture and declared ahead of the front end, so requests a test stores here are
    // still there while the front end is destroyed.
    std::vector<RequestedOutput> requests;
    Frontend frontend{errors, 0};
    QSharedPointer<VornikTest::LogRecorder> log = QSharedPointer<VornikTest::LogRecorder>::create();
    // Declared last and so destroyed first: the recorder leaves the log before the fixture gives
    // up its pointer to it. What is only logged, and not recorded as an error, is checked through
    // this recorder.
    Core::Log::ScopedPushLogDelegate logGuard{log};

    // Texts of all levels in the order they were recorded; an empty list means that loading had
    // nothing at all to report.
    QStringList messages() const
    {
        QStringList result;
        for (const auto& error : errors.errors())
            result.append(error.message);
        return result;
    }
    // Matches the level exactly, not "at least": 1 picks the warnings and 2 the errors, so a test
    // can check that a fault was reported with the right weight.
    QStringList messagesOfLevel(int level) const
    {
        QStringList result;
        for (const auto& error : errors.errors())
            if (error.level == level)
                result.append(error.message);
        return result;
    }
    // Loads every graph of the package and finalises; the front end's result.
    bool load(const Content::Package& package)
    {
        // Finishing is skipped when loading has already failed. Tests that expect the second step
        // to fail call the two steps themselves, since the combined result would not tell which
        // one refused.
        return frontend.loadPackageContent(&package, package) && frontend.finishLoading(&package);
    }
    // Yields null for an unknown uid, where at() would throw. Many callers dereference the result
    // directly, which is right for uids that their own XML declares.
    static CompNodeStruct* node(const GraphStruct& graph, std::uint32_t uid)
    {
        const auto found = graph.nodeByUid.find(uid);
        return found == graph.nodeByUid.end() ? nullptr : found->second;
    }
    // Takes the base that graphs and nodes share, so the same helper looks up a graph's own
    // parameters and those of its nodes. A name that was not loaded gives null.
    static const ParamStruct* parameter(const ParametersBaseStruct& owner, const char* name)
    {
        return owner.findParameter(name);
    }
};

// Walks the whole result for one well-formed graph: its nodes, their links as direct pointers,
// typed parameter values and the output entry. The later tests each look at one departure from
// this picture.
TEST_F(FrontendTest, ChainFixtureLoadsAsResolvedGraph)
{
    const auto package = readFixture("chain.qlm");
    ASSERT_TRUE(load(*package));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    ASSERT_EQ(frontend.graphs().size(), 1u);
    const GraphStruct& graph = *frontend.graphs().front();
    EXPECT_EQ(graph.url, QStringLiteral("pkg:///chain?dependency=1"));
    // A graph loaded as part of a package counts as requested. One registered as a post filter
    // stays at 0, as the post filter test shows.
    EXPECT_EQ(graph.requested, 1);
    EXPECT_EQ(graph.finalized, 1);
    ASSERT_STREQ(graph.primaryInput, "background");

    // The expected list pins down order as well as content: nodes 1 to 4 are kept in that order
    // and there is no output bridge among them. Output bridges are reached through outputNodes
    // instead.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> uidsAndKinds;
    for (const auto& n : graph.nodes)
        uidsAndKinds.emplace_back(n->uid, n->kind);
    EXPECT_EQ(uidsAndKinds, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, CompNodeStruct::InputBridge},
                                                                                  {2, CompNodeStruct::FilterNode},
                                                                                  {3, CompNodeStruct::FilterNode},
                                                                                  {4, CompNodeStruct::FilterNode}}));
    EXPECT_EQ(node(graph, 1)->type, 1u); // the colour input's type
    ASSERT_EQ(graph.inputNodes.size(), 1u);

    const CompNodeStruct& blend = *node(graph, 4);
    ASSERT_EQ(blend.inputs.size(), 2u);
    // Connections have been turned into pointers at this stage: the uids of the file are gone
    // through nodeByUid, and a source is the very node object held by the same graph.
    EXPECT_EQ(blend.inputs[0].source, node(graph, 3));
    EXPECT_EQ(blend.inputs[1].source, node(graph, 1));
    const ParamStruct* mode = parameter(blend, "blendingmode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->type, 16u);
    // This form of boost::get throws when the variant holds another type, so the line checks the
    // stored type along with the number. Type 16 is held as an unsigned int, type 256 as a float.
    EXPECT_EQ(boost::get<unsigned int>(mode->value), 3u);
    EXPECT_EQ(mode->relativeTo, 0u);
    const ParamStruct* opacity = parameter(blend, "opacitymult");
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->type, 256u);
    EXPECT_FLOAT_EQ(boost::get<float>(opacity->value), 0.5f);

    ASSERT_EQ(graph.outputNodes.size(), 1u);
    const OutputNodeEntry& output = graph.outputNodes.front();
    ASSERT_TRUE(output.output);
    EXPECT_STREQ(output.output->identifier, "result");
    // Minus one marks an entry that comes from an output of the graph itself. Entries made for a
    // requested node output carry the id of that request here.
    EXPECT_EQ(output.requestedOutput, -1);
    EXPECT_EQ(output.node->inputs.back().source, &blend);

    const ParamStruct* size = parameter(graph, "outputsize");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->type, 32u);
    EXPECT_EQ(size->relativeTo, 0u);
}

// With option 0x20 each graph keeps its icon's PNG bytes and a file name "icon<uid>.<format>".
TEST(FrontendIcons, GraphIconsAreKeptOnlyWhenAsked)
{
    // The icon is made in memory, so the expected bytes are exactly those the encoder wrote and no
    // image file is needed.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "png"));
    // The string data is the PNG compressed with qCompress and then put in base64, while
    // datalength gives the size of the PNG before compression. A wrong order of the two steps
    // would not decode back to the PNG.
    const QString icon = QStringLiteral("<attributes><icon><datalength v=\"%1\"/><format v=\"png\"/>"
                                        "<strdata v=\"%2\"/></icon></attributes>")
                             .arg(png.size())
                             .arg(QString::fromLatin1(qCompress(png).toBase64()));
    // The second graph has no icon but the same uid 100, so it shows what an icon-less graph gets
    // when icons are asked for.
    const auto package = packageOf(graphXml(icon) + graphXml(QString(), QStringLiteral("plain")));
    // One run: the options given to the front end, which of the two graphs to look at, and the
    // icon data and file name expected there.
    struct Row
    {
        std::uint32_t options;
        std::size_t graph;
        std::string data, fileName;
    };
    // Built from pointer and length because PNG data contains zero bytes, at which a plain C
    // string would end.
    const std::string pngText(png.constData(), static_cast<std::size_t>(png.size()));
    // With 0x20, graph 0 gives its PNG and "icon100.png". Graph 1 gives no data but still a name,
    // "icon100.", because the format after the dot is empty. With 0x40, another option, even the
    // graph that has an icon keeps neither data nor name.
    for (const Row& row : {Row{0x20, 0, pngText, "icon100.png"}, Row{0x20, 1, "", "icon100."}, Row{0x40, 0, "", ""}}) {
        // Options are handed over at construction, so each row needs a front end of its own; the
        // package is only read and can be shared.
        Errors errors;
        Frontend frontend(errors, row.options);
        ASSERT_TRUE(frontend.loadPackageContent(package.get(), *package) && frontend.finishLoading(package.get()));
        ASSERT_EQ(frontend.graphs().size(), 2u);
        const GraphStruct& graph = *frontend.graphs()[row.graph];
        EXPECT_EQ(graph.iconData, row.data) << row.options << ' ' << row.graph;
        EXPECT_EQ(graph.iconFileName, row.fileName) << row.options << ' ' << row.graph;
    }
}

TEST_F(FrontendTest, ParameterRelativeToDuplicatesAndUnknownNames)
{
    // Covers the relativeTo cases side by side: left out, "0", "1", and "2" on a parameter that
    // does not follow it. Then come a repeated name and a name the filter does not have.
    const QString parameters = parameterXml("outputsize", "<constantValueInt2 v=\"8 8\"/>")
                               + parameterXml("format", "<constantValueInt1 v=\"1\"/>", "0")
                               + parameterXml("pixelratio", "<constantValueInt1 v=\"1\"/>", "1")
                               + parameterXml("outputcolor", "<constantValueFloat4 v=\"1 0 0 1\"/>", "2")
                               + parameterXml("outputcolor", "<constantValueFloat4 v=\"0 1 0 1\"/>")
                               + parameterXml("nosuchparameter", "<constantValueFloat v=\"1\"/>");
    const auto package = packageOf(graphXml("<compNodes>" + filterXml(1, "uniform", {}, parameters) + "</compNodes>"));
    ASSERT_TRUE(load(*package));
    const CompNodeStruct& uniform = *node(*frontend.graphs().front(), 1);

    // A parameter name and the relativeTo value it should have once loaded.
    struct Case
    {
        const char* name;
        std::uint32_t relativeTo;
    };
    // "outputsize" names no relativeTo and becomes 2; "format" and "pixelratio" keep the 0 and 1
    // they give. The first "outputcolor" asks for 2 and still ends up with 0, so the number in the
    // file is not taken over for every parameter.
    for (const Case& c : {Case{"outputsize", 2}, Case{"format", 0}, Case{"pixelratio", 1}, Case{"outputcolor", 0}}) {
        const ParamStruct* p = parameter(uniform, c.name);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->relativeTo, c.relativeTo) << c.name;
    }
    // The first of two equal names wins.
    const auto& colour = boost::get<Data::Vec<float, 4>>(parameter(uniform, "outputcolor")->value);
    // The first colour starts with 1 and the repeated one with 0, so this component tells which of
    // the two was kept.
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_FALSE(parameter(uniform, "nosuchparameter"));
    // Both faults are warnings and the parameter concerned is dropped, which is why the load above
    // succeeds. The parts of the duplicate message are separated by U+2028, not by a newline, so
    // the expected text has to use that character too.
    EXPECT_EQ(messagesOfLevel(1),
              (QStringList{"Duplicated parameter:\u2028   Parameter: outputcolor\u2028   From Graph: " + nameOf("g"),
                           "Node 1 of graph " + nameOf("g") + ": the filter 'uniform' has no parameter \"nosuchparameter\", which is left out (its default is used)"}));
    EXPECT_TRUE(messagesOfLevel(2).isEmpty());
}

TEST_F(FrontendTest, GraphInputsOutputsAndPresets)
{
    // Four inputs: a float with default and widget, one whose type 32768 is refused, a grayscale
    // image and a colour image. The single arg call puts the same empty widget in all three "%1"
    // places. The options "max" and "Max" differ in case alone, so that both the sorting and the
    // separate keys show.
    const QString inputs =
        QStringLiteral(
            "<paraminputs>"
            "<paraminput><identifier v=\"amount\"/><uid v=\"501\"/><type v=\"256\"/>"
            "<defaultValue><constantValueFloat1 v=\"0.25\"/></defaultValue>"
            "<defaultWidget><name v=\"slider\"/><options><option><name v=\"min\"/><value v=\"0\"/></option>"
            "<option><name v=\"max\"/><value v=\"1\"/></option><option><name v=\"Max\"/><value v=\"2\"/></option>"
            "</options></defaultWidget></paraminput>"
            "<paraminput><identifier v=\"path\"/><uid v=\"502\"/><type v=\"32768\"/>%1</paraminput>"
            "<paraminput><identifier v=\"mask\"/><uid v=\"503\"/><type v=\"2\"/>%1</paraminput>"
            "<paraminput><identifier v=\"tint\"/><uid v=\"504\"/><type v=\"1\"/>%1</paraminput>"
            "</paraminputs>")
            .arg(QStringLiteral("<defaultWidget><name v=\"\"/><options/></defaultWidget>"));
    const QString outputs = QStringLiteral("<graphOutputs>") + graphOutputXml(601, "first")
                            + graphOutputXml(602, "second") + QStringLiteral("</graphOutputs>");
    // One description fits output 602, none is given for 601, and one names 999, which no output
    // has. That yields the filled, the default and the orphan case in a single graph.
    const QString root = QStringLiteral(
        "<root><rootOutputs><rootOutput><output v=\"602\"/><format v=\"2\"/>"
        "<mipmaps v=\"3\"/><usertag v=\"tagged\"/></rootOutput>"
        "<rootOutput><output v=\"999\"/><format v=\"1\"/><usertag v=\"\"/></rootOutput></rootOutputs></root>");
    // The preset inputs all state type 0, so the loaded type has to come from the value. The
    // colour and the offset carry the same spot colour; what differs is that one value has three
    // components and the other two.
    const QString presets = QStringLiteral(
        "<qlmpresets><qlmpreset><label v=\"look\"/><presetinputs>"
        "<presetinput><type v=\"0\"/><uid v=\"1\"/><identifier v=\"name\"/><paramValue><constantValueString "
        "v=\"x\"/></paramValue>"
        "</presetinput>"
        "<presetinput><type v=\"0\"/><uid v=\"2\"/><identifier v=\"colour\"/><paramValue><constantValueFloat3 v=\"1 0 "
        "0\"/>"
        "</paramValue><spotColorInfo><spotColorBookId v=\"7\"/><spotColorId v=\"red\"/></spotColorInfo></presetinput>"
        "<presetinput><type v=\"0\"/><uid v=\"3\"/><identifier v=\"offset\"/><paramValue><constantValueFloat2 v=\"1 "
        "0\"/>"
        "</paramValue><spotColorInfo><spotColorBookId v=\"7\"/><spotColorId v=\"red\"/></spotColorInfo></presetinput>"
        "</presetinputs></qlmpreset></qlmpresets>");
    const auto package = packageOf(graphXml(inputs + outputs + root + presets));
    ASSERT_TRUE(load(*package));
    const GraphStruct& graph = *frontend.graphs().front();

    // The path input is refused but still counts for the positions of the later ones.
    std::vector<std::pair<std::uint32_t, int>> uidsAndIndexes;
    // The map is keyed by uid, while index is the place in the declared list: "amount" 0, "path"
    // 1, "mask" 2, "tint" 3. With "path" refused, index 1 is missing and the others do not move
    // up.
    for (const auto& [uid, input] : graph.inputs)
        uidsAndIndexes.emplace_back(uid, input->index);
    EXPECT_EQ(uidsAndIndexes, (std::vector<std::pair<std::uint32_t, int>>{{501, 0}, {503, 2}, {504, 3}}));
    // An error of level 2 is recorded here although the load returned true, so the return value
    // alone does not tell whether the content was free of errors.
    EXPECT_EQ(messagesOfLevel(2), QStringList{"Input type is unknown"});
    EXPECT_STREQ(graph.primaryInput, "mask"); // the first image input, grayscale or colour

    const ParamInputStruct& amount = *graph.inputs.at(501);
    EXPECT_EQ(amount.engineType, 0u);
    ASSERT_TRUE(amount.defaultValue);
    // The default was written as constantValueFloat1 and arrives with type 256, the same type the
    // input declares.
    EXPECT_EQ(amount.defaultValue->type, 256u);
    EXPECT_STREQ(amount.widget, "slider");
    ASSERT_EQ(amount.guiProperties.size(), 3u);
    EXPECT_STREQ(amount.guiProperties[0].first, "Max"); // byte order: upper case first
    EXPECT_STREQ(amount.guiProperties[1].first, "max");
    EXPECT_STREQ(amount.guiProperties[2].first, "min");

    ASSERT_EQ(graph.outputs.size(), 2u);
    // Output 601 has no root description and shows the defaults: format 0, one mipmap, and a null
    // user tag instead of an empty string.
    EXPECT_EQ(graph.outputs[0]->rootFormat, 0u);
    EXPECT_EQ(graph.outputs[0]->mipmaps, 1u);
    EXPECT_EQ(graph.outputs[0]->userTag, nullptr);
    EXPECT_EQ(graph.outputs[1]->rootFormat, 2u);
    EXPECT_EQ(graph.outputs[1]->mipmaps, 3u);
    EXPECT_STREQ(graph.outputs[1]->userTag, "tagged");
    // The index is the position in the graph's list of outputs, not in the list of root
    // descriptions, where 602 came first.
    EXPECT_EQ(graph.outputs[1]->index, 1u);
    // The description for output 999 goes to the log and not to the error collection; the level 2
    // list checked above has no entry for it.
    EXPECT_TRUE(log->texts().contains(QStringLiteral("Orphan root output description")));

    ASSERT_EQ(graph.presets.size(), 1u);
    const auto& presetInputs = graph.presets.front()->inputs;
    ASSERT_EQ(presetInputs.size(), 3u);
    // Type 0 in the file was replaced by the type of the string value, 0x4000, and the engine type
    // was derived to match: 6, where the float input above has 0.
    EXPECT_EQ(presetInputs[0]->type, 0x4000u);
    EXPECT_EQ(presetInputs[0]->engineType, 6u);
    EXPECT_EQ(presetInputs[1]->spotColor, 7);
    EXPECT_EQ(presetInputs[1]->spotColorName, "red");
    // The offset names book 7 and "red" just as the colour does, but as a two-component value it
    // keeps no spot colour: the number stays 0 and the name empty.
    EXPECT_EQ(presetInputs[2]->spotColor, 0);
    EXPECT_EQ(presetInputs[2]->spotColorName, "");
}

TEST_F(FrontendTest, InputBridgesTakeTheirInputsType)
{
    const QString widget = QStringLiteral("<defaultWidget><name v=\"\"/><options/></defaultWidget>");
    // The uid is used twice, as number and in the name, so input 501 is called "i501"; the
    // expected message further down lists exactly these pairs.
    const auto input = [&widget](unsigned int uid, unsigned int type) {
        return QStringLiteral("<paraminput><identifier v=\"i%1\"/><uid v=\"%1\"/><type v=\"%2\"/>").arg(uid).arg(type)
               + widget + QStringLiteral("</paraminput>");
    };
    // A bridge with one declared input value "x" on the input of that uid.
    const auto bridge = [](unsigned int uid, unsigned int entry) {
        // The entry is the uid of the graph input that the bridge stands for. Each bridge declares
        // the same value "x", so differences in the loaded inputValues come from the type of its
        // input.
        return QStringLiteral("<compNode><uid v=\"%1\"/><compImplementation><compInputBridge><entry v=\"%2\"/>"
                              "<parameters/></compInputBridge></compImplementation><inputValues><compInputValue>"
                              "<identifier v=\"x\"/><type v=\"256\"/></compInputValue></inputValues></compNode>")
            .arg(uid)
            .arg(entry);
    };
    // Bridges 1 to 3 point at a float, a colour and a string input in turn. Bridge 4 names 599,
    // which is not among the declared inputs.
    const auto package = packageOf(graphXml("<paraminputs>" + input(501, 256) + input(502, 1) + input(503, 0x4000)
                                            + "</paraminputs><compNodes>" + bridge(1, 501) + bridge(2, 502)
                                            + bridge(3, 503) + bridge(4, 599) + "</compNodes>"));
    ASSERT_TRUE(load(*package));
    const GraphStruct& graph = *frontend.graphs().front();
    // The uid of a bridge, the type it should take over and whether its declared value "x" should
    // survive.
    struct Case
    {
        std::uint32_t uid;
        std::uint32_t type;
        bool inputValues;
    };
    // Bridge 1 takes type 256 and bridge 3 type 0x4000, and both lose "x"; bridge 2 takes the
    // image type 1 and keeps it. Bridge 4 finds no input, so its type stays 0 and "x" is kept as
    // well.
    for (const Case& c : {Case{1, 256, false}, Case{2, 1, true}, Case{3, 0x4000, false}, Case{4, 0, true}}) {
        const CompNodeStruct* bridgeNode = node(graph, c.uid);
        ASSERT_TRUE(bridgeNode) << c.uid;
        EXPECT_EQ(bridgeNode->type, c.type) << c.uid;
        EXPECT_EQ(bridgeNode->inputValues.size(), c.inputValues ? 1u : 0u) << c.uid;
        // The filter is "bitmap" for the value bridges and the unresolved one too, so filter must
        // not be used to tell an image bridge from the rest.
        EXPECT_EQ(bridgeNode->filter->identifier, "bitmap") << c.uid;
    }
    // The bridge that names no known input is reported but not thrown out: both lists still hold
    // four nodes.
    EXPECT_EQ(graph.inputNodes.size(), 4u);
    EXPECT_EQ(graph.nodes.size(), 4u);
    EXPECT_EQ(log->texts().count(QStringLiteral("CompGraph: Input bridge type not allowed")), 1);
    // The message lists the declared inputs with uid and name, so it depends on the helper's
    // "i501" naming and on the order of the inputs. The load still returned true.
    EXPECT_EQ(messagesOfLevel(2), QStringList{"Node 4 of graph " + nameOf("g") + ": the input bridge names the input uid 599, "
                                              "which the graph does not declare: its inputs are "
                                              "501 ('i501'), 502 ('i502'), 503 ('i503')"});
}

TEST_F(FrontendTest, PassthroughBecomesZeroIntensityWarp)
{
    // The passthrough is connected twice under the same input name, to node 1 and then to node 2,
    // to see which of the two is used.
    const QString nodes = filterXml(1, "uniform") + filterXml(2, "uniform")
                          + filterXml(3, "passthrough", connectionXml("input", 1, 11) + connectionXml("input", 2, 21))
                          + outputNodeXml(9, 600, 3);
    const auto package = packageOf(graphXml("<graphOutputs>" + graphOutputXml(600, "out") + "</graphOutputs><compNodes>"
                                            + nodes + "</compNodes>"));
    ASSERT_TRUE(load(*package));
    const GraphStruct& graph = *frontend.graphs().front();
    const CompNodeStruct* passthrough = node(graph, 3);
    ASSERT_TRUE(passthrough);
    ASSERT_TRUE(passthrough->filter);
    EXPECT_EQ(passthrough->filter->identifier, "warp");
    // One input is left of the two: the first connection wins, and it moves from the name "input"
    // to "input1", the name the warp uses.
    ASSERT_EQ(passthrough->inputs.size(), 1u);
    EXPECT_STREQ(passthrough->inputs[0].identifier, "input1");
    EXPECT_EQ(passthrough->inputs[0].source, node(graph, 1));
    // The file gives this node no parameters; the intensity is added during the rewrite. At 0 the
    // warp displaces nothing, so the image comes through as it was.
    const ParamStruct* intensity = parameter(*passthrough, "intensity");
    ASSERT_TRUE(intensity);
    EXPECT_EQ(intensity->type, 256u);
    EXPECT_EQ(boost::get<float>(intensity->value), 0.0f);
    // The output still reads node 3 and not uniform 1 behind it, so the passthrough stays in the
    // chain as a node and is not bypassed.
    EXPECT_EQ(graph.outputNodes.front().node->inputs.back().source, passthrough);
}

// SVG nodes and the vector masks of blends load with their SVG resource resolved.
TEST_F(FrontendTest, SvgNodesAndVectorMasksLoadWithTheirResource)
{
    // A label for failure messages, the XML of node 7 and the name of its parameter that holds the
    // resource.
    struct Case
    {
        const char* label;
        QString node;
        const char* parameter;
    };
    const QString path = QStringLiteral("<constantValueString v=\"pkg:///shape\"/>");
    // The same resource path is given once to an "svg" node and once as the mask of a "blend",
    // under different parameter names; both have to end as a resource and not as a string.
    const Case cases[] = {
        {"svg", filterXml(7, "svg", {}, parameterXml("vectorresourcepath", path)), "vectorresourcepath"},
        {"vector mask", filterXml(7, "blend", {}, parameterXml("maskvectorresourcepath", path)),
         "maskvectorresourcepath"},
    };
    const QString resource =
        QStringLiteral("<resource><identifier v=\"shape\"/><uid v=\"300\"/><type v=\"svg\"/><format v=\"svg\"/>"
                       "<filepath v=\"shape.svg\"/></resource>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case has its own collection and front end; with the fixture's, the second case
        // would add a second graph and front() would still be the first.
        Errors caseErrors;
        Frontend caseFrontend(caseErrors, 0);
        const auto package = packageOf(graphXml("<compNodes>" + c.node + "</compNodes>") + resource);
        EXPECT_TRUE(caseFrontend.loadPackageContent(package.get(), *package));
        EXPECT_TRUE(caseFrontend.finishLoading(package.get()));
        EXPECT_EQ(caseErrors.highestLevel(), 0);
        const ParamStruct* value = parameter(*node(*caseFrontend.graphs().front(), 7), c.parameter);
        ASSERT_TRUE(value);
        // Given a pointer, boost::get returns null instead of throwing when another type is held.
        // The next check therefore looks at two things: that the value is a resource pointer, and
        // that this pointer is set.
        const auto* held = boost::get<std::shared_ptr<ResourceStruct>>(&value->value);
        ASSERT_TRUE(held && *held);
        EXPECT_EQ((*held)->type, "svg");
    }
}

// Bitmap, text, processor and distance nodes load with their resources resolved.
TEST_F(FrontendTest, ImageResourceTextAndProcessorNodesLoad)
{
    // An image and a font, each the target of one path parameter in the nodes below.
    const QString resources =
        QStringLiteral("<resource><identifier v=\"photo\"/><uid v=\"300\"/><type v=\"bitmap\"/><format v=\"png\"/>"
                       "<filepath v=\"photo.png\"/></resource>"
                       "<resource><identifier v=\"face\"/><uid v=\"301\"/><type v=\"font\"/><format v=\"ttf\"/>"
                       "<filepath v=\"face.ttf\"/></resource>");
    // Two pairs are linked: the distance node 3 reads the bitmap at output 11, and the passthrough
    // 6 reads the value processor 5 at output 51. Nodes 5 and 6 output type 256, which sets this
    // passthrough apart from the image one tested earlier.
    const QString nodes =
        filterXml(1, "bitmap", {}, parameterXml("bitmapresourcepath", "<constantValueString v=\"pkg:///photo\"/>"))
        + filterXml(2, "text", {}, parameterXml("fontdata", "<constantValueString v=\"pkg:///face\"/>"))
        + filterXml(3, "distance", connectionXml("mask", 1, 11), {}, 2) + filterXml(4, "pixelprocessor")
        + filterXml(5, "valueprocessor", {}, {}, 256) + filterXml(6, "passthrough", connectionXml("#input", 5, 51), {}, 256);
    const auto package = packageOf(graphXml("<compNodes>" + nodes + "</compNodes>") + resources);
    ASSERT_TRUE(frontend.loadPackageContent(package.get(), *package));
    ASSERT_TRUE(frontend.finishLoading(package.get()));
    EXPECT_TRUE(messagesOfLevel(2).isEmpty());
    const GraphStruct& graph = *frontend.graphs().front();
    // Node uid, parameter name and expected resource type: the path of the bitmap node must
    // resolve to the "bitmap" resource and that of the text node to the "font" resource.
    for (const auto& [uid, identifier, type] :
         {std::tuple{1u, "bitmapresourcepath", "bitmap"}, std::tuple{2u, "fontdata", "font"}}) {
        const ParamStruct* path = parameter(*node(graph, uid), identifier);
        ASSERT_TRUE(path) << identifier;
        const auto* resource = boost::get<std::shared_ptr<ResourceStruct>>(&path->value);
        ASSERT_TRUE(resource && *resource) << identifier;
        EXPECT_EQ((*resource)->type, type);
    }
    // A value passthrough is a value processor of its type reading "#input".
    const CompNodeStruct* passthrough = node(graph, 6);
    ASSERT_TRUE(passthrough && passthrough->filter);
    // The output type decides what a passthrough turns into: a colour one of type 1 became a warp,
    // this one of type 256 becomes a value processor.
    EXPECT_EQ(passthrough->filter->typeId, Zelk::QLMData::Desc::VALUEPROCESSOR);
    // The XML declares no input values for node 6, so this entry was made from its connection. The
    // map is keyed by the input name, including the hash sign.
    EXPECT_EQ(passthrough->inputValues.count("#input"), 1u);
}

TEST_F(FrontendTest, HostileConnectionsNeverCrash)
{
    // Blend 2 and levels 3 feed each other; levels 4 reads a node that does not exist.
    const QString nodes = filterXml(2, "blend", connectionXml("source", 3, 31))
                          + filterXml(3, "levels", connectionXml("input1", 2, 21))
                          + filterXml(4, "levels", connectionXml("input1", 42, 421)) + outputNodeXml(9, 600, 4);
    const auto package = packageOf(graphXml("<graphOutputs>" + graphOutputXml(600, "out") + "</graphOutputs><compNodes>"
                                            + nodes + "</compNodes>"));
    // Loading takes the graph as written, since connections are still plain uids here; the bad
    // ones come to light when finishing follows them.
    EXPECT_TRUE(frontend.loadPackageContent(package.get(), *package));
    EXPECT_FALSE(frontend.finishLoading(package.get()));
    // One line each, naming the node: the missing source first (found while resolving), then
    // the cycle.
    ASSERT_EQ(messagesOfLevel(2).size(), 2);
    EXPECT_EQ(messagesOfLevel(2).front(), "Node 4 of graph " + nameOf("g")
                                              + ": input \"input1\" is connected to node 42, which does not exist");
    // The uid is left open on purpose: both 2 and 3 lie on the cycle, and either would be a
    // correct place to report it.
    EXPECT_TRUE(messagesOfLevel(2).back().startsWith(QStringLiteral("Connection cycle through node ")));
    EXPECT_TRUE(messagesOfLevel(2).back().endsWith(" of graph " + nameOf("g")));
    const GraphStruct& graph = *frontend.graphs().front();
    // The input whose source is missing stays in the list with a null source, so code that walks
    // the inputs of a graph that failed to finish must check for null.
    EXPECT_EQ(node(graph, 4)->inputs[0].source, nullptr);
}

TEST_F(FrontendTest, AConnectionNamingAnOutputItsSourceLacksFailsWithOneLine)
{
    // Levels 3 reads uniform 2 by its output uid 21 (or 0, the single output); levels 4 names
    // output 99, which uniform 2 does not have.
    const QString nodes = filterXml(2, "uniform") + filterXml(3, "levels", connectionXml("input1", 2, 21))
                          + filterXml(5, "levels", connectionXml("input1", 2, 0))
                          + filterXml(4, "levels", connectionXml("input1", 2, 99)) + outputNodeXml(9, 600, 4);
    const auto package = packageOf(graphXml("<graphOutputs>" + graphOutputXml(600, "out") + "</graphOutputs><compNodes>"
                                            + nodes + "</compNodes>"));
    // As with a missing node, the unknown output is accepted while loading and refused on
    // finishing, once the outputs of the source are compared with the connection.
    EXPECT_TRUE(frontend.loadPackageContent(package.get(), *package));
    EXPECT_FALSE(frontend.finishLoading(package.get()));
    // Nodes 3 and 5, which read the same source by 21 and by 0, add no error. A single line also
    // shows that the output bridge reading node 4 is not blamed in turn.
    ASSERT_EQ(messagesOfLevel(2).size(), 1) << messagesOfLevel(2).join('\n').toStdString();
    EXPECT_EQ(messagesOfLevel(2).front(), "Node 4 of graph " + nameOf("g")
                                              + ": input \"input1\" is connected to output 99 of node 2, which has no "
                                                "output of that uid");
}

// Follows three requests on one graph: each must add its own output node while the graph's
// existing output bridge stays unused, and parameters are loaded just for the nodes the requests
// reach.
TEST_F(FrontendTest, RequestedNodeOutputsBecomeOutputNodes)
{
    // Input 1 -> levels 3 -> output bridge 9 (output 600); uniform 2 is not needed by any
    // request; requests: the levels (id 11), the output bridge (id 12), the input bridge (id 13).
    const QString inputNode = QStringLiteral(
        "<compNode><uid v=\"1\"/><compOutputs><compOutput><uid v=\"11\"/><comptype v=\"1\"/></compOutput>"
        "</compOutputs><compImplementation><compInputBridge><entry v=\"500\"/><parameters/></compInputBridge>"
        "</compImplementation></compNode>");
    // Input 500 is the image that input bridge 1 names as its entry.
    const QString inputs = QStringLiteral("<paraminputs><paraminput><identifier v=\"image\"/><uid v=\"500\"/>"
                                          "<type v=\"1\"/><defaultWidget><name v=\"\"/><options/></defaultWidget>"
                                          "</paraminput></paraminputs>");
    // The uniform and the levels are both given a parameter, so that the end of the test can
    // compare a node that is needed with one that is not.
    const QString nodes =
        inputNode + filterXml(2, "uniform", {}, parameterXml("outputcolor", "<constantValueFloat4 v=\"1 1 1 1\"/>"))
        + filterXml(3, "levels", connectionXml("input1", 1, 11),
                    parameterXml("levelinlow", "<constantValueFloat4 v=\"0 0 0 0\"/>"))
        + outputNodeXml(9, 600, 3);
    const auto package = packageOf(graphXml(inputs + "<graphOutputs>" + graphOutputXml(600, "out")
                                            + "</graphOutputs><compNodes>" + nodes + "</compNodes>"));
    const auto* graph = static_cast<const Content::Graph*>(package->content.at(0));
    // Finds a content node by uid, as requests are made from content nodes and not from loaded
    // ones. Both returns are cast to the same pointer type because the return type of the lambda
    // is deduced and must agree; an unknown uid gives null.
    const auto contentNode = [graph](std::uint32_t uid) {
        for (auto* item : graph->compNodes)
            if (static_cast<Content::CompNode*>(item)->uid.value() == uid)
                return static_cast<Content::CompNode*>(item);
        return static_cast<Content::CompNode*>(nullptr);
    };
    // Each request holds the path to a node, the uid of the output wanted and the id under which
    // the result is known. The levels are asked for output 31; the output bridge has no output of
    // its own and gets 0.
    requests = {{Data::NodeInstancePath(contentNode(3)), 31, 11},
                {Data::NodeInstancePath(contentNode(9)), 0, 12},
                {Data::NodeInstancePath(contentNode(1)), 11, 13}};
    // All requests are made before the one call to finishLoading, which then sees the full set
    // when it works out which nodes are needed.
    for (const RequestedOutput& request : requests)
        ASSERT_TRUE(frontend.loadNodeOutput(package.get(), request));
    ASSERT_TRUE(frontend.finishLoading(package.get()));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    const GraphStruct& loaded = *frontend.graphs().front();
    // Loaded only for node outputs: no graph output of its own is cooked.
    EXPECT_TRUE(loaded.outputs.empty());
    // Four entries from three requests: the graph's own output bridge comes first, followed by one
    // entry per request in the order they were made.
    ASSERT_EQ(loaded.outputNodes.size(), 4u);
    const OutputNodeEntry& bridge = loaded.outputNodes[0];
    EXPECT_EQ(bridge.node->kind, CompNodeStruct::OutputBridge);
    // The bridge was loaded but nobody asked for the graph output, so it carries the mark and
    // points to no output. Code that goes through outputNodes must expect a null output here.
    EXPECT_TRUE(bridge.node->hasFlag(UnrequestedMark));
    EXPECT_EQ(bridge.output, nullptr);

    const OutputNodeEntry& levels = loaded.outputNodes[1];
    EXPECT_EQ(levels.node->kind, CompNodeStruct::OutputRequestNode);
    // The uid is a constant reserved for made-up nodes and not one from the file; the request is
    // recognised by its id, 11, which appears in requestedOutput and in bridgeUid.
    EXPECT_EQ(levels.node->uid, RequestedOutputNodeUid);
    EXPECT_EQ(levels.requestedOutput, 11);
    EXPECT_EQ(levels.node->bridgeUid, 11u);
    EXPECT_EQ(levels.node->inputs.front().source, node(loaded, 3));
    // The request id is also written to the node that was asked for, so the link between levels 3
    // and its output node can be read from both ends.
    EXPECT_EQ(node(loaded, 3)->bridgeUid, 11u);

    // A copy of the output bridge keeps its uid and connection; the bridge stays as it was.
    const OutputNodeEntry& copy = loaded.outputNodes[2];
    EXPECT_NE(copy.node, bridge.node);
    EXPECT_EQ(copy.node->uid, 9u);
    EXPECT_EQ(copy.node->kind, CompNodeStruct::OutputRequestNode);
    // The copy does not take over the mark of the bridge it was made from; otherwise the requested
    // output would count as unrequested.
    EXPECT_FALSE(copy.node->hasFlag(UnrequestedMark));
    EXPECT_EQ(copy.node->inputs.back().source, node(loaded, 3));

    // An input bridge is read through a passthrough warp, at output 0.
    const OutputNodeEntry& input = loaded.outputNodes[3];
    // The chain is output node, then warp, then input bridge 1; reading the source of a source
    // below walks it backwards.
    const CompNodeStruct* passthrough = input.node->inputs.front().source;
    ASSERT_TRUE(passthrough);
    EXPECT_EQ(input.node->inputs.front().sourceOutputUid, 0u);
    EXPECT_EQ(passthrough->filter->identifier, "warp");
    EXPECT_EQ(passthrough->inputs.front().source, node(loaded, 1));
    // The inserted warp has a uid of its own and is registered in nodeByUid, so it is found like a
    // node that came from the file.
    EXPECT_EQ(loaded.nodeByUid.at(passthrough->uid), passthrough);

    // Deferred content: the levels is needed and has its parameters; the uniform has none.
    EXPECT_TRUE(parameter(*node(loaded, 3), "levelinlow"));
    // No request leads to uniform 2, as it feeds nothing. It is still present as a node, but its
    // "outputcolor" from the file was not loaded, so an empty parameter list does not mean that
    // the file had none.
    EXPECT_FALSE(node(loaded, 2)->hasFlag(NeededMark));
    EXPECT_TRUE(node(loaded, 2)->parameters.empty());
}

TEST_F(FrontendTest, NodeRequestAfterTheGraphIsFinalisedStillGetsItsOutputNode)
{
    const QString nodes =
        filterXml(1, "uniform") + filterXml(2, "levels", connectionXml("input1", 1, 11)) + outputNodeXml(9, 600, 2);
    const auto package = packageOf(graphXml("<graphOutputs>" + graphOutputXml(600, "out") + "</graphOutputs><compNodes>"
                                            + nodes + "</compNodes>"));
    const auto* graph = static_cast<const Content::Graph*>(package->content.at(0));
    // Loads the graph by itself first, so that its output 600 is a regular output before the node
    // request arrives. In the test before this one the graph was known through node requests alone
    // and kept no outputs.
    ASSERT_TRUE(frontend.loadGraphStruct(package.get(), *graph, false));
    // Item 0 is uniform 1, the first node in the XML; 11 is its output and 21 the id of the
    // request.
    const RequestedOutput request{Data::NodeInstancePath(graph->compNodes.itemAt(0)), 11, 21};
    ASSERT_TRUE(frontend.loadNodeOutput(package.get(), request));
    ASSERT_TRUE(frontend.finishLoading(package.get()));
    const GraphStruct& loaded = *frontend.graphs().front();
    // The request adds an entry behind the existing one and does not replace it or mark it as
    // unrequested.
    ASSERT_EQ(loaded.outputNodes.size(), 2u);
    EXPECT_TRUE(loaded.outputNodes[0].output); // the graph output stays
    EXPECT_EQ(loaded.outputNodes[1].requestedOutput, 21);
    EXPECT_EQ(loaded.outputNodes[1].node->inputs.back().source, node(loaded, 1));
}

TEST_F(FrontendTest, PostFilterGraphsAreSelectedByInputType)
{
    // The type of the input stays open as "%1", so the same graph can be made with a grayscale or
    // a float input.
    const QString image = QStringLiteral("<paraminputs><paraminput><identifier v=\"image\"/><uid v=\"500\"/>"
                                         "<type v=\"%1\"/><defaultWidget><name v=\"\"/><options/></defaultWidget>"
                                         "</paraminput></paraminputs>");
    const QString inputNode =
        QStringLiteral("<compNode><uid v=\"1\"/><compImplementation><compInputBridge><entry v=\"500\"/><parameters/>"
                       "</compInputBridge></compImplementation></compNode>");
    const QString body = "<graphOutputs>" + graphOutputXml(600, "out") + "</graphOutputs><compNodes>" + inputNode
                         + outputNodeXml(9, 600, 1) + "</compNodes>";
    // Both graphs have the same nodes and outputs and differ in the input type alone: 2 for "grey"
    // and 256 for "value".
    const auto package = packageOf(graphXml(image.arg(2) + body, "grey") + graphXml(image.arg(256) + body, "value"));
    ASSERT_TRUE(frontend.loadPostFilterGraph(package.get(), *package));
    // The grayscale input puts "grey" in the grayscale place. "value" fits neither place, and with
    // no graph that takes a colour image the colour place stays null.
    ASSERT_TRUE(frontend.grayscalePostFilter());
    EXPECT_EQ(frontend.grayscalePostFilter()->url, urlOf("grey"));
    EXPECT_FALSE(frontend.colorPostFilter());
    for (const auto& graph : frontend.graphs()) {
        // Choosing a post filter registers graphs without requesting or loading them, so the
        // chosen graph has no loaded content at this stage.
        EXPECT_EQ(graph->requested, 0);
        EXPECT_FALSE(graph->isLoaded());
    }

    // A second front end with its own errors, since the first already has a grayscale filter and
    // the count of one error should cover this attempt only.
    Errors otherErrors;
    Frontend other(otherErrors, 0);
    // A package whose one graph takes a float: there are graphs, but none that can filter an
    // image, and this counts as a failure and not as an empty result.
    const auto none = packageOf(graphXml(image.arg(256) + body, "value"));
    EXPECT_FALSE(other.loadPostFilterGraph(none.get(), *none));
    ASSERT_EQ(otherErrors.errors().size(), 1u);
    EXPECT_EQ(otherErrors.errors().front().message, QStringLiteral("No post filter graph found"));
    EXPECT_EQ(otherErrors.errors().front().level, 2);
}

TEST_F(FrontendTest, ResourceUrlsResolveToSharedResources)
{
    const QString resource = QStringLiteral("<resource><identifier v=\"picture\"/><uid v=\"300\"/><type v=\"bitmap\"/>"
                                            "<format v=\"png\"/><filepath v=\"picture.png\"/></resource>");
    // The path is given on an input bridge, as its "bitmapresourcepath" parameter. The URL is put
    // into the value first and the finished parameter then into the node.
    const auto bridge = [](unsigned int uid, const char* url) {
        return QStringLiteral("<compNode><uid v=\"%1\"/><compImplementation><compInputBridge><entry v=\"500\"/>"
                              "<parameters>%2</parameters></compInputBridge></compImplementation></compNode>")
            .arg(uid)
            .arg(parameterXml("bitmapresourcepath",
                              QStringLiteral("<constantValueString v=\"%1\"/>").arg(QLatin1String(url))));
    };
    const QString inputs = QStringLiteral("<paraminputs><paraminput><identifier v=\"image\"/><uid v=\"500\"/>"
                                          "<type v=\"1\"/><defaultWidget><name v=\"\"/><options/></defaultWidget>"
                                          "</paraminput></paraminputs>");
    // Bridges 1 and 2 use the same URL, to see whether they share the result. Bridge 3 names "g",
    // which exists but is the graph itself and not a resource.
    const auto package =
        packageOf(graphXml(inputs + "<compNodes>" + bridge(1, "pkg:///picture?dependency=1")
                           + bridge(2, "pkg:///picture?dependency=1") + bridge(3, "pkg:///g") + "</compNodes>")
                  + resource);
    ASSERT_TRUE(load(*package));
    const GraphStruct& graph = *frontend.graphs().front();
    const ParamStruct* first = parameter(*node(graph, 1), "bitmapresourcepath");
    const ParamStruct* second = parameter(*node(graph, 2), "bitmapresourcepath");
    ASSERT_TRUE(first && second);
    // The value was written as a string but the parameter has type 2, so the type comes from the
    // filter's description and the string was used just to find the resource.
    EXPECT_EQ(first->type, 2u);
    const auto& shared = boost::get<std::shared_ptr<ResourceStruct>>(first->value);
    // Comparing shared pointers compares addresses: both nodes hold the same object, not two equal
    // copies. A change made through one parameter would therefore show in the other.
    EXPECT_EQ(shared, boost::get<std::shared_ptr<ResourceStruct>>(second->value));
    EXPECT_EQ(shared->type, "bitmap");
    EXPECT_TRUE(shared->premultipliedAlpha);
    // A URL that names a graph: reported at the level the description asks for, no value.
    EXPECT_FALSE(parameter(*node(graph, 3), "bitmapresourcepath"));
    // The failed URL is a warning and the parameter is left out, so the graph loads all the same,
    // with node 3 lacking its path.
    EXPECT_EQ(messagesOfLevel(1), QStringList{"Invalid Url:\u2028   Url: pkg:///g\u2028   From Graph: " + nameOf("g")});
}

TEST_F(FrontendTest, FixturePackagesLoadOrFailAsExpected)
{
    // A fixture file, whether loading and finishing both succeed, and the highest level recorded
    // on the way.
    struct Case
    {
        const char* file;
        bool loads;
        int highestLevel;
    };
    // In this table a load fails exactly where the level reaches 2. "parameters.qlm" loads with a
    // warning, while "oversized.qlm" and "wrong_default.qlm" load without any record although they
    // sit among the hostile files.
    const Case cases[] = {
        {"shared.qlm", true, 0},
        {"bypass.qlm", true, 0},
        {"sizes.qlm", true, 0},
        {"filters.qlm", true, 0},
        {"stage2.qlm", true, 0},
        {"svg.qlm", true, 0},
        {"hostile/cycle.qlm", false, 2},
        {"hostile/missing.qlm", false, 2},
        {"hostile/parameters.qlm", true, 1},
        {"hostile/oversized.qlm", true, 0},
        {"hostile/wrong_default.qlm", true, 0},
        {"gradients.qlm", true, 0},
        {"fxmap.qlm", true, 0},
    };
    for (const Case& c : cases) {
        Errors caseErrors;
        Frontend caseFrontend(caseErrors, 0);
        const auto package = readFixture(c.file);
        const bool loaded =
            caseFrontend.loadPackageContent(package.get(), *package) && caseFrontend.finishLoading(package.get());
        EXPECT_EQ(loaded, c.loads) << c.file;
        EXPECT_EQ(caseErrors.highestLevel(), c.highestLevel) << c.file;
        // Holds for the failing packages too: a failed finish leaves the graphs in the front end,
        // so having graphs is no sign of success.
        EXPECT_FALSE(caseFrontend.graphs().empty()) << c.file;
    }
}

// A walk that called itself once per node would need a stack 100,000 calls deep here, so changes
// to marking, ordering or cycle search have to keep working with loops.
TEST_F(FrontendTest, LongChainsLoadWithoutRecursion)
{
    // 100,000 levels nodes in a chain, requested through the last node's output, so that the
    // deferred marking walks the whole chain; then one more connection closes a cycle.
    constexpr unsigned int count = 100000;
    // The package starts with an empty node list; the nodes are added as objects below, which
    // avoids writing and parsing a very large XML text.
    const auto package = packageOf(graphXml("<compNodes/>"));
    auto* graph = static_cast<Content::Graph*>(package->content.at(0));
    for (unsigned int uid = 1; uid <= count; ++uid) {
        auto* node = new Content::CompNode;
        node->uid.setValueWithoutHistory(uid);
        auto* output = new Content::CompOutput;
        // Same numbering as in the XML helpers: node 2 has output 21, and node 100,000 has output
        // 1,000,001, well within an unsigned int.
        output->uid.setValueWithoutHistory(uid * 10 + 1);
        output->comptype.setValueWithoutHistory(1);
        node->compOutputs.pushBackWithoutHistory(output);
        auto* filter = new Content::CompFilter;
        // Node 1 is a uniform, which starts the chain without an input; all the others are levels
        // reading their predecessor.
        filter->filter.setValueWithoutHistory(uid == 1 ? "uniform" : "levels");
        node->compImplementation.setValueWithoutHistory(filter);
        // Node 1 has nothing before it. Node 2 reads node 1 at output 11, node 3 reads node 2 at
        // output 21, and so on to the end.
        if (uid > 1) {
            auto* connection = new Content::Connection;
            connection->identifier.setValueWithoutHistory("input1");
            connection->connRef.setValueWithoutHistory(uid - 1);
            connection->connRefOutput.setValueWithoutHistory((uid - 1) * 10 + 1);
            node->connections.pushBackWithoutHistory(connection);
        }
        graph->compNodes.pushBackWithoutHistory(node);
    }
    auto* first = graph->compNodes.itemAt(0);
    const auto* last = graph->compNodes.itemAt(count - 1);
    // The request asks for the last node, so every other node is reached through it. It is made
    // once outside the loop and serves both rounds; the cast merely removes the const that was
    // added to the local pointer.
    std::vector<RequestedOutput> chainRequests{{Data::NodeInstancePath(const_cast<Content::CompNode*>(last)), 0, 5}};
    // The order of the rounds matters: the second adds a connection to the shared package and
    // never takes it away, so the chain without a cycle has to be tested first.
    for (const bool cyclic : {false, true}) {
        if (cyclic) {
            auto* back = new Content::Connection;
            back->identifier.setValueWithoutHistory("input1");
            // Node 1 now reads the last node, which reads back through the whole chain to node 1,
            // so the cycle spans all nodes and not just a few neighbours.
            back->connRef.setValueWithoutHistory(count);
            first->connections.pushBackWithoutHistory(back);
        }
        Errors chainErrors;
        Frontend chain(chainErrors, 0);
        ASSERT_TRUE(chain.loadNodeOutput(package.get(), chainRequests.front()));
        EXPECT_EQ(chain.finishLoading(package.get()), !cyclic);
        const GraphStruct& loaded = *chain.graphs().front();
        // The count is the same in both rounds: a cycle makes finishing fail but removes no nodes
        // from the loaded graph.
        EXPECT_EQ(loaded.nodes.size(), count);
        ASSERT_EQ(loaded.outputNodes.size(), 1u);
        EXPECT_EQ(loaded.outputNodes.front().node->kind, CompNodeStruct::OutputRequestNode);
        EXPECT_EQ(loaded.outputNodes.front().node->inputs.front().source, node(loaded, count));
        // Node 1 lies at the far end from the request, so its mark shows that marking went through
        // the whole chain. With the cycle it also shows that the walk ends instead of going round
        // again.
        EXPECT_TRUE(node(loaded, 1)->hasFlag(NeededMark));
        EXPECT_EQ(chainErrors.highestLevel(), cyclic ? 2 : 0);
    }
}

// A parameter-array cell holding the given parameters XML.
QString arrayCellXml(unsigned int uid, const QString& parameters)
{
    return QStringLiteral("<paramsArrayCell><uid v=\"%1\"/><parameters>%2</parameters></paramsArrayCell>")
        .arg(uid)
        .arg(parameters);
}

QString paramsArrayXml(const char* name, const QString& cells)
{
    // Every array gets uid 90, even two arrays within one node, so in these tests it is the name
    // that tells arrays apart.
    return QStringLiteral("<paramsArray><name v=\"%1\"/><uid v=\"90\"/><paramsArrayCells>%2</paramsArrayCells></paramsArray>")
        .arg(QLatin1String(name), cells);
}

// A filter node whose compFilter also holds the given arrays or parametrisation graphs XML.
QString filterWithXml(unsigned int uid, const char* filter, const QString& connections, const QString& parameters,
                      const QString& extra)
{
    // The extra XML is placed just before the closing tag, beside the parameters element and not
    // inside it. The replacement applies to each such tag, which is right as filterXml writes one
    // per node.
    QString xml = filterXml(uid, filter, connections, parameters);
    return xml.replace(QStringLiteral("</compFilter>"), extra + QStringLiteral("</compFilter>"));
}

// An empty value or position leaves that parameter out of the cell, which is how the tests make
// incomplete keys.
QString gradientCellXml(unsigned int uid, const QString& position, const QString& value)
{
    QString parameters = value.isEmpty() ? QString() : parameterXml("value", value);
    if (!position.isEmpty())
        parameters += parameterXml("position", "<constantValueFloat1 v=\"" + position + "\"/>");
    return arrayCellXml(uid, parameters);
}

// Position and the two handles are pairs of numbers given as text. The flag for a broken left
// handle is written only when set, so unbroken points have no such parameter at all.
QString curvePointXml(unsigned int uid, const char* position, const char* left, const char* right, bool leftBroken)
{
    const auto float2 = [](const char* value) {
        return QStringLiteral("<constantValueFloat2 v=\"%1\"/>").arg(QLatin1String(value));
    };
    QString parameters = parameterXml("position", float2(position)) + parameterXml("left", float2(left)) +
                         parameterXml("right", float2(right));
    if (leftBroken)
        parameters += parameterXml("isLeftBroken", QStringLiteral("<constantValueBool v=\"1\"/>"));
    return arrayCellXml(uid, parameters);
}

TEST_F(FrontendTest, GradientKeysAreSortedWithDefaultsForBadCells)
{
    const QString cells =
        gradientCellXml(1, "0.8", "<constantValueFloat4 v=\"0.1 0.2 0.3 1\"/>") +
        gradientCellXml(2, "0.2", "<constantValueFloat3 v=\"1 1 1\"/>") + // not a float4: (0, 0, 0, 0)
        gradientCellXml(3, {}, "<constantValueFloat4 v=\"1 1 1 1\"/>") +   // no position: skipped
        gradientCellXml(4, "0", {});
    // The same cells are offered under two names. Only "gradientrgba" is an array that the
    // gradient knows, so whatever is loaded or logged per cell should appear once and not twice.
    const QString arrays = "<paramsArrays>" + paramsArrayXml("stops", cells) + paramsArrayXml("gradientrgba", cells) +
                           "</paramsArrays>";
    // Gradient 2 gets the arrays and gradient 3 none at all, the second to show the keys used as a
    // fallback.
    const auto package = packageOf(graphXml(
        "<compNodes>" + filterXml(1, "uniform") + filterWithXml(2, "gradient", connectionXml("input1", 1, 11), {}, arrays) +
        filterWithXml(3, "gradient", connectionXml("input1", 1, 11), {}, {}) + "</compNodes>"));
    ASSERT_TRUE(load(*package));
    const GraphStruct& graph = *frontend.graphs().front();

    const GradientStruct* gradient = node(graph, 2)->gradient.get();
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->owner, node(graph, 2));
    std::vector<float> positions;
    for (const GradientNodeKey& key : gradient->keys)
        positions.push_back(key.position);
    // The file order is 0.8, 0.2, no position, 0. The cell without a position is dropped and the
    // rest are sorted, giving 0, 0.2 and 0.8; the cell at 0 is kept although it has no value.
    EXPECT_EQ(positions, (std::vector<float>{0.0f, 0.2f, 0.8f}));
    EXPECT_EQ(std::vector<float>(gradient->keys[1].value, gradient->keys[1].value + 4),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    // The last key is the first cell of the file, so the colour moved along with its position when
    // the keys were sorted.
    EXPECT_EQ(std::vector<float>(gradient->keys[2].value, gradient->keys[2].value + 4),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(gradient->keys[2].midpoint, 0.0f); // no "midpoint" cell parameter
    const QStringList logged = log->texts();
    EXPECT_EQ(logged.count(QStringLiteral("Unknown gradient array")), 1);
    // One entry for the one cell without a position. The "stops" array holds the same cell, so a
    // count of two would mean that its cells were read despite the unknown name.
    EXPECT_EQ(logged.count(QStringLiteral("Bad gradient position")), 1);

    // Without any key cell: black to white.
    const GradientStruct* fallback = node(graph, 3)->gradient.get();
    ASSERT_TRUE(fallback);
    // Opaque black at position 0 and white at position 1, so a gradient without keys still has two
    // ends to blend between.
    ASSERT_EQ(fallback->keys.size(), 2u);
    EXPECT_EQ(fallback->keys[0].position, 0.0f);
    EXPECT_EQ(fallback->keys[0].value[3], 1.0f);
    EXPECT_EQ(fallback->keys[1].position, 1.0f);
    EXPECT_EQ(fallback->keys[1].value[0], 1.0f);
    // Unknown arrays and bad cells go to the log alone; they neither stop the load nor raise the
    // error level.
    EXPECT_TRUE(messagesOfLevel(2).isEmpty()) << messagesOfLevel(2).join('|').toStdString();
}

TEST_F(FrontendTest, CurveChannelsAreSortedAndBrokenHandlesFollowTheirPoint)
{
    // The red channel gets two points out of order, the second with a broken left handle. The
    // array named "curve" belongs to no channel and should be refused.
    const QString arrays =
        "<paramsArrays>" +
        paramsArrayXml("curvered", curvePointXml(1, "0.9 1", "0.8 1", "1 1", false) +
                                       curvePointXml(2, "0.1 0.2", "0 0", "0.3 0.3", true)) +
        paramsArrayXml("curve", curvePointXml(3, "0.5 0.5", "0 0", "1 1", false)) + "</paramsArrays>";
    // Both curve nodes ask to be exposed; the one difference that matters is that node 2 has an
    // input and node 3 has none.
    const QString expose = parameterXml("exposecurve", QStringLiteral("<constantValueBool v=\"1\"/>"));
    const auto package = packageOf(graphXml(
        "<compNodes>" + filterXml(1, "uniform") + filterWithXml(2, "curve", connectionXml("input1", 1, 11), expose, arrays) +
        filterWithXml(3, "curve", {}, expose, {}) + "</compNodes>"));
    ASSERT_TRUE(load(*package));
    const GraphStruct& graph = *frontend.graphs().front();

    const CurveStruct* curve = node(graph, 2)->curve.get();
    ASSERT_TRUE(curve);
    EXPECT_FALSE(curve->exposed) << "a connected curve is applied, not exposed";
    // Red is missing from this list as the one channel with points. The point of the refused array
    // must not turn up in any of these.
    for (int channel : {0, 2, 3, 4})
        EXPECT_TRUE(curve->channels[channel].empty()) << channel;
    const auto& red = curve->channels[CurveStruct::Red];
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0].position, std::make_pair(0.1f, 0.2f));
    // The file puts this handle at (0, 0), but it is flagged as broken, so it is moved onto the
    // point itself, (0.1, 0.2). The right handle has no flag and keeps its (0.3, 0.3).
    EXPECT_EQ(red[0].left, red[0].position);
    EXPECT_EQ(red[0].right, std::make_pair(0.3f, 0.3f));
    // The point at 0.9 was written first and now comes second. Its left handle is not broken and
    // stays at the (0.8, 1) of the file.
    EXPECT_EQ(red[1].left, std::make_pair(0.8f, 1.0f));
    EXPECT_EQ(log->texts().count(QStringLiteral("Invalid curve array")), 1);
    ASSERT_TRUE(node(graph, 3)->curve);
    EXPECT_TRUE(node(graph, 3)->curve->exposed);
}

TEST_F(FrontendTest, ParametrizationGraphsLinkNodesDataAndRoot)
{
    // Makes one set of values for an FX-map: a uid for nodes to refer to, a type and optional
    // parameters.
    const auto data = [](unsigned int uid, const char* type, const QString& parameters = {}) {
        return QStringLiteral("<paramsGraphData><uid v=\"%1\"/><type v=\"%2\"/><parameters>%3</parameters></paramsGraphData>")
            .arg(uid)
            .arg(QLatin1String(type), parameters);
    };
    // Makes one node of an FX-map. It refers to its values by their uid and to other nodes by
    // connections, which here name a node without an output.
    const auto fxNode = [](unsigned int uid, const char* type, unsigned int dataUid, const QString& connections = {}) {
        return QStringLiteral("<paramsGraphNode><uid v=\"%1\"/><type v=\"%2\"/><data v=\"%3\"/><connections>%4</connections>"
                              "</paramsGraphNode>")
            .arg(uid)
            .arg(QLatin1String(type))
            .arg(dataUid)
            .arg(connections);
    };
    // The root is given by the uid of a node, and nothing in this helper checks that such a node
    // exists, so faulty maps can be built too.
    const auto graphOf = [](const char* name, unsigned int root, const QString& datas, const QString& nodes) {
        return QStringLiteral("<paramsGraph><name v=\"%1\"/><uid v=\"1\"/><rootnode v=\"%2\"/><paramsGraphDatas>%3"
                              "</paramsGraphDatas><paramsGraphNodes>%4</paramsGraphNodes></paramsGraph>")
            .arg(QLatin1String(name))
            .arg(root)
            .arg(datas, nodes);
    };
    // Root 30 (quadrant) reads switch 20 on "output1" and a missing node on "output0"; switch 20
    // names data 99, which does not exist; data and node of type "__main__" are refused.
    const QString first = graphOf(
        "first", 30,
        data(12, "markov2") + data(11, "paramset", parameterXml("patterntype", "<constantValueInt1 v=\"3\"/>")) +
            data(13, "__main__"),
        fxNode(30, "paramset", 11, connectionXml("output1", 20) + connectionXml("output0", 77)) +
            fxNode(20, "markov2", 99) + fxNode(40, "__main__", 12));
    // The root is node 5 while the map holds node 30 alone, so the whole map should be refused.
    const QString rootless = graphOf("rootless", 5, data(11, "paramset"), fxNode(30, "paramset", 11));
    // Correct in itself, with root and values in place; it fails for the sole reason that the node
    // already has an FX-map by then.
    const QString second = graphOf("second", 30, data(11, "paramset"), fxNode(30, "paramset", 11));
    // The order is part of the test: "rootless" comes first and is refused, so it must not take up
    // the single place, which goes to "first" and is then closed to "second".
    const auto package = packageOf(graphXml(
        "<compNodes>" + filterWithXml(1, "fxmaps", {}, {}, "<paramsGraphs>" + rootless + first + second + "</paramsGraphs>") +
        "</compNodes>"));
    // The load returns true although six errors of level 2 are checked below, so a caller must
    // look at the error level as well as at this result.
    ASSERT_TRUE(load(*package));
    const GraphStruct& graph = *frontend.graphs().front();
    CompNodeStruct& fxmaps = *node(graph, 1);
    ASSERT_EQ(fxmaps.fxMap.size(), 1u);
    const FxMapStruct& fxMap = *fxmaps.fxMap.front();
    EXPECT_STREQ(fxMap.graphName, "first");
    // Three sets of values and three nodes were given. Values 13 and node 40 are dropped for their
    // type, leaving two of each; the rest of the map is kept.
    ASSERT_EQ(fxMap.datas.size(), 2u);
    ASSERT_EQ(fxMap.fxNodes.size(), 2u);
    const FxMapNodesStruct* root = fxMap.root;
    ASSERT_TRUE(root);
    EXPECT_EQ(root->uid, 30);
    ASSERT_TRUE(root->data);
    // The uid in the file has become a pointer to the values themselves, so the parameters are
    // reached through the node without another lookup.
    EXPECT_EQ(root->data->uid, 11);
    ASSERT_TRUE(root->data->findParameter("patterntype"));
    ASSERT_EQ(root->inputs.size(), 2u); // sorted by identifier
    EXPECT_STREQ(root->inputs[0].identifier, "output0");
    // Node 77 does not exist. The input is kept with a null source, so a walk over the map has to
    // check each source before following it.
    EXPECT_EQ(root->inputs[0].source, nullptr);
    EXPECT_STREQ(root->inputs[1].identifier, "output1");
    ASSERT_TRUE(root->inputs[1].source);
    EXPECT_EQ(root->inputs[1].source->uid, 20);
    // Node 20 named the missing values 99 and is still part of the map, with no values attached; a
    // null here does not mean the node was dropped.
    EXPECT_EQ(root->inputs[1].source->data, nullptr);

    // Each fault is named with its node, FX-map and entry, and fails the cook.
    const QStringList failures = messagesOfLevel(2);
    // Each text is looked up as a part of a message, since the full line also names the graph
    // node. The number is how many messages should contain it.
    for (const auto& [text, count] : std::vector<std::pair<const char*, int>>{
             {"FX-map 'first': values 13 has the type '__main__', which is no FX-map node type: the types are "
              "'paramset', ",
              1},
             {"FX-map 'first': node 40 has the type '__main__', which is no FX-map node type", 1},
             {"FX-map 'first': node 20 reads the values 99, which the FX-map does not hold", 1},
             {"FX-map 'first': node 30 links node 77 into \"output0\", which the FX-map does not hold", 1},
             {"FX-map 'rootless': the root node 5 is none of the FX-map's nodes", 1},
             {"FX-map 'second': the node holds a second FX-map: an FX-map node holds one", 1}})
        EXPECT_EQ(failures.filter(QString::fromLatin1(text)).size(), count)
            << text << " in " << failures.join('|').toStdString();
    // The total equals the number of texts above, so no fault is reported twice and no further
    // error slips in unnoticed.
    EXPECT_EQ(failures.size(), 6) << failures.join('|').toStdString();
    EXPECT_EQ(failures.filter(QStringLiteral("Node 1 of graph ")).size(), 6) << failures.join('|').toStdString();
}

} // namespace
