// Fresh uids and unique identifiers.

#include "tests/package/content/EditTestSupport.h"

#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/identifiers/Uids.h"
#include "package/content/identifiers/UniqueIdentifier.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;

namespace {

struct Named : ::testing::Test
{
    // The package holds the folder "Folder" whose children are named.
    Named()
    {
        folder = createGroup(QStringLiteral("Folder"), QString());
        live.package->content.pushBackWithoutHistory(folder);
    }
    Graph* child(const char* identifier)
    {
        Graph* graph = createGraph(QString::fromUtf8(identifier), QString());
        folder->content.pushBackWithoutHistory(graph);
        return graph;
    }
    QString unique(const QString& text) { return makeUniqueChildIdentifier(ObjectBox(folder), text, nullptr); }

    LivePackage live;
    Group* folder;
};

TEST(Uids, DrawsAdvanceTheCounterAndAvoidZeroAndUsedUids)
{
    // Two draws within one second differ by one step of the counter.
    unsigned int first = 0;
    unsigned int second = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        first = generateUid([](unsigned int) { return false; });
        second = generateUid([](unsigned int) { return false; });
        if (std::time(nullptr) == before)
            break;
    }
    EXPECT_EQ(second, first + 1);

    std::set<unsigned int> refused;
    const unsigned int drawn = generateUid([&](unsigned int uid) {
        const bool used = refused.size() < 3;
        refused.insert(uid);
        return used;
    });
    EXPECT_EQ(refused.count(drawn), 1u);
    EXPECT_EQ(refused.size(), 4u);
    EXPECT_NE(drawn, 0u);
    EXPECT_EQ(generateUid([](unsigned int uid) { return uid != 0 && uid % 256 != 7; }) % 256, 7u);

    std::set<unsigned int> global;
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(global.insert(generateGlobalUid()).second);
}

TEST_F(Named, PackageUidsAvoidEveryElementOfThePackage)
{
    Graph* nested = child("Graph");
    live.package->content.pushBackWithoutHistory(createGraph(QStringLiteral("top"), QString()));
    unsigned int used = 0;
    for (int i = 0; i < 20; ++i) {
        const unsigned int uid = generatePackageUid(nested);
        EXPECT_FALSE(isPackageUidUsed(*live.package, uid));
        EXPECT_NE(uid, 0u);
        nested->uid.setValueWithoutHistory(uid);
        EXPECT_TRUE(isPackageUidUsed(*live.package, uid));
        EXPECT_NE(uid, used);
        used = uid;
    }
    folder->uid.setValueWithoutHistory(77);
    EXPECT_TRUE(isPackageUidUsed(*live.package, 77));
}

TEST_F(Named, ChildIdentifiersAreNumberedPastTakenNames)
{
    for (const char* name : {"Node", "Node_1", "Node_3", "Graph", "Graph_7", "Graph_", "x_-3", "Big_2147483647", "Node_07"})
        child(name);
    const std::pair<const char*, const char*> cases[] = {
        {"Node", "Node_2"},   {"Node_1", "Node_2"},   {"Free", "Free"},
        {"Graph", "Graph_1"}, {"Graph_7", "Graph_8"}, {"Node_07", "Node_7"},
        {"Graph_", "Graph__1"}, {"x_-3", "x_-2"},     {"My Node", "My_Node"},
        {"Big_2147483647", "Big_2147483648"}, {"%%", "%%"}, {"..", "__"}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(unique(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST_F(Named, ValidIdentifiersIgnoreTheObjectItselfAndPackagesAreOnlySanitized)
{
    Graph* graph = child("Graph");
    child("Other");
    const ObjectBox box(graph);
    EXPECT_EQ(makeValidIdentifierForObject(box, QStringLiteral("Graph")), QStringLiteral("Graph"));
    EXPECT_EQ(makeValidIdentifierForObject(box, QStringLiteral("Other")), QStringLiteral("Other_1"));
    EXPECT_EQ(checkIdentifierForObject(box, QStringLiteral("Graph")), IdentifierAccepted);
    EXPECT_EQ(checkIdentifierForObject(box, QStringLiteral("Other")), IdentifierChanged);
    EXPECT_EQ(checkIdentifierForObject(box, QStringLiteral("a b")), IdentifierChanged);
    EXPECT_EQ(checkIdentifierForObject(box, QString()), IdentifierImpossible);

    // A folder at the package's top level is named among the package's elements.
    EXPECT_EQ(makeValidIdentifierForObject(ObjectBox(folder), QStringLiteral("Folder")), QStringLiteral("Folder"));

    auto* second = new Package;
    second->identifier.setValueWithoutHistory("pkg");
    live.root.content.pushBackWithoutHistory(second);
    EXPECT_EQ(makeValidIdentifierForObject(ObjectBox(second), QStringLiteral("pkg")), QStringLiteral("pkg"));
    EXPECT_EQ(makeUniqueChildIdentifier(ObjectBox(&live.root), QStringLiteral("pkg"), nullptr), QStringLiteral("pkg_1"));

    // No name outside a package.
    Group detached;
    EXPECT_EQ(makeUniqueChildIdentifier(ObjectBox(&detached), QStringLiteral("a"), nullptr), QString());
    EXPECT_EQ(makeUniqueChildIdentifier(ObjectBox(), QStringLiteral("a"), nullptr), QString());
}

TEST(UniqueIds, GraphInputAndOutputIdentifiers)
{
    Graph graph;
    for (const char* name : {"Color", "Color_5", "x_-3", "n_4294967295"})
        graph.paraminputs.pushBackWithoutHistory(createParamInput(QString::fromUtf8(name), 1, true, 0));
    const Zelk::Data::DataPointerBox<GraphInputsList> inputs(&graph.paraminputs);
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Color", "input", "Color_1"}, {"Color_5", "input", "Color_6"}, {"Color_4", "input", "Color_4"},
        {"x_-3", "input", "x_-3_1"},   {"", "input", "input"},         {"a b", "input", "a_b"},
        {"n_4294967295", "input", "n_4294967296"},
    };
    for (const auto& [text, fallback, expected] : cases)
        EXPECT_EQ(makeUniqueGraphInputIdentifier(QString::fromUtf8(text), QString::fromUtf8(fallback), inputs),
                  QString::fromUtf8(expected))
            << text;

    graph.graphOutputs.pushBackWithoutHistory(createGraphOutput(QStringLiteral("output"), 1, 1, {}, true));
    const Zelk::Data::DataPointerBox<GraphOutputsList> outputs(&graph.graphOutputs);
    EXPECT_EQ(makeUniqueGraphOutputIdentifier(QString(), QStringLiteral("output"), outputs), QStringLiteral("output_1"));
    // Inputs do not count for outputs.
    EXPECT_EQ(makeUniqueGraphOutputIdentifier(QStringLiteral("Color"), QString(), outputs), QStringLiteral("Color"));
}

TEST(UniqueIds, SplitNumericSuffix)
{
    QString base = QStringLiteral("untouched");
    int number = -99;
    EXPECT_FALSE(splitNumericSuffix(QStringLiteral("plain"), base, &number));
    EXPECT_FALSE(splitNumericSuffix(QStringLiteral("a_b"), base, &number));
    EXPECT_EQ(base, QStringLiteral("untouched"));
    EXPECT_EQ(number, -99);
    EXPECT_TRUE(splitNumericSuffix(QStringLiteral("a_b_-12"), base, &number));
    EXPECT_EQ(base, QStringLiteral("a_b"));
    EXPECT_EQ(number, -12);
    EXPECT_TRUE(splitNumericSuffix(QStringLiteral("_3"), base));
    EXPECT_EQ(base, QString());
}

} // namespace
