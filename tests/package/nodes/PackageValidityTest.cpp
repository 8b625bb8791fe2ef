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

TEST(PackageValidity, GraphsInFoldersAreChecked)
{
    const struct
    {
        const char* fixture;
        bool valid;
    } cases[] = {
        {"valid.qlm", true},           // filter nodes with outputs, and a bridge node without one
        {"unknown_filter.qlm", false}, // "Blend": identifiers match exactly
        {"no_output.qlm", false},      // a known filter node without an output
    };
    for (const auto& c : cases) {
        Package package;
        ASSERT_TRUE(readFixture(c.fixture, package)) << c.fixture;
        EXPECT_EQ(Zelk::QLMDataControl::isPackageValid(package), c.valid) << c.fixture;
    }
}

TEST(PackageValidity, EmptyPackagesAndGraphsAreValid)
{
    Package package;
    EXPECT_TRUE(Zelk::QLMDataControl::isPackageValid(package));
    Graph graph;
    EXPECT_TRUE(Zelk::QLMDataControl::isGraphValid(graph));
}
