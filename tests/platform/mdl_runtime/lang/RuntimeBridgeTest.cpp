#include "platform/mdl_runtime/lang/ModuleLoader.h"
#include "platform/mdl_runtime/lang/ModuleImporter.h"
#include "platform/mdl_runtime/lang/RuntimeBridge.h"
#include "platform/mdl_runtime/src/database/ElementDatabase.h"
#include "platform/mdl_runtime/src/ExecutionContext.h"

#include "tests/platform/mdl_runtime/lang/LangTestUtil.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

namespace mdlrt::lang {
namespace {

const DefinitionData* find(const std::vector<std::shared_ptr<const DefinitionData>>& defs, const std::string& dbName)
{
    for (const auto& d : defs)
        if (d->dbName == dbName)
            return d.get();
    return nullptr;
}

TEST(RuntimeBridge, ModuleDataFromCheckedModules)
{
    ModuleLoader loader;
    loader.setSearchPaths({VornikTest::dataDir() + "/mdl/root"});
    Diagnostics diags;
    const SemanticModule* materials = loader.load("::grammar::materials", diags);
    ASSERT_NE(materials, nullptr) << test::messages(diags);
    RuntimeBridge bridge([](const SemanticValue& resource, const SemanticModule&) { return "tex:" + resource.text; });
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
    ASSERT_EQ(def->get_kind(), nl::IExpression::EK_CONSTANT);
    const auto* constant = static_cast<const nl::IExpression_constant*>(def.get());
    const mi::base::Handle<const nl::IValue> value(constant->get_value());
    ASSERT_EQ(value->get_kind(), nl::IValue::VK_TEXTURE);
    const auto* texture = static_cast<const nl::IValue_texture*>(value.get());
    EXPECT_STREQ(texture->get_value(), "tex:./maps/albedo.png");
    EXPECT_STREQ(texture->get_file_path(), "./maps/albedo.png");
    EXPECT_FLOAT_EQ(texture->get_gamma(), 2.2f);

    const ModuleData builtins = bridge.module(*loader.builtins());
    const DefinitionData* ternary = find(builtins.functions, "mdl::operator?(bool,<0>,<0>)");
    ASSERT_NE(ternary, nullptr);
    EXPECT_EQ(ternary->semantic, nl::IFunction_definition::DS_TERNARY);
    EXPECT_NE(find(builtins.functions, "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)"), nullptr);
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

    EXPECT_EQ(importer.importModule(tx.get(), "::imports::sub::c", context.get()), 0);
    for (mi::Size i = 0; i < context->get_messages_count(); ++i)
        ADD_FAILURE() << mi::base::Handle<const nl::IMessage>(context->get_message(i))->get_string();
    EXPECT_EQ(importer.importModule(tx.get(), "::imports::sub::c", context.get()), 1);
    EXPECT_EQ(context->get_error_messages_count(), 0u);
    EXPECT_EQ(tx->get_element_type("mdl::imports::sub::c"), nl::ELEMENT_TYPE_MODULE);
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
    EXPECT_EQ(std::string(message->get_string()),
              VornikTest::dataDir() + "/mdl/root/errors/no_overload.mdl(4,27): no matching overload for 'twice(string)'");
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
    const ExpressionPtr& sum = f->params[0].defaultValue->args.at(0);
    ASSERT_EQ(sum->kind, ExpressionKind::Call);
    const long before = sum.use_count();
    RuntimeBridge bridge;
    const ModuleData data = bridge.module(*chain);
    EXPECT_NE(find(data.functions, f->dbName), nullptr);
    EXPECT_EQ(sum.use_count(), before);
}

TEST(RuntimeBridge, ConversionCostFollowsMdl)
{
    TypeTable t;
    RuntimeBridge bridge;
    const SemanticType* e = t.newUserType(TypeKind::Enum, "::m::e", nullptr);
    const_cast<SemanticType*>(e)->enumValues.push_back({"a", 0, {}});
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

} // namespace
} // namespace mdlrt::lang
