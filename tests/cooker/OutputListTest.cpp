// The output list and the object path cache: what a cook is asked for, and what one cook
// leaves to the next.

#include "cooker/CookContext.h"
#include "cooker/ObjectPathCache.h"
#include "cooker/OutList.h"
#include "image/surfaces/CachedSurface.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "package/content/ContentFactories.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/renders/GraphRenderCache.h"
#include "control/qlm/urls/PkgUrl.h"
#include "tests/control/qlm/ControlTestSupport.h"
#include "data/xml/XmlDataReader.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "control/qlm/controllers/graphs/InvalidationContext.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Zelk;
namespace Content = Zelk::QLMData::Content;
using Box = Data::DataPointerBox<Data::BaseObject>;
using Core::ObjectPathCache;

namespace {

// Graph "g": filter nodes 1, 2, 3 and instance node 4 with the outputs 41 and 42, in a
// packages list (the data root).
const char* const packageXml =
    R"(<package><identifier v="p"/><formatVersion v="1.1.0.202501"/><fileUID v="{p}"/><versionUID v="1"/><dependencies/>)"
    R"(<content><graph><identifier v="g"/><uid v="100"/><paraminputs/><graphOutputs/><compNodes>)"
    R"(<compNode><uid v="1"/><connections/><compOutputs><compOutput><uid v="11"/><comptype v="1"/></compOutput></compOutputs><compImplementation><compFilter><filter v="uniform"/><parameters/></compFilter></compImplementation></compNode>)"
    R"(<compNode><uid v="2"/><connections/><compOutputs><compOutput><uid v="21"/><comptype v="4"/></compOutput></compOutputs><compImplementation><compFilter><filter v="levels"/><parameters/></compFilter></compImplementation></compNode>)"
    R"(<compNode><uid v="3"/><connections/><compOutputs><compOutput><uid v="31"/><comptype v="2"/></compOutput></compOutputs><compImplementation><compFilter><filter v="blur"/><parameters/></compFilter></compImplementation></compNode>)"
    R"(<compNode><uid v="4"/><connections/><compOutputs><compOutput><uid v="41"/><comptype v="1"/></compOutput><compOutput><uid v="42"/><comptype v="2"/></compOutput></compOutputs><compImplementation><compInstance><path v="pkg:///other"/><parameters/><outputBridgings><outputBridging><uid v="41"/><identifier v="a"/></outputBridging><outputBridging><uid v="42"/><identifier v="b"/></outputBridging></outputBridgings></compInstance></compImplementation></compNode>)"
    R"(</compNodes><baseParameters/><root/></graph></content></package>)";

// Each test builds its own OpenGraph, so a test may change nodes or their controllers without
// affecting the next one. The graph pointer and whatever node() returns are bare pointers into the
// package put in the list, so use them only while this object lives.
struct OpenGraph
{
    OpenGraph()
    {
        // The package goes into the list before it is read, because addNode ignores nodes that do
        // not hang from a data root. With a free-standing package the output list would stay
        // empty.
        auto* package = new Content::Package;
        list->content.pushBackWithoutHistory(package);
        Data::XmlDataReader reader(QString::fromUtf8(packageXml));
        // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used
        // in a constructor. A failed read therefore does not stop the test here; the
        // ASSERT_TRUE(open.graph) that opens the tests does.
        EXPECT_EQ(reader.read(package), 0) << reader.errorString().toStdString();
        // Stays null when the content is empty or its first item is not a graph, so callers must
        // check it before they call node().
        graph = package->content.size() ? dynamic_cast<Content::Graph*>(package->content.itemAt(0)) : nullptr;
    }

    // Indexes count from 0 while the uids in the XML count from 1: node(0) has uid 1 and node(3)
    // is the instance with uid 4. The graph pointer is not checked here.
    Content::CompNode* node(std::size_t index) const { return graph->compNodes.itemAt(index); }

    std::unique_ptr<Content::PackagesList> list = std::make_unique<Content::PackagesList>();
    Content::Graph* graph = nullptr;
};

// Values are told apart by pointer, not by content: the markers 1, 2 and 3 are all above 0 and
// give equal maps. The tests compare the shared pointers themselves and watch their use counts.
ObjectPathCache::Value valueOf(float marker)
{
    auto value = std::make_shared<Cooker::Detail::InheritedValueMap>();
    (*value)["marker"].isDefault = marker > 0;
    return value;
}

TEST(OutList, NodesGetRecordsNumberedInOrderAndInstancesOneEntryPerOutput)
{
    OpenGraph open;
    ASSERT_TRUE(open.graph);
    Cooker::OutList list;
    // Only index 2 passes false, which is why the row of node 3 expects flags 0 and the other rows
    // expect 1.
    for (std::size_t index = 0; index < 4; ++index)
        list.addNode(Data::NodeInstancePath(open.node(index)), index != 2);

    struct Row
    {
        // Zero for a filter node, the uid of the particular output for an instance.
        std::uint32_t outputUid;
        // The number the list hands out, counted from 1 over all entries and used as the key into
        // outputs().
        std::int32_t uid;
        std::uint32_t nodeUid;
        std::uint8_t flags;
        bool asBool;
    };
    // Three filter nodes take the numbers 1 to 3; the instance then takes 4 for output 41 and 5
    // for output 42, both with nodeUid 4. Only node 2 expects asBool, as its output is the one
    // with comptype 4; the types 1 and 2 give false.
    const Row rows[] = {{0, 1, 1, 1, false}, {0, 2, 2, 1, true}, {0, 3, 3, 0, false}, {41, 4, 4, 1, false},
                        {42, 5, 4, 1, false}};
    // Must be an ASSERT: the loop below advances an iterator once per row and would run past the
    // end of a shorter list.
    ASSERT_EQ(list.entries().size(), std::size(rows));
    auto entry = list.entries().begin();
    for (const Row& row : rows) {
        const auto* node = dynamic_cast<const Cooker::OutList::CompNodeOut*>(entry++->get());
        ASSERT_TRUE(node);
        EXPECT_EQ(node->kind(), 4);
        EXPECT_EQ(node->outputUid, row.outputUid) << row.uid;
        EXPECT_EQ(node->uid, row.uid);
        // The record is found by uid, not by position; at() throws when the number was never
        // filed.
        const Cooker::OutList::Output& record = list.outputs().at(row.uid);
        EXPECT_EQ(record.uid, row.uid);
        EXPECT_EQ(record.nodeUid, row.nodeUid) << row.uid;
        EXPECT_EQ(record.flags, row.flags) << row.uid;
        EXPECT_EQ(record.asBool, row.asBool) << row.uid;
        EXPECT_EQ(record.count, 0);
    }
    EXPECT_FALSE(list.hasGraphEntries());
    // Each node's controller uid and stamp.
    QByteArray key;
    // The expected key is the decimal controller uid followed directly by the decimal invalidation
    // stamp, node after node in the order they were added. The instance counts once here although
    // it made two entries, so the key follows addNode calls and not entries.
    for (std::size_t index = 0; index < 4; ++index) {
        const auto* controller = QLMDataControl::CompNodeController::sGetController(
            QLMDataControl::CompNodeController::NodeBox(open.node(index)));
        ASSERT_TRUE(controller);
        key += QByteArray::number(controller->getUid()) + QByteArray::number(controller->getLastInvalidationId());
    }
    EXPECT_EQ(list.key(), key);
    // Checked last, because the key and the entry count above are those of a list holding nodes
    // only.
    list.addGraph(open.graph);
    EXPECT_TRUE(list.hasGraphEntries());
}

TEST(OutList, NodesOutsideTheDataTreeOrBehindABrokenPathAddNothing)
{
    OpenGraph open;
    ASSERT_TRUE(open.graph);
    // Never put into a graph, so it has no data root above it.
    Content::CompNode loose;
    Cooker::OutList list;
    list.addNode(Data::NodeInstancePath(&loose), true);
    list.addNode(Data::NodeInstancePath(nullptr), true);
    // Node 0 itself is in the tree, but the path leads to it through the loose node. One bad step
    // in the path is enough to reject the whole call.
    list.addNode(Data::NodeInstancePath(open.node(0), {Box(&loose)}), true);
    EXPECT_TRUE(list.entries().empty());
    EXPECT_TRUE(list.outputs().empty());
    // A rejected node must leave the key alone too, or two cooks of the same content could get
    // different keys.
    EXPECT_TRUE(list.key().isEmpty());
}

TEST(OutList, InputRecordsHaveNoCountAndNoFlags)
{
    OpenGraph open;
    ASSERT_TRUE(open.graph);
    Cooker::OutList list;
    // Outputs and inputs are numbered separately: this first output gets 1, and so does the first
    // input on the next line. A uid therefore means nothing without knowing which of the two maps
    // it belongs to.
    EXPECT_EQ(list.addGraphOutput(Data::NodeInstancePath(open.node(0)), 7, nullptr, 0, 0xFF), 1);
    EXPECT_EQ(list.addInput(Data::NodeInstancePath(open.node(1)), 8, nullptr), 1);
    EXPECT_EQ(list.addInput(Data::NodeInstancePath(open.node(2)), 9, nullptr), 2);
    // The call passes 0xFF, and 0xFF & 1 is 1.
    EXPECT_EQ(list.outputs().at(1).flags, 1) << "only bit 0 is kept";
    const Cooker::OutList::Output& input = list.inputs().at(2);
    EXPECT_EQ(input.count, -1);
    EXPECT_EQ(input.flags, 0);
    // The node uid is the caller's second argument, not read from the node: node(2) has uid 3 in
    // the XML but is filed with 9.
    EXPECT_EQ(input.nodeUid, 9u);
    // A record keeps the instance path it was seen through: one node through two instances
    // gives two locators.
    const Data::NodeInstancePath first(open.node(0), {Box(open.node(3))});
    // node(1) is a plain filter, yet it serves as a path step here, since all this check needs is
    // a second, different path to the same node.
    const Data::NodeInstancePath second(open.node(0), {Box(open.node(1))});
    // Both calls name the same object and uid 10 but must not be merged. If b reused the record of
    // a, one of the two locator checks below would fail.
    const std::int32_t a = list.addInput(first, 10, nullptr);
    const std::int32_t b = list.addInput(second, 10, nullptr);
    EXPECT_EQ(list.inputs().at(a).locator, first);
    EXPECT_EQ(list.inputs().at(b).locator, second);
    EXPECT_FALSE(list.inputs().at(a).locator == list.inputs().at(b).locator);
    EXPECT_EQ(list.inputs().at(a).object.get(), list.inputs().at(b).object.get());
}

TEST(CookContext, OutputSizeFallsBackToEightForNegativeValues)
{
    struct Row
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // One negative value discards both: (-1, 5) and (4, -3) each become (8, 8), not (8, 5) or (4,
    // 8). Zero is a valid log2 size, one pixel, and is kept.
    for (const Row& row : {Row{-1, 5, 8, 8}, Row{9, 10, 9, 10}, Row{0, 0, 0, 0}, Row{4, -3, 8, 8}}) {
        Cooker::CookContext context(3, nullptr, {});
        context.setOutputSize(row.width, row.height);
        EXPECT_EQ(context.outputWidthLog2(), row.expectedWidth) << row.width << ' ' << row.height;
        EXPECT_EQ(context.outputHeightLog2(), row.expectedHeight) << row.width << ' ' << row.height;
    }
    // A single int carries both the size limit and the options: 0x43 yields limit 13 with the
    // deterministic option set and the icon option clear. No size is set on this context, so its
    // width reads as the initial 8.
    const Cooker::CookContext context(0x43, nullptr, {});
    EXPECT_EQ(context.sizeLimit, 13);
    EXPECT_EQ(context.outputWidthLog2(), 8);
    EXPECT_TRUE(context.hasOption(Cooker::CookContext::OptionDeterministic));
    EXPECT_FALSE(context.hasOption(Cooker::CookContext::OptionEmbedIcons));
}

TEST(ObjectPathCache, LookupsGoByAddressesAndASecondInsertReplacesTheFirst)
{
    OpenGraph open;
    ASSERT_TRUE(open.graph);
    ObjectPathCache cache;
    // A key is the object's address plus a pointer to the vector of path steps. Leaving the
    // pointer out, as in {open.node(0)}, means the node seen through no instance, which is a
    // different key.
    const std::vector<Box> path{Box(open.node(3))};
    // On an empty cache the value lookups return a null value and the source lookup returns a null
    // pointer; none of them creates an entry.
    EXPECT_FALSE(cache.find({open.node(0), &path}));
    EXPECT_FALSE(cache.findByOutput({open.node(3)}, 41));
    EXPECT_EQ(cache.findOutputSources({open.node(3)}), nullptr);

    const ObjectPathCache::Value first = valueOf(1);
    const ObjectPathCache::Value second = valueOf(2);
    // The same key twice, so the second call must take the place of the first and not add an entry
    // beside it.
    cache.insert({open.node(0), &path}, first);
    cache.insert({open.node(0), &path}, second);
    EXPECT_EQ(first.use_count(), 1) << "the replaced value is released";
    // Other boxes over the same objects are the same key; another path is not.
    const std::vector<Box> samePath{Box(open.node(3))};
    EXPECT_EQ(cache.find({open.node(0), &samePath}), second);
    EXPECT_FALSE(cache.find({open.node(0)}));
    EXPECT_FALSE(cache.find({open.node(1), &path}));
    // An empty object box files under the null address.
    cache.insert({nullptr}, first);
    EXPECT_EQ(cache.find(Data::NodeInstancePath(nullptr)), first);
    // Three inserts leave two entries: the replaced one under node 0 and the one under the null
    // address.
    EXPECT_EQ(cache.size(), 2u);
}

TEST(ObjectPathCache, FindByOutputUsesTheFirstSourceOfThatUid)
{
    OpenGraph open;
    ASSERT_TRUE(open.graph);
    ObjectPathCache cache;
    // Each source below carries this path. findByOutput reaches a value by looking up the source's
    // node and path, so the values further down are filed with the same path.
    const std::vector<Box> inside{Box(open.node(3))};
    ObjectPathCache::OutputSources sources;
    sources.push_back({41, Data::NodeInstancePath(open.node(0), inside)});
    // Output 42 is listed twice on purpose. The first source, node 1, gets no value while the
    // second, node 2, does, so the order of these two lines decides what the lookup returns.
    sources.push_back({42, Data::NodeInstancePath(open.node(1), inside)});
    sources.push_back({42, Data::NodeInstancePath(open.node(2), inside)});
    cache.insertOutputSources({open.node(3)}, sources);
    const ObjectPathCache::Value producer = valueOf(1);
    // Output 41 resolves in two steps: the sources of node 3 name node 0 through "inside", and
    // this entry holds the value under exactly that key.
    cache.insert({open.node(0), &inside}, producer);
    cache.insert({open.node(2), &inside}, valueOf(2));

    EXPECT_EQ(cache.findByOutput({open.node(3)}, 41), producer);
    EXPECT_FALSE(cache.findByOutput({open.node(3)}, 42)) << "the first source of 42 has no value";
    EXPECT_FALSE(cache.findByOutput({open.node(3)}, 43));
    ASSERT_NE(cache.findOutputSources({open.node(3)}), nullptr);
    // The duplicate uid is stored as given; only the lookup by output prefers the first.
    EXPECT_EQ(cache.findOutputSources({open.node(3)})->size(), 3u);
}

TEST(ObjectPathCache, UpdateKeepsNewerEntriesAndOlderOnesNotInThem)
{
    OpenGraph open;
    ASSERT_TRUE(open.graph);
    ObjectPathCache cache;
    const ObjectPathCache::Value older = valueOf(1);
    const ObjectPathCache::Value kept = valueOf(2);
    const ObjectPathCache::Value newer = valueOf(3);
    // Two entries, of which the update below replaces one. That shows in a single pass that new
    // values win and that entries the update does not mention survive.
    cache.insert({open.node(0)}, older);
    cache.insert({open.node(1)}, kept);

    cache.update(ObjectPathCache());
    EXPECT_EQ(cache.find({open.node(0)}), older) << "an empty update changes nothing";

    ObjectPathCache next;
    next.insert({open.node(0)}, newer);
    cache.update(std::move(next));
    // The argument was moved from, and update is expected to leave it empty rather than holding a
    // second share of the values.
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(cache.find({open.node(0)}), newer);
    EXPECT_EQ(cache.find({open.node(1)}), kept);
    // Only the local variable still holds it, so the replaced map is freed once its last user lets
    // go.
    EXPECT_EQ(older.use_count(), 1);

    // A copy shares the values; a move empties its source.
    ObjectPathCache copy(cache);
    // One share each for the local variable, the cache and the copy. The maps themselves are not
    // duplicated, so a change made through one holder would show in the others.
    EXPECT_EQ(kept.use_count(), 3);
    ObjectPathCache moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), 2u);
}

TEST(ObjectPathCache, InvalidationRemovesTheEntriesTheChangeConcerns)
{
    OpenGraph open;
    ASSERT_TRUE(open.graph);
    Content::CompNode* instance = open.node(3);
    const std::vector<Box> throughInstance{Box(instance)};
    // Invalidation works on the root, the object an entry is filed under. Three of the four
    // entries below have node 0 as their root.
    const Box root(open.node(0));
    // Builds a fresh cache per call because invalidate removes entries, and each row has to start
    // from the same four.
    auto filled = [&] {
        ObjectPathCache cache;
        cache.insert({open.node(0)}, valueOf(1));
        cache.insert({open.node(0), &throughInstance}, valueOf(2));
        ObjectPathCache::OutputSources sources;
        // The source points at node 1, but the record is filed under node 0. It is the key that
        // decides which root it belongs to, so it goes when node 0 is invalidated.
        sources.push_back({41, Data::NodeInstancePath(open.node(1))});
        // Source records count in size() as well, which is how three values and one record make 4.
        cache.insertOutputSources({open.node(0), &throughInstance}, sources);
        cache.insert({open.node(1)}, valueOf(3));
        return cache;
    };
    // Stands for a changed object whose place in the tree cannot be found; the table expects it to
    // clear the root just as a null change does.
    Content::CompNode loose;
    struct Row
    {
        const char* what;
        Data::BaseObject* changed;
        // Out of 4. One left means that everything under node 0 went and only the entry of node 1
        // stayed. Two left means that just the value and the source record seen through the
        // instance went, while the plain entry of node 0 stayed.
        std::size_t remaining;
    };
    const Row rows[] = {
        {"nothing named: every entry of the root", nullptr, 1},
        {"an object out of the data tree", &loose, 1},
        {"the graph of the entries", open.graph, 1},
        {"an instance node on one path", instance, 2},
        {"the root node itself, on no path", open.node(0), 4},
        {"an unrelated object", open.list.get(), 4},
    };
    for (const Row& row : rows) {
        ObjectPathCache cache = filled();
        cache.invalidate(root, QLMDataControl::InvalidationContext(Box(row.changed)));
        EXPECT_EQ(cache.size(), row.remaining) << row.what;
        EXPECT_TRUE(cache.find({open.node(1)})) << row.what << ": another root is untouched";
    }
    // Nothing named as changed would clear every entry of the root, but node 2 has none, so all
    // four stay.
    ObjectPathCache cache = filled();
    cache.invalidate(Box(open.node(2)), QLMDataControl::InvalidationContext(Box()));
    EXPECT_EQ(cache.size(), 4u) << "a root without entries";
}

TEST(ObjectPathCache, AValueIsStaleOnlyWithAVolatileProgram)
{
    using Cooker::Detail::DynamicProgram;
    struct Row
    {
        const char* what;
        bool hasProgram;
        unsigned flags;
        bool stale;
    };
    const Row rows[] = {
        {"constant only", false, 0, false},
        {"a program without the flag", true, 0, false},
        {"a volatile program", true, DynamicProgram::Volatile, true},
    };
    for (const Row& row : rows) {
        // A new map for every row, so that a program stored by one row cannot make a later one
        // stale.
        ObjectPathCache::Value value = valueOf(1);
        if (row.hasProgram) {
            DynamicProgram program;
            // The flags field is narrower than the table's unsigned, hence the explicit cast.
            program.flags = static_cast<std::uint8_t>(row.flags);
            (*value)["outputsize"].program = program;
        }
        EXPECT_EQ(ObjectPathCache::isEntryStale(value), row.stale) << row.what;
    }
    // A null value counts as not stale, so callers may pass the result of a failed find straight
    // in.
    EXPECT_FALSE(ObjectPathCache::isEntryStale({}));
}

namespace {

// textures.qlm of tests/data/resources opened as the program opens packages, with a graph
// "cached" added: a bitmap node (1) on the resource "pattern" (4 x 2), a uniform node (2)
// and a graph instance (3) with the outputs 31 and 32.
class OutListRenderCaches : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // The codec manager is shared by the whole process while SetUp runs before each test. The
        // static initialiser runs once, so the factory is not added again for every test.
        static const bool codecs = [] {
            Image::Codec::SurfaceCodecManager::instance()->addFactory(
                QSharedPointer<Image::Codec::SurfaceCodecFactory>(new Image::Codec::FreeimageSurfaceCodecFactory({})));
            return true;
        }();
        (void)codecs;
        Refs loaded;
        // A fatal failure inside SetUp makes gtest skip the test body, so the tests can use
        // package, pattern and graph without checking them.
        ASSERT_EQ(load(loaded, {QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/resources/textures.qlm")}), 0);
        package = loaded.first().package;
        for (Data::BaseObject* child : package->content)
            if (auto* found = dynamic_cast<Content::Resource*>(child); found && found->identifier.value() == "pattern")
                pattern = found;
        ASSERT_NE(pattern, nullptr);
        graph = Content::createGraph(QStringLiteral("cached"), QString());
        // The URL is made from the loaded resource and not written out, so it matches the way the
        // package was opened.
        graph->compNodes.pushBackWithoutHistory(filter(1, "bitmap", QLMDataControl::PkgUrl::fromObject(pattern).toStdString()));
        graph->compNodes.pushBackWithoutHistory(filter(2, "uniform", ""));
        auto* instance = node(3, {31, 32});
        auto* implementation = new Content::CompInstance;
        // The path names no package of the test. The list takes an instance's outputs from the
        // node's own compOutputs, here 31 and 32, so nothing needs to resolve.
        implementation->path.setValueWithoutHistory("pkg:///nowhere");
        instance->compImplementation.setValueWithoutHistory(implementation);
        graph->compNodes.pushBackWithoutHistory(instance);
        package->content.pushBackWithoutHistory(graph);
    }

    // Returns a bare pointer that the caller must put into a graph. Every output gets comptype 1.
    static Content::CompNode* node(unsigned int uid, std::vector<unsigned int> outputs)
    {
        auto* made = new Content::CompNode;
        made->uid.setValueWithoutHistory(uid);
        for (unsigned int outputUid : outputs) {
            auto* output = new Content::CompOutput;
            output->uid.setValueWithoutHistory(outputUid);
            output->comptype.setValueWithoutHistory(1);
            made->compOutputs.pushBackWithoutHistory(output);
        }
        return made;
    }
    // The single output takes ten times the node's uid, so node 2 has output 20. An empty URL
    // leaves the bitmap parameter out altogether, rather than adding it with an empty value.
    static Content::CompNode* filter(unsigned int uid, const char* kind, const std::string& bitmapUrl)
    {
        auto* made = node(uid, {uid * 10});
        auto* implementation = new Content::CompFilter;
        implementation->filter.setValueWithoutHistory(kind);
        if (!bitmapUrl.empty()) {
            auto* parameter = new Content::Parameter;
            parameter->name.setValueWithoutHistory("bitmapresourcepath");
            auto* value = new Content::ConstantValueString;
            value->setValueWithoutHistory(bitmapUrl);
            parameter->paramValue.setValueWithoutHistory(value);
            implementation->parameters.pushBackWithoutHistory(parameter);
        }
        made->compImplementation.setValueWithoutHistory(implementation);
        return made;
    }

    Content::CompNode* at(std::size_t index) const { return graph->compNodes.itemAt(index); }
    Data::NodeInstancePath path(std::size_t index) const { return Data::NodeInstancePath(at(index)); }
    // The tests write through the result unchecked, so it relies on the get function giving an
    // entry; findRenderCacheEntry, by contrast, may return null.
    QLMDataControl::GraphRenderCache* cacheOf(Data::BaseObject* object) const
    {
        return QLMDataControl::getRenderCacheEntry(Data::NodeInstancePath(object));
    }
    // Mirrors how the list builds its key: cooked nodes add uid and stamp, supplied nodes the uid
    // alone. The early return stands in for an ASSERT, which cannot be used in a function that
    // returns a value.
    static QByteArray keyOf(Data::BaseObject* object, bool withStamp)
    {
        const auto* controller = QLMDataControl::CompNodeController::sGetController(
            QLMDataControl::CompNodeController::NodeBox(dynamic_cast<Content::CompNode*>(object)));
        EXPECT_TRUE(controller);
        if (!controller)
            return {};
        return QByteArray::number(controller->getUid())
            + (withStamp ? QByteArray::number(controller->getLastInvalidationId()) : QByteArray());
    }

    PackageBox package;
    Content::Resource* pattern = nullptr;
    Content::Graph* graph = nullptr;
};

// A pointer made from a number, with a deleter that does nothing. It may be compared and stored
// but never dereferenced. Two calls with the same address compare equal, because shared pointers
// compare by address.
std::shared_ptr<Image::Core::CachedSurface> fakeResult(std::uintptr_t address)
{
    return std::shared_ptr<Image::Core::CachedSurface>(reinterpret_cast<Image::Core::CachedSurface*>(address),
                                                       [](Image::Core::CachedSurface*) {});
}

} // namespace

TEST_F(OutListRenderCaches, CountsComeFromTheRenderCachesWhichGetRequestStamps)
{
    // A graph instance takes its own demand, raised by each output's in turn.
    struct Row
    {
        int own;
        int first, second;
        std::int32_t firstCount, secondCount;
    };
    // The count is a running maximum over own, first and second, never below 0. For (2, 0, 5) the
    // first output gets max(2, 0) = 2 and the second max(2, 5) = 5. For (2, 5, 0) the 5 carries
    // over, giving 5 and 5. For (-4, -1, 0) both end at 0.
    for (const Row& row : {Row{2, 0, 5, 2, 5}, Row{2, 5, 0, 5, 5}, Row{-4, -1, 0, 0, 0}, Row{0, 3, 1, 3, 3}}) {
        Cooker::OutList list;
        // The caches outlive the row, so all three demands are set every time.
        cacheOf(at(2))->requestParameter = row.own;
        cacheOf(at(2)->compOutputs.itemAt(0))->requestParameter = row.first;
        cacheOf(at(2)->compOutputs.itemAt(1))->requestParameter = row.second;
        list.addNode(path(2), false);
        ASSERT_EQ(list.outputs().size(), 2u);
        EXPECT_EQ(list.outputs().at(1).count, row.firstCount) << row.own << ' ' << row.first << ' ' << row.second;
        EXPECT_EQ(list.outputs().at(2).count, row.secondCount) << row.own << ' ' << row.first << ' ' << row.second;
    }

    Cooker::OutList list;
    QLMDataControl::GraphRenderCache* uniform = cacheOf(at(1));
    uniform->requestParameter = 7;
    // Taking a stamp here gives a lower bound: a cache stamped by the calls below must hold a
    // greater one.
    const std::uint64_t before = QLMDataControl::GraphRenderCache::nextStamp();
    list.addNode(path(1), true);
    list.addNode(path(2), true);
    const Cooker::OutList::Output& record = list.outputs().at(1);
    EXPECT_EQ(record.count, 7);
    EXPECT_EQ(record.renderCacheEntry.data(), uniform);
    EXPECT_GT(uniform->requestStamp, before) << "the cache is stamped as requested";
    EXPECT_TRUE(uniform->isInvalid()) << "a pending request";
    // The uniform node took number 1 and the instance's outputs 2 and 3, so 3 is output 32.
    const Cooker::OutList::Output& second = list.outputs().at(3);
    EXPECT_EQ(second.object.get(), at(2)->compOutputs.itemAt(1)) << "an instance's record shows its output";
    EXPECT_EQ(second.renderCacheEntry.data(), cacheOf(at(2)->compOutputs.itemAt(1)));
    EXPECT_GT(second.renderCacheEntry->requestStamp, before);
    EXPECT_EQ(list.key(), keyOf(at(1), true) + keyOf(at(2), true));

    // Without a cache of its own, an instance gets none made by the list.
    Cooker::OutList fresh;
    auto* another = node(4, {41});
    another->compImplementation.setValueWithoutHistory(new Content::CompInstance);
    graph->compNodes.pushBackWithoutHistory(another);
    fresh.addNode(Data::NodeInstancePath(another), false);
    // The list only looks at the instance's own cache and does without it when there is none,
    // whereas the cache of each output is created on demand.
    EXPECT_EQ(QLMDataControl::findRenderCacheEntry(Data::NodeInstancePath(another)), nullptr);
    EXPECT_NE(QLMDataControl::findRenderCacheEntry(Data::NodeInstancePath(another->compOutputs.itemAt(0))), nullptr);
}

TEST_F(OutListRenderCaches, SuppliedNodesBindAValidCacheOrTheBitmapStandingForThem)
{
    const auto result = fakeResult(0x40);
    QLMDataControl::GraphRenderCache* uniform = cacheOf(at(1));
    // The request stamp is set before the data arrives, as in a real request followed by its
    // result, so that the cache counts as valid.
    uniform->requestStamp = QLMDataControl::GraphRenderCache::nextStamp();
    uniform->setData(result);
    // Creates the bitmap's cache but gives it no result, so the node has to fall back to the
    // resource's image.
    QLMDataControl::GraphRenderCache* bitmap = cacheOf(at(0));

    Cooker::OutList list;
    list.addSuppliedNode(path(1), nullptr);
    list.addSuppliedNode(path(0), nullptr);
    list.addSuppliedNode(path(2), nullptr);
    // Two filter nodes give one record each and the instance gives two, numbered in the order of
    // the calls.
    ASSERT_EQ(list.inputs().size(), 4u);
    EXPECT_TRUE(list.outputs().empty());
    for (const auto& [uid, record] : list.inputs()) {
        EXPECT_EQ(record.count, -1);
        EXPECT_EQ(record.flags, 0);
    }
    EXPECT_EQ(list.inputs().at(1).image, result);
    EXPECT_EQ(list.inputs().at(1).renderCacheEntry.data(), uniform);
    const Cooker::OutList::Output& standIn = list.inputs().at(2);
    ASSERT_TRUE(standIn.image) << "the bitmap stands for the node";
    EXPECT_EQ(standIn.image->getDesc().width, 4u);
    // With the image taken from the resource, the record is not tied to any render cache.
    EXPECT_EQ(standIn.renderCacheEntry.data(), nullptr);
    EXPECT_FALSE(list.inputs().at(3).image) << "an instance output without a valid cache";
    const std::vector<std::pair<std::uint32_t, std::int32_t>> supplied = {{0, 1}, {0, 2}, {31, 3}, {32, 4}};
    std::vector<std::pair<std::uint32_t, std::int32_t>> found;
    for (const Cooker::OutList::SuppliedOutput& output : list.suppliedOutputs())
        found.emplace_back(output.outputUid, output.uid);
    EXPECT_EQ(found, supplied);
    EXPECT_EQ(list.key(), keyOf(at(1), false) + keyOf(at(0), false) + keyOf(at(2), false)) << "no stamps of supplied nodes";

    // A valid cache wins over the bitmap; a cooked format keeps the bitmap out.
    bitmap->requestStamp = QLMDataControl::GraphRenderCache::nextStamp();
    bitmap->setData(fakeResult(0x80));
    Cooker::OutList cached;
    cached.addSuppliedNode(path(0), nullptr);
    EXPECT_EQ(cached.inputs().at(1).image, fakeResult(0x80));
    EXPECT_EQ(cached.inputs().at(1).renderCacheEntry.data(), bitmap);
    // The cache must be invalid again, or its result would win and the effect of the cooked format
    // could not be seen.
    bitmap->invalidate();
    pattern->cookedFormat.setValueWithoutHistory(1);
    Cooker::OutList cooked;
    cooked.addSuppliedNode(path(0), nullptr);
    EXPECT_FALSE(cooked.inputs().at(1).image);
    EXPECT_EQ(cooked.inputs().at(1).renderCacheEntry.data(), bitmap);
}

} // namespace
