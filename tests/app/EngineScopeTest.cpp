/*
 * Starts the program's services in this process, runs a package export on a file that cannot load,
 * and counts the renderStatesReset signals the run causes. The test does this twice with the same
 * damaged file, once with an engine that starts and once with one that does not, so the reset
 * count differs while the exit code is 1 both times.
 */
#include "app/ActionManager.h"
#include "app/Services.h"
#include "core/components/ComponentsTable.h"
#include "rendering/graph/GraphRenderManager.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Dyx::DataRendering::GraphRenderManager;

// Runs one QLM action in this process with the real MDL runtime and engine back end and
// counts the resets of the graph renders.
int resetsOfRun(const QString& file, const QString& engine, int& exitCode)
{
    QTemporaryDir output;
    Vornik::Services services(VornikTest::binDir() + "/plugins/mdl/libmdl_sdk.so");
    const auto manager = Zelk::Core::ComponentsTable::get<GraphRenderManager>();
    EXPECT_TRUE(manager);
    // Without the manager there is nothing to connect to; -1 matches neither expected count, so
    // the caller's check fails as well.
    if (!manager)
        return -1;
    EXPECT_EQ(manager->getCookSizeLimit(), 15);
    int resets = 0;
    // Connected after the services are up, so resets during their start are not counted.
    QObject::connect(manager.data(), &GraphRenderManager::renderStatesReset, [&resets] { ++resets; });
    Vornik::ActionManager actions;
    EXPECT_EQ(actions.parse({QStringLiteral("vornik"), QStringLiteral("qlm-pkg-export"), file, QStringLiteral("--qlm-engine"),
                             engine, QStringLiteral("--od"), output.path()}),
              0);
    exitCode = actions.run(&services);
    return resets;
}

TEST(EngineScope, TheQlmActionResetsTheGraphRendersOfAnInitialisedEngineAlsoAfterAFailedLoad)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    const QString damaged = home.filePath(QStringLiteral("damaged.qlm"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no package");
    file.close();
    const QString engine = QString::fromStdString(VornikTest::binDir() + "/plugins/engines/quelm_sse2_blend.so");

    int exitCode = 0;
    EXPECT_EQ(resetsOfRun(damaged, engine, exitCode), 1);
    EXPECT_EQ(exitCode, 1);
    // An engine that never started leaves the renders alone.
    EXPECT_EQ(resetsOfRun(damaged, QStringLiteral("no_such_engine"), exitCode), 0);
    EXPECT_EQ(exitCode, 1);
}

} // namespace
