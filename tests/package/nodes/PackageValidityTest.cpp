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
        const char* fault; // null for a valid package
    } cases[] = {
        {"valid.qlm", nullptr}, // filter nodes with outputs, and a bridge node without one
        // Identifiers match exactly.
        {"unknown_filter.qlm",
         "Graph 'outer/inner/g': node 3 uses the filter 'Blend', which is no built-in filter: did you "
         "mean 'blend'?"},
        {"no_output.qlm", "Graph 'outer/inner/g': node 3 (filter 'blur') has no output"},
    };
    for (const auto& c : cases) {
        Package package;
        ASSERT_TRUE(readFixture(c.fixture, package)) << c.fixture;
        const std::optional<QString> expected = c.fault ? std::optional<QString>(c.fault) : std::nullopt;
        EXPECT_EQ(Zelk::QLMDataControl::packageFault(package), expected) << c.fixture;
    }
}

TEST(PackageValidity, EmptyPackagesAndGraphsAreValid)
{
    Package package;
    EXPECT_EQ(Zelk::QLMDataControl::packageFault(package), std::nullopt);
    Graph graph;
    EXPECT_EQ(Zelk::QLMDataControl::graphFault(graph, QString()), std::nullopt);
}
