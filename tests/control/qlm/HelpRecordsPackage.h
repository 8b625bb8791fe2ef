#pragma once
// The fixture of the help records' tests: a package holding nodes and GUI objects of every kind.

#include "ControlTestSupport.h"

#include "package/content/graphs/Graph.h"
#include "control/qlm/urls/PkgUrl.h"

namespace VornikTest {

// Opens tests/data/qlm/functions/help_records.qlm (nodes of every kind, GUI objects of every
// kind and dependency form) and reaches its graph "helped".
class HelpRecordsPackageTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        Refs loaded;
        const QString path =
            QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("qlm/functions/help_records.qlm"));
        ASSERT_EQ(load(loaded, {path}), 0);
        package = openPackage("help_records");
        ASSERT_TRUE(package);
        graph = dynamic_cast<Zelk::QLMData::Content::Graph*>(
            Zelk::QLMDataControl::PkgUrl::resolve(package.get(), QStringLiteral("pkg:///helped")).get());
        ASSERT_TRUE(graph);
        commands.clear();
    }

    PackageBox package;
    Zelk::QLMData::Content::Graph* graph = nullptr;
};

} // namespace VornikTest
