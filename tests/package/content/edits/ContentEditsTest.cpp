// Undoable additions of package children, packages and graph interfaces.

#include "tests/package/content/EditTestSupport.h"

#include "package/content/edits/ContentEdits.h"
#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/values/PresetInputValue.h"
#include "package/content/resources/Resource.h"
#include "package/content/resources/ResourceFiles.h"
#include "package/content/identifiers/Uids.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;
using Zelk::Data::ModificationContext;

namespace {

// Runs each content edit through modify, then inspects the resulting tree and, in several tests,
// undoes the command to see the tree restored. The fixture's live package supplies the parent, and
// the add functions return the new object so that a test can look at its names, uids and position.
// Several additions may share one modification, and later ones see the names taken by earlier
// ones. The constant is the largest size_t, passed as a position to put the new item last.
constexpr std::size_t append = static_cast<std::size_t>(-1);

// Gives each test its own package in a packages list, plus a shortcut for the commonest edit.
struct Edits : ::testing::Test
{
    Box<Zelk::Data::BaseObject> package() { return Box<Zelk::Data::BaseObject>(live.package); }
    // Adds a graph at the end of the parent in a command of its own. The command is dropped, so a
    // test that needs to undo the addition must call modify itself.
    Graph* addGraphNamed(const QString& identifier, const Box<Zelk::Data::BaseObject>& parent)
    {
        Graph* graph = nullptr;
        modify([&](ModificationContext& context) {
            graph = addGraph(context, parent, identifier, QString(), append);
            return true;
        });
        return graph;
    }

    LivePackage live;
};

TEST_F(Edits, PackageChildrenGetUniqueNamesAndPackageUids)
{
    Graph* first = addGraphNamed(QStringLiteral("Graph"), package());
    Group* folder = nullptr;
    auto command = modify([&](ModificationContext& context) {
        // Names are shared between kinds of item: the graph already holds "Graph", so the folder
        // becomes "Graph_1". Position 0 puts it in front of that graph.
        folder = addGroup(context, package(), QStringLiteral("Graph"), QString(), 0);
        return true;
    });
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->identifier.value(), "Graph_1");
    // A null description leaves the optional object unset instead of storing an empty text.
    EXPECT_FALSE(folder->desc.isDefined());
    EXPECT_EQ(live.package->content.at(0), folder);
    EXPECT_NE(folder->uid.value(), first->uid.value());

    // Inside the folder the name is free again; the uid still avoids the whole package.
    Graph* nested = addGraphNamed(QStringLiteral("Graph"), Box<Zelk::Data::BaseObject>(folder));
    EXPECT_EQ(nested->identifier.value(), "Graph");
    EXPECT_NE(nested->uid.value(), first->uid.value());
    EXPECT_NE(nested->uid.value(), folder->uid.value());
    EXPECT_FALSE(nested->root.disabled.value());

    // The nested graph was added by a later command but sits inside the folder, so undoing the
    // folder's addition takes both out and leaves the first graph.
    command->undo();
    EXPECT_EQ(live.package->content.size(), 1u);

    Function* function = nullptr;
    Resource* scene = nullptr;
    modify([&](ModificationContext& context) {
        // The space can't stay in an identifier and turns into an underscore: "f n" becomes "f_n".
        function = addFunction(context, package(), QStringLiteral("f n"), QStringLiteral("doc"), append);
        scene = addLinkedResource(context, package(), QStringLiteral("mesh"), "scene", "fbx", QStringLiteral("a.fbx"),
                                  append);
        // Nothing is added under an object that holds no content.
        EXPECT_EQ(addGroup(context, Box<Zelk::Data::BaseObject>(first), QStringLiteral("x"), QString(), 0), nullptr);
        return true;
    });
    EXPECT_EQ(function->identifier.value(), "f_n");
    // 0x10000 is 65536, the code labelled "Void": a new function has no return type yet, though it
    // already owns an empty function graph.
    EXPECT_EQ(function->type.value(), 0x10000u);
    EXPECT_EQ(function->attributes.description.value(), "doc");
    EXPECT_NE(function->paramValue.valueAs<FuncGraph>(), nullptr);
    // The type text "scene" selects the resource subclass.
    EXPECT_NE(dynamic_cast<ResourceScene*>(scene), nullptr);
    EXPECT_EQ(scene->filepath.value(), "a.fbx");
    // A linked resource is known by its file path alone; a source object belongs to copied or
    // embedded ones.
    EXPECT_FALSE(scene->source.isDefined());
}

// A folder answers positions from an index of its items: it follows insertions, undos and
// moves, and knows no position for an item that left.
TEST_F(Edits, PositionsFollowTheListsChanges)
{
    const Content::Content& content = live.package->content;
    // Walks the list and compares each item's indexed position with a running count, so an index
    // that lags behind the list after any change makes it return false.
    const auto positionsAreTheOrder = [&content] {
        std::int64_t position = 0;
        for (const Zelk::Data::BaseObject* item : content)
            if (content.indexOf(item) != position++)
                return false;
        return true;
    };
    for (const char* name : {"a", "b", "c"})
        addGraphNamed(QString::fromLatin1(name), package());
    EXPECT_TRUE(positionsAreTheOrder());
    Graph* front = nullptr;
    auto command = modify([&](ModificationContext& context) {
        // Inserting at 0 shifts the three existing items, so their indexed positions must all grow
        // by one.
        front = addGraph(context, package(), QStringLiteral("front"), QString(), 0);
        return true;
    });
    EXPECT_EQ(content.indexOf(front), 0);
    EXPECT_TRUE(positionsAreTheOrder());
    command->undo();
    // The undone item must leave the index too; a stale entry would still answer 0.
    EXPECT_EQ(content.indexOf(front), -1);
    EXPECT_TRUE(positionsAreTheOrder());
    // Moving from 0 to 2 turns a, b, c into b, c, a. The result of move is passed on as the result
    // of the modification.
    modify([&](ModificationContext& context) { return live.package->content.move(context, 0, 2); });
    EXPECT_EQ(content.itemAt(2)->identifier.value(), "a");
    EXPECT_TRUE(positionsAreTheOrder());
}

TEST_F(Edits, ResourceSources)
{
    Resource* copied = nullptr;
    Resource* empty = nullptr;
    Resource* embedded = nullptr;
    // The length is given because the data contains a zero byte: 6 + 1 + 4 = 11 bytes. Without it
    // the array would end after "binary".
    const QByteArray data("binary\0data", 11);
    modify([&](ModificationContext& context) {
        // Takes two paths: the file as it was found and the name of the copy. The copy's name ends
        // up in the ExternalCopy source.
        copied = addExternalLinkedResource(context, package(), QStringLiteral("tex"), "image", "png",
                                           QStringLiteral("/in/tex.png"), QStringLiteral("tex.png"), append);
        // The identifier "tex" was taken a moment ago in the same modification, so this one
        // becomes "tex_1".
        empty = addBinEmbeddedResource(context, package(), QStringLiteral("tex"), "image", "png", QByteArray(), append);
        embedded = addBinEmbeddedResource(context, package(), QStringLiteral("tex"), "image", "png", data, append);
        return true;
    });
    EXPECT_EQ(copied->source.valueAs<ExternalCopy>()->filename.value(), "tex.png");
    EXPECT_EQ(empty->identifier.value(), "tex_1");
    EXPECT_EQ(empty->source.valueAs<BinEmbedded>()->datalength.value(), 0u);
    // Empty data is stored as empty text, with no compression header or the like.
    EXPECT_EQ(empty->source.valueAs<BinEmbedded>()->strdata.value(), "");
    const BinEmbedded* source = embedded->source.valueAs<BinEmbedded>();
    // The stored length counts the raw bytes, not the compressed or encoded text.
    EXPECT_EQ(source->datalength.value(), 11u);
    // Reading back reverses the storing order: base64 is decoded first, then the bytes are
    // uncompressed.
    EXPECT_EQ(uncompressRawData(QByteArray::fromBase64(QByteArray::fromStdString(source->strdata.value()))), data);
    EXPECT_TRUE(embedded->filepath.value().empty());
}

TEST_F(Edits, PackagesAddedToTheListAreRenamedNotTheExistingOne)
{
    Package* added = nullptr;
    Package* named = nullptr;
    modify([&](ModificationContext& context) {
        auto* detached = new Package;
        detached->identifier.setValueWithoutHistory("pkg");
        // This overload takes a finished package and renames it on a clash, here to "pkg_1".
        added = addPackage(context, Box<PackagesList>(&live.root), detached);
        // This overload builds the package from an identifier and does not look for clashes, so
        // two packages named "pkg" now stand in the list. Callers that need a unique name must
        // choose it beforehand.
        named = addPackage(context, Box<PackagesList>(&live.root), QStringLiteral("pkg"), QString(), 0);
        return true;
    });
    EXPECT_EQ(live.package->identifier.value(), "pkg");
    EXPECT_EQ(added->identifier.value(), "pkg_1");
    EXPECT_EQ(named->identifier.value(), "pkg"); // taken as given
    EXPECT_EQ(live.root.content.at(0), named);
}

TEST_F(Edits, GraphInputsAndOutputs)
{
    Graph* graph = addGraphNamed(QStringLiteral("g"), package());
    ParamInput* drawn = nullptr;
    ParamInput* given = nullptr;
    auto inputs = modify([&](ModificationContext& context) {
        // A uid of 0 asks for a fresh one; the next call passes 42 and must get exactly that.
        drawn = addGraphInput(context, &graph->paraminputs, 2, true, QStringLiteral("input"), 0, append);
        given = addGraphInput(context, &graph->paraminputs, 4, false, QStringLiteral("input"), 42, 0);
        return true;
    });
    EXPECT_NE(drawn->uid.value(), 0u);
    EXPECT_NE(drawn->uid.value(), 42u);
    EXPECT_EQ(given->uid.value(), 42u);
    // The suffix follows the order of the calls, not of the list: this input stands first but was
    // added second.
    EXPECT_EQ(given->identifier.value(), "input_1");
    EXPECT_EQ(graph->paraminputs.at(0), given);
    EXPECT_TRUE(drawn->isConnectable.value());

    GraphOutput* output = nullptr;
    auto outputs = modify([&](ModificationContext& context) {
        output = addGraphOutput(context, graph, QStringLiteral("out"), 0, append);
        return true;
    });
    ASSERT_EQ(graph->root.rootOutputs.size(), 1u);
    // While the graph's root is enabled, adding an output also adds a root output, linked to it by
    // uid.
    EXPECT_EQ(graph->root.rootOutputs.itemAt(0)->output.value(), output->uid.value());
    EXPECT_EQ(output->channels.value(), 1u);
    EXPECT_FALSE(output->disabled.value());
    // Both objects came from one command, so a single undo must clear both lists; a leftover root
    // output would refer to a uid that no longer exists.
    outputs->undo();
    EXPECT_TRUE(graph->graphOutputs.empty());
    EXPECT_TRUE(graph->root.rootOutputs.empty());

    // With the root disabled, addGraphOutput leaves the root outputs alone and the caller has to
    // add the entry.
    graph->root.disabled.setValueWithoutHistory(true);
    modify([&](ModificationContext& context) {
        output = addGraphOutput(context, graph, QStringLiteral("out"), 9, append);
        addRootOutput(context, &graph->root.rootOutputs, *output);
        return true;
    });
    EXPECT_EQ(output->uid.value(), 9u);
    ASSERT_EQ(graph->root.rootOutputs.size(), 1u); // only the one added explicitly
    EXPECT_EQ(graph->root.rootOutputs.itemAt(0)->output.value(), 9u);
}

TEST_F(Edits, PresetsUsagesOptionsAndGuiObjects)
{
    Graph* graph = addGraphNamed(QStringLiteral("g"), package());
    Preset* preset = nullptr;
    PresetInput* input = nullptr;
    Usage* usage = nullptr;
    Option* small = nullptr;
    Option* large = nullptr;
    GUIObject* first = nullptr;
    GUIObject* second = nullptr;
    modify([&](ModificationContext& context) {
        preset = addPreset(context, graph, "Wood");
        // The type code has to suit the value: 32 is the two-component integer, matching Vec<int,
        // 2>.
        input = addPresetInput(context, preset, 5, "size", Zelk::Data::Vec<int, 2>{{8, 8}}, 32);
        GraphOutput* output = addGraphOutput(context, graph, QStringLiteral("o"), 0, append);
        // Colour space comes before components here, whereas a UsageRecord lists components first.
        usage = addUsage(context, &output->usages, "baseColor", "sRGB", "RGBA");
        small = addOption(context, &graph->options, "a", 0.1f);
        // Floats are written with six significant digits, so 1234567 becomes "1.23457e+06" and
        // loses its last digit, while 0.1f stays a short "0.1".
        large = addOption(context, &graph->options, "b", 1234567.0f);
        first = addGUIObject(context, &graph->GUIObjects, "note", "COMMENT", "");
        second = addGUIObject(context, &graph->GUIObjects, "pin", "PIN", "");
        return true;
    });
    EXPECT_EQ(graph->qlmpresets.at(0), preset);
    EXPECT_EQ(preset->label.value(), "Wood");
    EXPECT_EQ(input->uid.value(), 5u);
    EXPECT_FALSE(presetInputValueToAny(*input).empty());
    EXPECT_EQ(usage->name.value(), "baseColor");
    EXPECT_EQ(usage->colorspace.value(), "sRGB");
    EXPECT_EQ(usage->components.value(), "RGBA");
    EXPECT_EQ(small->value.value(), "0.1");
    EXPECT_EQ(large->value.value(), "1.23457e+06");
    EXPECT_NE(first->uid.value(), 0u);
    EXPECT_NE(first->uid.value(), second->uid.value());
    EXPECT_EQ(second->type.value(), "PIN");
}

} // namespace
