#include "data/modification/HistoryScratch.h"
#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "control/qlm/behaviors/DataFactories.h"
#include "control/qlm/behaviors/DataNotifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;
using Zelk::Data::ModificationContext;

namespace {

// Records every object it is shown, with whether a modification was running.
class RecordingFunctor : public DataNotifier::Functor
{
public:
    void apply(const BaseObject& object, ModificationContext* context) override
    {
        seen.push_back(&object);
        withContext.push_back(context != nullptr);
    }
    std::vector<const BaseObject*> seen;
    std::vector<bool> withContext;
};

// One behaviour per graph, counted while alive.
struct GraphBehaviour
{
    using Target = Graph;
    static bool isApplicable(const BaseObject& object) { return dynamic_cast<const Graph*>(&object); }
    GraphBehaviour() { ++alive; }
    ~GraphBehaviour() { --alive; }
    void attach(Graph&, ModificationContext*) { }
    static inline int alive = 0;
};

void modify(const std::function<void(ModificationContext&)>& change)
{
    ModificationContext context(std::make_shared<Zelk::Data::HistoryScratch>(), false);
    change(context);
}

int count(const std::vector<const BaseObject*>& seen, const BaseObject* object)
{
    return static_cast<int>(std::count(seen.begin(), seen.end(), object));
}

} // namespace

TEST(DataNotifierWalk, EveryInsertedObjectMeetsTheFunctorsOnceParentsFirst)
{
    PackagesList root;
    DataNotifier notifier;
    auto* recorder = new RecordingFunctor;
    notifier.addFunctor(recorder);
    notifier.addFunctor(new DataDynamicFactory<GraphBehaviour>);
    notifier.init(Zelk::Data::DataPointerBox<BaseObject>(&root));
    EXPECT_EQ(count(recorder->seen, &root), 1);
    recorder->seen.clear();
    recorder->withContext.clear();

    Package* package = createPackage(QStringLiteral("p"), QString());
    auto* folder = createGroup(QStringLiteral("f"), QString());
    Graph* graph = createGraph(QStringLiteral("g"), QString());
    folder->content.pushBackWithoutHistory(graph);
    package->content.pushBackWithoutHistory(folder);
    modify([&](ModificationContext& context) { root.content.pushBack(context, package); });
    EXPECT_EQ(count(recorder->seen, package), 1);
    EXPECT_EQ(count(recorder->seen, graph), 1);
    EXPECT_LT(std::find(recorder->seen.begin(), recorder->seen.end(), folder) - recorder->seen.begin(),
              std::find(recorder->seen.begin(), recorder->seen.end(), graph) - recorder->seen.begin());
    EXPECT_TRUE(std::all_of(recorder->withContext.begin(), recorder->withContext.end(), [](bool b) { return b; }));
    EXPECT_EQ(GraphBehaviour::alive, 1);

    // A node inserted later is walked from its own list; a move between lists is not.
    recorder->seen.clear();
    auto* node = new CompNode;
    modify([&](ModificationContext& context) { graph->compNodes.pushBack(context, node); });
    EXPECT_EQ(count(recorder->seen, node), 1);
    recorder->seen.clear();
    modify([&](ModificationContext& context) {
        Zelk::Data::ContainerListBase::moveToList(context, folder->content, 0, package->content, 0);
    });
    EXPECT_TRUE(recorder->seen.empty());

    // Replacing a union's alternative walks nothing.
    modify([&](ModificationContext& context) { node->compImplementation.setValue(context, new CompInstance); });
    EXPECT_TRUE(recorder->seen.empty());

    // Deleting the graph drops its behaviour.
    modify([&](ModificationContext& context) { package->content.erase(context, graph); });
    EXPECT_EQ(GraphBehaviour::alive, 0);

    RecordingFunctor stranger;
    notifier.removeFunctor(&stranger);
    EXPECT_EQ(notifier.getFunctors().size(), 2u);
    notifier.removeFunctor(recorder);
    EXPECT_EQ(notifier.getFunctors().size(), 1u);
    delete recorder;
}

namespace {

// A graph behaviour that counts how often its factory asks about an object.
struct AskedGraphBehaviour
{
    using Target = Graph;
    static bool isApplicable(const BaseObject& object)
    {
        ++asked;
        return dynamic_cast<const Graph*>(&object);
    }
    void attach(Graph&, ModificationContext*) { }
    static inline int asked = 0;
};

} // namespace

TEST(DataNotifierWalk, FactoriesAreOfferedOnlyObjectsOfTheirTargetClass)
{
    PackagesList root;
    DataNotifier notifier;
    notifier.addFunctor(new DataDynamicFactory<AskedGraphBehaviour>);
    notifier.init(Zelk::Data::DataPointerBox<BaseObject>(&root));
    Package* package = createPackage(QStringLiteral("p"), QString());
    auto* folder = createGroup(QStringLiteral("f"), QString());
    folder->content.pushBackWithoutHistory(createGraph(QStringLiteral("g0"), QString()));
    package->content.pushBackWithoutHistory(folder);
    package->content.pushBackWithoutHistory(createGraph(QStringLiteral("g1"), QString()));
    modify([&](ModificationContext& context) { root.content.pushBack(context, package); });
    EXPECT_EQ(AskedGraphBehaviour::asked, 2);

    // A functor added later meets what is inserted from then on; the first still sees graphs only.
    auto* recorder = new RecordingFunctor;
    notifier.addFunctor(recorder);
    Graph* graph = createGraph(QStringLiteral("g2"), QString());
    modify([&](ModificationContext& context) { package->content.pushBack(context, graph); });
    EXPECT_EQ(count(recorder->seen, graph), 1);
    EXPECT_GT(recorder->seen.size(), 1u);
    EXPECT_EQ(AskedGraphBehaviour::asked, 3);
}

namespace {

// A second graph behaviour for a second factory, counted with the first.
struct OtherGraphBehaviour : GraphBehaviour
{
};

} // namespace

TEST(DataNotifierWalk, BehavioursShareOneListenerOfTheirObjectAndGoWithItOrTheirFactory)
{
    PackagesList root;
    DataNotifier notifier;
    auto* first = new DataDynamicFactory<GraphBehaviour>;
    auto* second = new DataDynamicFactory<OtherGraphBehaviour>;
    notifier.addFunctor(first);
    notifier.addFunctor(second);
    notifier.init(Zelk::Data::DataPointerBox<BaseObject>(&root));
    Package* package = createPackage(QStringLiteral("p"), QString());
    Graph* kept = createGraph(QStringLiteral("kept"), QString());
    Graph* erased = createGraph(QStringLiteral("erased"), QString());
    Graph* cleared = createGraph(QStringLiteral("cleared"), QString());
    package->content.pushBackWithoutHistory(kept);
    package->content.pushBackWithoutHistory(erased);
    modify([&](ModificationContext& context) { root.content.pushBack(context, package); });
    auto* folder = createGroup(QStringLiteral("f"), QString());
    folder->content.pushBackWithoutHistory(cleared);
    modify([&](ModificationContext& context) { package->content.pushBack(context, folder); });
    ASSERT_EQ(GraphBehaviour::alive, 6);
    EXPECT_EQ(kept->listenerEntries().size(), 1u) << "one listener for both behaviours";

    // Erasing a graph takes both its behaviours and records no message for it.
    modify([&](ModificationContext& context) {
        package->content.erase(context, erased);
        EXPECT_FALSE(erased->hasPendingMessage());
    });
    EXPECT_EQ(GraphBehaviour::alive, 4);

    // A graph destroyed without a record takes its behaviours too.
    folder->content.clearWithoutHistory();
    EXPECT_EQ(GraphBehaviour::alive, 2);

    // A factory that goes takes its behaviours; the last one takes the listener.
    notifier.removeFunctor(first);
    delete first;
    EXPECT_EQ(GraphBehaviour::alive, 1);
    EXPECT_EQ(kept->listenerEntries().size(), 1u);
    notifier.removeFunctor(second);
    delete second;
    EXPECT_EQ(GraphBehaviour::alive, 0);
    EXPECT_TRUE(kept->listenerEntries().empty());
}
