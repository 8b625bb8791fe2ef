// Packages whose compositing graphs name unknown filters or lack node outputs are refused.

#include "package/nodes/PackageValidity.h"

#include "data/xml/XmlDataReader.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "tests/support/TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

using Zelk::QLMData::Content::Graph;
using Zelk::QLMData::Content::Package;

namespace {

// The fixture read into package; false when it cannot be read.
bool readFixture(const char* name, Package& package)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/nodes/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Zelk::Data::XmlDataReader reader(QString::fromUtf8(file.readAll()));
    return reader.read(&package) == 0;
}

} // namespace

// The fault names the graph by its path, the node, and for an unknown filter the nearest
// built-in ones.
TEST(PackageValidity, GraphsInFoldersAreCheckedAndTheirFaultsNamed)
{
    const struct
    {
        const char* fixture;
        const char* fault;
    } cases[] = {
        {"valid.qlm", ""}, // filter nodes with outputs, and a bridge node without one
        // Identifiers match exactly.
        {"unknown_filter.qlm", "Graph 'outer/inner/g': node 3 uses the filter 'Blend', which is no built-in filter: did you "
                               "mean 'blend'?"},
        {"no_output.qlm", "Graph 'outer/inner/g': node 3 (filter 'blur') has no output"},
    };
    for (const auto& c : cases) {
        Package package;
        ASSERT_TRUE(readFixture(c.fixture, package)) << c.fixture;
        EXPECT_EQ(Zelk::QLMDataControl::packageFault(package), QLatin1String(c.fault)) << c.fixture;
    }
}

TEST(PackageValidity, EmptyPackagesAndGraphsAreValid)
{
    Package package;
    EXPECT_TRUE(Zelk::QLMDataControl::packageFault(package).isEmpty());
    Graph graph;
    EXPECT_TRUE(Zelk::QLMDataControl::graphFault(graph, QString()).isEmpty());
}
