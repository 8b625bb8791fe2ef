#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Zelk::IRay;

// The runtime with the module-info fixture module loaded straight through the runtime.
class ModuleDetailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.started());
        IRayContext* context = runtime.context();
        ASSERT_EQ(context->getMdlConfiguration()->add_mdl_path((VornikTest::dataDir() + "/mdl/module_info").c_str()), 0);
        const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
            context->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
        ASSERT_TRUE(impexp);
        TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        ASSERT_GE(impexp->load_module(transaction.get(), "::info::described"), 0);
    }

    DefinitionDetails definition(const std::string& name) { return DefinitionDetails::read(runtime.context(), name); }

    static std::string defaultText(const ElementParametersController& parameters, const std::string& name)
    {
        const std::shared_ptr<Data> value = parameters.getDefaultValue(name);
        return value ? value->toString() : "<none>";
    }

    VornikTest::StartedWrapperRuntime runtime;
};

TEST_F(ModuleDetailsTest, ModuleTypesComeWithTheirParts)
{
    const auto types = readModuleTypes(runtime.context(), "mdl::info::described");
    ASSERT_EQ(types.size(), 3u);
    const auto tone = std::dynamic_pointer_cast<MDLTypeEnum>(types[0]);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->getName(), "mdl::info::described::tone");
    ASSERT_EQ(tone->getEnumerators().size(), 2u);
    EXPECT_EQ(tone->getEnumerators()[0].value, -3);

    const auto stack = std::dynamic_pointer_cast<MDLTypeStruct>(types[2]);
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->getFields().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<MDLTypeStruct>(stack->getFields()[0].type));
    EXPECT_EQ(stack->getFields()[1].type->getName(), "mdl::int[2]");

    EXPECT_TRUE(readModuleTypes(runtime.context(), "mdl::no::such").empty());
}

TEST_F(ModuleDetailsTest, FunctionParametersDefaultsAndAnnotations)
{
    const DefinitionDetails mix = definition("mdl::info::described::mix_value(float,float,float3)");
    ASSERT_TRUE(mix.valid);
    EXPECT_TRUE(mix.exported);
    EXPECT_FALSE(mix.fieldAccess);
    EXPECT_EQ(mix.returnType->getName(), "mdl::float");

    const ParameterTable& table = mix.parameters->getParameterTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[1]->getName(), "w");
    EXPECT_EQ(table[1]->getType()->getModifier(), MDLTypeBase::Uniform);
    EXPECT_EQ(table[2]->getType()->getModifier(), MDLTypeBase::Varying);
    EXPECT_EQ(defaultText(*mix.parameters, "a"), "<none>");
    EXPECT_EQ(defaultText(*mix.parameters, "w"), "0.25");
    // A call default names the called definition.
    EXPECT_NE(defaultText(*mix.parameters, "n").find("state::normal"), std::string::npos);

    std::vector<std::string> names;
    table[1]->getAnnotationsController()->getAnnotationNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(table[1]->getAnnotationsController()->getAnnotationArgumentCount(names[0]), 2);
    EXPECT_EQ(table[1]->getAnnotationsController()->getAnnotationArgument(names[0], 1)->toString(), "1");
    EXPECT_EQ(table[1]->getAnnotationsController()->getAnnotationArgument(names[0], 2), nullptr);
    EXPECT_EQ(table[1]->getAnnotationsController()->getAnnotationArgumentCount(names[1]), 0);

    names.clear();
    mix.annotations->getAnnotationNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(mix.annotations->getAnnotationArgument(names[0], 0)->toString(), "Mixes");

    EXPECT_FALSE(definition("mdl::info::described::helper(float)").exported);
    EXPECT_FALSE(definition("mdl::info::described::nothing()").valid);
}

TEST_F(ModuleDetailsTest, MaterialDefaultsInTextForm)
{
    const DefinitionDetails plain = definition("mdl::info::described::plain");
    ASSERT_TRUE(plain.valid);
    ASSERT_TRUE(plain.parameters);
    EXPECT_EQ(defaultText(*plain.parameters, "tint"), "0.5;0.25;1");
    EXPECT_EQ(defaultText(*plain.parameters, "m"), "1;2;3;4");
    EXPECT_EQ(defaultText(*plain.parameters, "t"), "-3");
    std::shared_ptr<Data> value;
    value = plain.parameters->getParameterValue("tint");
    EXPECT_TRUE(value);
    EXPECT_EQ(value->toString(), "0.5;0.25;1");
    value = plain.parameters->getParameterValue("absent");
    EXPECT_FALSE(value);
}

TEST_F(ModuleDetailsTest, TypeLookupByName)
{
    const TypeMgr types(runtime.context());
    // Name asked for, and the name of the type found ("" for none).
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"mdl::float", "mdl::float"},
        {"mdl::double3", "mdl::double3"},
        {"mdl::float4x3", "mdl::float4x3"},
        {"mdl::int2x2", ""},
        {"mdl::float5", ""},
        {"mdl::texture_cube", "mdl::texture_cube"},
        {"mdl::material", "mdl::material"},
        {"mdl::float[3]", "mdl::float[3]"},
        {"mdl::float[]", "mdl::float[]"},
        {"mdl::float[N]", "mdl::float[]"},
        {"mdl::float[2][3]", "mdl::float[2][3]"},
        {"mdl::nothing[2]", ""},
        {"mdl::info::described::layer", "mdl::info::described::layer"},
        {"mdl::info::described::tone[2]", "mdl::info::described::tone[2]"},
        {"mdl::info::described::missing", ""},
    };
    for (const auto& [name, found] : cases) {
        const std::shared_ptr<MDLTypeBase> type = types.getType(name);
        EXPECT_EQ(type ? type->getName() : std::string(), found) << name;
    }
    std::string deep = "mdl::float";
    for (int i = 0; i < 100000; ++i)
        deep += "[1]";
    EXPECT_FALSE(types.getType(deep)) << "nesting is bounded";

    const auto nested = std::dynamic_pointer_cast<MDLTypeArray>(types.getType("mdl::float[2][3]"));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->getArraySize(), 3);
    EXPECT_EQ(nested->getElementType()->getName(), "mdl::float[2]");
    EXPECT_TRUE(std::dynamic_pointer_cast<MDLTypeStruct>(types.getType("mdl::info::described::stack")));

    // Enum values by their type's name.
    const auto tone = MDLEnum::create(runtime.context(), "mdl::info::described::tone");
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->getValue(), -3);
    EXPECT_FALSE(MDLEnum::create(runtime.context(), "mdl::info::described::stack"));
    EXPECT_FALSE(MDLEnum::create(runtime.context(), "mdl::info::described::nothing"));
    const auto texts = runtime.log->texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Type 'mdl::info::described::stack' is not an enum"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Enum type not found 'mdl::info::described::nothing'"), texts.end());
}

TEST_F(ModuleDetailsTest, CallsTakeArgumentsAndReportRefusals)
{
    const std::string definition = "mdl::info::described::mix_value(float,float,float3)";
    {
        // "a" has no default, so the definition's defaults alone make no call.
        EXPECT_FALSE(MaterialInstance(runtime.context(), "test_defaults", VornikTest::loadedDefinition(runtime.context(), definition))
                         .getParametersController());

        MaterialInstance call(runtime.context(), "test_call", VornikTest::loadedDefinition(runtime.context(), definition),
                              {MDLFloat::create(1.0f), MDLFloat::create(0.25f), MDLVector::create(MDLTypeVector::createFloat(3))});
        ASSERT_TRUE(call.getParametersController());
        EXPECT_TRUE(call.ownsElement());
        std::shared_ptr<Data> value;
        value = call.getParameterValue("w");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->toString(), "0.25");

        ArgumentRefusal refusal;
        EXPECT_TRUE(call.setParameterValue("w", MDLFloat::create(0.5f), &refusal));
        value = call.getParameterValue("w");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->toString(), "0.5");

        // Runtime refusals: the code comes back and the argument returns to its default.
        const std::vector<std::tuple<std::string, std::shared_ptr<Data>, int, std::string>> refused = {
            {"w", MDLInteger::create(3), -3,
             "the argument's type 'mdl::int' does not match the parameter's type 'mdl::float'"},
            {"nope", MDLFloat::create(1.0f), -2, setArgumentResultText(-2)},
        };
        for (const auto& [parameter, argument, code, reason] : refused) {
            EXPECT_FALSE(call.setParameterValue(parameter, argument, &refusal)) << parameter;
            EXPECT_EQ(refusal.code, code) << parameter;
            EXPECT_EQ(refusal.reason, reason) << parameter;
        }
        value = call.getParameterValue("w");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->toString(), "0.25");

        // A second handle on the same name wraps the element and leaves it in place.
        { MaterialInstance wrapper(runtime.context(), "test_call", nullptr); EXPECT_FALSE(wrapper.ownsElement()); }
        TransactionGuard transaction = TransactionGuard::ofCurrentScope(runtime.context());
        EXPECT_NE(transaction->get_element_type("test_call"), 0);
    }
    TransactionGuard transaction = TransactionGuard::ofCurrentScope(runtime.context());
    EXPECT_EQ(transaction->get_element_type("test_call"), 0) << "the element goes with its owner";
}

TEST_F(ModuleDetailsTest, MaterialInstancesFromArguments)
{
    const MDLValueFactory factory(runtime.context());
    const auto types = readModuleTypes(runtime.context(), "mdl::info::described");
    const auto look = factory.createData(types[1]);
    ASSERT_TRUE(look && look->fromString("[0.75][1;0;0][5]"));
    const auto matrix = MDLMatrix::create(MDLTypeMatrix::create(MDLTypeFloat::create(), 2, 2));
    ASSERT_TRUE(matrix->fromString("4;3;2;1"));
    const auto tone = factory.createData(types[0]);
    ASSERT_TRUE(tone->fromString("5"));

    MaterialInstance instance(runtime.context(), "test_instance", VornikTest::loadedDefinition(runtime.context(), "mdl::info::described::plain"),
                              {MDLColor::create(0.0f, 1.0f, 0.0f), look, matrix, tone,
                               std::make_shared<MDLTextureReference>(MDLTypeTextureReference::create(0, MDLTypeBase::Uniform), ""),
                               std::make_shared<MDLLightProfileReference>(MDLTypeLightProfileReference::create(), "")});
    ASSERT_TRUE(instance.getParametersController());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"tint", "0;1;0"}, {"look", "[0.75][1;0;0][5]"}, {"m", "4;3;2;1"}, {"t", "5"}};
    for (const auto& [parameter, text] : expected) {
        std::shared_ptr<Data> value;
        value = instance.getParameterValue(parameter);
        ASSERT_TRUE(value) << parameter;
        EXPECT_EQ(value->toString(), text) << parameter;
    }

    MaterialInstance wrongCount(runtime.context(), "test_wrong",
                                VornikTest::loadedDefinition(runtime.context(), "mdl::info::described::plain"),
                                {MDLFloat::create(1.0f)});
    EXPECT_FALSE(wrongCount.getParametersController());
    const auto texts = runtime.log->texts();
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& text) { return text.find("Arguments count do not match") != std::string::npos; }),
              texts.end());
}

TEST_F(ModuleDetailsTest, ModulesListTheirTypes)
{
    const auto modules = runtime.context()->getMDLModuleMgr();
    const MDLModule::SPtr builtins = modules->getBuiltinsModule();
    ASSERT_TRUE(builtins);
    const auto& registry = builtins->getTypes();
    ASSERT_EQ(registry.size(), 47u);
    EXPECT_EQ(registry.front()->getName(), "mdl::bool");
    EXPECT_EQ(registry[17]->getName(), "mdl::float2x2");
    EXPECT_EQ(registry.back()->getName(), "mdl::paramref");
    const auto matrix = std::dynamic_pointer_cast<MDLTypeMatrix>(builtins->getType("mdl::float3x2"));
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->getColumns(), 3u);
    EXPECT_EQ(builtins->getType("mdl::<builtins>::float3x2"), matrix);
    // Vectors of one family share their element; the scalars registered on their own do not.
    EXPECT_EQ(builtins->getType("mdl::int2")->getName(), "mdl::int2");
    EXPECT_EQ(std::dynamic_pointer_cast<MDLTypeVector>(builtins->getType("mdl::int2"))->getMemberType(0),
              std::dynamic_pointer_cast<MDLTypeVector>(builtins->getType("mdl::int4"))->getMemberType(0));
    EXPECT_NE(std::dynamic_pointer_cast<MDLTypeVector>(builtins->getType("mdl::int2"))->getMemberType(0),
              builtins->getType("mdl::int"));
    builtins->addType(MDLTypeVector::createFloat(3));
    EXPECT_EQ(builtins->getTypes().size(), 47u) << "a listed name keeps its type";

    const MDLModule::SPtr described = modules->getModule("mdl::info::described");
    ASSERT_TRUE(described);
    std::vector<std::string> names;
    for (const auto& type : described->getTypes())
        names.push_back(type->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"mdl::info::described::tone", "mdl::info::described::layer",
                                               "mdl::info::described::stack"}));
}

} // namespace
