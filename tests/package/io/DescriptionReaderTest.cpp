/*
 * Writes compiled assemblies, their XML descriptions and 7z archives to disk, reads them back
 * through the package reader and examines the resulting package tree and messages. A lone assembly
 * needs a description beside it with the same stem and content id; a mismatch there ends the read
 * with an error. In an archive such pairs are looked up in numbered content folders, and a pair
 * that does not match is left out without a message. An archive's metadata adds text values, or
 * resources with URLs when a value names a member.
 */
#include "ArchiveWriter.h"
#include "ReaderTestSupport.h"

#include "package/content/graphs/Graph.h"
#include "package/content/resources/Resource.h"
#include "package/io/description/BuildingBlocks.h"

#include <QRegularExpression>

#include <cstring>
#include <set>
#include <string>

using namespace Zelk::QLMDataControl;
namespace Content = Zelk::QLMData::Content;
using VornikTest::ReaderTest;

namespace {

// Walks to the index, which must be below the list's size: the tests assert the size first. The
// result is null when the object there is of another type than T.
template <class T>
T* item(const Zelk::Data::ContainerListBase& list, std::size_t index)
{
    auto it = list.begin();
    std::advance(it, index);
    return dynamic_cast<T*>(*it);
}

// Objects of another type are passed over even when their name matches, so a null result means
// that no T of that name is in this list; subfolders are not searched.
template <class T>
T* named(const Content::Content& list, const std::string& identifier)
{
    for (Zelk::Data::BaseObject* object : list)
        if (auto* found = dynamic_cast<T*>(object); found && found->identifier.value() == identifier)
            return found;
    return nullptr;
}

QStringList options(const Content::ParamInput& input)
{
    QStringList texts;
    for (const Zelk::Data::BaseObject* object : input.defaultWidget.options) {
        const auto* option = static_cast<const Content::Option*>(object);
        texts << QString::fromStdString(option->name.value() + "=" + option->value.value());
    }
    return texts;
}

// EXPECT is used since ASSERT returns without a value and would not compile in a function that
// returns one. After a mismatch the default-constructed value lets the test go on to its other
// checks.
template <class C>
auto defaultOf(const Content::ParamInput& input)
{
    const auto* constant = dynamic_cast<const C*>(input.defaultValue.value());
    EXPECT_TRUE(constant);
    return constant ? constant->value() : typename C::ValueType{};
}

} // namespace

TEST_F(ReaderTest, ReadsAnAssemblyDescriptionIntoCompiledGraphs)
{
    // The description is found by swapping the last suffix, so v2 belongs to the stem of both
    // files. The package is nevertheless called described, while wood.old.qlmar further down gives
    // wood.old.
    write("described.v2.xml", fixture("described.xml"));
    // 4242 has to equal the asmuid in the description; with 4243 the same description is refused
    // in AssemblyImportErrors.
    Result result = readFile(write("described.v2.qlmasm", VornikTest::assemblyHead(4242)));
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    const Content::Package& package = *result.package;
    EXPECT_EQ(package.identifier.value(), "described");
    EXPECT_EQ(package.fileUID.value(), "{12345678-1234-1234-1234-123456789abc}");
    auto* a = named<Content::Group>(package.content, "a");
    ASSERT_TRUE(a);
    auto* b = named<Content::Group>(a->content, "b");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->content.size(), 2u);
    auto* graph = named<Content::Graph>(b->content, "g");
    ASSERT_TRUE(graph);
    ASSERT_TRUE(named<Content::Graph>(b->content, "g_1")) << "a second graph of the same name gets a suffix";
    EXPECT_NE(graph->uid.value(), 0u);
    EXPECT_EQ(graph->attributes.label.value(), "G");
    EXPECT_EQ(graph->attributes.tags.value(), "k1 k2");
    EXPECT_TRUE(graph->attributes.hideInLibrary.value());
    EXPECT_EQ(graph->primaryInput.value(), 12u);
    // A graph read from an assembly carries a listener that marks it as compiled and gives access
    // to the document, whose bytes are the ones written above.
    const CompiledGraphListener* marker = findCompiledGraphListener(graph);
    ASSERT_TRUE(marker);
    ASSERT_TRUE(marker->document());
    EXPECT_EQ(marker->document()->assemblyData, VornikTest::assemblyHead(4242));

    ASSERT_EQ(graph->paraminputs.size(), 6u);
    const auto& toggle = *item<Content::ParamInput>(graph->paraminputs, 0);
    EXPECT_EQ(toggle.type.value(), 4u);
    EXPECT_TRUE(toggle.disabled.value());
    EXPECT_TRUE(defaultOf<Content::ConstantValueBool>(toggle));
    EXPECT_EQ(options(toggle), (QStringList{"editorID=buttons", "label1=On", "label0=Off"}));
    const auto& level = *item<Content::ParamInput>(graph->paraminputs, 1);
    EXPECT_EQ(level.type.value(), 16u) << "a slider keeps an integer input";
    EXPECT_EQ(defaultOf<Content::ConstantValueInt1>(level)[0], 3);
    EXPECT_EQ(options(level), (QStringList{"editorID=slider", "min=0", "max=10", "clamp=1", "step=1", "label0=x"}));
    const auto& mode = *item<Content::ParamInput>(graph->paraminputs, 2);
    // The leading 1 is the index, counted from 0, of the item whose value is the default 20.
    EXPECT_EQ(options(mode), (QStringList{"editorID=dropdownlist", "parameters=1;10;A;20;B"}));
    const auto& tint = *item<Content::ParamInput>(graph->paraminputs, 3);
    EXPECT_EQ(defaultOf<Content::ConstantValueFloat3>(tint)[1], 0.5f);
    EXPECT_EQ(tint.spotColorInfo.spotColorBookId.value(), 3u);
    EXPECT_EQ(tint.spotColorInfo.spotColorId.value(), "PANTONE 1");
    const auto& mask = *item<Content::ParamInput>(graph->paraminputs, 4);
    EXPECT_EQ(mask.type.value(), 2u);
    EXPECT_TRUE(mask.isConnectable.value()) << "an image input with a GUI is connectable";
    const auto& plain = *item<Content::ParamInput>(graph->paraminputs, 5);
    EXPECT_EQ(plain.type.value(), 1u);
    EXPECT_FALSE(plain.isConnectable.value());
    EXPECT_NE(plain.uid.value(), 0u) << "uid 0 is redrawn";

    ASSERT_EQ(graph->graphOutputs.size(), 3u);
    const auto& basecolor = *item<Content::GraphOutput>(graph->graphOutputs, 0);
    EXPECT_EQ(basecolor.channels.value(), 1u);
    ASSERT_EQ(basecolor.usages.size(), 1u);
    EXPECT_EQ(item<Content::Usage>(basecolor.usages, 0)->components.value(), "RGB");
    EXPECT_EQ(item<Content::GraphOutput>(graph->graphOutputs, 1)->channels.value(), 2u) << "format 12 is grayscale";
    EXPECT_EQ(item<Content::GraphOutput>(graph->graphOutputs, 2)->channels.value(), 4u);
    // The graph's root gets as many entries as the graph has outputs; the second one refers to
    // output 22.
    ASSERT_EQ(graph->root.rootOutputs.size(), 3u);
    EXPECT_EQ(item<Content::RootOutput>(graph->root.rootOutputs, 1)->output.value(), 22u);

    ASSERT_EQ(graph->qlmpresets.size(), 1u);
    const auto& preset = *item<Content::Preset>(graph->qlmpresets, 0);
    EXPECT_EQ(preset.label.value(), "Red");
    ASSERT_EQ(preset.presetinputs.size(), 2u) << "an input without uid is skipped";
    EXPECT_TRUE(item<Content::PresetInput>(preset.presetinputs, 0)->paramValue.value());
    EXPECT_FALSE(item<Content::PresetInput>(preset.presetinputs, 1)->paramValue.value())
        << "a value that does not parse leaves the preset input without value";
}

// Outputs of one identifier get "_1", "_2" ... past the names already given, and uid 0 is
// redrawn apart from every uid of its list. 20000 of each: searching the list for each name
// grew with the cube of the count (9 s for 2000 outputs), the uid search with its square.
TEST_F(ReaderTest, ManyAlikeInputsAndOutputsGetDistinctNamesAndUids)
{
    constexpr int Count = 20000;
    QByteArray xml = "<qlmdescription asmuid=\"4242\"><graphs><graph pkgurl=\"pkg://g\" label=\"G\"><inputs>";
    for (int i = 0; i < Count; ++i)
        xml += "<input identifier=\"i" + QByteArray::number(i) + "\" uid=\"0\" type=\"0\"/>";
    // This name is taken before the run of equal ones starts, so the numbering has to skip 1: the
    // outputs become o_1, o, o_2, o_3 and so on, which puts o_k at index k from 2 up to 20000.
    xml += "</inputs><outputs><output identifier=\"o_1\" uid=\"7\"/>";
    for (int i = 0; i < Count; ++i)
        xml += "<output identifier=\"o\" uid=\"0\"/>";
    xml += "</outputs><qlmpresets/></graph></graphs></qlmdescription>";
    write("many.xml", xml);
    Result result = readFile(write("many.qlmasm", VornikTest::assemblyHead(4242)));
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    const auto* graph = named<Content::Graph>(result.package->content, "g");
    ASSERT_TRUE(graph);

    ASSERT_EQ(graph->paraminputs.size(), std::size_t(Count));
    std::set<uint32_t> inputUids;
    for (const Zelk::Data::BaseObject* object : graph->paraminputs)
        inputUids.insert(static_cast<const Content::ParamInput*>(object)->uid.value());
    // All inputs were written with uid 0, so a full set of distinct values without 0 shows that
    // each one was redrawn.
    EXPECT_EQ(inputUids.size(), std::size_t(Count));
    EXPECT_FALSE(inputUids.count(0));

    ASSERT_EQ(graph->graphOutputs.size(), std::size_t(Count + 1));
    std::set<std::string> names;
    std::set<uint32_t> outputUids;
    for (const Zelk::Data::BaseObject* object : graph->graphOutputs) {
        const auto* output = static_cast<const Content::GraphOutput*>(object);
        names.insert(output->identifier.value());
        outputUids.insert(output->uid.value());
    }
    EXPECT_EQ(names.size(), std::size_t(Count + 1));
    EXPECT_EQ(outputUids.size(), std::size_t(Count + 1));
    EXPECT_FALSE(outputUids.count(0));
    EXPECT_EQ(item<Content::GraphOutput>(graph->graphOutputs, 1)->identifier.value(), "o");
    EXPECT_EQ(item<Content::GraphOutput>(graph->graphOutputs, 2)->identifier.value(), "o_2") << "o_1 is taken";
    EXPECT_EQ(item<Content::GraphOutput>(graph->graphOutputs, Count)->identifier.value(),
              "o_" + std::to_string(Count));
}

// Graphs of one URL share its folder and get "_1", "_2" ... past the names there, each with a
// uid of its own. 50000 of them: indexing the package again for each graph appended grew
// with the square of the count (75 s for 10000 graphs).
TEST_F(ReaderTest, ManyGraphsOfOneUrlGetDistinctNamesAndUids)
{
    constexpr int Count = 50000;
    // g_1 comes first for the same reason as o_1 above: the second plain g has to pass over it and
    // become g_2.
    QByteArray xml = "<qlmdescription asmuid=\"4242\"><graphs>"
                     "<graph pkgurl=\"pkg://a/g_1\" label=\"G\"><inputs/><outputs/><qlmpresets/></graph>";
    for (int i = 0; i < Count; ++i)
        xml += "<graph pkgurl=\"pkg://a/g\" label=\"G\"><inputs/><outputs/><qlmpresets/></graph>";
    xml += "</graphs></qlmdescription>";
    write("graphs.xml", xml);
    Result result = readFile(write("graphs.qlmasm", VornikTest::assemblyHead(4242)));
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    ASSERT_EQ(result.package->content.size(), 1u);
    const auto* folder = named<Content::Group>(result.package->content, "a");
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->content.size(), std::size_t(Count + 1));
    std::set<std::string> names;
    // Seeding the set with the folder's own uid extends the check to parent and children together:
    // 50001 graphs and one folder give 50002 distinct uids.
    std::set<uint32_t> uids{folder->uid.value()};
    for (const Zelk::Data::BaseObject* object : folder->content) {
        const auto* graph = static_cast<const Content::Graph*>(object);
        names.insert(graph->identifier.value());
        uids.insert(graph->uid.value());
    }
    EXPECT_EQ(names.size(), std::size_t(Count + 1));
    EXPECT_EQ(uids.size(), std::size_t(Count + 2));
    EXPECT_EQ(item<Content::Graph>(folder->content, 1)->identifier.value(), "g");
    EXPECT_EQ(item<Content::Graph>(folder->content, 2)->identifier.value(), "g_2") << "g_1 is taken";
    EXPECT_EQ(item<Content::Graph>(folder->content, Count)->identifier.value(), "g_" + std::to_string(Count));
}

TEST_F(ReaderTest, AssemblyImportErrors)
{
    const QByteArray description = fixture("described.xml");
    struct Case
    {
        const char* name;
        QByteArray xml; // empty: no description file
        uint32_t contentId;
        // %1 is replaced by the file's path without its suffix.
        QString expected;
    };
    const Case cases[] = {
        {"no description", QByteArray(), 4242, "ERROR_XML_FILE_NOT_FOUND_%1.xml"},
        {"malformed description", "<qlmdescription asmuid=\"4242\">\n<graphs>", 4242, "ERROR_XML_DOCUMENT_ERROR_%1.xml_2_8"},
        {"other assembly", description, 4243, "ERROR_INVALID_QLMASM"},
        {"not a description", "<package asmuid=\"4242\"/>", 4242, "ERROR_INVALID_QLMASM"},
        {"no graphs", "<qlmdescription asmuid=\"4242\"/>", 4242, "ERROR_NO_GRAPH_ARRAY_ELEMENT_FOUND"},
        {"graph without presets", QByteArray(description).replace("<qlmpresets/>", ""), 4242,
         "Error: Fail to create a graph"},
        {"output of type none", QByteArray(description).replace("uid=\"23\" type=\"4\"", "uid=\"23\" type=\"7\""), 4242,
         "Error: Fail to create a graph"},
        {"combo box default no number", QByteArray(description).replace("default=\"20\"", "default=\"x\""), 4242,
         "Error: Fail to create a graph"},
        // Refused at the 257th level, before the DOM parser, whose time grows faster than the depth.
        {"nested too deep",
         "<qlmdescription asmuid=\"4242\">" + QByteArray("<a>").repeated(20000) + QByteArray("</a>").repeated(20000) +
             "</qlmdescription>",
         4242, "ERROR_XML_DOCUMENT_ERROR_%1.xml_1_" + QString::number(30 + 256 * 3)},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new stem for each row keeps a description written for one row from being found by
        // another, which matters most for the row that must have none.
        const QString name = QString("case%1").arg(n++);
        const QString base = path(name);
        if (!c.xml.isEmpty())
            write(name + ".xml", c.xml);
        Result result = readFile(write(name + ".qlmasm", VornikTest::assemblyHead(c.contentId)));
        EXPECT_FALSE(result.package) << c.name;
        // The whole list is compared: one line with the cause, then the closing line, and nothing
        // else.
        EXPECT_EQ(result.lines(), (QStringList{QString(c.expected).replace("%1", base), "Failed to create package"}))
            << c.name << ": " << result.lines().join("|").toStdString();
        // Its lines name no place in the package: the caller names the file.
        EXPECT_FALSE(result.causeNamed) << c.name;
    }
}

TEST_F(ReaderTest, ReadsArchiveContentsAndMetadata)
{
    const QByteArray description = fixture("described.xml");
    const QByteArray picture(300, 'p');
    // Members outside the numbered folders below assemblies/content, such as the authoring source,
    // add nothing. The metadata object has four keys; the one with the empty name is dropped and
    // the others arrive sorted as a, b, n. The value of a names a member beside the metadata file
    // and becomes a resource, b stays text, and the number under n becomes a text value with
    // nothing in it.
    const QByteArray archive = VornikTest::write7z({
        {"authoring/content/7/source.qlm", "ignored"},
        {"assemblies/content/3/sub/a.qlmasm", VornikTest::assemblyHead(4242)},
        {"assemblies/content/3/sub/a.xml", description},
        {"assemblies/content/3/pic.png", picture},
        {"assemblies/content/3/metadata.json", R"({"b": "1", "a": "pic.png", "": "x", "n": 5})"},
    });
    Result result = readFile(write("wood.old.qlmar", archive));
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    const Content::Package& package = *result.package;
    EXPECT_EQ(package.identifier.value(), "wood.old");
    EXPECT_FALSE(result.updated);
    ASSERT_TRUE(named<Content::Group>(package.content, "a"));

    ASSERT_EQ(package.metadata.size(), 3u);
    const auto* url = item<Content::TreeValueUrl>(package.metadata, 0);
    ASSERT_TRUE(url);
    ASSERT_EQ(package.dependencies.size(), 1u);
    // The package lists itself as a dependency under this special file name, and the URL of its
    // own resource carries that entry's uid, so the uid is looked up here instead of being fixed
    // in the test.
    const auto* himself = item<Content::Dependency>(package.dependencies, 0);
    EXPECT_EQ(himself->filename.value(), "?himself");
    EXPECT_EQ(url->name.value(), "a");
    EXPECT_EQ(url->value.value(), "pkg:///Resources/pic.png?dependency=" + std::to_string(himself->uid.value()));
    EXPECT_EQ(item<Content::TreeValueStr>(package.metadata, 1)->value.value(), "1");
    EXPECT_EQ(item<Content::TreeValueStr>(package.metadata, 2)->name.value(), "n");
    EXPECT_EQ(item<Content::TreeValueStr>(package.metadata, 2)->value.value(), "");

    auto* resources = named<Content::Group>(package.content, "Resources");
    ASSERT_TRUE(resources);
    auto* resource = named<Content::Resource>(resources->content, "pic.png");
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->format.value(), "png");
    const auto* embedded = dynamic_cast<const Content::BinEmbedded*>(resource->source.value());
    ASSERT_TRUE(embedded);
    // The length is that of the original 300 bytes, not of the stored text.
    EXPECT_EQ(embedded->datalength.value(), 300u);
    // The text is undone in the reverse order of its making: Base64 first, then the decompression,
    // whose input must start with the length header that qCompress writes.
    EXPECT_EQ(qUncompress(QByteArray::fromBase64(QByteArray::fromStdString(embedded->strdata.value()))), picture);
}

// Metadata may name one member many times: every name stays unique, every uid too, and the
// work grows about linearly (it once rescanned the folder for every candidate name).
TEST_F(ReaderTest, MetadataNamingOneMemberManyTimes)
{
    constexpr int count = 3000;
    // 3000 distinct keys, k0 to k2999, share one value, so one member is asked for 3000 times and
    // gets a resource for each.
    QByteArray json = "{";
    for (int i = 0; i < count; ++i)
        json += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\": \"pic.png\"";
    json += "}";
    const QByteArray archive = VornikTest::write7z({
        {"assemblies/content/0/pic.png", "pixels"},
        {"assemblies/content/0/metadata.json", json},
    });
    Result result = readFile(write("many.qlmar", archive));
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    auto* resources = named<Content::Group>(result.package->content, "Resources");
    ASSERT_TRUE(resources);
    ASSERT_EQ(resources->content.size(), std::size_t(count));
    std::set<std::string> names;
    std::set<uint32_t> uids{resources->uid.value()};
    for (const Zelk::Data::BaseObject* child : resources->content) {
        const auto* resource = static_cast<const Content::Resource*>(child);
        names.insert(resource->identifier.value());
        uids.insert(resource->uid.value());
    }
    EXPECT_EQ(names.size(), std::size_t(count));
    EXPECT_EQ(uids.size(), std::size_t(count) + 1);
    // The suffix goes after the extension, since the whole identifier is the base. The first
    // resource has none, so 3000 of them end at pic.png_2999.
    EXPECT_TRUE(names.count("pic.png") && names.count("pic.png_1") && names.count("pic.png_" + std::to_string(count - 1)));
}

TEST_F(ReaderTest, EachArchiveContentGetsItsOwnResourceFolder)
{
    // The contents are handled in folder order, and the keys of one metadata object are sorted:
    // the three entries are icon of content 0, then broken and icon of content 1, so index 1 is
    // broken.
    const QByteArray archive = VornikTest::write7z({
        {"assemblies/content/0/a.png", "first"},
        {"assemblies/content/0/metadata.json", R"({"icon": "a.png"})"},
        {"assemblies/content/1/b.png", "second"},
        {"assemblies/content/1/metadata.json", R"({"icon": "b.png", "broken": "missing.png"})"},
    });
    Result result = readFile(write("two.qlmar", archive));
    ASSERT_TRUE(result.package) << result.lines().join('\n').toStdString();
    EXPECT_EQ(result.package->dependencies.size(), 2u);
    // The second folder avoids the name Resources taken by the first; the two contents also bring
    // a dependency each, which makes two.
    auto* second = named<Content::Group>(result.package->content, "Resources_1");
    ASSERT_TRUE(second);
    EXPECT_TRUE(named<Content::Resource>(second->content, "b.png"));
    ASSERT_EQ(result.package->metadata.size(), 3u);
    EXPECT_EQ(item<Content::TreeValueStr>(result.package->metadata, 1)->value.value(), "missing.png")
        << "a value naming no member stays text";
}

TEST_F(ReaderTest, ArchivePairsThatDoNotMatchAreLeftOut)
{
    const QByteArray description = fixture("described.xml");
    struct Case
    {
        const char* name;
        std::vector<VornikTest::ArchiveMember> members;
    };
    // In the first row y is a complete pair, but x comes before it without a description and ends
    // the folder, so y is not reached. The folder prefix is compared with case, and the folder
    // below it must be a number, which x1 is not.
    const Case cases[] = {
        {"missing twin stops the folder",
         {{"assemblies/content/0/x.qlmasm", VornikTest::assemblyHead(4242)},
          {"assemblies/content/0/y.qlmasm", VornikTest::assemblyHead(4242)},
          {"assemblies/content/0/y.xml", description}}},
        {"other assembly", {{"assemblies/content/0/y.qlmasm", VornikTest::assemblyHead(1)}, {"assemblies/content/0/y.xml", description}}},
        {"other letter case", {{"Assemblies/content/0/y.qlmasm", VornikTest::assemblyHead(4242)}, {"Assemblies/content/0/y.xml", description}}},
        {"no numbered folder", {{"assemblies/content/x1/y.qlmasm", VornikTest::assemblyHead(4242)}, {"assemblies/content/x1/y.xml", description}}},
    };
    for (const Case& c : cases) {
        Result result = readFile(write("pairs.qlmar", VornikTest::write7z(c.members)));
        ASSERT_TRUE(result.package) << c.name;
        // An archive without a usable pair still gives a package, empty and without messages,
        // unlike the lone assembly, where the same mismatch is an error.
        EXPECT_EQ(result.package->content.size(), 0u) << c.name;
        EXPECT_TRUE(result.lines().isEmpty()) << c.name;
    }
}

TEST_F(ReaderTest, HostileArchivesGiveNoPackage)
{
    const QByteArray description = fixture("described.xml");
    // The members are stored without compression so that the assembly's leading letters stand in
    // the archive as they are and one of them can be changed. Compressed, they might not be found
    // by their text.
    QByteArray damaged = VornikTest::write7z(
        {{"assemblies/content/0/y.xml", description}, {"assemblies/content/0/y.qlmasm", VornikTest::assemblyHead(4242)}},
        VornikTest::ArchiveCompression::Store);
    damaged[damaged.indexOf("QLAM")] = 'X';
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString first;
    };
    // A member name that is absolute or climbs out with .. refuses the archive at opening, under
    // the same first words as bytes that are no archive at all. The damaged member gets a line of
    // its own, which names the member.
    const Case cases[] = {
        {"not a 7z archive", "plain text, no archive", "Unable to open file"},
        {"escaping member name", VornikTest::write7z({{"assemblies/content/0/../../../evil.qlmasm", "x"}}),
         "Unable to open file"},
        {"absolute member name", VornikTest::write7z({{"/tmp/evil.xml", "x"}}), "Unable to open file"},
        {"damaged member", damaged, "Damaged archive member \"assemblies/content/0/y.qlmasm\""},
    };
    for (const Case& c : cases) {
        Result result = readFile(write("hostile.qlmar", c.bytes));
        EXPECT_FALSE(result.package) << c.name;
        // One line naming the archive and what is wrong with it.
        ASSERT_EQ(result.root->children.size(), 1) << c.name << ": " << result.lines().join("|").toStdString();
        EXPECT_TRUE(result.root->children[0]->text.startsWith(c.first)) << c.name << ": "
                                                                        << result.lines().join("|").toStdString();
        // An archive that does not open is named, with what is wrong.
        if (c.first == "Unable to open file") {
            EXPECT_TRUE(result.root->children[0]->text.contains(QRegularExpression("^Unable to open file '[^']*hostile\\.qlmar': .")))
                << c.name << ": " << result.root->children[0]->text.toStdString();
        }
        // True here because the line already names the archive or the member, where the lone
        // assembly's errors leave that to the caller.
        EXPECT_TRUE(result.causeNamed) << c.name;
    }
}
