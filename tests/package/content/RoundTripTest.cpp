// Package files read into the content model and written back element for element.

#include "ContentTestSupport.h"
#include "PackageRoundTrip.h"

#include "package/content/graphs/Function.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "tests/support/TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Zelk::QLMData::Content;
using namespace QlmContentTest;

namespace {

// Reads package fixtures from the test data directory and runs each through the shared round trip,
// which compares the text before and after. Further tests look inside the model, to see that
// elements became the right classes with the right values, and check that the writing order does
// not depend on the file. A file that cannot be opened comes back as an empty string, which the
// parameterized test turns into a failure naming the file.
QString fixture(const char* name)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/qlm/content/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The parameter is a file name below the content fixture directory. Adding a fixture means adding
// its name to the instantiation list.
class PackageRoundTrip : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PackageRoundTrip, WritesBackEveryElement)
{
    const QString text = fixture(GetParam());
    // Without this check a missing file would show up as a confusing XML read error.
    ASSERT_FALSE(text.isEmpty()) << GetParam();
    expectPackageRoundTrip(text);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PackageRoundTrip,
                         ::testing::Values("minimal.qlm", "compositing.qlm", "functions.qlm", "resources.qlm"));

// Equal text alone would not prove that the model is typed, so this test casts to the concrete
// classes. The indexes and numbers are tied to the fixture files and must change with them.
TEST(PackageRoundTrip, ReadsIntoTheTypedClasses)
{
    Package package;
    ASSERT_EQ(readXml(fixture("compositing.qlm"), package).code, 0);
    ASSERT_EQ(package.content.size(), 1u);
    auto* group = dynamic_cast<Group*>(package.content.itemAt(0));
    ASSERT_NE(group, nullptr);
    auto* graph = dynamic_cast<Graph*>(group->content.itemAt(0));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->uid.value(), 100u);
    // The size is asserted first because the checks below index up to node 4.
    ASSERT_EQ(graph->compNodes.size(), 5u);
    const CompNode* mixer = graph->compNodes.itemAt(1);
    EXPECT_EQ(mixer->disabled.value(), 1u);
    EXPECT_EQ(mixer->connections.itemAt(1)->connRef.value(), 5u);
    EXPECT_EQ(mixer->guiConnections.size(), 1u);
    EXPECT_NE(mixer->compImplementation.valueAs<CompFilter>(), nullptr);
    EXPECT_NE(graph->compNodes.itemAt(2)->compImplementation.valueAs<CompInputBridge>(), nullptr);
    EXPECT_NE(graph->compNodes.itemAt(3)->compImplementation.valueAs<CompInstance>(), nullptr);
    EXPECT_NE(graph->compNodes.itemAt(4)->compImplementation.valueAs<CompOutputBridge>(), nullptr);
    EXPECT_EQ(graph->graphOutputs.itemAt(1)->channels.value(), 2u);
    EXPECT_EQ(graph->graphOutputs.itemAt(0)->channels.value(), 1u);
    EXPECT_EQ(graph->baseParameterOverrides.itemAt(0)->defaultRelativeTo.value(), 0u);
    EXPECT_EQ(graph->baseParameters.itemAt(0)->relativeTo.value(), 1u);
    // 4294967295 is the largest 32-bit unsigned value. Reading it through a signed 32-bit integer
    // would not hold it, so this guards the full range.
    EXPECT_EQ(mixer->compImplementation.valueAs<CompFilter>()->parameters.itemAt(1)->relativeTo.value(), 4294967295u);

    // Each fixture is read into a fresh package, so nothing from the previous read can affect the
    // counts.
    Package resources;
    ASSERT_EQ(readXml(fixture("resources.qlm"), resources).code, 0);
    ASSERT_EQ(resources.content.size(), 4u);
    EXPECT_FALSE(dynamic_cast<Resource*>(resources.content.itemAt(0))->premultipliedAlpha.value());
    EXPECT_TRUE(dynamic_cast<Resource*>(resources.content.itemAt(1))->premultipliedAlpha.value());
    EXPECT_NE(dynamic_cast<Resource*>(resources.content.itemAt(1))->source.valueAs<BinEmbedded>(), nullptr);
    EXPECT_NE(dynamic_cast<ResourceScene*>(resources.content.itemAt(2)), nullptr);
    EXPECT_EQ(resources.dependencies.itemAt(0)->uid.value(), 0u);

    Package functions;
    ASSERT_EQ(readXml(fixture("functions.qlm"), functions).code, 0);
    auto* function = dynamic_cast<Function*>(functions.content.itemAt(0));
    ASSERT_NE(function, nullptr);
    const FuncGraph* body = function->paramValue.valueAs<FuncGraph>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->paramNodes.size(), 2u);
    // The constant's value is polymorphic too, and the element in the file decides its class.
    EXPECT_NE(body->paramNodes.itemAt(0)->funcDatas.itemAt(0)->constantValue.valueAs<ConstantValueString>(), nullptr);
}

TEST(PackageRoundTrip, MembersAreWrittenInVisitOrderWhateverTheFileOrder)
{
    Package package;
    // The members stand in exactly the reverse of the expected order, so a writer that kept the
    // file's order would fail. The empty content and dependencies elements must still be written.
    const QString shuffled = QStringLiteral(
        "<package><content/><dependencies/><featureVersions><option><name v=\"f\"/><value v=\"1\"/></option>"
        "</featureVersions><versionUID v=\"2\"/><fileUID v=\"x\"/><updaterVersion v=\"1.0.0.0\"/>"
        "<formatVersion v=\"1.0.0.0\"/><desc v=\"d\"/><identifier v=\"p\"/></package>");
    ASSERT_EQ(readXml(shuffled, package).code, 0);
    EXPECT_EQ(writtenChildren(package),
              (QStringList{"identifier", "desc", "formatVersion", "updaterVersion", "fileUID", "versionUID",
                           "featureVersions", "dependencies", "content"}));
}

} // namespace
