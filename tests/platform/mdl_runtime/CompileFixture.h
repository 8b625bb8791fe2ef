#pragma once
// A started runtime with one test module loaded in an open transaction, ready to compile its
// materials and hand them to the distiller and the baker.

#include "tests/platform/mdl_runtime/RuntimeFixture.h"

#include <string>

namespace mdlrt::test {

class CompileFixture : public RuntimeFixture {
protected:
    // Puts `<data>/mdl/<folder>` on the search path, starts the runtime and loads `module`.
    // With `asProgram`, the log goes to `logger` and file textures decode through the image
    // plug-in, as in the program. Call it last in SetUp: it stops at the first failure.
    void start(const std::string& folder, const std::string& module, bool asProgram)
    {
        namespace nl = mi::neuraylib;
        using mi::base::Handle;
        ASSERT_FALSE(HasFatalFailure());
        modulePrefix = "mdl" + module + "::";
        Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
        ASSERT_EQ(configuration->add_mdl_path((VornikTest::dataDir() + "/mdl/" + folder).c_str()), 0);
        if (asProgram) {
            configuration->set_logger(logger.get());
            Handle<nl::IPlugin_configuration> plugins(neuray->get_api_component<nl::IPlugin_configuration>());
            ASSERT_EQ(plugins->load_plugin_library((binDir() + "/plugins/mdl/nv_freeimage.so").c_str()), 0);
        }
        ASSERT_EQ(neuray->start(), 0);
        database = Handle<nl::IDatabase>(neuray->get_api_component<nl::IDatabase>());
        mdlFactory = Handle<nl::IMdl_factory>(neuray->get_api_component<nl::IMdl_factory>());
        distiller = Handle<nl::IMdl_distiller_api>(neuray->get_api_component<nl::IMdl_distiller_api>());
        factory = Handle<nl::IFactory>(neuray->get_api_component<nl::IFactory>());
        ASSERT_TRUE(database && mdlFactory && distiller && factory);
        transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
        context = Handle<nl::IMdl_execution_context>(mdlFactory->create_execution_context());
        Handle<nl::IMdl_impexp_api> impexp(neuray->get_api_component<nl::IMdl_impexp_api>());
        ASSERT_GE(impexp->load_module(transaction.get(), module.c_str(), context.get()), 0) << messages();
    }
    void TearDown() override
    {
        if (transaction)
            transaction->commit();
        transaction.reset();
        context.reset();
        factory.reset();
        distiller.reset();
        mdlFactory.reset();
        database.reset();
        if (neuray && neuray->get_status() == mi::neuraylib::INeuray::STARTED)
            neuray->shutdown();
        RuntimeFixture::TearDown();
    }

    std::string messages() const
    {
        std::string out;
        for (mi::Size i = 0; i < context->get_messages_count(); ++i)
            out += std::string(mi::base::Handle<const mi::neuraylib::IMessage>(context->get_message(i))->get_string()) + "\n";
        return out;
    }

    // Stores an instance of the module's material (defaults, or the given arguments) and
    // compiles it as the program does: accessed in the transaction. A name starting with
    // "mdl::" is taken as it is.
    mi::base::Handle<const mi::neuraylib::ICompiled_material> compile(const std::string& material,
                                                                      const mi::neuraylib::IExpression_list* arguments = nullptr,
                                                                      mi::Uint32 flags = 0)
    {
        namespace nl = mi::neuraylib;
        using mi::base::Handle;
        const std::string dbName = material.rfind("mdl::", 0) == 0 ? material : modulePrefix + material;
        Handle<const nl::IMaterial_definition> definition(transaction->access<nl::IMaterial_definition>(dbName.c_str()));
        EXPECT_TRUE(definition) << material;
        if (!definition)
            return {};
        const std::string name = "instance_" + std::to_string(++counter);
        Handle<nl::IMaterial_instance> made(definition->create_material_instance(arguments));
        EXPECT_EQ(transaction->store(made.get(), name.c_str()), 0);
        Handle<const nl::IMaterial_instance> instance(transaction->access<nl::IMaterial_instance>(name.c_str()));
        return Handle<const nl::ICompiled_material>(instance->create_compiled_material(flags, context.get()));
    }

    mi::base::Handle<RecordingLogger> logger{new RecordingLogger()};
    mi::base::Handle<mi::neuraylib::IDatabase> database;
    mi::base::Handle<mi::neuraylib::IMdl_factory> mdlFactory;
    mi::base::Handle<mi::neuraylib::IMdl_distiller_api> distiller;
    mi::base::Handle<mi::neuraylib::IFactory> factory;
    mi::base::Handle<mi::neuraylib::ITransaction> transaction;
    mi::base::Handle<mi::neuraylib::IMdl_execution_context> context;
    std::string modulePrefix;
    int counter = 0;
};

} // namespace mdlrt::test
