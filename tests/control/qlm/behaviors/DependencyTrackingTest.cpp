#include "tests/control/qlm/ControlTestSupport.h"

#include "data/modification/ModificationContext.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "control/qlm/behaviors/DependencyManager.h"
#include "control/qlm/urls/PkgUrl.h"

using namespace Zelk::QLMDataControl;
using namespace Zelk::QLMData::Content;
using Zelk::Data::ModificationContext;

namespace {

// The chain a -> b -> c is open; a's graph "top" instances b's "mid" (uid 11 stays b's id).
class DependencyTracking : public VornikTest::ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        dictionary = Zelk::Core::ComponentsTable::get<DependenciesDictionary>();
        dependencyManager = Zelk::Core::ComponentsTable::get<DependencyManager>();
        const auto listen = [this](auto signal, const char* label) {
            QObject::connect(dependencyManager.data(), signal,
                             [this, label](const DependencyManager::DependencyInfo&) { heard.push_back(label); });
        };
        listen(&DependencyManager::packageDependencyInfoAdded, "added");
        listen(&DependencyManager::packageDependencyInfoRemoved, "removed");
        listen(&DependencyManager::packageDependencyCreated, "created");
        listen(&DependencyManager::packageDependencyAboutToBeDeleted, "aboutToBeDeleted");
        listen(&DependencyManager::packageDependencyDeleted, "deleted");
        Refs loaded;
        ASSERT_EQ(load(loaded, {fixture("chain/a.qlm")}), 0);
        a = openPackage("a");
        b = openPackage("b");
        c = openPackage("c");
        heard.clear();
        commands.clear();
    }

    static Graph& firstGraph(const PackageBox& package) { return *static_cast<Graph*>(package->content.at(0)); }

    // The uids of the package's Dependency records, in order.
    static std::vector<unsigned int> dependencyUids(const PackageBox& package)
    {
        std::vector<unsigned int> uids;
        for (const auto& record : DependencyManager::packageDependencies(package))
            uids.push_back(record.uid);
        return uids;
    }

    CompNode* addInstanceNode(Graph& graph, const std::string& path, unsigned int uid)
    {
        auto* node = new CompNode;
        node->uid.setValueWithoutHistory(uid);
        node->compImplementation.setValueWithoutHistory(createCompInstance(path));
        edit([&](ModificationContext& context) { graph.compNodes.pushBack(context, node); });
        return node;
    }

    static CompInstance& instanceOf(CompNode& node) { return *node.compImplementation.valueAs<CompInstance>(); }

    QSharedPointer<DependenciesDictionary> dictionary;
    QSharedPointer<DependencyManager> dependencyManager;
    std::vector<std::string> heard;
    PackageBox a, b, c;
};

const std::string toC = "pkg:///lib/base?dependency=12";
const std::string toB = "pkg:///mid?dependency=11";

TEST_F(DependencyTracking, LoadedReferencesAreIndexedAndRecorded)
{
    const auto objects = dictionary->objectsDependingOn(QString::fromStdString(toB));
    ASSERT_EQ(objects.size(), 1u);
    auto* path = objects.front().get();
    EXPECT_EQ(Zelk::Data::findAncestor<Package>(path), a.get());
    const auto infos = dependencyManager->packageDependencyInfosOf(a);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos.first().dependencyPackage.get(), b.get());
    EXPECT_EQ(dependencyUids(a), std::vector<unsigned int>{11}) << "the record read from the file is reused";
    EXPECT_EQ(dependencyManager->packageDependencyInfosTo(c).size(), 1) << "b refers to c";
}

TEST_F(DependencyTracking, DependenciesFollowReferencesAddedChangedAndRemoved)
{
    Graph& top = firstGraph(a);
    CompNode* original = static_cast<CompNode*>(top.compNodes.at(0));

    CompNode* added = addInstanceNode(top, toC, 900);
    EXPECT_EQ(heard, (std::vector<std::string>{"added", "created"}));
    EXPECT_EQ(dependencyUids(a), (std::vector<unsigned int>{11, 12}));
    EXPECT_EQ(DependencyManager::packageDependencies(a).back().filename, fixture("chain/c.qlm").toStdString());

    heard.clear();
    edit([&](ModificationContext& context) { instanceOf(*added).path.setValue(context, toB); });
    EXPECT_EQ(heard, (std::vector<std::string>{"aboutToBeDeleted", "removed", "deleted", "added", "created"}));
    EXPECT_EQ(dependencyUids(a), std::vector<unsigned int>{11}) << "the last reference to c went";

    // Two references to b: removing one keeps the record, removing both drops it.
    edit([&](ModificationContext& context) { top.compNodes.erase(context, original); });
    EXPECT_EQ(dependencyUids(a), std::vector<unsigned int>{11});
    edit([&](ModificationContext& context) { top.compNodes.erase(context, added); });
    EXPECT_TRUE(dependencyUids(a).empty());
    EXPECT_TRUE(dictionary->objectsDependingOn(QString::fromStdString(toB)).empty());

    // Undoing the removals brings the references, and with them the record, back.
    undoAll();
    EXPECT_EQ(dictionary->objectsDependingOn(QString::fromStdString(toB)).size(), 1u);
    EXPECT_EQ(dependencyUids(a), std::vector<unsigned int>{11});
}

TEST_F(DependencyTracking, ReferencesToNothingAreNotRecorded)
{
    Graph& top = firstGraph(a);
    for (const std::string& path : {std::string("pkg:///mid"), std::string("pkg:///mid?dependency=0"),
                                    std::string("pkg:///mid?dependency=4242")}) {
        SCOPED_TRACE(path);
        heard.clear();
        CompNode* node = addInstanceNode(top, path, 901);
        EXPECT_EQ(dependencyUids(a), std::vector<unsigned int>{11});
        edit([&](ModificationContext& context) { top.compNodes.erase(context, node); });
    }
    // Only the URL naming a package that is not open is indexed; it adds no record.
    EXPECT_EQ(dependencyUids(a), std::vector<unsigned int>{11});
}

TEST_F(DependencyTracking, MovedContentIsRehomed)
{
    Graph& top = firstGraph(a);
    heard.clear();
    edit([&](ModificationContext& context) {
        Zelk::Data::ContainerListBase::moveToList(context, a->content, 0, c->content, c->content.size());
    });
    EXPECT_EQ(heard, (std::vector<std::string>{"aboutToBeDeleted", "removed", "deleted", "added", "created"}));
    const auto infos = dependencyManager->packageDependencyInfosOf(c);
    EXPECT_EQ(infos.size(), 1);
    EXPECT_EQ(dependencyUids(c), std::vector<unsigned int>{11}) << "c now depends on b";
    EXPECT_TRUE(dependencyUids(a).empty()) << "a's last reference to b left with the graph";

    // Moving within a package changes nothing.
    heard.clear();
    edit([&](ModificationContext& context) {
        auto* lib = static_cast<Group*>(c->content.at(0));
        Zelk::Data::ContainerListBase::moveToList(context, c->content, c->content.indexOf(&top), lib->content, 0);
    });
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(dependencyUids(c), std::vector<unsigned int>{11});
}

TEST(DependenciesDictionaryIndex, RegistrationRules)
{
    DependenciesDictionary dictionary;
    std::vector<std::string> heard;
    dictionary.dependencyAdded.connect(
        [&](const QString& url, auto) { heard.push_back(std::string("+").append(url.toStdString())); });
    dictionary.dependencyRemoved.connect(
        [&](const QString& url, auto) { heard.push_back(std::string("-").append(url.toStdString())); });
    auto* loose = createPackage(QStringLiteral("loose"), QString());
    EXPECT_FALSE(dictionary.addDependency(DependenciesDictionary::ObjectBox(&loose->identifier),
                                          QStringLiteral("pkg:///a?dependency=3")))
        << "outside the data tree";

    PackagesList root;
    root.content.pushBackWithoutHistory(loose);
    const DependenciesDictionary::ObjectBox first(&loose->identifier);
    const DependenciesDictionary::ObjectBox second(&loose->desc);
    EXPECT_FALSE(dictionary.addDependency(first, QStringLiteral("pkg:///a")));
    EXPECT_TRUE(dictionary.addDependency(first, QStringLiteral("pkg:///b?dependency=3")));
    EXPECT_TRUE(dictionary.addDependency(first, QStringLiteral("pkg:///b?dependency=3")));
    EXPECT_TRUE(dictionary.addDependency(first, QStringLiteral("pkg:///a?dependency=3")));
    EXPECT_TRUE(dictionary.addDependency(second, QStringLiteral("pkg:///b?dependency=3")));
    EXPECT_EQ(dictionary.objectsDependingOn(QStringLiteral("pkg:///b?dependency=3")),
              (std::vector<DependenciesDictionary::ObjectBox>{first, second}));
    EXPECT_EQ(dictionary.dependenciesUnder(DependenciesDictionary::ObjectBox(loose)).size(), 3u);
    dictionary.removeDependency(first); // the smaller key goes first
    dictionary.removeDependency(DependenciesDictionary::ObjectBox(&loose->formatVersion));
    EXPECT_EQ(heard, (std::vector<std::string>{"+pkg:///b?dependency=3", "+pkg:///a?dependency=3",
                                               "+pkg:///b?dependency=3", "-pkg:///a?dependency=3"}));
}

TEST(DependenciesDictionaryIndex, DeadEntriesAreWithdrawnByTheirAddress)
{
    DependenciesDictionary dictionary;
    std::vector<std::string> removed;
    dictionary.dependencyRemoved.connect([&](const QString& url, const DependenciesDictionary::ObjectBox& object) {
        EXPECT_FALSE(object);
        removed.push_back(url.toStdString());
    });
    PackagesList root;
    const std::string urls[] = {"pkg:///z?dependency=3", "pkg:///a?dependency=3", "pkg:///m?dependency=3"};
    std::vector<const Zelk::Data::BaseObject*> addresses;
    for (const std::string& url : urls) {
        auto* package = createPackage(QStringLiteral("p"), QString());
        root.content.pushBackWithoutHistory(package);
        addresses.push_back(&package->identifier);
        EXPECT_TRUE(dictionary.addDependency(DependenciesDictionary::ObjectBox(&package->identifier),
                                             QString::fromStdString(url)));
    }
    root.content.clearWithoutHistory();

    dictionary.removeDependency({}, addresses[0]); // its own entry, not the first in key order
    dictionary.removeDependency({}, &root);        // an address without entry: the first dead one
    dictionary.removeDependency({});
    dictionary.removeDependency({}); // nothing left
    EXPECT_EQ(removed, (std::vector<std::string>{urls[0], urls[1], urls[2]}));
    EXPECT_TRUE(dictionary.dependenciesUnder(DependenciesDictionary::ObjectBox(&root)).empty());
    EXPECT_TRUE(dictionary.objectsDependingOn(QString::fromStdString(urls[2])).empty());
}

TEST(DependencyManagerLifetime, TheDictionaryOutlivesItsListener)
{
    const auto dictionary = QSharedPointer<DependenciesDictionary>::create();
    const auto packages = QSharedPointer<PackagesListManager>::create();
    auto* package = createPackage(QStringLiteral("p"), QString());
    packages->registerPackages({{5, QString(), PackagesListManager::PackageBox(package), {}}});
    auto dependencyManager = std::make_unique<DependencyManager>(dictionary, packages);
    const DependenciesDictionary::ObjectBox reference(&package->identifier);
    EXPECT_TRUE(dictionary->addDependency(reference, QStringLiteral("pkg:///?dependency=5")));
    EXPECT_EQ(dependencyManager->getDependencyInfos().size(), 1);
    dependencyManager.reset();
    dictionary->removeDependency(reference); // reaches no destroyed manager
    EXPECT_TRUE(dictionary->objectsDependingOn(QStringLiteral("pkg:///?dependency=5")).empty());
}

// Signals carrying the record reach listeners of other threads only when its type is known by
// name; the first manager registers it.
TEST(DependencyManagerLifetime, TheRecordTypeIsKnownByNameOnceAManagerExists)
{
    const DependencyManager manager(QSharedPointer<DependenciesDictionary>::create(),
                                    QSharedPointer<PackagesListManager>::create());
    EXPECT_EQ(QMetaType::fromName("Zelk::QLMDataControl::DependencyManager::DependencyInfo"),
              QMetaType::fromType<DependencyManager::DependencyInfo>());
}

} // namespace
