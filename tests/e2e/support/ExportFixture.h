#pragma once

// The fixture of tests that run export actions on the packages of one folder of the test data.

#include "tests/e2e/support/VornikRun.h"

#include <gtest/gtest.h>

#include <utility>

namespace VornikTest {

// Copies the data folder into the sandbox before each test; its MDL root is "<folder>/mdl".
class ExportFixture : public ::testing::Test
{
protected:
    explicit ExportFixture(QString folder) : dataFolder(std::move(folder)) {}

    void SetUp() override
    {
        sandbox.copyData(dataFolder);
        mdlRoot = sandbox.path(dataFolder + QStringLiteral("/mdl"));
    }

    // The action on a package of the folder over the MDL root, into the folder out; an empty
    // graph leaves out --qlm-graph-url.
    RunResult runExport(const char* action, const QString& package, const QString& graph, const QString& out) const
    {
        QStringList arguments{QString::fromLatin1(action), dataFolder + QLatin1Char('/') + package,
                              QStringLiteral("--mdl-root-dir"), mdlRoot, QStringLiteral("--od"), out};
        if (!graph.isEmpty())
            arguments << QStringLiteral("--qlm-graph-url") << graph;
        return sandbox.run(arguments);
    }

    const QString dataFolder;
    VornikSandbox sandbox;
    QString mdlRoot;
};

} // namespace VornikTest
