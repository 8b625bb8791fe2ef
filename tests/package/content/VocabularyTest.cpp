// Element names, member order, optional members and required members of the content
// classes as the XML reader and writer see them.

#include "ContentTestSupport.h"

#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Data::BaseObject;
using Zelk::Data::ContainerStruct;
using Zelk::Data::XmlDataReader;

namespace {

// One row of the writing table. The row holds a factory instead of an object because the table is
// filled from braces, which copy, and a unique_ptr cannot be copied. The child names form an
// ordered list, so a row checks position as well as presence.
struct WrittenCase
{
    const char* label;
    std::function<std::unique_ptr<BaseObject>()> make;
    QStringList children;
};

// T has to be named at the call, since it cannot be deduced from a lambda passed as std::function.
// Without an argument the set-up stays empty and the factory yields the object just as its
// constructor leaves it.
template <class T>
std::function<std::unique_ptr<BaseObject>()> fresh(std::function<void(T&)> setUp = {})
{
    // The set-up is captured by copy because the factory runs later, in the loop of the test, when
    // this function's parameter no longer exists.
    return [setUp] {
        auto object = std::make_unique<T>();
        // Calling an empty std::function throws std::bad_function_call, so the rows without a
        // set-up must skip the call.
        if (setUp)
            setUp(*object);
        // The conversion to the base pointer is spelled out so that rows of different classes all
        // fit the one factory type of the table.
        return std::unique_ptr<BaseObject>(std::move(object));
    };
}

} // namespace

// The first rows write untouched objects and so pin down the required members; the later rows set
// something and show what is added. A new parameter writes name and paramValue; once relativeTo is
// set to 0, its element appears between the two. Zero and false therefore count as defined values.
TEST(Vocabulary, WritesRequiredMembersAlwaysAndOptionalOnesOnlyWhenDefined)
{
    // Setting a member is not enough in every case: empty text in the icon's format leaves
    // "attributes" out of the graph, while 0 in relativeTo is written. Names are given for direct
    // children alone, so a graph input lists "defaultWidget" but not the elements inside it.
    const WrittenCase cases[] = {
        {"new package", fresh<Package>(),
         {"identifier", "formatVersion", "fileUID", "versionUID", "dependencies", "content"}},
        {"new group", fresh<Group>(), {"uid", "identifier", "content"}},
        {"new graph", fresh<Graph>(), {"identifier", "uid", "graphOutputs", "compNodes", "baseParameters", "root"}},
        {"new function", fresh<Function>(), {"identifier", "uid", "paraminputs", "type", "paramValue"}},
        {"new resource", fresh<Resource>(), {"identifier", "uid", "type", "format", "filepath"}},
        {"new scene resource", fresh<ResourceScene>(), {"identifier", "uid", "type", "format", "filepath"}},
        {"new graph input", fresh<ParamInput>(), {"identifier", "uid", "type", "defaultWidget"}},
        {"new preset", fresh<Preset>(), {"label", "presetinputs"}},
        {"new preset input", fresh<PresetInput>(), {"uid", "identifier", "paramValue", "type"}},
        {"new parameter", fresh<Parameter>(), {"name", "paramValue"}},
        {"new compositing node", fresh<CompNode>(), {"uid", "compImplementation"}},
        {"new function node", fresh<FuncNode>(), {"uid", "function", "type"}},
        {"new FX-map node", fresh<FxMapNode>(), {"uid", "type", "data"}},
        {"new function graph", fresh<FuncGraph>(), {"paramNodes"}},
        {"new FX-map graph", fresh<FxMapGraph>(), {"name", "uid", "paramsGraphDatas", "paramsGraphNodes"}},
        {"new FX-map data", fresh<FxMapData>(), {"uid", "type"}},
        {"new GUI object", fresh<GUIObject>(), {"type", "GUIName", "uid"}},
        {"new root output", fresh<RootOutput>(), {"output", "format", "usertag"}},
        {"new connection", fresh<Connection>(), {"identifier"}},
        {"new embedded data", fresh<BinEmbedded>(), {"datalength", "strdata"}},
        {"new filter", fresh<CompFilter>(), {"filter", "parameters"}},
        {"new instance", fresh<CompInstance>(), {"path", "parameters"}},
        {"new input bridge", fresh<CompInputBridge>(), {"entry", "parameters"}},
        {"parameter relative to 0", fresh<Parameter>([](Parameter& p) { p.relativeTo.setValueWithoutHistory(0); }),
         {"name", "relativeTo", "paramValue"}},
        {"graph output of channels 0",
         fresh<GraphOutput>([](GraphOutput& o) { o.channels.setValueWithoutHistory(0); }),
         {"identifier", "uid", "channels"}},
        {"override relative to 0",
         fresh<CommonParameterOverride>([](CommonParameterOverride& o) { o.defaultRelativeTo.setValueWithoutHistory(0); }),
         {"identifier", "defaultRelativeTo"}},
        {"resource not premultiplied",
         fresh<Resource>([](Resource& r) { r.premultipliedAlpha.setValueWithoutHistory(false); }),
         {"identifier", "uid", "type", "premultipliedAlpha", "format", "filepath"}},
        {"scene resource with UDIMs",
         fresh<ResourceScene>([](ResourceScene& r) { r.isUdim.setValueWithoutHistory(true); }),
         {"identifier", "uid", "type", "format", "filepath", "isUdim"}},
        {"disabled node with options",
         fresh<CompNode>([](CompNode& n) {
             // This is set before the options yet expected after them, because the output follows
             // the member order of the class and not the order of assignment.
             n.disabled.setValueWithoutHistory(1);
             // One item, even an untouched one, is enough for the optional list to be written; the
             // "new compositing node" row shows that the empty list is left out.
             n.options.pushBackWithoutHistory(new Option);
         }),
         {"uid", "compImplementation", "options", "disabled"}},
        {"disabled function node with data",
         fresh<FuncNode>([](FuncNode& n) {
             // The value 2 shows that the member holds a number and that a value other than 1 also
             // counts as defined.
             n.disabled.setValueWithoutHistory(2);
             // As with the compositing node, the list is filled last but its element comes before
             // "disabled".
             n.funcDatas.pushBackWithoutHistory(new FuncData);
         }),
         {"uid", "function", "type", "funcDatas", "disabled"}},
        {"node at depth 1", fresh<CompNode>([](CompNode& n) { n.layout.gpos.setValueWithoutHistory({0, 0, 1}); }),
         {"uid", "GUILayout", "compImplementation"}},
        {"frame", fresh<GUIObject>([](GUIObject& o) {
             // Both flags are optional: the "new GUI object" row has neither, and here they follow
             // the three required names.
             o.isTitleVisible.setValueWithoutHistory(true);
             o.isFrameVisible.setValueWithoutHistory(true);
         }),
         {"type", "GUIName", "uid", "isTitleVisible", "isFrameVisible"}},
        {"graph input with a false default",
         fresh<ParamInput>([](ParamInput& i) { i.defaultValue.setValueWithoutHistory(new ConstantValueBool); }),
         {"identifier", "uid", "type", "defaultValue", "defaultWidget"}},
        {"graph whose icon format is set to empty text",
         fresh<Graph>([](Graph& g) { g.attributes.icon.format.setValueWithoutHistory(""); }),
         {"identifier", "uid", "graphOutputs", "compNodes", "baseParameters", "root"}},
        {"embedded data of format 2", fresh<BinEmbedded>([](BinEmbedded& b) { b.format.setValueWithoutHistory(2); }),
         {"datalength", "format", "strdata"}},
    };
    // A row that fails does not stop the others, since the check is an EXPECT and each row builds
    // its own object; the label tells which row it was.
    for (const auto& testCase : cases) {
        const auto object = testCase.make();
        // The lists are compared whole, so a missing name, an extra name and two swapped names
        // each fail the row.
        EXPECT_EQ(writtenChildren(*object), testCase.children) << testCase.label;
    }
}

TEST(Vocabulary, NestedDefaultsAreLeftOutBelowOptionalMembers)
{
    Graph graph;
    // One value set two levels down is enough to make both enclosing optional elements appear. The
    // icon then has to be complete, which is why strdata is written with an empty value although
    // nothing set it.
    graph.attributes.icon.datalength.setValueWithoutHistory(4);
    // Both checks below read this one text, so the graph is written a single time.
    const QString written = writeXml(graph);
    // An icon with any member set writes its required members; format stays out.
    EXPECT_TRUE(written.contains(QStringLiteral("<attributes><icon><datalength v=\"4\"/><strdata v=\"\"/></icon></attributes>")))
        << written.toStdString();
    // A required struct member without defined members is still written.
    EXPECT_TRUE(written.contains(QStringLiteral("<root/>"))) << written.toStdString();

    // The widget is written on its own here because the table above sees just the "defaultWidget"
    // name when it writes a graph input.
    DefaultWidget widget;
    EXPECT_EQ(writtenChildren(widget), (QStringList{"name", "options"}));

    // List items are written whatever their content.
    FuncGraph functionGraph;
    // The item is untouched, so it writes exactly the three required children of the "new GUI
    // object" row. Leaving it out as empty would change the number of items when the text is read
    // back.
    functionGraph.GUIObjects.pushBackWithoutHistory(new GUIObject);
    EXPECT_TRUE(writeXml(functionGraph).contains(
        QStringLiteral("<GUIObjects><GUIObject><type v=\"\"/><GUIName v=\"\"/><uid v=\"0\"/></GUIObject></GUIObjects>")))
        << writeXml(functionGraph).toStdString();
}

namespace {

// One row of the reading table: the XML text, the object it is read into and the result code
// expected from the reader.
struct ReadCase
{
    const char* label;
    // Reading changes the object, so every row gets a new one and no member set by one document
    // can satisfy the requirements of the next.
    std::function<std::unique_ptr<ContainerStruct>()> make;
    const char* xml;
    // Compared with the code that readXml returns. A successful read gives 0, as the next test
    // shows, so every row here names a failure.
    int code;
};

// Builds the object that stands for the document's first element. That element must carry the name
// the class expects, which need not resemble the class name: FuncGraph is read from "dynamicValue"
// and FxMapData from "paramsGraphData".
template <class T>
std::function<std::unique_ptr<ContainerStruct>()> root()
{
    return [] { return std::unique_ptr<ContainerStruct>(std::make_unique<T>()); };
}

} // namespace

// Each kind of defect has its own code. A missing required member gives InvalidMember, a wrong
// first element BadRoot, a second child in a value union InvalidEndElement, a leaf without its "v"
// attribute AttributeNotFound, and text that does not convert BadValue.
TEST(Vocabulary, ReadRefusesMissingRequiredMembersAndMalformedShapes)
{
    // A document should carry one defect, or the code could come from another one. The package
    // without dependencies, for instance, still has its other five required members, with an empty
    // "content". When a class gains a required member, the documents for that class need it too.
    const ReadCase cases[] = {
        {"package without dependencies", root<Package>(),
         "<package><identifier v=\"p\"/><formatVersion v=\"1\"/><fileUID v=\"f\"/><versionUID v=\"0\"/><content/></package>",
         XmlDataReader::InvalidMember},
        {"package without content", root<Package>(),
         "<package><identifier v=\"p\"/><formatVersion v=\"1\"/><fileUID v=\"f\"/><versionUID v=\"0\"/><dependencies/>"
         "</package>",
         XmlDataReader::InvalidMember},
        {"package file whose root is a graph", root<Package>(), "<graph/>", XmlDataReader::BadRoot},
        {"graph without root", root<Graph>(),
         "<graph><identifier v=\"g\"/><uid v=\"1\"/><graphOutputs/><compNodes/><baseParameters/></graph>",
         XmlDataReader::InvalidMember},
        {"node without implementation", root<CompNode>(), "<compNode><uid v=\"1\"/></compNode>",
         XmlDataReader::InvalidMember},
        {"instance without parameters", root<CompInstance>(), "<compInstance><path v=\"pkg:///g\"/></compInstance>",
         XmlDataReader::InvalidMember},
        {"function datum without constant", root<FuncData>(), "<funcData><name v=\"n\"/></funcData>",
         XmlDataReader::InvalidMember},
        {"function graph without nodes", root<FuncGraph>(), "<dynamicValue><rootnode v=\"1\"/></dynamicValue>",
         XmlDataReader::InvalidMember},
        {"FX-map data without type", root<FxMapData>(), "<paramsGraphData><uid v=\"1\"/></paramsGraphData>",
         XmlDataReader::InvalidMember},
        {"GUI object without name", root<GUIObject>(), "<GUIObject><type v=\"PIN\"/><uid v=\"1\"/></GUIObject>",
         XmlDataReader::InvalidMember},
        {"preset input without type", root<PresetInput>(),
         "<presetinput><uid v=\"1\"/><identifier v=\"i\"/><paramValue/></presetinput>", XmlDataReader::InvalidMember},
        {"material without URL", root<Material>(), "<material/>", XmlDataReader::InvalidMember},
        {"UV-set entry without material", root<UVSetMaterialMapEntry>(),
         "<uvSetMaterialMapEntry><uvTiles v=\"1001\"/></uvSetMaterialMapEntry>", XmlDataReader::InvalidMember},
        {"graph input without widget", root<ParamInput>(),
         "<paraminput><identifier v=\"i\"/><uid v=\"1\"/><type v=\"4\"/></paraminput>", XmlDataReader::InvalidMember},
        {"value union with two children", root<Parameter>(),
         "<parameter><name v=\"p\"/><paramValue><constantValueBool v=\"1\"/><constantValueBool v=\"0\"/></paramValue>"
         "</parameter>",
         XmlDataReader::InvalidEndElement},
        {"leaf without value", root<Connection>(), "<connection><identifier/></connection>",
         XmlDataReader::AttributeNotFound},
        {"number holding letters", root<Connection>(), "<connection><identifier v=\"a\"/><connRef v=\"x1\"/></connection>",
         XmlDataReader::BadValue},
    };
    for (const auto& testCase : cases) {
        auto object = testCase.make();
        // The code alone is checked. What the object holds after a failed read is left open here.
        EXPECT_EQ(readXml(QString::fromUtf8(testCase.xml), *object).code, testCase.code) << testCase.label;
    }
}

// The document mixes known elements with ones that no member or list accepts. The latter are
// passed over together with their contents, without an error and without disturbing the elements
// around them.
TEST(Vocabulary, ReadKeepsDefaultsAndSkipsWhatNoMemberNames)
{
    Graph graph;
    const auto read = readXml(QStringLiteral(
        "<graph><identifier v=\"g\"/><uid v=\"1\"/>"
        "<graphOutputs><graphOutput><identifier v=\"wrong case\"/><uid v=\"1\"/></graphOutput>"
        "<graphoutput><identifier v=\"o\"/><uid v=\"2\"/></graphoutput></graphOutputs>"
        "<compNodes><compNode><uid v=\"3\"/><compImplementation><compFilterX/></compImplementation></compNode>"
        "<compNode><uid v=\"4\"/><compImplementation><compOutputBridge><output v=\"2\"/></compOutputBridge>"
        "</compImplementation></compNode></compNodes>"
        "<baseParameters><parameter><name v=\"p\"/><paramValue/></parameter></baseParameters>"
        "<paraminputs><paraminput><identifier v=\"i\"/><uid v=\"5\"/><type v=\"4\"/>"
        "<defaultValue><dynamicValue><paramNodes/></dynamicValue></defaultValue>"
        "<defaultWidget><name v=\"w\"/><options/></defaultWidget></paraminput></paraminputs>"
        "<root/><qlmpresets><presetinput/><qlmpreset><label v=\"l\"/><presetinputs/></qlmpreset></qlmpresets>"
        "<metadata><treelist><name v=\"empty\"/></treelist></metadata><unknown><x/></unknown></graph>"),
                              graph);
    // A failed read must end the test here, because the lines below reach into lists that would
    // then be short or empty.
    ASSERT_EQ(read.code, 0) << read.error.toStdString();
    // Two entries are in the text but one survives: names are matched by case, so "graphOutput" is
    // skipped and "graphoutput" is kept. The check also guards the access to item 0 below.
    ASSERT_EQ(graph.graphOutputs.size(), 1u);
    // The entry has no channels element, so the member keeps its default of 1.
    EXPECT_EQ(graph.graphOutputs.itemAt(0)->channels.value(), 1u);
    // The unknown "compFilterX" leaves the union without a value, but the node itself stays in the
    // list. The node with uid 4 is therefore at index 1, not 0.
    EXPECT_FALSE(graph.compNodes.itemAt(0)->compImplementation.isDefined());
    EXPECT_NE(graph.compNodes.itemAt(1)->compImplementation.valueAs<CompOutputBridge>(), nullptr);
    // With the element absent, the member holds the largest 32-bit unsigned number. The value 0 is
    // thus distinct from the default, and the writing table relies on that.
    EXPECT_EQ(graph.baseParameters.itemAt(0)->relativeTo.value(), 4294967295u);
    // An empty paramValue element meets the requirement that the member be present, yet gives it
    // no value. Leaving the element out would be an InvalidMember failure instead.
    EXPECT_FALSE(graph.baseParameters.itemAt(0)->paramValue.isDefined());
    // "dynamicValue" is a value of parameters only, never a default.
    EXPECT_FALSE(graph.paraminputs.itemAt(0)->defaultValue.isDefined());
    // The "presetinput" placed directly in the preset list is skipped, so just the "qlmpreset"
    // counts.
    EXPECT_EQ(graph.qlmpresets.size(), 1u);
    // The cast is unchecked and relies on the "treelist" being the first metadata entry of the
    // text above. That entry has a name but no tree element, and its tree stays empty.
    EXPECT_TRUE(static_cast<TreeList*>(graph.metadata.at(0))->tree.empty());
}

TEST(Vocabulary, ListsAndUnionsCreateOnlyTheirOwnElementNames)
{
    Zelk::QLMData::Content::Content content;
    // createChild hands back a raw pointer that the caller owns, so each result that is expected
    // to exist goes into a unique_ptr. The name decides the class, and one list can create
    // several.
    const std::unique_ptr<BaseObject> group(content.createChild(u"group"));
    const std::unique_ptr<BaseObject> scene(content.createChild(u"resourceScene"));
    // A dynamic_cast of a null pointer is null as well, so this fails both when no object was
    // created and when it has the wrong class.
    EXPECT_NE(dynamic_cast<Group*>(group.get()), nullptr);
    EXPECT_NE(dynamic_cast<ResourceScene*>(scene.get()), nullptr);

    GraphOutputsList outputs;
    // The list knows "graphoutput" in lower case. An unknown name gives null, so there is nothing
    // to release.
    EXPECT_EQ(outputs.createChild(u"graphOutput"), nullptr);
    ConnectionList connections;
    GUIConnectionList guiConnections;
    // The casts give both pointers the same type, which the braced list needs, and the call goes
    // through the common base. Both classes must accept the same element name and create the same
    // class for it.
    for (const auto* list : {static_cast<const Zelk::Data::ContainerListBase*>(&connections),
                             static_cast<const Zelk::Data::ContainerListBase*>(&guiConnections)}) {
        const std::unique_ptr<BaseObject> connection(list->createChild(u"connection"));
        EXPECT_NE(dynamic_cast<Connection*>(connection.get()), nullptr);
        EXPECT_EQ(list->createChild(u"compOutput"), nullptr);
    }
    Tree tree;
    // The element name is not the class name: "treeurl" creates a TreeValueUrl. In the other
    // direction "treeList" is refused, as the name used in documents is "treelist".
    const std::unique_ptr<BaseObject> url(tree.createChild(u"treeurl"));
    EXPECT_NE(dynamic_cast<TreeValueUrl*>(url.get()), nullptr);
    EXPECT_EQ(tree.createChild(u"treeList"), nullptr);
}

TEST(Vocabulary, MembersAreAdoptedFromConstruction)
{
    // The parent links exist as soon as the constructor has run, before the scene is put into any
    // list.
    ResourceScene scene;
    EXPECT_EQ(scene.identifier.parent(), &scene);
    EXPECT_EQ(scene.sceneMaterialMap.parent(), &scene);
    // A parent link is not enough to be in the data tree: the chain of parents has to end at a
    // data root, and this scene has none above it.
    EXPECT_FALSE(scene.isInDataTree());

    // The package list is a data root by itself. Once the package is pushed, the package's content
    // member is in the tree too, reached through the package and then the list.
    PackagesList packages;
    EXPECT_TRUE(packages.isDataRoot());
    // The list takes over the package, which is why it is not deleted here and can still be used
    // after the push.
    auto* package = new Package;
    packages.content.pushBackWithoutHistory(package);
    EXPECT_TRUE(package->content.isInDataTree());
    EXPECT_FALSE(Package().isDataRoot());
}

TEST(Vocabulary, SceneResourceWalkStopsInsideTheResourceMembers)
{
    ResourceScene scene;
    QStringList seen;
    // A callback that returns true ends the walk, and forEachChild passes that true on to its
    // caller.
    const bool stopped = scene.forEachChild([&seen](BaseObject* member) {
        // The name is recorded before the comparison, so the member that stops the walk is itself
        // part of the count.
        seen.append(member->meta().name);
        return member->meta().name == QLatin1String("metadata");
    });
    EXPECT_TRUE(stopped);
    // A new scene resource writes five children, but the walk has met 14 members by this point: it
    // visits optional members that are not defined as well.
    EXPECT_EQ(seen.size(), 14);
    // In written order "isUdim" comes after the resource members. A stop that ended just the first
    // part of the walk would go on and reach it.
    EXPECT_FALSE(seen.contains(QStringLiteral("isUdim")));
}

// The conversion kind belongs to the member's record and not to its class: in one resource,
// filepath asks for file path conversion while format has no conversion bit set.
TEST(Vocabulary, MemberRecordsCarryValueKinds)
{
    Resource resource;
    ExternalCopy copy;
    Dependency dependency;
    Material material;
    OptionsByUrlMapEntry entry;
    EXPECT_EQ(resource.filepath.meta().converterMask, Zelk::Data::FilePathConversion);
    EXPECT_EQ(copy.filename.meta().converterMask, Zelk::Data::FilePathConversion);
    EXPECT_EQ(dependency.filename.meta().converterMask, Zelk::Data::FilePathConversion);
    EXPECT_EQ(material.qlmGraphUrl.meta().converterMask, Zelk::Data::PackageUrlConversion);
    EXPECT_EQ(entry.url.meta().converterMask, Zelk::Data::PackageUrlConversion);
    EXPECT_EQ(resource.format.meta().converterMask, 0);
    // The binder's record and the class record differ where a list is bound under another name.
    UVSetMaterialMap map;
    EXPECT_EQ(map.optionsByGraph.meta().name, QStringLiteral("optionsByGraph"));
    EXPECT_EQ(OptionsByUrlMap::staticMeta().name, QStringLiteral("optionsByUrlMap"));
}
