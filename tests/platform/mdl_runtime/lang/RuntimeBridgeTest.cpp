/*
 * Turns checked MDL modules into the runtime's own definitions, types and expressions and checks
 * the outcome. A ModuleLoader produces a SemanticModule, RuntimeBridge converts it to ModuleData,
 * and ModuleImporter combines the two and stores the result in a database transaction. The loader
 * hands out plain pointers, so it stays alive for as long as a test uses its modules. Other tests
 * cover the cost of type conversions, the lifetime of checked expressions and the stack that deep
 * nesting needs.
 */
#include "platform/mdl_runtime/lang/checker/Checker.h"
#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/ModuleImporter.h"
#include "platform/mdl_runtime/lang/RuntimeBridge.h"
#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <functional>

#include <pthread.h>

namespace mdlrt::lang {
namespace {

// The returned pointer is borrowed from the list and is valid while the list holds the definition;
// without a match it is null. Function names carry their parameter types, as in
// "mdl::imports::a::helper(float)", while material names do not.
const DefinitionData* find(const std::vector<std::shared_ptr<const DefinitionData>>& defs, const std::string& dbName)
{
    for (const auto& d : defs)
        if (d->dbName == dbName)
            return d.get();
    return nullptr;
}

// Runs `work` on a thread of `bytes` of stack and waits for it.
void runOnStackOf(std::size_t bytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // The call fails for a size below the system's minimum. A failed ASSERT leaves this helper but
    // not the test that called it.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    // pthread_create wants a plain function pointer, which a lambda without captures converts to,
    // so the work travels through the void pointer argument instead.
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The thread gets the address of the caller's function object, not a copy. That holds because
    // this function does not return before the thread has ended. The const removed here is put
    // back in the lambda.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_attr_destroy(&attributes);
    // After the join the caller can read what the work wrote through its captured references.
    pthread_join(thread, nullptr);
}

TEST(RuntimeBridge, ModuleDataFromCheckedModules)
{
    ModuleLoader loader;
    loader.setSearchPaths({VornikTest::dataDir() + "/mdl/root"});
    Diagnostics diags;
    const SemanticModule* materials = loader.load("::grammar::materials", diags);
    ASSERT_NE(materials, nullptr) << test::messages(diags);
    // The callback decides what name a resource gets in the runtime. The "tex:" prefix makes its
    // result distinguishable from the path written in the source.
    RuntimeBridge bridge([](const SemanticValue& resource, const std::string&, const SemanticModule&) { return "tex:" + resource.text; });
    const ModuleData data = bridge.module(*materials);
    EXPECT_EQ(data.dbName, "mdl::grammar::materials");
    EXPECT_EQ(data.materials.size(), 6u);
    ASSERT_FALSE(data.imports.empty());

    const DefinitionData* layered = find(data.materials, "mdl::grammar::materials::layered");
    ASSERT_NE(layered, nullptr);
    EXPECT_TRUE(layered->isMaterial);
    ASSERT_EQ(layered->parameters.size(), 3u);
    // "uniform texture_2d map = texture_2d(\"./maps/albedo.png\", tex::gamma_srgb)"
    EXPECT_EQ(layered->parameters[0].type->get_all_type_modifiers() & nl::IType::MK_UNIFORM, nl::IType::MK_UNIFORM);
    const ConstExpressionHandle& def = layered->parameters[0].defaultValue;
    ASSERT_TRUE(def);
    // The kind is checked before each static_cast below, since the cast itself would not notice a
    // different expression or value.
    ASSERT_EQ(def->get_kind(), nl::IExpression::EK_CONSTANT);
    const auto* constant = static_cast<const nl::IExpression_constant*>(def.get());
    // The handle takes over the reference that get_value() returns and releases it at the end of
    // the scope.
    const mi::base::Handle<const nl::IValue> value(constant->get_value());
    ASSERT_EQ(value->get_kind(), nl::IValue::VK_TEXTURE);
    const auto* texture = static_cast<const nl::IValue_texture*>(value.get());
    // The value is what the callback returned, whereas the file path keeps the text of the MDL
    // source.
    EXPECT_STREQ(texture->get_value(), "tex:./maps/albedo.png");
    EXPECT_STREQ(texture->get_file_path(), "./maps/albedo.png");
    // The gamma comes from the tex::gamma_srgb argument of the default.
    EXPECT_FLOAT_EQ(texture->get_gamma(), 2.2f);

    const ModuleData builtins = bridge.module(*loader.builtins());
    const DefinitionData* ternary = find(builtins.functions, "mdl::operator?(bool,<0>,<0>)");
    ASSERT_NE(ternary, nullptr);
    EXPECT_EQ(ternary->semantic, nl::IFunction_definition::DS_TERNARY);
    // The material constructor is looked up among the functions, not among the materials.
    EXPECT_NE(find(builtins.functions, "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)"), nullptr);
}

TEST(RuntimeBridge, ATexturesSelectorReachesTheResolver)
{
    ModuleLoader loader;
    // The test creates neither ./a.png nor ./b.png, so the loader must not insist that the files
    // exist.
    loader.setMissingResources(ModuleLoader::MissingResources::Unchecked);
    Diagnostics diags;
    const SemanticModule* module = loader.loadFromSource(
        "::selected",
        ModuleSource{"mdl 1.7;\nimport ::tex::*;\n"
                     "export int f(uniform texture_2d a = texture_2d(\"./a.png\", ::tex::gamma_linear, \"R\"),\n"
                     "             uniform texture_2d b = texture_2d(\"./b.png\")) = 0;\n",
                     "selected.mdl"},
        diags);
    ASSERT_NE(module, nullptr) << test::messages(diags);
    // The bar separates path and selector, so that an empty selector is visible too: the second
    // texture names none and gives "./b.png|".
    RuntimeBridge bridge([](const SemanticValue& resource, const std::string& selector, const SemanticModule&) {
        return resource.text + "|" + selector;
    });
    const ModuleData data = bridge.module(*module);
    ASSERT_EQ(data.functions.size(), 1u);
    const std::vector<ParameterDecl>& parameters = data.functions[0]->parameters;
    ASSERT_EQ(parameters.size(), 2u);
    const std::pair<std::size_t, const char*> cases[] = {{0, "./a.png|R"}, {1, "./b.png|"}};
    for (const auto& [index, element] : cases) {
        ASSERT_TRUE(parameters[index].defaultValue);
        ASSERT_EQ(parameters[index].defaultValue->get_kind(), nl::IExpression::EK_CONSTANT);
        // The templated get_value asks for the texture interface and gives null for a value of
        // another kind, hence the check that follows.
        const mi::base::Handle<const nl::IValue_texture> texture(
            static_cast<const nl::IExpression_constant*>(parameters[index].defaultValue.get())->get_value<nl::IValue_texture>());
        ASSERT_TRUE(texture);
        EXPECT_STREQ(texture->get_value(), element);
    }
}

TEST(ModuleImporter, StoresModulesWithImportsAndDefinitions)
{
    ModuleLoader loader;
    loader.setSearchPaths({VornikTest::dataDir() + "/mdl/root"});
    RuntimeBridge bridge;
    ModuleImporter importer(loader, bridge);
    const mi::base::Handle<ElementDatabase> db(new ElementDatabase());
    const mi::base::Handle<nl::ITransaction> tx = db->createTransaction();
    const mi::base::Handle<ExecutionContext> context(new ExecutionContext());

    // The result is 0 for a module newly stored, 1 for one that the transaction already has, and
    // -1 for a failure.
    EXPECT_EQ(importer.importModule(tx.get(), "::imports::sub::c", context.get()), 0);
    // A good import leaves no messages at all, not even warnings; one that appears is reported
    // with its text.
    for (mi::Size i = 0; i < context->get_messages_count(); ++i)
        ADD_FAILURE() << mi::base::Handle<const nl::IMessage>(context->get_message(i))->get_string();
    EXPECT_EQ(importer.importModule(tx.get(), "::imports::sub::c", context.get()), 1);
    EXPECT_EQ(context->get_error_messages_count(), 0u);
    EXPECT_EQ(tx->get_element_type("mdl::imports::sub::c"), nl::ELEMENT_TYPE_MODULE);
    // This module was never asked for by name: it is stored because ::imports::sub::c depends on
    // it.
    EXPECT_EQ(tx->get_element_type("mdl::imports::a"), nl::ELEMENT_TYPE_MODULE); // imported first
    EXPECT_EQ(tx->get_element_type("mdl::<builtins>"), nl::ELEMENT_TYPE_MODULE);
    EXPECT_EQ(tx->get_element_type("mdl::imports::a::helper(float)"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
    EXPECT_EQ(tx->get_element_type("mdl::texture_2d(string,::tex::gamma_mode,string)"), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);

    EXPECT_EQ(importer.importModule(tx.get(), "::grammar::materials", context.get()), 0);
    EXPECT_EQ(tx->get_element_type("mdl::grammar::materials::layered"), nl::ELEMENT_TYPE_MATERIAL_DEFINITION);

    // A module with an error fails with the message and its position in the context.
    EXPECT_EQ(importer.importModule(tx.get(), "::errors::no_overload", context.get()), -1);
    ASSERT_EQ(context->get_error_messages_count(), 1u);
    const mi::base::Handle<const nl::IMessage> message(context->get_error_message(0));
    EXPECT_EQ(message->get_kind(), nl::IMessage::MSG_COMPILER_CORE);
    // The position follows the file path as (line,column).
    EXPECT_EQ(std::string(message->get_string()),
              VornikTest::dataDir() + "/mdl/root/errors/no_overload.mdl(4,27): no matching overload for 'twice(string)'");
    // The transaction ends before its handle goes. The handles are then released in reverse order,
    // the database last.
    tx->commit();
}

TEST(RuntimeBridge, KeepsNoCheckedCallOnceItsModuleIsConverted)
{
    // The loader sets checked modules aside to free them: the calls the bridge shares between
    // a module's definitions must not outlive the module's conversion.
    test::InMemoryModules modules(test::Sources{{"::chain", "mdl 1.7;\n"
                                               "export float g(float x) { return x; }\n"
                                               "export float f(float a = g(g(1.0) + 2.0)) { return a; }\n"}});
    const SemanticModule* chain = modules.loader.load("::chain", modules.diags);
    ASSERT_NE(chain, nullptr) << test::messages(modules.diags);
    const SemanticDefinition* f = nullptr;
    for (const auto& d : chain->definitions)
        if (d->simpleName == "f")
            f = d.get();
    ASSERT_TRUE(f && f->params.size() == 1 && f->params[0].defaultValue);
    // Taken by reference, because a copy of the shared pointer would itself raise the use count
    // measured below. The expression is the sum inside the outer g call, g(1.0) + 2.0, and
    // operators are calls as well.
    const ExpressionPtr& sum = f->params[0].defaultValue->args.at(0);
    ASSERT_EQ(sum->kind, ExpressionKind::Call);
    const long before = sum.use_count();
    RuntimeBridge bridge;
    const ModuleData data = bridge.module(*chain);
    EXPECT_NE(find(data.functions, f->dbName), nullptr);
    // The bridge and the converted data are both still alive here, so an equal count shows that
    // neither keeps a reference to the checked expression.
    EXPECT_EQ(sum.use_count(), before);
}

TEST(RuntimeBridge, ConversionCostFollowsMdl)
{
    TypeTable t;
    RuntimeBridge bridge;
    const SemanticType* e = t.newUserType(TypeKind::Enum, "::m::e", nullptr);
    // The type table hands out const types, so the cast is needed to give the enum a value.
    const_cast<SemanticType*>(e)->enumValues.push_back({"a", 0, {}});
    // A cost of 0 means that nothing needs converting, a higher number a less preferred
    // conversion, and -1 that there is no implicit one. An int therefore prefers a float parameter
    // (1) over a double one (2). An array of fixed size fits a deferred one for free.
    const struct {
        const SemanticType* from;
        const SemanticType* to;
        int cost;
    } cases[] = {
        {t.intType(), t.floatType(), 1},
        {t.intType(), t.doubleType(), 2},
        {t.floatType(), t.intType(), -1},
        {e, t.intType(), 1},
        {t.vectorType(t.floatType(), 3), t.vectorType(t.doubleType(), 3), 1},
        {t.vectorType(t.floatType(), 3), t.vectorType(t.floatType(), 3), 0},
        {t.immediateArray(t.floatType(), 2), t.deferredArray(t.floatType(), "N"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuntimeBridge::conversionCost(bridge.type(c.from).get(), bridge.type(c.to).get()), c.cost)
            << typeSignatureName(c.from) << " -> " << typeSignatureName(c.to);
}

// Defaults and struct types as deep as the checker takes, each chained through the declarations
// before it, convert on a stack far smaller than they are deep: in their own module and in one
// that imports them, which converts every chained default again.
TEST(RuntimeBridge, ConvertsTheDeepestNestingOnASmallStack)
{
    const int bound = static_cast<int>(Checker::MaxNesting);
    std::string chain = "mdl 1.7;\nexport float g0(float x = 1.0) { return x; }\nexport struct s0 { float a = 1.0; };\n";
    // Level 0 is declared above with a constant default, so this loop adds levels 1 to bound - 1.
    // Each function default calls the function before it, and each struct has the struct before it
    // as its field.
    for (int i = 1; i < bound; ++i) {
        const std::string n = std::to_string(i), before = std::to_string(i - 1);
        chain += "export float g" + n + "(float x = g" + before + "()) { return x; }\n";
        chain += "export struct s" + n + " { s" + before + " a = s" + before + "(); };\n";
    }
    const std::string last = std::to_string(bound - 1);
    test::InMemoryModules modules(test::Sources{
        {"::chain", chain},
        {"::user", "mdl 1.7;\nimport ::chain::*;\nexport float h(float x = ::chain::g" + last + "(), ::chain::s" + last +
                       " s = ::chain::s" + last + "()) { return x; }\n"}});
    const SemanticModule* user = modules.loader.load("::user", modules.diags);
    ASSERT_NE(user, nullptr) << test::messages(modules.diags);
    RuntimeBridge bridge;
    ModuleData imported, data; // let go on this thread: releasing a chain takes a frame a level
    // This is 256 KiB. Running out of it would end the whole process rather than fail an
    // expectation, so simply coming back from here is part of the test.
    runOnStackOf(std::size_t(256) << 10, [&] {
        // ::chain is converted first, then ::user with the same bridge.
        imported = bridge.module(*user->imports.back());
        data = bridge.module(*user);
    });
    ASSERT_EQ(data.functions.size(), 1u);
    const auto& parameters = data.functions[0]->parameters;
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[1].type->get_kind(), nl::IType::TK_STRUCT);
    // The default's calls go down to g0 and its constant.
    mi::base::Handle<const nl::IExpression> e = mi::base::make_handle_dup(parameters[0].defaultValue.get());
    int calls = 0;
    while (e && e->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
        ++calls;
        const mi::base::Handle<const nl::IExpression_direct_call> call(e->get_interface<nl::IExpression_direct_call>());
        const mi::base::Handle<const nl::IExpression_list> args(call->get_arguments());
        // The index is spelled as mi::Size because a bare 0 could also mean a null name for the
        // overload that looks arguments up by name.
        e = mi::base::Handle<const nl::IExpression>(args->get_expression(mi::Size(0)));
    }
    // With a bound of 3, h's default would be g2(g1(g0(1.0))): three calls and then the constant.
    // A smaller count would mean that the chain of defaults was cut short.
    EXPECT_EQ(calls, bound);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_kind(), nl::IExpression::EK_CONSTANT);
}

} // namespace
} // namespace mdlrt::lang
