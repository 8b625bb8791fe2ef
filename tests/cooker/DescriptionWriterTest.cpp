// The assembly description: its text byte for byte, the XMP packets and "metadata.json" with
// their resource files, and the description read back by the package reader.
#include "AssemblyWriterFixture.h"

#include "cooker/writers/AssemblyQueries.h"
#include "cooker/writers/DescriptionText.h"
#include "cooker/writers/DescriptionWriter.h"
#include "cooker/writers/XmpWriter.h"
#include "core/messages/Msg.h"
#include "data/xml/XmlDataReader.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/values/ParamInput.h"
#include "package/io/description/QLMASMDescription.h"
#include "package/io/description/QLMASMDocumentReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <sstream>

using namespace Zelk::Cooker::Detail;
using namespace WriterTest;
namespace Content = Zelk::QLMData::Content;

namespace {

// A package whose graph "g" carries metadata on itself, its input "amount" and its output
// "out"; the package's own metadata is added per test.
const char* const describedPackageXml =
    R"(<package><identifier v="p"/><formatVersion v="1.1.0.202501"/><fileUID v="{p}"/><versionUID v="1"/><dependencies/>)"
    R"(<content><graph><identifier v="g"/><uid v="100"/>)"
    R"(<paraminputs><paraminput><identifier v="amount"/><uid v="500"/><isConnectable v="0"/><type v="256"/>)"
    R"(<defaultValue><constantValueFloat1 v="0"/></defaultValue><defaultWidget><name v=""/><options/></defaultWidget>)"
    R"(<metadata><treestr><name v="unit"/><value v="cm"/></treestr></metadata></paraminput></paraminputs>)"
    R"(<graphOutputs><graphoutput><identifier v="out"/><uid v="600"/>)"
    R"(<metadata><treestr><name v="role"/><value v="base"/></treestr></metadata></graphoutput></graphOutputs>)"
    R"(<compNodes/><baseParameters/><root/>)"
    R"(<metadata><treestr><name v="origin"/><value v="a&lt;b"/></treestr></metadata></graph></content></package>)";

class Description : public AssemblyWriterFixture
{
protected:
    // Uses root's common parameters, which the base fixture has built by the time this member is
    // initialised.
    GraphStruct graph{root->commonParameters};
    // Each output is allocated on its own, so the references handed out by describeOutput() stay
    // valid while the vector grows.
    std::vector<std::unique_ptr<GraphOutputStruct>> outputs;
    std::vector<std::unique_ptr<PresetStruct>> ownedPresets;

    Description()
    {
        // Appears as pkgurl of the inputs in the global section.
        root->url = QStringLiteral("static");
        graph.url = QStringLiteral("pkg:///lib/g?dependency=7");
    }

    GraphOutputStruct& describeOutput(CompNodeStruct& node, uint32_t uid, uint32_t engineType, uint64_t index)
    {
        outputs.push_back(std::make_unique<GraphOutputStruct>());
        GraphOutputStruct& output = *outputs.back();
        output.graph = &graph;
        output.uid = uid;
        output.engineType = engineType;
        output.index = index;
        // Ties the description to an output node that reads the given node. Without it the writer
        // would have no image or value behind the output.
        addOutput(node, uid, &output);
        return output;
    }

    ParamInputStruct& graphInput(uint32_t uid, uint32_t engineType, const char* identifier, int index)
    {
        ParamInputStruct& input = addInput(uid, engineType, identifier);
        // Places the input in this graph's section. An input made by addInput alone, such as
        // "$time", is written in the global section.
        input.graph = &graph;
        input.index = index;
        return input;
    }

    std::string describe(ExternalFiles* files = nullptr,
                         const Zelk::Data::DataPointerBox<Content::Package>& package = {})
    {
        std::ostringstream text;
        // 1234 becomes the asmuid attribute and 42 the cookerbuild attribute, which is left out in
        // deterministic mode.
        ExternalFiles written = writeDescription(text, *root, context, package, 1234, 42);
        if (files)
            *files = std::move(written);
        return text.str();
    }
};

// A package in a packages list (the data root), read from XML.
struct OpenPackage
{
    explicit OpenPackage(const char* xml)
    {
        package = new Content::Package;
        // The package enters the list before it is read, so it already hangs under a data root
        // while its contents are created.
        list->content.pushBackWithoutHistory(package);
        Zelk::Data::XmlDataReader reader(QString::fromUtf8(xml));
        // The reader returns 0 on success. A failure is recorded here but does not stop the
        // constructor.
        EXPECT_EQ(reader.read(package), 0) << reader.errorString().toStdString();
        // Null when the package has no content or when its first item is not a graph, so tests
        // check it before use.
        graph = package->content.size() ? dynamic_cast<Content::Graph*>(package->content.itemAt(0)) : nullptr;
    }

    void addMetadata(Content::TreeNode* node, const std::string& key)
    {
        // The key is set before the node is handed to the package's metadata.
        node->name.setValueWithoutHistory(key);
        package->metadata.pushBackWithoutHistory(node);
    }
    void addText(const std::string& key, const std::string& value)
    {
        auto* node = new Content::TreeValueStr;
        node->value.setValueWithoutHistory(value);
        addMetadata(node, key);
    }
    void addUrl(const std::string& key, const QString& path)
    {
        auto* node = new Content::TreeValueUrl;
        // The value holds a file URL rather than a plain path, so blanks and drive letters go
        // through QUrl's conversion.
        node->value.setValueWithoutHistory(QUrl::fromLocalFile(path).toString().toStdString());
        addMetadata(node, key);
    }

    // The list holds the package; the two raw pointers below just refer into it and are valid as
    // long as the list lives.
    std::unique_ptr<Content::PackagesList> list = std::make_unique<Content::PackagesList>();
    Content::Package* package = nullptr;
    Content::Graph* graph = nullptr;
};

TEST(DescriptionText, NumbersEscapesAndValueTexts)
{
    // Floats are written with six significant digits, with an exponent when they are very small or
    // large: 1234567 becomes 1.23457e+06. 0.1f shows as 0.1 in spite of its rounding error.
    EXPECT_EQ(formatFloat(0.5f), "0.5");
    EXPECT_EQ(formatFloat(0.0000001f), "1e-07");
    EXPECT_EQ(formatFloat(1234567.0f), "1.23457e+06");
    EXPECT_EQ(formatFloat(0.1f), "0.1");
    EXPECT_EQ(formatFloat(-2.0f), "-2");
    // The double quote is escaped because texts also go into attributes, which the writer puts in
    // double quotes. The apostrophe can stay as it is there.
    EXPECT_EQ(escapeXmlText("<&>\"'"), "&lt;&amp;&gt;&quot;'");
    EXPECT_EQ(escapeXmlText(static_cast<const char*>(nullptr)), "");
    // Line feeds alone are removed; a carriage return stays.
    EXPECT_EQ(removeLineFeeds("a\nb\r\n"), "ab\r");
    // The second argument is an engine type: 1 has two components, 10 has four and 4 has one. A
    // single text is repeated once for each.
    EXPECT_EQ(repeatComponents("0.1", 1), "0.1,0.1");
    EXPECT_EQ(repeatComponents("3", 10), "3,3,3,3");
    EXPECT_EQ(repeatComponents("3", 4), "3");
    EXPECT_EQ(toDescriptionUrl(QStringLiteral("pkg:///a/b?dependency=12")), QStringLiteral("pkg://a/b"));

    struct Case
    {
        uint32_t flags;
        ParamValue value;
        const char* text;
    };
    // Flag 4 writes any non-zero value as 1, so 7 becomes "1", while flag 16 writes the full
    // unsigned range. The last case pairs a float flag with an unsigned value: the mismatch gives
    // an empty text instead of a conversion.
    const Case cases[] = {
        {4, 7u, "1"},
        {4, 0u, "0"},
        {16, 4294967295u, "4294967295"},
        {32, Vec<int, 2>{{-1, 2}}, "-1,2"},
        {128, Vec<int, 4>{{1, 2, 3, -4}}, "1,2,3,-4"},
        {256, 0.25f, "0.25"},
        {1024, Vec<float, 3>{{0.1f, 1e-7f, 2.0f}}, "0.1,1e-07,2"},
        {2048, Vec<float, 4>{{0.0f, 0.5f, 1.0f, 1.0f}}, "0,0.5,1,1"},
        {16384, std::string("a<b"), "a&lt;b"},
        {32768, std::string("path"), ""}, // no text for this type
        {256, 3u, ""},                    // a value that does not hold what its type names
    };
    for (const Case& c : cases) {
        std::ostringstream text;
        writeParamValue(text, c.flags, c.value);
        EXPECT_EQ(text.str(), c.text) << "flags " << c.flags;
    }
}

// One graph with every element kind: the text is compared byte for byte.
TEST_F(Description, WritesEveryElementByteForByte)
{
    // The size 8, 9 is a pair of exponents and appears in the text as width 256 and height 512.
    // The blend below uses the same size.
    CompNodeStruct& uniform = addFilter(Zelk::QLMData::Desc::UNIFORM, 1, Color, {{8, 9}});
    CompNodeStruct& blend = addFilter(Zelk::QLMData::Desc::BLEND, 2, Color, {{8, 9}});
    CompNodeStruct& value = addFilter(Zelk::QLMData::Desc::UNIFORM, 3, Color);
    connect(blend, "source", uniform);
    blend.uidList.push_back(501); // the blend's programs read "amount"
    // The uniform feeds the blend, so "$time" must be listed as altering output 601 although the
    // blend itself does not read it.
    uniform.uidList.push_back(0x80000000);

    // Index 1, whereas the output added later has index 0. The text lists 602 before 601, so the
    // index decides and not the order of binding.
    GraphOutputStruct& image = describeOutput(blend, 601, 5, 1);
    image.identifier = "basecolor";
    image.label = "Base <colour>";
    image.format = 1;
    image.mipmaps = 0;
    image.type = 1;
    image.userTag = "tag\nged";
    // RGBA is the default and its components attribute is left out; RGB is written. An empty
    // colour space still gives an empty attribute.
    image.usages = {UsageView{"RGBA", "baseColor", "sRGB"}, UsageView{"RGB", "diffuse", ""}};
    (*blend.cachedValues)["outputsize"].program.emplace();
    GraphOutputStruct& number = describeOutput(value, 602, 0, 0);
    number.identifier = "height";
    number.type = 256;
    // This group shows on the output itself but not in guigroups, where just the groups of inputs
    // are collected.
    number.group = "Values";

    ParamInputStruct& time = addInput(0x80000000, 0, "$time");
    setDefault(time, 256, 0.0f);
    ParamInputStruct& amount = graphInput(501, 1, "amount", 0);
    amount.widget = "slider";
    // "amount" has two components, so min is written as "0.1,0.1" and the missing max as "1,1".
    // The step stays a single number.
    amount.guiProperties = {{"min", "0.1"}, {"step", "0.01"}};
    amount.group = "Main";
    amount.label = "Amount & more";
    setDefault(amount, 512, Vec<float, 2>{{0.5f, 0.25f}});
    ParamInputStruct& count = graphInput(502, 4, "count", 1);
    count.widget = "slider";
    // The key counts even with an empty value and gives clamp="on". The limits are not set here,
    // so the integer defaults 0 and 10 are written.
    count.guiProperties = {{"clamp", ""}};
    setDefault(count, 16, 3u);
    ParamInputStruct& mode = graphInput(503, 4, "mode", 2);
    mode.widget = "dropdownlist";
    // The first field is a count and is not trusted for the number of items: it says 3 and two are
    // written. The empty field is skipped, leaving the pairs 0, Zero and 1, One. The widget is
    // written as "combobox".
    mode.guiProperties = {{"parameters", "3;0;Zero;;1;One"}};
    mode.showAsPin = true;
    ParamInputStruct& mask = graphInput(504, 5, "mask", 3);
    mask.imageFormat = 2;
    mask.usages = {UsageView{"RGBA", "mask", "linear"}};
    // An image input takes no default attribute, so this value must not show in the text.
    setDefault(mask, 256, 0.0f);
    // A built-in name starting with "$" gets no inputgui element, so its tag is closed at once.
    ParamInputStruct& size = graphInput(505, 8, "$outputsize", 4);
    size.userTags = "a\nb";
    ParamInputStruct& button = graphInput(506, 4, "button", 5);
    // This widget has no counterpart in the text: the widget attribute is left out and the label
    // and group remain.
    button.widget = "functionbutton";
    // The second input in this group; guigroups must still list "Main" once.
    button.group = "Main";

    // Setting one component is enough for the attribute to appear, with the others as 0:
    // "0,2.5,0".
    graph.physicalSize[1] = 2.5f;
    graph.hideInLibrary = true;
    graph.category = "Tests";
    auto preset = std::make_shared<PresetStruct>();
    preset->label = "Warm";
    preset->userTags = "x";
    auto presetInput = std::make_shared<PresetInputStruct>();
    presetInput->identifier = "tint";
    // No input of the graph has this uid. The preset entry is written from its own fields, without
    // looking up an input.
    presetInput->uid = 507;
    presetInput->engineType = 2;
    presetInput->type = 1024;
    presetInput->value = Vec<float, 3>{{1.0f, 0.5f, 0.0f}};
    presetInput->spotColor = 2;
    presetInput->spotColorName = "PANTONE 1";
    preset->inputs.push_back(presetInput);
    graph.presets.push_back(preset);

    // The order is fixed: global inputs first, then for each graph its presets, input groups,
    // outputs and inputs, the last two sorted by index. Tabs and line breaks count as well, so a
    // change in the writer's layout has to be repeated here.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE qlmdescription SYSTEM \"qlmdescription.dtd\">\n"
        "<qlmdescription formatversion=\"2.1\" asmuid=\"1234\" content=\"full\">\n"
        "\t<global>\n"
        "\t\t\t<inputs count=\"1\">\n"
        "\t\t\t\t<input uid=\"2147483648\" pkgurl=\"static\" identifier=\"$time\"\n"
        "\t\t\t\t\ttype=\"0\" default=\"0\" alteroutputs=\"601\" alternodes=\"0\"/>\n"
        "\t\t\t</inputs>\n"
        "\t</global>\n"
        "\t<graphs count=\"1\">\n"
        "\t\t<graph pkgurl=\"pkg://lib/g\" label=\"g\" category=\"Tests\" hideInLibrary=\"on\" "
        "physicalSize=\"0,2.5,0\">\n"
        "\t\t\t<qlmpresets count=\"1\">\n"
        "\t\t\t\t<qlmpreset label=\"Warm\" usertags=\"x\">\n"
        "\t\t\t\t\t<presetinput identifier=\"tint\" type=\"2\" uid=\"507\" value=\"1,0.5,0\" "
        "spotcolorinfo=\"2,PANTONE 1\">\n"
        "\t\t\t\t\t</presetinput>\n"
        "\t\t\t\t</qlmpreset>\n"
        "\t\t\t</qlmpresets>\n"
        "\t\t\t<guigroups>\n"
        "\t\t\t\t<guigroup identifier=\"Main\" label=\"Main\"/>\n"
        "\t\t\t</guigroups>\n"
        "\t\t\t<outputs count=\"2\">\n"
        "\t\t\t\t<output uid=\"602\" identifier=\"height\"\n"
        "\t\t\t\t\ttype=\"0\">\n"
        "\t\t\t\t\t<outputgui label=\"height\" group=\"Values\" typegui=\"float\">\n"
        "\t\t\t\t\t\t<channels/>\n"
        "\t\t\t\t\t</outputgui>\n"
        "\t\t\t\t</output>\n"
        "\t\t\t\t<output uid=\"601\" identifier=\"basecolor\"\n"
        "\t\t\t\t\tusertag=\"tagged\"\n"
        "\t\t\t\t\ttype=\"5\" format=\"1\" width=\"256\" height=\"512\" mipmaps=\"0\" dynamicsize=\"yes\">\n"
        "\t\t\t\t\t<outputgui label=\"Base &lt;colour&gt;\" typegui=\"image\">\n"
        "\t\t\t\t\t\t<channels>\n"
        "\t\t\t\t\t\t\t<channel names=\"baseColor\" colorspace=\"sRGB\"/>\n"
        "\t\t\t\t\t\t\t<channel components=\"RGB\" names=\"diffuse\" colorspace=\"\"/>\n"
        "\t\t\t\t\t\t</channels>\n"
        "\t\t\t\t\t</outputgui>\n"
        "\t\t\t\t</output>\n"
        "\t\t\t</outputs>\n"
        "\t\t\t<inputs count=\"6\">\n"
        "\t\t\t\t<input uid=\"501\" identifier=\"amount\"\n"
        "\t\t\t\t\ttype=\"1\" default=\"0.5,0.25\" alteroutputs=\"601\" alternodes=\"0\">\n"
        "\t\t\t\t\t<inputgui widget=\"slider\" label=\"Amount &amp; more\" showas=\"tweak\" group=\"Main\">\n"
        "\t\t\t\t\t\t<guislider  min=\"0.1,0.1\" max=\"1,1\" step=\"0.01\"/>\n"
        "\t\t\t\t\t\t<channels/>\n"
        "\t\t\t\t\t</inputgui>\n"
        "\t\t\t\t</input>\n"
        "\t\t\t\t<input uid=\"502\" identifier=\"count\"\n"
        "\t\t\t\t\ttype=\"4\" default=\"3\" alteroutputs=\"\" alternodes=\"0\">\n"
        "\t\t\t\t\t<inputgui widget=\"slider\" label=\"count\" showas=\"tweak\">\n"
        "\t\t\t\t\t\t<guislider  min=\"0\" max=\"10\" clamp=\"on\"/>\n"
        "\t\t\t\t\t\t<channels/>\n"
        "\t\t\t\t\t</inputgui>\n"
        "\t\t\t\t</input>\n"
        "\t\t\t\t<input uid=\"503\" identifier=\"mode\"\n"
        "\t\t\t\t\ttype=\"4\" alteroutputs=\"\" alternodes=\"0\">\n"
        "\t\t\t\t\t<inputgui widget=\"combobox\" label=\"mode\" showas=\"pin\">\n"
        "\t\t\t\t\t\t<guicombobox>\n"
        "\t\t\t\t\t\t\t<guicomboboxitem value=\"0\" text=\"Zero\"/>\n"
        "\t\t\t\t\t\t\t<guicomboboxitem value=\"1\" text=\"One\"/>\n"
        "\t\t\t\t\t\t</guicombobox>\n"
        "\t\t\t\t\t\t<channels/>\n"
        "\t\t\t\t\t</inputgui>\n"
        "\t\t\t\t</input>\n"
        "\t\t\t\t<input uid=\"504\" identifier=\"mask\"\n"
        "\t\t\t\t\ttype=\"5\" alteroutputs=\"\" alternodes=\"0\">\n"
        "\t\t\t\t\t<inputgui widget=\"image\" label=\"mask\" showas=\"tweak\">\n"
        "\t\t\t\t\t\t<guiimage  colortype=\"grayscale\" format=\"float\">\n"
        "\t\t\t\t\t\t<channels>\n"
        "\t\t\t\t\t\t\t<channel names=\"mask\" colorspace=\"linear\"/>\n"
        "\t\t\t\t\t\t</channels>\n"
        "\t\t\t\t\t\t</guiimage>\n"
        "\t\t\t\t\t\t<channels>\n"
        "\t\t\t\t\t\t\t<channel names=\"mask\" colorspace=\"linear\"/>\n"
        "\t\t\t\t\t\t</channels>\n"
        "\t\t\t\t\t</inputgui>\n"
        "\t\t\t\t</input>\n"
        "\t\t\t\t<input uid=\"505\" identifier=\"$outputsize\"\n"
        "\t\t\t\t\tusertag=\"ab\"\n"
        "\t\t\t\t\ttype=\"8\" alteroutputs=\"\" alternodes=\"0\"/>\n"
        "\t\t\t\t<input uid=\"506\" identifier=\"button\"\n"
        "\t\t\t\t\ttype=\"4\" alteroutputs=\"\" alternodes=\"0\">\n"
        "\t\t\t\t\t<inputgui label=\"button\" showas=\"tweak\" group=\"Main\">\n"
        "\t\t\t\t\t\t<channels/>\n"
        "\t\t\t\t\t</inputgui>\n"
        "\t\t\t\t</input>\n"
        "\t\t\t</inputs>\n"
        "\t\t</graph>\n"
        "\t</graphs>\n"
        "</qlmdescription>\n";
    ExternalFiles files;
    EXPECT_EQ(describe(&files), expected);
    // There is neither an icon nor metadata, the two things that produce files beside the
    // description.
    EXPECT_TRUE(files.empty());
    // The bound outputs stay on the nodes: a second description is the same text.
    EXPECT_EQ(uniform.boundOutputs, (boost::container::flat_set<int>{601}));
    // Writing binds the outputs to the nodes again, and the set absorbs the repetition, so
    // alteroutputs must not grow.
    EXPECT_EQ(describe(), expected);
}

TEST_F(Description, GraphsWithoutOutputsComeLastAndTheBuildIsWrittenOutsideDeterministicMode)
{
    // Clears the option bits, deterministic mode among them, which brings the cookerbuild
    // attribute into the text.
    context.mode = 0;
    CompNodeStruct& node = addFilter(Zelk::QLMData::Desc::UNIFORM, 1, Color);
    GraphStruct other{root->commonParameters};
    other.url = QStringLiteral("pkg:///other");
    ParamInputStruct& foreign = graphInput(501, 0, "$pixelsize", 0);
    // Takes the input away from the fixture's graph. The second graph is known to the writer
    // through this input alone, as it has no outputs.
    foreign.graph = &other;
    GraphOutputStruct& output = describeOutput(node, 601, 5, 0);
    output.identifier = "o";
    const std::string text = describe();
    EXPECT_NE(text.find("asmuid=\"1234\" cookerbuild=\"42\" content=\"full\">\n\t<graphs count=\"2\">\n\t\t<graph "
                        "pkgurl=\"pkg://lib/g\""),
              std::string::npos)
        << text;
    // Keeps the position of the second graph, so that the search below cannot match text of the
    // first one.
    const auto second = text.find("<graph pkgurl=\"pkg://other\" label=\"other\">");
    ASSERT_NE(second, std::string::npos) << text;
    // An empty group list is closed in one tag, but the outputs element is written with its count
    // of 0 and an end tag.
    EXPECT_NE(text.find("\t\t\t<guigroups/>\n\t\t\t<outputs count=\"0\">\n\t\t\t</outputs>\n", second), std::string::npos);
}

// At most 65536 outputs are bound: the 65537th is in neither the description nor the list.
TEST_F(Description, BindsAtMost65536Outputs)
{
    CompNodeStruct& node = addFilter(Zelk::QLMData::Desc::UNIFORM, 1, Color);
    // The uids run from 1000 to 66536. The last one accepted is therefore 1000 + 65535 = 66535.
    for (uint32_t i = 0; i < 65537; ++i)
        describeOutput(node, 1000 + i, 0, i).identifier = "o";
    const std::string text = describe();
    EXPECT_NE(text.find("<outputs count=\"65536\">"), std::string::npos);
    EXPECT_NE(text.find("<output uid=\"66535\""), std::string::npos);
    EXPECT_EQ(text.find("<output uid=\"66536\""), std::string::npos);
    QList<OutputDescription> list;
    // The list is asked for after the description has been written from the same root, and both
    // must stop at the same output.
    ASSERT_TRUE(getOutputDescriptions(*root, list));
    ASSERT_EQ(list.size(), 65536);
    EXPECT_EQ(list.back().uid, 66535u);
}

// Packets of the package, graph, input and output; resource files shared by path and
// numbered by the files before them; unusable keys and files reported, not written.
TEST_F(Description, MetadataBecomesXmpPacketsResourceFilesAndMetadataJson)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString doc = folder.filePath(QStringLiteral("read me.txt"));
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    // Closing writes the buffered bytes to disk before the writer opens the file by its path.
    file.close();

    OpenPackage open(describedPackageXml);
    ASSERT_TRUE(open.graph);
    open.addText("author", "Ann & Bo");
    open.addUrl("manual", doc);
    // The same path under a second key: both packet entries must point to one resource file,
    // stored once.
    open.addUrl("copy", doc);
    open.addUrl("lost", folder.filePath(QStringLiteral("missing.png")));
    open.addText("a b", "not an element");
    // Connects the cooked graph with the package's graph, from which metadata is taken. The output
    // and input below repeat the uids 600 and 500 of the package so that theirs can be found.
    graph.content = open.graph;
    graph.iconFileName = "icon7.png";
    // The icon is added first and so takes place 0 among the files. The text document comes next,
    // which is why its folder is "resources/1".
    graph.iconData = "PNG";

    CompNodeStruct& node = addFilter(Zelk::QLMData::Desc::UNIFORM, 1, Color);
    GraphOutputStruct& output = describeOutput(node, 600, 5, 0);
    output.identifier = "out";
    ParamInputStruct& amount = graphInput(500, 0, "amount", 0);
    amount.widget = "slider";

    ExternalFiles files;
    const std::string text = describe(&files, open.package);
    const std::string application = QCoreApplication::applicationName().toStdString();
    // The entries "lost" and "a b" are absent: one has no file to point to, the other would not be
    // a valid element name.
    const std::string packet =
        "\t<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "\t\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "\t\t\t<rdf:Description rdf:about=\"\" xmlns:qlmx=\"" +
        std::string(MetadataNamespaceUri) +
        "\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        "\t\t\t\t<xmp:CreatorTool>" +
        application +
        "</xmp:CreatorTool>\n"
        "\t\t\t\t<qlmx:author>Ann &amp; Bo</qlmx:author>\n"
        "\t\t\t\t<qlmx:manual rdf:resource=\"qlmar://resources/1/read me.txt\"/>\n"
        "\t\t\t\t<qlmx:copy rdf:resource=\"qlmar://resources/1/read me.txt\"/>\n"
        "\t\t\t</rdf:Description>\n"
        "\t\t</rdf:RDF>\n"
        "\t<?xpacket end=\"r\"?>\n"
        "</qlmdescription>\n";
    // Guards the subtraction below, which would wrap round to a huge position if the text were
    // shorter than the packet.
    ASSERT_GE(text.size(), packet.size());
    // The package's packet is written last, directly before the end tag of the description.
    EXPECT_EQ(text.substr(text.size() - packet.size()), packet) << text;
    // Metadata elements stand three tabs deeper than the packet itself: 5 + 3 = 8 here, 3 + 3 = 6
    // for the graph and 1 + 3 = 4 for the package.
    EXPECT_NE(text.find("\t\t\t\t\t\t\t\t<qlmx:unit>cm</qlmx:unit>\n"), std::string::npos) << "input packet, indentation 5";
    EXPECT_NE(text.find("\t\t\t\t\t\t\t\t<qlmx:role>base</qlmx:role>\n"), std::string::npos) << "output packet";
    EXPECT_NE(text.find("\t\t\t\t\t\t<qlmx:origin>a&lt;b</qlmx:origin>\n\t\t\t\t\t</rdf:Description>"),
              std::string::npos)
        << "graph packet, indentation 3";
    EXPECT_NE(text.find(" icon=\"icon7.png\">"), std::string::npos);
    EXPECT_EQ(text.find("ModifyDate"), std::string::npos) << "no dates in deterministic mode";

    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]->path, "icon7.png");
    // The string is built with an explicit length, since the data may hold zero bytes and need not
    // end with one.
    EXPECT_EQ(std::string(files[0]->data(), files[0]->size()), "PNG");
    EXPECT_EQ(files[1]->path, "resources/1/read me.txt");
    EXPECT_EQ(std::string(files[1]->data(), files[1]->size()), "hello");
    EXPECT_EQ(files[2]->path, "metadata.json");
    const QJsonObject json = QJsonDocument::fromJson(QByteArray(files[2]->data(), qsizetype(files[2]->size()))).object();
    // JSON accepts a key with a blank, so "a b" is kept here although the packet leaves it out.
    // "lost" is missing in both. QJsonObject returns its keys sorted.
    EXPECT_EQ(json.keys(), (QStringList{"a b", "author", "copy", "manual"}));
    // The path is relative and has no qlmar scheme, unlike the reference in the packet.
    EXPECT_EQ(json.value("manual").toString(), QStringLiteral("resources/1/read me.txt"));
    // Searching backwards from position 0 can match at the very start alone, so this checks a
    // prefix, and with it the indentation of four blanks.
    EXPECT_EQ(std::string(files[2]->data(), files[2]->size()).rfind("{\n    \"a b\": \"not an element\",\n", 0), 0u);

    std::vector<QString> warnings;
    for (const auto& record : context.errors.errors()) {
        EXPECT_EQ(record.level, 1);
        EXPECT_EQ(record.code, 8);
        warnings.push_back(record.message);
    }
    // The problems are reported once each, although the packet and metadata.json are both made
    // from this metadata.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("The file ")) && warnings[0].contains(QStringLiteral("\"lost\"")))
        << warnings[0].toStdString();
    EXPECT_EQ(warnings[1], QStringLiteral("The metadata key \"a b\" is not a valid XML element name. It will be ignored."));

    // The package reader takes descriptions with packets as well.
    auto document = std::make_shared<Zelk::QLMDataControl::QLMASMDocument>();
    ASSERT_TRUE(Zelk::QLMDataControl::parseDescription(document->description, QByteArray::fromStdString(text)));
    Content::Package readBack;
    EXPECT_TRUE(Zelk::QLMDataControl::QLMASMDocumentReader(document, {}).read(&readBack));

    // Outside deterministic mode every packet carries the two date lines.
    context.mode = 0;
    // The dates differ from run to run, so this text is searched for its date lines and not
    // compared as a whole.
    const std::string dated = describe(nullptr, open.package);
    EXPECT_NE(dated.find("\t\t\t\t<xmp:ModifyDate>"), std::string::npos);
    EXPECT_NE(dated.find("Z</xmp:MetadataDate>\n"), std::string::npos);
}

TEST(DescriptionXmp, ElementNamesAndEmptyTrees)
{
    for (const char* name : {"a", "a.b", "_x-1", "author"})
        EXPECT_TRUE(isValidXmlElementName(name)) << name;
    // A colon is refused because the writer puts its own prefix in front of the name. A blank, "/"
    // or ">" would break the tag.
    for (const char* name : {"", "a b", "1a", "a/", "a><b", "x:y:z"})
        EXPECT_FALSE(isValidXmlElementName(name)) << name;

    CookContext context{0, nullptr, {}};
    Content::Tree empty;
    ExternalFiles files;
    std::ostringstream text;
    // An empty tree gives no packet at all, not even the creator line, although mode 0 would
    // otherwise add dates.
    writeXmp(text, 2, empty, files, context);
    EXPECT_EQ(text.str(), "");
    writeMetadataJson({}, files);
    EXPECT_TRUE(files.empty());
}

// What the writer writes, the package reader reads: graph attributes, inputs with their types,
// defaults and widgets, outputs with formats and channels, presets.
// A graph whose URL is no package URL fails the read, naming the URL, where it was read into
// the package's root.
TEST_F(Description, AGraphOutsideThePackageUrlsFailsTheRead)
{
    describeOutput(addFilter(Zelk::QLMData::Desc::UNIFORM, 1, Color), 601, 5, 0).identifier = "basecolor";
    std::string text = describe();
    const std::string url = "pkgurl=\"pkg://lib/g\"";
    const std::size_t at = text.find(url);
    ASSERT_NE(at, std::string::npos);
    // The change is made in the finished text, as the writer itself turns the graph's URL into a
    // package URL.
    text.replace(at, url.size(), "pkgurl=\"lib/g\"");

    auto document = std::make_shared<Zelk::QLMDataControl::QLMASMDocument>();
    // The changed text is still well-formed and parses. It is the reader that has to reject the
    // URL.
    ASSERT_TRUE(Zelk::QLMDataControl::parseDescription(document->description, QByteArray::fromStdString(text)));
    auto messages = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("read"));
    Content::Package package;
    EXPECT_FALSE(Zelk::QLMDataControl::QLMASMDocumentReader(document, messages).read(&package));
    ASSERT_EQ(messages->children.size(), 1);
    EXPECT_EQ(messages->children.front()->text, QStringLiteral("Error: the graph URL 'lib/g' is not a package URL"));
    // A failed read must not leave the graph behind in the package.
    EXPECT_EQ(package.content.size(), 0u);
}

TEST_F(Description, ReadsBackThroughThePackageReader)
{
    CompNodeStruct& node = addFilter(Zelk::QLMData::Desc::UNIFORM, 1, Color);
    GraphOutputStruct& image = describeOutput(node, 601, 5, 0);
    image.identifier = "basecolor";
    image.label = "Base \"colour\"";
    image.format = 0;
    image.usages = {UsageView{"RGB", "baseColor", "sRGB"}};
    GraphOutputStruct& number = describeOutput(node, 602, 4, 1);
    number.identifier = "flag";
    number.type = 4;
    graph.label = "My <graph>";
    graph.author = "Ann";
    // The writer removes the line feed, so the two tags come back joined as "t1t2".
    graph.userTags = "t1\nt2";
    // Given by identifier here; the reader turns it into the uid of that input, 501.
    graph.primaryInput = "amount";

    ParamInputStruct& amount = graphInput(501, 1, "amount", 0);
    amount.widget = "slider";
    amount.description = "how much";
    // The limits differ from the defaults and are listed with max first, so the reader cannot rely
    // on their order.
    amount.guiProperties = {{"max", "4"}, {"min", "-1"}};
    setDefault(amount, 512, Vec<float, 2>{{0.5f, 1e-7f}});
    ParamInputStruct& mode = graphInput(502, 4, "mode", 1);
    mode.widget = "dropdownlist";
    mode.guiProperties = {{"parameters", "2;0;Zero;1;One"}};
    setDefault(mode, 16, 1u);
    ParamInputStruct& name = graphInput(503, 6, "name", 2);
    setDefault(name, 16384, std::string("a&b"));
    ParamInputStruct& mask = graphInput(504, 5, "mask", 3);
    // The flag 256 of this default does not reach the text. The input is read back as an image
    // with type 2.
    setDefault(mask, 256, 0.5f);
    setDefault(addInput(0x80000000, 0, "$time"), 256, 0.0f); // a global input: not read back
    auto preset = std::make_shared<PresetStruct>();
    preset->label = "P";
    auto presetInput = std::make_shared<PresetInputStruct>();
    presetInput->identifier = "amount";
    presetInput->uid = 501;
    presetInput->engineType = 1;
    presetInput->type = 512;
    presetInput->value = Vec<float, 2>{{2.0f, 3.0f}};
    preset->inputs.push_back(presetInput);
    graph.presets.push_back(preset);

    auto document = std::make_shared<Zelk::QLMDataControl::QLMASMDocument>();
    QString error;
    ASSERT_TRUE(Zelk::QLMDataControl::parseDescription(document->description, QByteArray::fromStdString(describe()),
                                                       &error))
        << error.toStdString();
    auto messages = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("read"));
    Content::Package package;
    Zelk::QLMDataControl::QLMASMDocumentReader reader(document, messages);
    // On failure the number of messages is printed, as a hint whether the reader gave a reason.
    ASSERT_TRUE(reader.read(&package)) << messages->children.size();

    // The path lib/g of the URL is rebuilt as a tree: a group for "lib" with the graph inside it.
    auto* lib = dynamic_cast<Content::Group*>(package.content.itemAt(0));
    ASSERT_TRUE(lib);
    auto* read = dynamic_cast<Content::Graph*>(lib->content.itemAt(0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier.value(), "g");
    EXPECT_EQ(read->attributes.label.value(), "My <graph>");
    EXPECT_EQ(read->attributes.author.value(), "Ann");
    EXPECT_EQ(read->attributes.usertags.value(), "t1t2");

    // Four and not five, because "$time" stands in the global section. The casts below are
    // unchecked and rely on this count and on the inputs coming back in index order.
    ASSERT_EQ(read->paraminputs.size(), 4u);
    const auto* readAmount = static_cast<const Content::ParamInput*>(read->paraminputs.itemAt(0));
    EXPECT_EQ(readAmount->identifier.value(), "amount");
    EXPECT_EQ(readAmount->uid.value(), 501u);
    // The text holds engine type 1, which the reader translates back into the flag 512.
    EXPECT_EQ(readAmount->type.value(), 512u);
    EXPECT_EQ(readAmount->attributes.description.value(), "how much");
    EXPECT_EQ(read->primaryInput.value(), 501u);
    const auto* readMode = static_cast<const Content::ParamInput*>(read->paraminputs.itemAt(1));
    EXPECT_EQ(readMode->type.value(), 16u);
    // The text says "combobox"; the reader restores the widget name used in packages.
    EXPECT_EQ(readMode->defaultWidget.name.value(), "dropdownlist");
    const auto* readName = static_cast<const Content::ParamInput*>(read->paraminputs.itemAt(2));
    EXPECT_EQ(readName->type.value(), 16384u);
    const auto* readMask = static_cast<const Content::ParamInput*>(read->paraminputs.itemAt(3));
    EXPECT_EQ(readMask->type.value(), 2u);

    ASSERT_EQ(read->graphOutputs.size(), 2u);
    const auto* readImage = static_cast<const Content::GraphOutput*>(read->graphOutputs.itemAt(0));
    EXPECT_EQ(readImage->identifier.value(), "basecolor");
    EXPECT_EQ(readImage->uid.value(), 601u);
    // The quotes were escaped in the attribute and must come back as plain characters.
    EXPECT_EQ(readImage->attributes.label.value(), "Base \"colour\"");
    ASSERT_EQ(readImage->usages.size(), 1u);
    const auto* usage = static_cast<const Content::Usage*>(readImage->usages.itemAt(0));
    EXPECT_EQ(usage->components.value(), "RGB");
    EXPECT_EQ(usage->name.value(), "baseColor");
    EXPECT_EQ(usage->colorspace.value(), "sRGB");
    const auto* readFlag = static_cast<const Content::GraphOutput*>(read->graphOutputs.itemAt(1));
    // This output and the input "mode" both have engine type 4 in the text, yet they come back as
    // 4 and 16. The engine type alone does not settle the result.
    EXPECT_EQ(readFlag->channels.value(), 4u);

    ASSERT_EQ(read->qlmpresets.size(), 1u);
    const auto* readPreset = static_cast<const Content::Preset*>(read->qlmpresets.itemAt(0));
    EXPECT_EQ(readPreset->label.value(), "P");
    ASSERT_EQ(readPreset->presetinputs.size(), 1u);
    // The preset entry keeps the uid of "amount", so it still refers to that input after the round
    // trip.
    EXPECT_EQ(static_cast<const Content::PresetInput*>(readPreset->presetinputs.itemAt(0))->uid.value(), 501u);
}

} // namespace
