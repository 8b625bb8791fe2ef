#include "mdl/wrapper/context/Component.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QTemporaryDir>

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
        Zelk::Core::Log::LogMgr::removeDelegate(recorder);
        ComponentsTable::instance()->clear();
    }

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
        ComponentsTable::instance()->remove(component);
    }
    EXPECT_FALSE(ComponentsTable::get<IRayMgr>());
    EXPECT_TRUE(recorder->messages.contains(
        {Zelk::Core::Log::Debug, QStringLiteral("IRay"), QStringLiteral("Stopping IRay...")}));
}

// The runtime a test started stays loaded in the process (it is never unmapped before the
// exit), and the default library search finds it there: each case below makes the state it
// reads itself, so that it holds in a whole run of this program as in a run of its own.
TEST_F(MdlComponentTest, MissingLibraryLeavesNoManager)
{
    // A file of the runtime's name that is no library: nothing is found and nothing else is
    // taken.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString library = folder.filePath(QStringLiteral("libmdl_sdk.so"));
    QFile empty(library);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const QSharedPointer<Component> component = ComponentsTable::instance()->add(new Component(settings(library.toStdString())));
    EXPECT_FALSE(ComponentsTable::get<IRayMgr>());
    EXPECT_TRUE(recorder->messages.contains({1, QStringLiteral("IRay"), QStringLiteral("Bad LibNeuray interface")}));
    ComponentsTable::instance()->remove(component);
}

TEST_F(MdlComponentTest, ALibraryPathNamingNothingLeavesTheDefaultSearch)
{
    // The runtime loaded first, so that the default search has one to find.
    ComponentsTable::instance()->remove(
        ComponentsTable::instance()->add(new Component(settings(VornikTest::runtimeFolder() + "/libmdl_sdk.so"))));
    const QSharedPointer<Component> component =
        ComponentsTable::instance()->add(new Component(settings("/no/such/libmdl_sdk.so")));
    EXPECT_TRUE(recorder->messages.contains(
        {1, QStringLiteral("IRay"),
         QStringLiteral("Given SDK library path does not point to a valid file: /no/such/libmdl_sdk.so")}));
    const QSharedPointer<IRayMgr> manager = ComponentsTable::get<IRayMgr>();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isStarted());
    ComponentsTable::instance()->remove(component);
}

TEST_F(MdlComponentTest, RuntimeWithoutItsImagePlugInSaysSo)
{
    // The runtime library alone, without the image plug-in that lies beside it in a build.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString library = folder.filePath(QStringLiteral("libmdl_sdk.so"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(VornikTest::runtimeFolder() + "/libmdl_sdk.so"), library));
    const QSharedPointer<Component> component =
        ComponentsTable::instance()->add(new Component(settings(library.toStdString())));
    EXPECT_TRUE(recorder->messages.contains(
        {1, QStringLiteral("IRay"), QStringLiteral("IRay image plug-ins not loaded from '%1'").arg(folder.path())}))
        << recorder->messages.size() << " messages";
    ComponentsTable::instance()->remove(component);
}

// Loads the dump fixture module through a component with the given dump target; returns
// what reached the standard output meanwhile.
std::string loadWithDumpTarget(const std::string& dumpTarget)
{
    Component::Settings settings;
    settings.sdkLibraryPath = VornikTest::runtimeFolder() + "/libmdl_sdk.so";
    settings.mdlPath = VornikTest::dataDir() + "/mdl/module_dump";
    settings.dumpTarget = dumpTarget;
    ::testing::internal::CaptureStdout();
    {
        const Component component(settings);
        const QSharedPointer<IRayMgr> manager = ComponentsTable::get<IRayMgr>();
        EXPECT_TRUE(manager && manager->getContext()->getMDLModuleMgr()->getModule("mdl::m"));
    }
    return ::testing::internal::GetCapturedStdout();
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(MdlComponentTest, ModuleDescriptionsGoWhereTheDumpTargetSays)
{
    EXPECT_EQ(loadWithDumpTarget(""), "") << "no target, no descriptions";

    const std::string printed = loadWithDumpTarget("<stdout>");
    const std::size_t description = printed.find("Module: mdl::m \n");
    const std::size_t materials = printed.find("\nMaterials\n", description);
    const std::size_t conversions = printed.find("\nConversion Constructors\n", description);
    ASSERT_NE(description, std::string::npos) << printed.substr(0, 2000);
    EXPECT_LT(materials, conversions) << "the description comes before the conversions";
    EXPECT_NE(conversions, std::string::npos);

    // A folder with missing parents is made; files are named after the database names.
    QTemporaryDir temporary;
    const QString folder = temporary.filePath(QStringLiteral("dumps/nested"));
    EXPECT_EQ(loadWithDumpTarget(folder.toStdString()), "");
    EXPECT_TRUE(fileText(folder + QStringLiteral("/mdl__m.txt")).startsWith("Module: mdl::m \n"));
    EXPECT_TRUE(fileText(folder + QStringLiteral("/mdl__m_conversions.txt")).contains("\nConversion Constructors\n"));
    EXPECT_TRUE(fileText(folder + QStringLiteral("/mdl__tex.txt")).startsWith("Module: mdl::tex [STANDARD]\n"))
        << "modules loaded on the way are described too";
}

} // namespace
} // namespace Dyx::Editor::Components::IRay
