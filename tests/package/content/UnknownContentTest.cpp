// Folder elements of kinds the content model does not know: built by a registered data
// factory, or passed over by the reader, which keeps them for the caller to name.

#include "ContentTestSupport.h"

#include "core/components/ComponentsTable.h"
#include "data/xml/DataFactory.h"
#include "package/content/Package.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;

namespace {

// Reads one package text twice, first with no factory for mdl_graph and then with one registered.
// The text has two elements the model does not build: mdl_graph inside a group, and Graph directly
// in the package. The reader must go on past both and list them by name and parent.
const char* const packageWithMdlGraph =
    "<package><identifier v=\"p\"/><formatVersion v=\"1\"/><fileUID v=\"f\"/><versionUID v=\"0\"/><dependencies/>"
    "<content><group><uid v=\"1\"/><identifier v=\"g\"/><content>"
    "<mdl_graph><identifier v=\"m\"/><uid v=\"2\"/><nodes><node/></nodes></mdl_graph></content></group>"
    "<Graph/></content></package>";

// The meta name is what ties this class to its XML element, and the factory below compares against
// it.
struct OtherModelGraph : ContentObjectBase
{
    static const MetaInfo& staticMeta()
    {
        static const MetaInfo info{QStringLiteral("mdl_graph"), false, 0};
        return info;
    }
    const MetaInfo& meta() const override { return staticMeta(); }
    OtherModelGraph() { constructor(); }
    // Only the members visited here are read, so the nodes element has no place to go and ends up
    // in the skipped list.
    bool forEachChild(const ChildVisitor& visitor) const override { return visitMembers(visitor, identifier, uid); }
};

class OtherModelFactory : public Zelk::Data::DataFactory
{
public:
    Zelk::Data::BaseObject* createObject(Zelk::Data::BaseObject*, QStringView elementName) override
    {
        // Null declines the element, which is why Graph is still skipped while this factory is
        // registered.
        return elementName == OtherModelGraph::staticMeta().name ? new OtherModelGraph : nullptr;
    }
    QStringList elementNames() const override { return {OtherModelGraph::staticMeta().name}; }
};

} // namespace

TEST(UnknownContent, UnknownKindsArePassedOverAndNamed)
{
    Package package;
    const auto read = readXml(QString::fromLatin1(packageWithMdlGraph), package);
    ASSERT_EQ(read.code, 0);
    // The group survives although its child was skipped, and the skipped Graph leaves no entry in
    // the list.
    EXPECT_EQ(package.content.size(), 1u);
    EXPECT_EQ(read.skipped, (QStringList{"mdl_graph in content", "Graph in content"}));
}

TEST(UnknownContent, RegisteredFactoriesBuildTheirElementKinds)
{
    auto* holder = Zelk::Core::ComponentsTable::instance();
    const auto factory = holder->add(new OtherModelFactory);
    Package package;
    const auto read = readXml(QString::fromLatin1(packageWithMdlGraph), package);
    // The table is shared, so the factory is removed right after the read and before the
    // assertions. A failed assertion returns early and would otherwise leave it registered for
    // later tests.
    holder->remove(factory);
    ASSERT_EQ(read.code, 0);
    const auto* group = dynamic_cast<Group*>(package.content.itemAt(0));
    ASSERT_NE(group, nullptr);
    const auto* graph = dynamic_cast<OtherModelGraph*>(group->content.itemAt(0));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->uid.value(), 2u);
    // The factory's graph takes no nodes: they are passed over as the unknown kind is.
    EXPECT_EQ(read.skipped, (QStringList{"nodes in mdl_graph", "Graph in content"}));
}
