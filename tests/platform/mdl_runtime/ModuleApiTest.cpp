/*
 * Checks module loading and what follows from it end to end through the runtime's public API:
 * stored definitions and calls, resources, error messages, overload search, archives and MDLE
 * files. The fixture adds the corpus to the search path, starts the runtime and opens one
 * transaction and one execution context; tests load modules through these and then look at the
 * database by "mdl::..." names. Messages gather in the shared context, so tests that judge a
 * single load clear or replace it first. Tests that need files of their own write them to a
 * scratch folder and add that to the search path. A second fixture leaves the start to its test,
 * so that the very first transaction can be observed.
 */
#include "tests/platform/mdl_runtime/MdleBytes.h"
#include "tests/platform/mdl_runtime/RuntimeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using mi::base::Handle;
namespace nl = mi::neuraylib;
namespace fs = std::filesystem;

namespace {

// A started runtime with the test corpus on its MDL search path and one open transaction.
class ModuleApi : public mdlrt::test::RuntimeFixture {
protected:
    // Works in two halves around start(): the search path and the logger are set before it, while
    // the database, factory and import components are fetched after it. The transaction comes last
    // because it needs the database.
    void SetUp() override
    {
        RuntimeFixture::SetUp();
        // A fatal assertion only returns from the function it stands in, so a failed base SetUp
        // would otherwise carry on here with a runtime that may not exist.
        ASSERT_FALSE(HasFatalFailure());
        configuration = Handle<nl::IMdl_configuration>(neuray->get_api_component<nl::IMdl_configuration>());
        // Added by every test of this fixture, so "::imports::a" resolves to
        // <corpus>/imports/a.mdl without further setup.
        ASSERT_EQ(configuration->add_mdl_path(corpus.c_str()), 0);
        configuration->set_logger(logger.get());
        // The process id and the test name keep tests that run in parallel processes out of each
        // other's files.
        scratch = fs::temp_directory_path() / ("mdlrt_modules_" + std::to_string(::getpid()) + "_"
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an earlier run that ended early may still be
        // here; its files could turn up as modules.
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        ASSERT_EQ(neuray->start(), 0);
        database = Handle<nl::IDatabase>(neuray->get_api_component<nl::IDatabase>());
        mdlFactory = Handle<nl::IMdl_factory>(neuray->get_api_component<nl::IMdl_factory>());
        impexp = Handle<nl::IMdl_impexp_api>(neuray->get_api_component<nl::IMdl_impexp_api>());
        ASSERT_TRUE(database && mdlFactory && impexp);
        // The inner handle releases the global scope at the end of the statement; only the
        // transaction is kept.
        transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
        context = Handle<nl::IMdl_execution_context>(mdlFactory->create_execution_context());
    }
    // Undoes SetUp from the inside out. The transaction is finished before its handle goes, the
    // interfaces are released before the shutdown, and the scratch folder is deleted last, when
    // the runtime no longer reads from it.
    void TearDown() override
    {
        // Null when SetUp stopped at an assertion before opening one. A test that ends its
        // transaction itself must put an open one back here, as LoadsSurviveAbortAndRemoval does.
        if (transaction)
            transaction->commit();
        transaction.reset();
        context.reset();
        impexp.reset();
        mdlFactory.reset();
        database.reset();
        configuration.reset();
        // SetUp may have failed before start(), and a test may have stopped the runtime, so
        // shutdown is asked for only in the started state.
        if (neuray && neuray->get_status() == nl::INeuray::STARTED)
            neuray->shutdown();
        RuntimeFixture::TearDown();
        fs::remove_all(scratch);
    }

    // Joins the context's messages of all severities, one per line, mostly to explain a failed
    // expectation. It does not clear them, so messages of earlier calls can show up too.
    std::string messages() const
    {
        std::string out;
        for (mi::Size i = 0; i < context->get_messages_count(); ++i)
            out += std::string(Handle<const nl::IMessage>(context->get_message(i))->get_string()) + "\n";
        return out;
    }
    // Takes the DB name, such as "mdl::math", not the MDL name "::math". The handle is empty when
    // nothing can be accessed under that name, which the tests check before using it.
    Handle<const nl::IModule> module(const std::string& dbName)
    {
        return Handle<const nl::IModule>(transaction->access<nl::IModule>(dbName.c_str()));
    }
    // Overloads of `name` for one named argument.
    std::vector<std::string> overloads(const nl::IModule& m, const char* name, const char* parameter, nl::IValue* value)
    {
        // The arguments decide which overloads fit. A null `value` leaves the list empty, so the
        // search then goes by name alone.
        Handle<nl::IExpression_factory> expressions(mdlFactory->create_expression_factory(transaction.get()));
        Handle<nl::IExpression_list> arguments(expressions->create_expression_list());
        if (value)
            arguments->add_expression(parameter, Handle<nl::IExpression>(expressions->create_constant(value)).get());
        // A null result and an empty array both come back as an empty vector; tests that need to
        // tell them apart call get_function_overloads themselves.
        Handle<const mi::IArray> found(m.get_function_overloads(name, arguments.get()));
        std::vector<std::string> out;
        for (mi::Size i = 0; found && i < found->get_length(); ++i)
            out.emplace_back(Handle<const mi::IString>(found->get_element<mi::IString>(i))->get_c_str());
        return out;
    }

    // Set by its initializer, so it is ready when SetUp registers it as a search path. Expected
    // file names and messages are built from it too.
    const std::string corpus = VornikTest::dataDir() + "/mdl/root";
    fs::path scratch; // removed after each test
    // Exists before SetUp runs, because it is handed to the configuration ahead of start(). Tests
    // read its lines where an API, such as the archive one, takes no execution context.
    Handle<mdlrt::test::RecordingLogger> logger{new mdlrt::test::RecordingLogger()};
    Handle<nl::IMdl_configuration> configuration;
    Handle<nl::IDatabase> database;
    Handle<nl::IMdl_factory> mdlFactory;
    Handle<nl::IMdl_impexp_api> impexp;
    Handle<nl::ITransaction> transaction;
    // Shared by the loads of a test. A test may swap in a new one to drop old messages and
    // options.
    Handle<nl::IMdl_execution_context> context;
};

// Loads the modules in a fixed order, then probes a table of definitions that covers operators,
// templates, a versioned legacy overload, distribution functions and a field getter.
TEST_F(ModuleApi, StandardModulesLoadByNameAndListTheirDefinitions)
{
    // The built-in module is there before anything is loaded.
    ASSERT_TRUE(module("mdl::<builtins>"));
    EXPECT_TRUE(module("mdl::<builtins>")->is_standard_module());
    for (const char* name : {"base", "std", "limits", "anno", "state", "math", "tex", "df"}) {
        const std::string mdlName = std::string("::") + name;
        // The codes of load_module seen in these tests: 0 loaded now, 1 already in the database,
        // -1 a null argument, -2 the load failed.
        const mi::Sint32 first = impexp->load_module(transaction.get(), mdlName.c_str(), context.get());
        EXPECT_TRUE(first == 0 || first == 1) << name << ": " << first << "\n" << messages(); // 1: imported earlier
        // Whatever the first call answered, the module is stored by now, so the second must find
        // it and report 1.
        EXPECT_EQ(impexp->load_module(transaction.get(), mdlName.c_str(), context.get()), 1) << name;
        const Handle<const nl::IModule> m = module("mdl" + mdlName);
        ASSERT_TRUE(m) << name;
        // "::base" is the one exception in this list: it comes with the runtime, yet does not
        // count as a standard module.
        EXPECT_EQ(m->is_standard_module(), mdlName != "::base") << name;
        // No file name is reported for these modules, "::base" included, so a null name alone does
        // not mark a standard module.
        EXPECT_EQ(m->get_filename(), nullptr) << name;
    }
    EXPECT_EQ(context->get_error_messages_count(), 0u) << messages();

    const struct {
        const char* dbName;
        mi::Sint32 elementType;
        // DS_UNKNOWN in this table means "do not compare", not that the definition must answer
        // DS_UNKNOWN.
        nl::IFunction_definition::Semantics semantic;
    } expected[] = {
        {"mdl::operator?(bool,<0>,<0>)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION, nl::IFunction_definition::DS_TERNARY},
        {"mdl::operator[](<0>[],int)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION, nl::IFunction_definition::DS_ARRAY_INDEX},
        {"mdl::T[](...)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION, nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR},
        {"mdl::texture_2d$1.6(string,::tex::gamma_mode)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION, nl::IFunction_definition::DS_UNKNOWN},
        {"mdl::df::diffuse_reflection_bsdf(color,float,string)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION,
         nl::IFunction_definition::DS_INTRINSIC_DF_DIFFUSE_REFLECTION_BSDF},
        {"mdl::df::weighted_layer(float,bsdf,bsdf,float3)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION,
         nl::IFunction_definition::DS_INTRINSIC_DF_WEIGHTED_LAYER},
        {"mdl::base::texture_return.tint(::base::texture_return)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION,
         nl::IFunction_definition::DS_INTRINSIC_DAG_FIELD_ACCESS},
        {"mdl::math::abs(float3)", nl::ELEMENT_TYPE_FUNCTION_DEFINITION, nl::IFunction_definition::DS_UNKNOWN},
    };
    // A name that is missing fails at the element type. The semantic check below may therefore
    // skip a null definition without hiding the problem.
    for (const auto& e : expected) {
        EXPECT_EQ(transaction->get_element_type(e.dbName), e.elementType) << e.dbName;
        Handle<const nl::IFunction_definition> f(transaction->access<nl::IFunction_definition>(e.dbName));
        if (f && e.semantic != nl::IFunction_definition::DS_UNKNOWN) {
            EXPECT_EQ(f->get_semantic(), e.semantic) << e.dbName;
        }
    }
    // A struct field is read through a generated function named "<struct>.<field>" that takes the
    // struct as its argument, so it belongs to the struct's module like any other function.
    Handle<const nl::IFunction_definition> getter(
        transaction->access<nl::IFunction_definition>("mdl::base::texture_return.tint(::base::texture_return)"));
    ASSERT_TRUE(getter);
    // The parameter name is part of the interface: callers pass arguments by name, so they must
    // use "s" for the struct.
    EXPECT_STREQ(getter->get_parameter_name(0), "s");
    EXPECT_STREQ(getter->get_module(), "mdl::base");
}

TEST_F(ModuleApi, UserModulesAnswerTheirListsFromTheDatabase)
{
    // The 0 shows that the module was not in the database before, so what is found below comes
    // from this load.
    ASSERT_EQ(impexp->load_module(transaction.get(), "::imports::sub::c", context.get()), 0) << messages();
    const Handle<const nl::IModule> c = module("mdl::imports::sub::c");
    ASSERT_TRUE(c);
    // Modules from the search path report the file they were read from, which is the search root
    // followed by the module path.
    EXPECT_EQ(std::string(c->get_filename()), corpus + "/imports/sub/c.mdl");
    EXPECT_FALSE(c->is_standard_module());
    // Imports are checked for membership only. Their order and any further entries are left open.
    std::vector<std::string> imports;
    for (mi::Size i = 0; i < c->get_import_count(); ++i)
        imports.emplace_back(c->get_import(i));
    EXPECT_NE(std::find(imports.begin(), imports.end(), "mdl::imports::a"), imports.end());
    EXPECT_NE(std::find(imports.begin(), imports.end(), "mdl::imports::b"), imports.end());
    EXPECT_TRUE(module("mdl::imports::a")); // imports are stored with the module
    // Asserted rather than expected, because the lines below read indices 0 and 1.
    ASSERT_EQ(c->get_function_count(), 2u);
    EXPECT_STREQ(c->get_function(0), "mdl::imports::sub::c::from_parent(float)");
    EXPECT_STREQ(c->get_function(1), "mdl::imports::sub::c::made()");

    ASSERT_EQ(impexp->load_module(transaction.get(), "::grammar::materials", context.get()), 0) << messages();
    const Handle<const nl::IModule> materials = module("mdl::grammar::materials");
    ASSERT_TRUE(materials);
    // The index used next is only meaningful with the full count, so a new material in the corpus
    // file must be reflected here.
    ASSERT_EQ(materials->get_material_count(), 6u);
    EXPECT_STREQ(materials->get_material(1), "mdl::grammar::materials::layered"); // materials carry no signature
    Handle<const nl::IMaterial_definition> layered(
        transaction->access<nl::IMaterial_definition>("mdl::grammar::materials::layered"));
    ASSERT_TRUE(layered);
    EXPECT_EQ(layered->get_element_type(), nl::ELEMENT_TYPE_MATERIAL_DEFINITION);
    EXPECT_STREQ(layered->get_mdl_name(), "::grammar::materials::layered");
    // Defaults come with the definition; an instance without arguments takes them.
    Handle<const nl::IExpression_list> defaults(layered->get_defaults());
    // One default for each of three parameters, which is what lets the instance below be created
    // without arguments.
    EXPECT_EQ(defaults->get_size(), 3u);
    // "./maps/albedo.png" beside the module became a texture element.
    Handle<const nl::IExpression_constant> map(defaults->get_expression<nl::IExpression_constant>("map"));
    ASSERT_TRUE(map);
    Handle<const nl::IValue_texture> texture(map->get_value<nl::IValue_texture>());
    ASSERT_TRUE(texture);
    // The texture's DB name is put together from a prefix, the resolved path and the gamma mode.
    // With a corpus at /data/mdl/root it reads
    // "MI_default_texture_/data/mdl/root/grammar/maps/albedo.png_srgb", and the image behind it
    // has the same path without the gamma suffix.
    const std::string albedo = corpus + "/grammar/maps/albedo.png";
    ASSERT_NE(texture->get_value(), nullptr);
    EXPECT_EQ(std::string(texture->get_value()), "MI_default_texture_" + albedo + "_srgb");
    Handle<const nl::ITexture> element(transaction->access<nl::ITexture>(texture->get_value()));
    ASSERT_TRUE(element);
    EXPECT_EQ(std::string(element->get_image()), "MI_default_image_" + albedo);
    // The "srgb" mode in the name arrives at the texture element as the gamma value 2.2.
    EXPECT_FLOAT_EQ(element->get_gamma(), 2.2f);
    // Starts at a value other than success, so the 0 below proves that the call wrote it.
    mi::Sint32 errors = -1;
    Handle<nl::IMaterial_instance> instance(layered->create_material_instance(nullptr, &errors));
    ASSERT_TRUE(instance);
    EXPECT_EQ(errors, 0);
    // Storing shows that the instance made from defaults is complete enough to live in the
    // database, and that the name was free.
    EXPECT_EQ(transaction->store(instance.get(), "layered_instance"), 0);
}

// Definitions and calls answer the MDL name of their DB name.
TEST_F(ModuleApi, DefinitionsAndCallsAnswerTheMdlNameOfTheirDbName)
{
    // The built-ins' MDL names are not scoped; legacy overloads keep their version.
    ASSERT_EQ(impexp->load_module(transaction.get(), "::imports::sub::c", context.get()), 0) << messages();
    // One definition with the MDL name and the module it must report.
    struct Case
    {
        const char* dbName;
        const char* mdlName;
        const char* module;
    };
    // The DB name is the MDL name with "mdl" in front for user functions:
    // "mdl::imports::sub::c::from_parent(float)" gives "::imports::sub::c::from_parent(float)".
    // For built-ins the whole "mdl::" goes, so "mdl::operator+(int,int)" gives
    // "operator+(int,int)" with no leading "::".
    const Case cases[] = {
        {"mdl::operator+(int,int)", "operator+(int,int)", "mdl::<builtins>"},
        {"mdl::texture_2d$1.6(string,::tex::gamma_mode)", "texture_2d$1.6(string,::tex::gamma_mode)", "mdl::<builtins>"},
        {"mdl::imports::sub::c::from_parent(float)", "::imports::sub::c::from_parent(float)", "mdl::imports::sub::c"},
    };
    for (const Case& c : cases) {
        Handle<const nl::IFunction_definition> definition(transaction->access<nl::IFunction_definition>(c.dbName));
        ASSERT_TRUE(definition) << c.dbName;
        EXPECT_STREQ(definition->get_mdl_name(), c.mdlName);
        EXPECT_STREQ(definition->get_module(), c.module);
    }
    Handle<const nl::IFunction_definition> plus(transaction->access<nl::IFunction_definition>("mdl::operator+(int,int)"));
    const Handle<nl::IExpression_factory> expressions(mdlFactory->create_expression_factory(transaction.get()));
    const Handle<nl::IValue_factory> values(mdlFactory->create_value_factory(transaction.get()));
    const Handle<nl::IExpression_list> arguments(expressions->create_expression_list());
    // One value serves both operands; each gets its own constant expression around it.
    const Handle<nl::IValue> one(values->create_int(1));
    // Names are read from the definition, so the test does not depend on what the operands are
    // called.
    for (mi::Size i = 0; i < plus->get_parameter_count(); ++i)
        arguments->add_expression(plus->get_parameter_name(i), Handle<nl::IExpression>(expressions->create_constant(one.get())).get());
    const Handle<nl::IFunction_call> call(plus->create_function_call(arguments.get(), nullptr));
    ASSERT_TRUE(call);
    // The call answers with the MDL name of its definition, in the same unscoped form as the
    // definition itself.
    EXPECT_STREQ(call->get_mdl_function_definition(), "operator+(int,int)");
}

// A resource whose file is missing fails its module with an error at the path; kept for
// describing, the module loads with the resources invalid and a warning each.
TEST_F(ModuleApi, MissingResourcesFailTheModuleUnlessKeptForDescribing)
{
    // The corpus module refers to two files that do not exist. It is loaded twice, first with the
    // default options and then with the option that keeps missing resources, and the same two
    // texts are expected with a different severity.
    const std::string file = corpus + "/resources/missing.mdl";
    // Picks out the messages of one severity, in order. It reads `context` through `this` when
    // called, so it also works on the new context put in place further down.
    const auto judged = [this](mi::base::Message_severity severity) {
        std::vector<std::string> lines;
        for (mi::Size i = 0; i < context->get_messages_count(); ++i) {
            Handle<const nl::IMessage> m(context->get_message(i));
            if (m->get_severity() == severity)
                lines.emplace_back(m->get_string());
        }
        return lines;
    };
    // Line and column point at the resource path in the module's source. The path is quoted as
    // written there, not as resolved.
    const std::vector<std::string> expected{file + "(7,41): resource file './no_such.png' not found",
                                            file + "(8,51): resource file '../no_such.ies' not found"};
    EXPECT_EQ(impexp->load_module(transaction.get(), "::resources::missing", context.get()), -2);
    const std::vector<std::string> errors = judged(mi::base::MESSAGE_SEVERITY_ERROR);
    // Further errors may follow these two, so there is a lower bound here and only the first two
    // are compared. Without this assertion `begin() + 2` could run past the end.
    ASSERT_GE(errors.size(), 2u) << messages();
    EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.begin() + 2), expected) << messages();
    EXPECT_NE(transaction->get_element_type("mdl::resources::missing"), nl::ELEMENT_TYPE_MODULE) << "nothing is stored";

    // A new context starts without the errors of the failed load, so the check for no errors below
    // speaks of the second load alone.
    context = Handle<nl::IMdl_execution_context>(mdlFactory->create_execution_context());
    // Options belong to the context and not to the runtime, so this must be set on the context
    // that is passed to the load.
    ASSERT_EQ(context->set_option("keep_missing_resources", true), 0);
    ASSERT_EQ(impexp->load_module(transaction.get(), "::resources::missing", context.get()), 0) << messages();
    // Compared whole, unlike the errors above: exactly one warning for each missing file and no
    // other.
    EXPECT_EQ(judged(mi::base::MESSAGE_SEVERITY_WARNING), expected) << messages();
    EXPECT_TRUE(judged(mi::base::MESSAGE_SEVERITY_ERROR).empty()) << messages();

    Handle<const nl::IMaterial_definition> material(
        transaction->access<nl::IMaterial_definition>("mdl::resources::missing::uses_missing"));
    ASSERT_TRUE(material);
    Handle<const nl::IExpression_list> defaults(material->get_defaults());
    // Both parameters keep a constant of resource type, so a description of the material can still
    // show them. The common resource interface covers the texture and the light profile alike.
    for (const char* parameter : {"map", "profile"}) {
        Handle<const nl::IExpression_constant> value(defaults->get_expression<nl::IExpression_constant>(parameter));
        ASSERT_TRUE(value) << parameter;
        Handle<const nl::IValue_resource> resource(value->get_value<nl::IValue_resource>());
        ASSERT_TRUE(resource) << parameter;
        EXPECT_EQ(resource->get_value(), nullptr) << parameter; // invalid: no element behind it
    }
}

// Each case must fail with -2, give a first error of the right kind and text, and leave nothing in
// the database.
TEST_F(ModuleApi, FailuresLeaveMessagesWithKindAndPosition)
{
    const struct {
        const char* name;
        nl::IMessage::Kind kind;
        // Compared as a prefix. An entry that ends in "(" fixes the file and leaves line, column
        // and wording open, while the first one also pins the position (4,27).
        std::string text; // the first error message
    } cases[] = {
        {"::errors::no_overload", nl::IMessage::MSG_COMPILER_CORE,
         corpus + "/errors/no_overload.mdl(4,27): no matching overload for 'twice(string)'"},
        {"::errors::missing_semicolon", nl::IMessage::MSG_COMPILER_CORE, corpus + "/errors/missing_semicolon.mdl("},
        {"::no::such_module", nl::IMessage::MSG_IMP_EXP, "module '::no::such_module' not found"},
        {"::errors::missing_module", nl::IMessage::MSG_IMP_EXP, corpus + "/errors/missing_module.mdl("},
        {"not_a_name", nl::IMessage::MSG_IMP_EXP, "invalid module name 'not_a_name'"},
        {"::axf::wood", nl::IMessage::MSG_IMP_EXP, "AxF import is not supported"},
    };
    for (const auto& c : cases) {
        // Without this, error 0 could still be that of the case before.
        context->clear_messages();
        EXPECT_EQ(impexp->load_module(transaction.get(), c.name, context.get()), -2) << c.name;
        ASSERT_GE(context->get_error_messages_count(), 1u) << c.name;
        const Handle<const nl::IMessage> first(context->get_error_message(0));
        EXPECT_EQ(first->get_kind(), c.kind) << c.name << ": " << first->get_string();
        // Cuts the message to the length of the expected text. A shorter message stays as it is
        // and fails the comparison.
        EXPECT_EQ(std::string(first->get_string()).substr(0, c.text.size()), c.text) << c.name;
        // Type 0 means that no element has this name. For "not_a_name" the name looked up is
        // simply "mdlnot_a_name".
        EXPECT_EQ(transaction->get_element_type((std::string("mdl") + c.name).c_str()), 0) << c.name;
    }
    // A name taken by an element of another kind is not a loaded module.
    Handle<nl::ITexture> texture(transaction->create<nl::ITexture>("Texture"));
    // The name a module "::taken" would get in the database is now held by a texture.
    ASSERT_EQ(transaction->store(texture.get(), "mdl::taken"), 0);
    // The answer must be the failure -2 and not 1, which would tell the caller that a module is
    // there to access.
    EXPECT_EQ(impexp->load_module(transaction.get(), "::taken", context.get()), -2);
    // Null arguments have a code of their own, apart from loads that were tried and failed.
    EXPECT_EQ(impexp->load_module(nullptr, "::std", context.get()), -1);
    EXPECT_EQ(impexp->load_module(transaction.get(), nullptr, context.get()), -1);
}

// Storing a module must be all or nothing: when one name is in use, the definitions already stored
// have to go again.
TEST_F(ModuleApi, AModuleWithANameTakenStoresNoneOfItsDefinitions)
{
    // The taken name comes after definitions stored before it, among functions and materials.
    const fs::path root = scratch;
    fs::create_directories(root / "clash");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the load reads it.
    std::ofstream(root / "clash" / "m.mdl") << "mdl 1.7;\nexport float a() { return 1.0; }\nexport float b() { return 2.0; }\n"
                                               "export float c() { return 3.0; }\nexport material d() = material();\n";
    ASSERT_EQ(configuration->add_mdl_path(root.c_str()), 0);
    // One round with a function's name taken and one with a material's, since the two are stored
    // as different kinds of elements.
    for (const char* taken : {"mdl::clash::m::b()", "mdl::clash::m::d"}) {
        // Every round gets its own transaction, so its texture can be thrown away with it and does
        // not reach the next round or the final load.
        Handle<nl::ITransaction> own(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
        Handle<nl::ITexture> texture(own->create<nl::ITexture>("Texture"));
        ASSERT_EQ(own->store(texture.get(), taken), 0) << taken;
        context->clear_messages();
        EXPECT_EQ(impexp->load_module(own.get(), "::clash::m", context.get()), -2) << taken;
        ASSERT_GE(context->get_error_messages_count(), 1u) << taken;
        const Handle<const nl::IMessage> first(context->get_error_message(0));
        EXPECT_EQ(std::string(first->get_string()),
                  std::string("cannot store module '::clash::m': the name '") + taken + "' is taken");
        // With "mdl::clash::m::b()" taken, that name must still be the texture, and the module,
        // a(), c() and d must all be absent. This holds for a() too, which comes before b() in the
        // source.
        for (const char* name : {"mdl::clash::m", "mdl::clash::m::a()", "mdl::clash::m::b()", "mdl::clash::m::c()",
                                 "mdl::clash::m::d"})
            EXPECT_EQ(own->get_element_type(name), std::string(name) == taken ? nl::ELEMENT_TYPE_TEXTURE : 0)
                << taken << ": " << name;
        // Aborting drops the texture. Had it been committed, the load at the end would meet the
        // same clash.
        own->abort();
    }
    // Without the element in its way the module loads whole.
    EXPECT_EQ(impexp->load_module(transaction.get(), "::clash::m", context.get()), 0) << messages();
    EXPECT_EQ(transaction->get_element_type("mdl::clash::m::b()"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
}

// A failure must not be remembered: neither a module that was not found nor one that did not
// compile may block a later attempt under the same name.
TEST_F(ModuleApi, FailedModulesAreTriedAgain)
{
    // One not found loads once its folder is on the search path.
    const fs::path root = scratch;
    fs::create_directories(root / "late");
    std::ofstream(root / "late" / "m.mdl") << "mdl 1.7;\nexport float f() { return 1.0; }\n";
    // The file exists already, but its root is not on the search path yet, so the module counts as
    // not found.
    EXPECT_EQ(impexp->load_module(transaction.get(), "::late::m", context.get()), -2);
    ASSERT_EQ(configuration->add_mdl_path(root.c_str()), 0);
    EXPECT_EQ(impexp->load_module(transaction.get(), "::late::m", context.get()), 0) << messages();
    EXPECT_EQ(transaction->get_element_type("mdl::late::m::f()"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);

    // A module with an error is read again once mended; its types are declared afresh.
    std::ofstream(root / "late" / "fixed.mdl") << "mdl 1.7;\nexport struct s { float v; };\nexport s g() { return s(oops); }\n";
    // Fails at the undeclared name `oops`, after the struct `s` has been declared.
    EXPECT_EQ(impexp->load_module(transaction.get(), "::late::fixed", context.get()), -2);
    // Opening the file again truncates it, so the new text replaces the old. The struct is the
    // same, and the declaration left from the failed attempt must not clash with it.
    std::ofstream(root / "late" / "fixed.mdl") << "mdl 1.7;\nexport struct s { float v; };\nexport s g() { return s(1.0); }\n";
    EXPECT_EQ(impexp->load_module(transaction.get(), "::late::fixed", context.get()), 0) << messages();
    EXPECT_EQ(transaction->get_element_type("mdl::late::fixed::g()"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
}

// Generated modules nest calls thousands deep: such a module loads, prints and loads again.
TEST_F(ModuleApi, DeeplyNestedCallsLoadPrintAndLoadAgain)
{
    // Deep enough to show recursion over the call tree that uses a lot of stack in loading,
    // printing or cleaning up.
    const int depth = 4000;
    std::string text = "mdl 1.7;\nexport float f(float x) { return x + 1.0; }\nexport float g(float y = 1.0) { return ";
    for (int i = 0; i < depth; ++i)
        text += "f(";
    // Closes as many parentheses as the loop opened. With a depth of 2 the body would be "return
    // f(f(y));".
    text += "y" + std::string(depth, ')') + "; }\n";
    fs::create_directories(scratch / "deep");
    std::ofstream(scratch / "deep" / "nested.mdl") << text;
    ASSERT_EQ(configuration->add_mdl_path(scratch.c_str()), 0);
    // The output on failure is cut, because a message about this module might quote thousands of
    // nested calls.
    ASSERT_EQ(impexp->load_module(transaction.get(), "::deep::nested", context.get()), 0) << messages().substr(0, 400);
    // Written next to the original under the root added above, which makes the printed file
    // loadable as "::deep::printed".
    const fs::path printed = scratch / "deep" / "printed.mdl";
    ASSERT_EQ(impexp->export_module(transaction.get(), "mdl::deep::nested", printed.c_str(), context.get()), 0) << messages();
    EXPECT_EQ(impexp->load_module(transaction.get(), "::deep::printed", context.get()), 0) << messages().substr(0, 400);
    // The parameter and its type survive printing, so the function has the same signature under
    // the new module name.
    EXPECT_EQ(transaction->get_element_type("mdl::deep::printed::g(float)"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
}

// Runs through several transactions in turn, each opened after the one before has ended, because
// the effect of an abort, a commit or a removal is looked at from a new transaction.
TEST_F(ModuleApi, LoadsSurviveAbortAndRemoval)
{
    // An aborted load leaves nothing; the next transaction loads the module again.
    ASSERT_EQ(impexp->load_module(transaction.get(), "::imports::a", context.get()), 0);
    transaction->abort();
    // An aborted transaction cannot be used further, so the member gets a new one, which the later
    // steps and TearDown rely on.
    transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
    EXPECT_EQ(transaction->get_element_type("mdl::imports::a"), 0);
    // Must be 0 again. An answer of 1 would mean that the runtime still took the module from the
    // aborted transaction as loaded.
    ASSERT_EQ(impexp->load_module(transaction.get(), "::imports::a", context.get()), 0) << messages();
    // Committed, so that the removal below acts on a module that is really in the database and not
    // on one pending in the same transaction.
    ASSERT_EQ(transaction->commit(), 0);

    // A removed module takes its definitions along and can be loaded once more.
    transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
    // Only the module is named; its definitions are expected to follow when the removal is
    // committed.
    ASSERT_EQ(transaction->remove("mdl::imports::a"), 0);
    ASSERT_EQ(transaction->commit(), 0);
    transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
    EXPECT_EQ(transaction->get_element_type("mdl::imports::a::helper(float)"), 0);
    EXPECT_EQ(impexp->load_module(transaction.get(), "::imports::a", context.get()), 0) << messages();
    // The definition is back as well, not just the module element.
    EXPECT_EQ(transaction->get_element_type("mdl::imports::a::helper(float)"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
}

// The exact type comes first, followed by the types the argument converts to, from near to far.
// Conversion goes one way: an int fits float and double, but a float does not fit int.
TEST_F(ModuleApi, OverloadsAreRankedByArgumentTypes)
{
    ASSERT_EQ(impexp->load_module(transaction.get(), "::math", context.get()), 0) << messages();
    const Handle<const nl::IModule> math = module("mdl::math");
    Handle<nl::IValue_factory> values(mdlFactory->create_value_factory(transaction.get()));
    Handle<nl::IType_factory> types(values->get_type_factory());
    // Vector types are built from an element type and a size, here three ints, to show that the
    // ranking works for vectors as it does for scalars.
    Handle<const nl::IType_vector> int3(types->create_vector(Handle<const nl::IType_atomic>(types->create_int()).get(), 3));
    const struct {
        Handle<nl::IValue> argument;
        // Compared as a whole list, so an extra, missing or swapped overload fails. The string
        // converts to none of the parameter types and yields an empty list.
        std::vector<std::string> expected; // in order
    } cases[] = {
        {Handle<nl::IValue>(values->create_int(2)), {"mdl::math::abs(int)", "mdl::math::abs(float)", "mdl::math::abs(double)"}},
        {Handle<nl::IValue>(values->create_float(2.0f)), {"mdl::math::abs(float)", "mdl::math::abs(double)"}},
        {Handle<nl::IValue>(values->create_vector(int3.get())),
         {"mdl::math::abs(int3)", "mdl::math::abs(float3)", "mdl::math::abs(double3)"}},
        {Handle<nl::IValue>(values->create_string("x")), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overloads(*math, "mdl::math::abs", "a", c.argument.get()), c.expected);
    // An argument naming no parameter fits no overload; without arguments every overload is listed.
    EXPECT_TRUE(overloads(*math, "mdl::math::abs", "b", Handle<nl::IValue>(values->create_int(1)).get()).empty());
    // Called directly, without an argument list, instead of through the helper, to cover the
    // default argument as well.
    Handle<const mi::IArray> all(math->get_function_overloads("mdl::math::abs"));
    ASSERT_TRUE(all);
    // A lower bound only: "abs" exists for scalars and vectors of several types, and the exact
    // number is not what matters here.
    EXPECT_GE(all->get_length(), 10u);
}

// Template definitions take the types of the arguments they are called with.
TEST_F(ModuleApi, TemplateDefinitionsBindTheirArgumentTypes)
{
    Handle<nl::IValue_factory> values(mdlFactory->create_value_factory(transaction.get()));
    Handle<nl::IType_factory> types(values->get_type_factory());
    Handle<nl::IExpression_factory> expressions(mdlFactory->create_expression_factory(transaction.get()));
    auto constant = [&](nl::IValue* value) { return Handle<nl::IExpression>(expressions->create_constant(value)); };
    // Builds an argument list from name and value pairs, in the order given. The handles in the
    // vector keep the values alive until they are wrapped in expressions.
    auto arguments = [&](std::vector<std::pair<const char*, Handle<nl::IValue>>> list) {
        Handle<nl::IExpression_list> out(expressions->create_expression_list());
        for (auto& [name, value] : list)
            out->add_expression(name, constant(value.get()).get());
        return out;
    };
    // Creates a call from a definition's DB name. If the definition is missing, the test is marked
    // as failed, an empty handle comes back and `errors` keeps its old value.
    auto call = [&](const char* definition, const nl::IExpression_list* args, mi::Sint32& errors) {
        Handle<const nl::IFunction_definition> f(transaction->access<nl::IFunction_definition>(definition));
        EXPECT_TRUE(f) << definition;
        return Handle<nl::IFunction_call>(f ? f->create_function_call(args, &errors) : nullptr);
    };
    // Looks at the kind of the return type only, which is enough to see what "<0>" was bound to.
    auto returnKind = [](const nl::IFunction_call& c) {
        return Handle<const nl::IType>(c.get_return_type())->get_kind();
    };
    const Handle<nl::IValue> yes(values->create_bool(true));
    const Handle<nl::IValue> one(values->create_float(1.0f));
    const Handle<nl::IValue> two(values->create_float(2.0f));
    // Serves as the argument of a differing type in the mismatch cases and also as an index.
    const Handle<nl::IValue> three(values->create_int(3));
    mi::Sint32 errors = 0;

    // operator?: both branches bind "<0>", and the call keeps that type afterwards.
    Handle<nl::IFunction_call> ternary = call("mdl::operator?(bool,<0>,<0>)",
                                              arguments({{"cond", yes}, {"true_exp", one}, {"false_exp", two}}).get(), errors);
    ASSERT_TRUE(ternary);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(returnKind(*ternary), nl::IType::TK_FLOAT);
    // Another float is fine, since the call was bound to float when it was created.
    EXPECT_EQ(ternary->set_argument("true_exp", constant(two.get()).get()), 0);
    // The int is refused although overload search would let an int fit a float parameter: the
    // bound type is fixed and not converted to.
    EXPECT_EQ(ternary->set_argument("true_exp", constant(three.get()).get()), -3);
    // The branches would bind "<0>" to float and to int at once, so no call is made, instead of
    // one being widened.
    EXPECT_FALSE(call("mdl::operator?(bool,<0>,<0>)", arguments({{"cond", yes}, {"true_exp", one}, {"false_exp", three}}).get(), errors));
    EXPECT_EQ(errors, -2);
    // Without the branches there is nothing to bind the type to, and the template has no defaults
    // to fall back on.
    EXPECT_FALSE(call("mdl::operator?(bool,<0>,<0>)", arguments({{"cond", yes}}).get(), errors));
    EXPECT_EQ(errors, -3);

    // operator[] and operator_len take arrays of any element type.
    Handle<const nl::IType_array> float3Array(
        types->create_immediate_sized_array(Handle<const nl::IType>(types->create_float()).get(), 3));
    // The default value of the type float[3].
    const Handle<nl::IValue> array(values->create_array(float3Array.get()));
    // The index 3 lies outside the elements 0 to 2. Creating a call checks types and not index
    // ranges, so it succeeds, and the return type is that of the elements.
    Handle<nl::IFunction_call> index = call("mdl::operator[](<0>[],int)", arguments({{"a", array}, {"i", three}}).get(), errors);
    ASSERT_TRUE(index) << errors;
    EXPECT_EQ(returnKind(*index), nl::IType::TK_FLOAT);
    // A plain float is no array, so it cannot match "<0>[]".
    EXPECT_FALSE(call("mdl::operator[](<0>[],int)", arguments({{"a", one}, {"i", three}}).get(), errors));
    Handle<nl::IFunction_call> length = call("mdl::operator_len(<0>[])", arguments({{"a", array}}).get(), errors);
    ASSERT_TRUE(length) << errors;
    EXPECT_EQ(returnKind(*length), nl::IType::TK_INT);

    // The array constructor takes its elements as "0", "1", ... of one type.
    Handle<nl::IFunction_call> made = call("mdl::T[](...)", arguments({{"0", one}, {"1", two}}).get(), errors);
    ASSERT_TRUE(made) << errors;
    // The return type is handed out as a general type, so the array interface must be asked for
    // before the size can be read.
    Handle<const nl::IType_array> madeType(Handle<const nl::IType>(made->get_return_type())->get_interface<nl::IType_array>());
    ASSERT_TRUE(madeType);
    EXPECT_EQ(madeType->get_size(), 2u);
    EXPECT_FALSE(call("mdl::T[](...)", arguments({{"0", one}, {"1", three}}).get(), errors));
    EXPECT_EQ(errors, -2);
    // Only the positions "0", "1" and so on are valid names here, so "x" counts as an unknown
    // parameter.
    EXPECT_FALSE(call("mdl::T[](...)", arguments({{"x", one}}).get(), errors));
    EXPECT_EQ(errors, -1);

    // Overload search treats templates the same way.
    const Handle<const nl::IModule> builtins = module("mdl::<builtins>");
    // The search takes the name without a signature. With two floats the one template fits and is
    // listed once.
    Handle<const mi::IArray> fits(builtins->get_function_overloads(
        "mdl::operator?", arguments({{"cond", yes}, {"true_exp", one}, {"false_exp", two}}).get()));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->get_length(), 1u);
    Handle<const mi::IArray> mismatch(builtins->get_function_overloads(
        "mdl::operator?", arguments({{"cond", yes}, {"true_exp", one}, {"false_exp", three}}).get()));
    // No fit is an array of length 0, matching the case above where creating the call is refused.
    EXPECT_EQ(mismatch->get_length(), 0u);
}

// Packs a corpus package, reads back its manifest, then builds small packages that depend on each
// other, and at the end loads from the archive by way of the search path.
TEST_F(ModuleApi, ArchivesPackCompiledModulesWithTheirExportsAndLoadFromTheSearchPath)
{
    Handle<nl::IMdl_archive_api> archives(neuray->get_api_component<nl::IMdl_archive_api>());
    const std::string packages = VornikTest::dataDir() + "/mdl/packages";
    const std::string archive = (scratch / "shapes.mdr").string();
    // Archive creation reports through the logger and not through a context, so the logged lines
    // are printed on failure.
    ASSERT_EQ(archives->create_archive((packages + "/shapes").c_str(), archive.c_str(), nullptr), 0)
        << ::testing::PrintToString(logger->lines);

    Handle<const nl::IManifest> manifest(archives->get_manifest(archive.c_str()));
    ASSERT_TRUE(manifest);
    std::vector<std::string> fields;
    // Keys such as "module" occur more than once. Flattening to "key=value" lines keeps every
    // occurrence, and lets the checks below count them.
    for (mi::Size i = 0; i < manifest->get_number_of_fields(); ++i)
        fields.push_back(std::string(manifest->get_key(i)) + "=" + manifest->get_value(i));
    for (const char* expected : {"mdl=1.6", "module=::shapes::shapes", "module=::shapes::util",
                                 "exports.struct=::shapes::shapes::box", "exports.enum=::shapes::shapes::side",
                                 "exports.const=::shapes::shapes::unit", "exports.function=::shapes::shapes::area",
                                 "exports.material=::shapes::shapes::plain",
                                 "exports.annotation=::shapes::shapes::marker", "exports.function=::shapes::util::scale"})
        EXPECT_EQ(std::count(fields.begin(), fields.end(), expected), 1) << expected;
    // Local names, type aliases and modules of plain folders (::imports) are not listed.
    for (const std::string& field : fields)
        EXPECT_TRUE(field.find("hidden") == std::string::npos && field.find("length") == std::string::npos
                    && field.rfind("dependency=", 0) != 0)
            << field;

    // A module imported from another archive makes that archive a dependency: its name and version.
    fs::create_directories(scratch / "src" / "dep");
    fs::create_directories(scratch / "src" / "user");
    fs::create_directories(scratch / "lib");
    std::ofstream(scratch / "src" / "dep" / "d.mdl") << "mdl 1.6;\nexport float one() { return 1.0; }\n";
    // Not used by the module d.mdl. It is there for the package "art" below, which refers to it.
    fs::copy_file(packages + "/shapes/maps/grain.png", scratch / "src" / "dep" / "grain.png");
    std::ofstream(scratch / "src" / "user" / "u.mdl") << "mdl 1.6;\nimport ::dep::d::*;\nexport float two() { return ::dep::d::one() * 2.0; }\n";
    ASSERT_EQ(archives->create_archive((scratch / "src" / "dep").c_str(), (scratch / "lib" / "dep.mdr").c_str(), nullptr), 0);
    // Must come before the archive of "user" is created, because compiling u.mdl has to resolve
    // the import of "::dep::d".
    ASSERT_EQ(configuration->add_mdl_path((scratch / "lib").c_str()), 0);
    ASSERT_EQ(archives->create_archive((scratch / "src" / "user").c_str(), (scratch / "user.mdr").c_str(), nullptr), 0)
        << ::testing::PrintToString(logger->lines);
    Handle<const nl::IManifest> user(archives->get_manifest((scratch / "user.mdr").c_str()));
    ASSERT_TRUE(user);
    ASSERT_EQ(user->get_number_of_fields("dependency"), 1u);
    // The version of "dep" is 1.0.0 although no manifest fields were passed when that archive was
    // made.
    EXPECT_STREQ(user->get_value("dependency", 0), "dep 1.0.0");
    // So does a resource found in another archive, with no module imported from it.
    fs::create_directories(scratch / "src" / "art");
    // The path starts with "/", so it is looked up from the search roots: "/dep/grain.png" leads
    // to the file grain.png inside lib/dep.mdr.
    std::ofstream(scratch / "src" / "art" / "a.mdl")
        << "mdl 1.6;\nexport material m(uniform texture_2d t = texture_2d(\"/dep/grain.png\")) = material();\n";
    ASSERT_EQ(archives->create_archive((scratch / "src" / "art").c_str(), (scratch / "art.mdr").c_str(), nullptr), 0)
        << ::testing::PrintToString(logger->lines);
    Handle<const nl::IManifest> art(archives->get_manifest((scratch / "art.mdr").c_str()));
    ASSERT_TRUE(art);
    // The archive has no import of "::dep", so this one entry can only come from the texture.
    ASSERT_EQ(art->get_number_of_fields("dependency"), 1u);
    EXPECT_STREQ(art->get_value("dependency", 0), "dep 1.0.0");

    // "<root>/shapes.mdr" stands for the package folder "shapes/".
    ASSERT_EQ(configuration->add_mdl_path(scratch.c_str()), 0);
    ASSERT_EQ(impexp->load_module(transaction.get(), "::shapes::shapes", context.get()), 0) << messages();
    const Handle<const nl::IModule> shapes = module("mdl::shapes::shapes");
    ASSERT_TRUE(shapes);
    // A file in an archive is named as "<archive>:<path inside>", and the inner path starts with
    // the package folder.
    EXPECT_EQ(std::string(shapes->get_filename()), archive + ":shapes/shapes.mdl");
    // Only "::shapes::shapes" was asked for; the second module of the package was stored along
    // with it.
    EXPECT_EQ(transaction->get_element_type("mdl::shapes::util::scale()"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
    // Its resources are members of the archive.
    Handle<const nl::IMaterial_definition> plain(transaction->access<nl::IMaterial_definition>("mdl::shapes::shapes::plain"));
    ASSERT_TRUE(plain);
    Handle<const nl::IExpression_list> defaults(plain->get_defaults());
    Handle<const nl::IExpression_constant> grain(defaults->get_expression<nl::IExpression_constant>("grain"));
    ASSERT_TRUE(grain);
    Handle<const nl::IValue_texture> texture(grain->get_value<nl::IValue_texture>());
    ASSERT_TRUE(texture && texture->get_value());
    // The same scheme as for loose files, with the archive member as the path. The suffix is
    // "_default" here where the corpus texture of the other test has "_srgb".
    EXPECT_EQ(std::string(texture->get_value()), "MI_default_texture_" + archive + ":shapes/maps/grain.png_default");
    // The archive is a package, not a module.
    context->clear_messages();
    EXPECT_EQ(impexp->load_module(transaction.get(), "::shapes", context.get()), -2);
    // The message must tell the user what the name stands for, not just that no module was found.
    EXPECT_NE(messages().find("is the archive of the package '::shapes'"), std::string::npos) << messages();
}

// Two packages that must be refused, one with a compile error and one that imports a module it
// does not contain. The reason has to be found in the log.
TEST_F(ModuleApi, ArchivesOfModulesThatDoNotCompileAreRefused)
{
    Handle<nl::IMdl_archive_api> archives(neuray->get_api_component<nl::IMdl_archive_api>());
    const std::string archive = (scratch / "broken.mdr").string();
    const std::string folder = VornikTest::dataDir() + "/mdl/packages/broken";
    EXPECT_EQ(archives->create_archive(folder.c_str(), archive.c_str(), nullptr), -4);
    // A refused package must not leave a half-written archive behind, as a later search could pick
    // it up.
    EXPECT_FALSE(fs::exists(archive));
    const std::string expected = "1:" + folder + "/broken.mdl(3,";
    EXPECT_TRUE(std::any_of(logger->lines.begin(), logger->lines.end(),
                            [&](const std::string& line) { return line.rfind(expected, 0) == 0; }))
        << "no compiler message starting with " << expected;

    // A module of the package that is missing is reported as missing (a failed size query
    // once read as "too large"), and the search roots do not stand in for the package.
    const fs::path package = scratch / "pkg";
    fs::create_directories(package);
    std::ofstream(package / "m.mdl") << "mdl 1.7;\nimport ::pkg::absent::*;\n";
    // Drops the lines of the first package, so that the checks below see only what this attempt
    // logged.
    logger->lines.clear();
    EXPECT_EQ(archives->create_archive(package.c_str(), (scratch / "pkg.mdr").c_str(), nullptr), -4);
    // Searches anywhere in a line. It reads the logger when called, so it sees the lines written
    // since the clearing.
    const auto mentions = [&](const std::string& text) {
        return std::any_of(logger->lines.begin(), logger->lines.end(),
                            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(mentions("module '::pkg::absent' not found"));
    EXPECT_FALSE(mentions("too large"));
}

// An MDLE file is loaded by its file path instead of a "::" name, and the module name is derived
// from that path.
TEST_F(ModuleApi, MdleFilesLoadByTheirPath)
{
    const std::string mdle = (scratch / "lamp.mdle").string();
    const std::string main = "mdl 1.7;\nimport ::df::*;\nexport material main(color c = color(1.0)) = material(\n"
                             "    surface: material_surface(scattering: df::diffuse_reflection_bsdf(tint: c)));\n";
    // Laid out as by a writer that puts no MD5 fields in: read with the ZIP's checks only.
    std::ofstream(mdle, std::ios::binary) << mdlrt::test::mdle::withoutMd5Fields({{"main.mdl", main}});

    std::string mdlName;
    // Turns the path into a module name, one "::" for each component. /tmp/x/lamp.mdle gives
    // "::tmp::x::lamp.mdle", so the module is stored as "mdl::tmp::x::lamp.mdle". relative_path()
    // leaves out the leading "/", which would otherwise be a component of its own.
    for (const fs::path& part : fs::path(mdle).relative_path())
        mdlName += "::" + part.string();
    ASSERT_EQ(impexp->load_module(transaction.get(), mdle.c_str(), context.get()), 0) << messages();
    // The same path must lead to the same name, so the second load finds the stored module.
    EXPECT_EQ(impexp->load_module(transaction.get(), mdle.c_str(), context.get()), 1);
    const Handle<const nl::IModule> lamp = module("mdl" + mdlName);
    ASSERT_TRUE(lamp) << mdlName;
    // Reported as container and member, in the same form as for modules in archives.
    EXPECT_EQ(std::string(lamp->get_filename()), mdle + ":main.mdl");
    EXPECT_STREQ(lamp->get_material(0), ("mdl" + mdlName + "::main").c_str());
    // A damaged file is a failure with a message, nothing more.
    std::ofstream(scratch / "torn.mdle") << "PK\x03\x04 not really";
    // The file begins with the signature of a ZIP entry, so a look at the first bytes does not
    // reject it; the failure has to come from reading the rest.
    EXPECT_EQ(impexp->load_module(transaction.get(), (scratch / "torn.mdle").c_str(), context.get()), -2);
}

// The runtime stores the built-in module right before it hands out its first transaction, so
// however that one comes (a child scope's, several threads' at once) it holds the module.
class FirstTransaction : public mdlrt::test::RuntimeFixture {};

// Starts the runtime itself and opens no transaction beforehand, since an earlier one would
// already have brought in the module. Four threads then compete to be first.
TEST_F(FirstTransaction, HoldsTheBuiltInModuleWhicheverScopeOrThreadOpensIt)
{
    ASSERT_EQ(neuray->start(), 0);
    const Handle<nl::IDatabase> database(neuray->get_api_component<nl::IDatabase>());
    const Handle<nl::IScope> global(database->get_global_scope());
    // A child of the global scope with privacy level 1, not temporary.
    const Handle<nl::IScope> child(database->create_scope(global.get(), 1, false));
    std::vector<std::thread> openers;
    // Ints rather than bools: a vector of bool packs its elements into shared bytes, so threads
    // writing to neighbouring entries would race. Its size is fixed here, so no entry moves while
    // the threads run.
    std::vector<int> seen(4, 0);
    for (std::size_t i = 0; i < seen.size(); ++i)
        openers.emplace_back([&, i] {
            // Threads 0 and 2 use the child scope, 1 and 3 the global one. `i` is captured by
            // value because the loop changes it while the threads run.
            const Handle<nl::ITransaction> transaction((i % 2 ? global : child)->create_transaction());
            seen[i] = transaction->get_element_type("mdl::<builtins>") == nl::ELEMENT_TYPE_MODULE;
            // A transaction has to be ended before its last handle is released.
            transaction->commit();
        });
    // Joining first makes the writes of the threads visible here and finishes their transactions
    // before the shutdown.
    for (std::thread& opener : openers)
        opener.join();
    // Comparing the whole vector shows in the output which threads, and so which scope, missed the
    // module.
    EXPECT_EQ(seen, std::vector<int>(seen.size(), 1));
    EXPECT_EQ(neuray->shutdown(), 0);
}

} // namespace
