#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "tests/platform/mdl_runtime/RuntimeFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using mi::base::Handle;
namespace nl = mi::neuraylib;

namespace {

using mdlrt::test::binDir;
using mdlrt::test::RecordingLogger;
using RuntimeTest = mdlrt::test::RuntimeFixture;

TEST_F(RuntimeTest, FactoryAnswersOnlyItsIds)
{
    Handle<nl::IVersion> version(static_cast<nl::IVersion*>(factory(nl::IVersion::IID())));
    ASSERT_TRUE(version);
    EXPECT_STREQ(neuray->get_version(), version->get_string());
    EXPECT_EQ(neuray->get_interface_version(), 47u);
    EXPECT_EQ(factory(nl::IDatabase::IID()), nullptr);
    EXPECT_EQ(factory(mi::base::Uuid{1, 2, 3, 4}), nullptr);
    // Views by id: itself, its base, nothing else.
    EXPECT_NE(Handle<mi::base::IInterface>(neuray->get_interface(mi::base::IInterface::IID())).get(), nullptr);
    EXPECT_EQ(neuray->get_interface(nl::IVersion::IID()), nullptr);
}

// Resource elements look relative names up in the configured resource paths.
TEST_F(RuntimeTest, ResourceElementsUseTheResourcePaths)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("mdlrt_rp_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "l.ies") << "IESNA91\nTILT=NONE\n1 1 1 2 1 1 2 0 0 0\n1 1 1\n0 90\n0\n1 2\n";
    Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    ASSERT_EQ(configuration->add_resource_path(folder.string().c_str()), 0);
    ASSERT_EQ(neuray->start(), 0);
    {
        Handle<nl::IDatabase> database(neuray->get_api_component<nl::IDatabase>());
        Handle<nl::IScope> scope(database->get_global_scope());
        Handle<nl::ITransaction> tx(scope->create_transaction());
        Handle<nl::ILightprofile> profile(tx->create<nl::ILightprofile>("Lightprofile"));
        ASSERT_TRUE(profile);
        EXPECT_EQ(profile->reset_file("sub/l.ies"), 0);
        EXPECT_EQ(profile->reset_file("l.ies"), -2);
        EXPECT_TRUE(Handle<nl::IImage>(tx->create<nl::IImage>("Image")));
        EXPECT_TRUE(Handle<nl::IBsdf_measurement>(tx->create<nl::IBsdf_measurement>("Bsdf_measurement")));
        tx->abort();
    }
    EXPECT_EQ(neuray->shutdown(), 0);
    std::filesystem::remove_all(folder);
}

TEST_F(RuntimeTest, LifecycleAndComponentsByState)
{
    EXPECT_EQ(neuray->get_status(), nl::INeuray::PRE_STARTING);
    EXPECT_EQ(neuray->get_api_component(nl::IDatabase::IID()), nullptr);
    Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    Handle<nl::IFactory> data(neuray->get_api_component<nl::IFactory>());
    Handle<nl::IPlugin_configuration> plugins(neuray->get_api_component<nl::IPlugin_configuration>());
    EXPECT_TRUE(configuration && data && plugins);
    EXPECT_EQ(neuray->shutdown(), -1);

    EXPECT_EQ(neuray->start(), 0);
    EXPECT_EQ(neuray->get_status(), nl::INeuray::STARTED);
    EXPECT_EQ(neuray->start(), -1);
    for (const mi::base::Uuid& id : {nl::IDatabase::IID(), nl::IMdl_factory::IID(), nl::IMdl_archive_api::IID(),
                                     nl::IMdl_impexp_api::IID(), nl::IImage_api::IID()})
        EXPECT_NE(Handle<mi::base::IInterface>(neuray->get_api_component(id)).get(), nullptr);
    EXPECT_EQ(configuration->set_lenient_version_checks(true), -1); // settings are fixed once started

    EXPECT_EQ(neuray->shutdown(), 0);
    EXPECT_EQ(neuray->get_status(), nl::INeuray::SHUTDOWN);
    EXPECT_EQ(neuray->get_api_component(nl::IDatabase::IID()), nullptr);
}

TEST_F(RuntimeTest, SearchPathsAreCheckedKeptInOrderAndRemovable)
{
    Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    const std::string here = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(configuration->add_mdl_path(nullptr), -1);
    EXPECT_EQ(configuration->add_mdl_path("/no/such/folder"), -2);
    EXPECT_EQ(configuration->add_mdl_path(here.c_str()), 0);
    EXPECT_EQ(configuration->add_mdl_path((here + "/").c_str()), 0); // the same folder once
    EXPECT_EQ(configuration->add_mdl_path(binDir().c_str()), 0);
    ASSERT_EQ(configuration->get_mdl_paths_length(), 2u);
    EXPECT_EQ(std::string(Handle<const mi::IString>(configuration->get_mdl_path(0))->get_c_str()), here);
    EXPECT_EQ(configuration->remove_mdl_path(here.c_str()), 0);
    EXPECT_EQ(configuration->remove_mdl_path(here.c_str()), -2);
    EXPECT_EQ(configuration->get_resource_paths_length(), 0u);
}

TEST_F(RuntimeTest, PluginsThatCannotLoadAreRefusedWithAReason)
{
    Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    Handle<RecordingLogger> logger(new RecordingLogger());
    configuration->set_logger(logger.get());
    Handle<nl::IPlugin_configuration> plugins(neuray->get_api_component<nl::IPlugin_configuration>());
    EXPECT_EQ(plugins->load_plugin_library(nullptr), -1);
    const std::string missing = binDir() + "/plugins/mdl/nv_missing.so";
    EXPECT_EQ(plugins->load_plugin_library(missing.c_str()), -1);
    EXPECT_EQ(plugins->load_plugin_library(libraryPath.c_str()), -1); // a library, but no plug-in
    EXPECT_EQ(plugins->get_plugin_length(), 0u);
    ASSERT_EQ(logger->lines.size(), 3u);
    EXPECT_NE(logger->lines[1].find("not found"), std::string::npos) << logger->lines[1];
    EXPECT_NE(logger->lines[2].find("not a plug-in"), std::string::npos) << logger->lines[2];
    neuray->start();
    EXPECT_EQ(plugins->load_plugin_library(libraryPath.c_str()), -1);
    EXPECT_NE(logger->lines.back().find("before the runtime starts"), std::string::npos);
    neuray->shutdown();
}

TEST_F(RuntimeTest, APluginOfThisRuntimeLoads)
{
    const std::string plugin =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mdlrt_test_plugin.so").string();
    Handle<nl::IPlugin_configuration> plugins(neuray->get_api_component<nl::IPlugin_configuration>());
    EXPECT_EQ(plugins->load_plugin_library(plugin.c_str()), 0);
    ASSERT_EQ(plugins->get_plugin_length(), 1u);
    EXPECT_STREQ(plugins->get_plugin_name(0), "test_plugin");
    EXPECT_EQ(plugins->get_plugin_name(1), nullptr);
}

TEST_F(RuntimeTest, LoggerReceivesMessagesFromManyThreads)
{
    Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    Handle<RecordingLogger> logger(new RecordingLogger());
    configuration->set_logger(logger.get());
    Handle<nl::IPlugin_configuration> plugins(neuray->get_api_component<nl::IPlugin_configuration>());
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 50; ++j)
                plugins->load_plugin_library("/no/such/plugin.so");
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(logger->lines.size(), 400u);
}

TEST(ExecutionContext, OptionsAndPositionedMessages)
{
    Handle<mdlrt::ExecutionContext> context(new mdlrt::ExecutionContext());
    EXPECT_EQ(context->set_option("bundle_resources", true), 0);
    EXPECT_EQ(context->set_option("bundle_resources", 1.0f), -2);
    EXPECT_EQ(context->set_option("no_such_option", true), -1);
    float meters = 0;
    EXPECT_EQ(context->get_option("mdl_meters_per_scene_unit", meters), 0);
    EXPECT_FLOAT_EQ(meters, 1.0f);

    const mdlrt::SourcePosition where{"/m/a.mdl", 3, 14};
    context->addMessage(nl::IMessage::MSG_COMPILER_CORE, mi::base::MESSAGE_SEVERITY_ERROR, 120, "unknown type", &where);
    context->addMessage(nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_WARNING, 2, "resource missing");
    EXPECT_EQ(context->get_messages_count(), 2u);
    ASSERT_EQ(context->get_error_messages_count(), 1u);
    Handle<const nl::IMessage> error(context->get_error_message(0));
    EXPECT_STREQ(error->get_string(), "/m/a.mdl(3,14): unknown type");
    EXPECT_EQ(error->get_kind(), nl::IMessage::MSG_COMPILER_CORE);
    EXPECT_EQ(context->get_error_message(1), nullptr);
}

} // namespace

namespace {

// One object with two faces shares one count and answers both ids (and only those).
class TwoFaces final : public mi::base::Interface_implement_2<mi::base::ILogger, mi::IBoolean> {
public:
    void message(mi::base::Message_severity, const char*, const mi::base::Message_details&, const char*) override {}
    const char* get_type_name() const override { return "Boolean"; }
    bool get_value() const override { return true; }
    void set_value(bool) override {}
};

TEST(BaseInterface, TwoInterfacesShareOneReferenceCount)
{
    Handle<TwoFaces> object(new TwoFaces());
    Handle<mi::IBoolean> boolean(object->get_interface<mi::IBoolean>());
    Handle<mi::IData> data(object->get_interface<mi::IData>());
    Handle<mi::base::ILogger> logger(object->get_interface<mi::base::ILogger>());
    ASSERT_TRUE(boolean && data && logger);
    EXPECT_EQ(static_cast<mi::base::ILogger*>(object.get()), logger.get());
    EXPECT_EQ(object->get_interface(mi::IString::IID()), nullptr);
    EXPECT_EQ(object->retain(), 5u);
    EXPECT_EQ(object->release(), 4u);
    EXPECT_EQ(object->get_iid(), mi::base::ILogger::IID());
}

} // namespace
