#pragma once
// A package read from its XML text (or a fixture of tests/data/cooker/) and opened as package 1
// of a packages list of its own, so its objects' URLs carry "?dependency=1" as in the program.

#include "data/xml/XmlDataReader.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackageEntry.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace Zelk::Cooker::Fixtures {

struct OpenPackage
{
    std::unique_ptr<QLMData::Content::PackagesList> list = std::make_unique<QLMData::Content::PackagesList>();
    QLMData::Content::Package* package = nullptr;

    QLMData::Content::Package* get() const { return package; }
    QLMData::Content::Package* operator->() const { return package; }
    QLMData::Content::Package& operator*() const { return *package; }
};

inline OpenPackage readPackage(const QString& xml)
{
    OpenPackage open;
    open.package = new QLMData::Content::Package;
    open.list->content.pushBackWithoutHistory(open.package);
    QLMDataControl::getPackageEntryTable(*open.list)
        .addEntry(1, QStringLiteral("p.qlm"), QLMDataControl::PackageEntryTable::PackageBox(open.package));
    Data::XmlDataReader reader(xml);
    EXPECT_EQ(reader.read(open.package), 0) << reader.errorString().toStdString();
    return open;
}

inline OpenPackage readFixture(const char* relative)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/cooker/") + relative);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return readPackage(QString::fromUtf8(file.readAll()));
}

} // namespace Zelk::Cooker::Fixtures
