/*
 * Adds the MDL component to the global components table and checks, through the table's contents
 * and the recorded log messages, whether a runtime manager came up with it. One test follows a
 * real library from start to stop, the other gives a path that does not exist. The table is shared
 * by the whole process, so the fixture empties it after each test.
 */
#include "mdl/sdk/Component.h"

#include "core/ComponentsTable.h"
#include "core/Log.h"
#include "mdl/sdk/IRayMgr.h"
#include "tests/mdl/sdk/RuntimeTestSupport.h"
#include "tests/support/LogRecorder.h"

#include <gtest/gtest.h>

namespace Dyx::Editor::Components::IRay {
namespace {

using Zelk::Core::ComponentsTable;
using Zelk::IRay::IRayMgr;

class MdlComponentTest : public ::testing::Test
{
protected:
    void SetUp() override { Zelk::Core::Log::LogMgr::addDelegate(recorder); }
    void TearDown() override
    {
        // The recorder is detached before the table is cleared, so messages logged by that
        // clean-up are no longer recorded.
        Zelk::Core::Log::LogMgr::removeDelegate(recorder);
        ComponentsTable::instance()->clear();
    }

    // Settings that differ between the tests in the library path alone.
    static Component::Settings settings(const std::string& library)
    {
        Component::Settings result;
        result.sdkLibraryPath = library;
        result.plugins = {0};
        return result;
    }

    QSharedPointer<VornikTest::LogRecorder> recorder = QSharedPointer<VornikTest::LogRecorder>::create();
};

TEST_F(MdlComponentTest, StartedRuntimeIsRegisteredUntilTheComponentGoes)
{
    const std::string library = VornikTest::runtimeFolder() + "/libmdl_sdk.so";
    {
        const QSharedPointer<Component> component = ComponentsTable::instance()->add(new Component(settings(library)));
        const QList<QSharedPointer<QObject>> registered =
            ComponentsTable::instance()->table.objectList()->registeredObjects();
        ASSERT_EQ(registered.size(), 2);
        EXPECT_TRUE(qSharedPointerDynamicCast<IRayMgr>(registered[0])) << "the manager comes before its component";
        const QSharedPointer<IRayMgr> manager = ComponentsTable::get<IRayMgr>();
        ASSERT_TRUE(manager);
        EXPECT_TRUE(manager->isStarted());
        EXPECT_TRUE(recorder->messages.contains(
            {0, QStringLiteral("IRay"), QStringLiteral("Using provided SDK library path: ") + QString::fromStdString(library)}));
        EXPECT_TRUE(recorder->messages.contains({0, QStringLiteral("IRay"), QStringLiteral("Starting IRay...")}));
        // The local shared pointers still hold the manager here. The checks that it is gone
        // therefore stand after the block, where those references have been released.
        ComponentsTable::instance()->remove(component);
    }
    EXPECT_FALSE(ComponentsTable::get<IRayMgr>());
    EXPECT_TRUE(recorder->messages.contains({0, QStringLiteral("IRay"), QStringLiteral("Stoping IRay...")}));
}

TEST_F(MdlComponentTest, MissingLibraryLeavesNoManager)
{
    // Adding the component still succeeds and gives a pointer that can be removed later; the
    // failure shows in the absent manager and in two messages logged with 1 instead of 0.
    const QSharedPointer<Component> component =
        ComponentsTable::instance()->add(new Component(settings("/no/such/libmdl_sdk.so")));
    EXPECT_FALSE(ComponentsTable::get<IRayMgr>());
    EXPECT_TRUE(recorder->messages.contains(
        {1, QStringLiteral("IRay"),
         QStringLiteral("Given SDK library path does not point to a valid file: /no/such/libmdl_sdk.so")}));
    EXPECT_TRUE(recorder->messages.contains({1, QStringLiteral("IRay"), QStringLiteral("Bad LibNeuray interface")}));
    ComponentsTable::instance()->remove(component);
}

} // namespace
} // namespace Dyx::Editor::Components::IRay
