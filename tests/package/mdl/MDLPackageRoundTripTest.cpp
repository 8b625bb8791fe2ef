// Packages holding MDL graphs, read through the data model's reader and written back
// element for element.

#include "MDLContentTestSupport.h"

#include "package/mdl/MDLGraph.h"
#include "package/content/Package.h"
#include "tests/package/content/ContentTestSupport.h"
#include "tests/package/content/PackageRoundTrip.h"

#include <gtest/gtest.h>

using namespace Dyx::MDLData::Content;
using namespace MdlContentTest;
using namespace QlmContentTest;
using Zelk::QLMData::Content::Group;
using Zelk::QLMData::Content::Package;

namespace {

// Reads fixture packages that hold MDL graphs into a Package, then checks the typed objects that
// come out or the text written back from them. A RegisteredFactory has to be alive during each
// read, because package content reaches the MDL classes through the component registry. The
// parameterised case compares whole documents, while the plain tests walk to chosen nodes by
// index, so the order of elements in a fixture matters. Damaged links must survive a read and a
// write, but a missing required member must fail the read.
class MDLPackageRoundTrip : public ::testing::TestWithParam<const char*>
{
protected:
    RegisteredFactory factory;
};

// The item at index of a folder's content, as T.
template <class T>
T* contentItem(const Zelk::QLMData::Content::Content& content, std::size_t index)
{
    // The cast gives null for an item of another class, so callers assert on the result before
    // they use it.
    return dynamic_cast<T*>(content.itemAt(index));
}

TEST_P(MDLPackageRoundTrip, writesBackEveryElement)
{
    const QString text = fixture(QString::fromLatin1(GetParam()));
    // fixture() returns empty text for a file it cannot open, so this check names the fixture
    // instead of letting the round trip run on nothing.
    ASSERT_FALSE(text.isEmpty()) << GetParam();
    expectPackageRoundTrip(text);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MDLPackageRoundTrip,
                         ::testing::Values("kinds.qlm", "folders.qlm", "shared.qlm", "dependent.qlm"));

TEST(MDLPackageRoundTrip, readsIntoTheTypedClasses)
{
    // TEST does not use the fixture class of the same name, so its factory member is absent here
    // and the test registers its own.
    const RegisteredFactory factory;
    Package package;
    ASSERT_EQ(readXml(fixture(QStringLiteral("kinds.qlm")), package).code, 0);
    const auto* graph = contentItem<MDLGraph>(package.content, 0);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->uid.value(), 1000u);
    // Fatal on a mismatch, because the lines below index nodes up to 7 and rely on these nine
    // being there.
    ASSERT_EQ(graph->nodes.size(), 9u);
    const auto implementationOf
        = [graph](std::size_t index) { return graph->nodes.itemAt(index)->implementation.value(); };
    // The lambda returns the base pointer, so the cast shows which concrete class the reader chose
    // for that node.
    EXPECT_NE(dynamic_cast<MDLGraphNodeImplementationConstant*>(implementationOf(0)), nullptr);
    EXPECT_NE(dynamic_cast<MDLGraphNodeImplementationMDLInstance*>(implementationOf(3)), nullptr);
    EXPECT_NE(dynamic_cast<MDLGraphNodeImplementationSelector*>(implementationOf(4)), nullptr);
    EXPECT_NE(dynamic_cast<MDLGraphNodeImplementationQLMInstance*>(implementationOf(5)), nullptr);
    EXPECT_NE(dynamic_cast<MDLGraphNodeImplementationMDLGraphInstance*>(implementationOf(6)), nullptr);
    EXPECT_NE(dynamic_cast<MDLGraphNodeImplementationPassthrough*>(implementationOf(7)), nullptr);
    EXPECT_NE(graph->implementation.valueAs<CustomMDLGraphImplementation>(), nullptr);

    // Exposed constant: its input, flags and the uniform modifier of an absent element.
    const auto* exposed = graph->nodes.itemAt(0)->implementation.valueAs<MDLGraphNodeImplementationConstant>();
    EXPECT_TRUE(exposed->isExposed.value());
    EXPECT_EQ(typeModifierOf(exposed->typeModifier.value()), UniformTypeModifier);
    EXPECT_TRUE(static_cast<MDLOperandBase*>(exposed->operands.at(0))->metaData.acceptConnection.value());
    // Graph inputs and outputs name nodes by uid, not by position: uid 9 would be out of range as
    // an index into nine nodes, which run from 0 to 8.
    EXPECT_EQ(graph->inputs.itemAt(0)->nodeUid.value(), 1u);
    EXPECT_EQ(graph->outputs.itemAt(0)->nodeUid.value(), 9u);

    // A struct holding an array of structs.
    const auto* constant = graph->nodes.itemAt(2)->implementation.valueAs<MDLGraphNodeImplementationConstant>();
    // The path goes from the struct to its first member, an array of two, then to the second item
    // and its first member, which holds the text "0.75".
    const auto* stack = dynamic_cast<MDLOperandStruct*>(constant->operands.at(0));
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->metaData.isDefaultValue.value());
    const auto* layers = dynamic_cast<MDLOperandArray*>(stack->members.at(0));
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->items.size(), 2u);
    const auto* second = dynamic_cast<MDLOperandStruct*>(layers->items.at(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<MDLOperandValue*>(second->members.at(0))->value.value(), "0.75");

    const auto* instance = graph->nodes.itemAt(5)->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
    EXPECT_EQ(instance->qlmCommonParameters.itemAt(0)->value.valueAs<ValueInt2>()->value(), (Vec<int, 2>{9, 9}));
    // A parameter can be present without a value, and that state must stay distinct from a
    // default.
    EXPECT_FALSE(instance->qlmParameters.itemAt(5)->value.isDefined());
    EXPECT_EQ(instance->inputBridgings.itemAt(1)->localIdentifier.value(), "$2");

    // The instanced graph two folders down.
    const auto* library = contentItem<Group>(package.content, 1);
    ASSERT_NE(library, nullptr);
    const auto* layersFolder = contentItem<Group>(library->content, 0);
    ASSERT_NE(layersFolder, nullptr);
    const auto* baseLayer = contentItem<MDLGraph>(layersFolder->content, 0);
    ASSERT_NE(baseLayer, nullptr);
    EXPECT_EQ(baseLayer->identifier.value(), "base_layer");
    EXPECT_FALSE(baseLayer->implementation.isDefined());
}

TEST(MDLPackageRoundTrip, damagedLinksAndUidsAreKeptAsWritten)
{
    const RegisteredFactory factory;
    const QString text = fixture(QStringLiteral("broken_links.qlm"));
    Package package;
    // Broken links are no read error: the code is still 0, and uids such as 42 are stored without
    // being resolved.
    ASSERT_EQ(readXml(text, package).code, 0);
    const auto* dangling = contentItem<MDLGraph>(package.content, 0);
    const auto* odd = contentItem<MDLGraph>(package.content, 1);
    ASSERT_TRUE(dangling && odd);
    EXPECT_EQ(dangling->nodes.itemAt(1)->connections.size(), 3u);
    EXPECT_EQ(dangling->inputs.itemAt(0)->nodeUid.value(), 42u);
    ASSERT_EQ(odd->nodes.size(), 4u);
    EXPECT_EQ(odd->nodes.itemAt(1)->uid.value(), 7u);
    EXPECT_EQ(odd->nodes.itemAt(2)->uid.value(), 0u);
    // A node without an implementation still takes its place in the list, so it counts among the
    // four.
    EXPECT_FALSE(odd->nodes.itemAt(3)->implementation.isDefined());
    // An empty difference means the documents match; comparing it as text makes a failure print
    // what differs.
    EXPECT_EQ(documentDifference(text, writeXml(package)).toStdString(), "");
}

TEST(MDLPackageRoundTrip, aGraphWithoutARequiredMemberFailsThePackage)
{
    const RegisteredFactory factory;
    for (const char* name : {"missing_nodes.qlm", "missing_identifier.qlm", "missing_uid.qlm"}) {
        const QString text = fixture(QStringLiteral("damaged/") + QLatin1String(name));
        ASSERT_FALSE(text.isEmpty()) << name;
        // A new Package for each name keeps the remains of one failed read out of the next.
        Package package;
        EXPECT_EQ(readXml(text, package).code, Zelk::Data::XmlDataReader::InvalidMember) << name;
    }
}

} // namespace
