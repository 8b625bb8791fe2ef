#include "mi/Utilities.h"
#include "platform/mdl_runtime/src/types/Factories.h"
#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <gtest/gtest.h>

using namespace mdlrt;
using mi::base::Handle;

namespace {

std::shared_ptr<DefinitionData> definition(const std::string& dbName, std::vector<ParameterDecl> parameters,
                                           nl::IFunction_definition::Semantics semantic = nl::IFunction_definition::DS_UNKNOWN)
{
    auto data = std::make_shared<DefinitionData>();
    data->dbName = dbName;
    data->moduleDbName = "mdl";
    data->semantic = semantic;
    data->returnType = types::floatType();
    data->parameters = std::move(parameters);
    return data;
}

ExpressionHandle constantExpression(ValueHandle value) { return expressions::makeConstant(value); }

class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tx = db->createTransaction();
        auto scale = definition("mdl::scale(float)", {{"s", types::floatType(), ConstExpressionHandle(constantExpression(values::makeFloat(2)).extract()), {}}});
        auto array = definition("mdl::T[](...)", {}, nl::IFunction_definition::DS_INTRINSIC_DAG_ARRAY_CONSTRUCTOR);
        ASSERT_EQ(tx->store(makeDefinition(scale).get(), scale->dbName.c_str()), 0);
        ASSERT_EQ(tx->store(makeDefinition(array).get(), array->dbName.c_str()), 0);
    }
    void TearDown() override { tx->abort(); }

    Handle<ElementDatabase> db{new ElementDatabase()};
    Handle<MdlFactory> factory{new MdlFactory()};
    Handle<nl::ITransaction> tx;
};

TEST_F(UtilitiesTest, DefinitionWrapperMakesCallsAndArrays)
{
    nl::Definition_wrapper missing(tx.get(), "mdl::none(int)", factory.get());
    EXPECT_FALSE(missing.is_valid());
    mi::Sint32 errors = 0;
    EXPECT_EQ(missing.create_instance(nullptr, &errors), nullptr);
    EXPECT_EQ(errors, -1);

    nl::Definition_wrapper scale(tx.get(), "mdl::scale(float)", factory.get());
    ASSERT_TRUE(scale.is_valid());
    EXPECT_EQ(scale.get_element_type(), nl::ELEMENT_TYPE_FUNCTION_DEFINITION);
    Handle<nl::IScene_element> call(scale.create_instance(nullptr, &errors));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->get_element_type(), nl::ELEMENT_TYPE_FUNCTION_CALL);

    nl::Definition_wrapper array(tx.get(), "mdl::T[](...)", factory.get());
    ExpressionListHandle elements = expressions::makeList();
    elements->add_expression("0", constantExpression(values::makeInt(1)).get());
    elements->add_expression("1", constantExpression(values::makeInt(2)).get());
    Handle<nl::IScene_element> made(array.create_instance(elements.get(), &errors));
    ASSERT_TRUE(made);
    Handle<nl::IFunction_call> arrayCall(made->get_interface<nl::IFunction_call>());
    EXPECT_EQ(types::signatureName(TypeHandle(arrayCall->get_return_type()).get()), "int[2]");
    EXPECT_STREQ(arrayCall->get_function_definition(), "mdl::T[](...)");

    ExpressionListHandle mixed = expressions::makeList();
    mixed->add_expression("0", constantExpression(values::makeInt(1)).get());
    mixed->add_expression("1", constantExpression(values::makeFloat(2)).get());
    EXPECT_EQ(array.create_instance(mixed.get(), &errors), nullptr);
    EXPECT_EQ(errors, -2);
    ExpressionListHandle misnamed = expressions::makeList();
    misnamed->add_expression("a", constantExpression(values::makeInt(1)).get());
    EXPECT_EQ(array.create_instance(misnamed.get(), &errors), nullptr);
    EXPECT_EQ(errors, -1);
}

TEST_F(UtilitiesTest, ArgumentEditorSwitchesToEditOnFirstWrite)
{
    nl::Definition_wrapper scale(tx.get(), "mdl::scale(float)", factory.get());
    Handle<nl::IScene_element> call(scale.create_instance());
    ASSERT_EQ(tx->store(call.get(), "call"), 0);
    ASSERT_EQ(tx->commit(), 0);

    tx = db->createTransaction();
    Handle<nl::ITransaction> reader = db->createTransaction();
    {
        nl::Argument_editor editor(tx.get(), "call", factory.get());
        ASSERT_TRUE(editor.is_valid());
        EXPECT_STREQ(editor.get_definition(), "mdl::scale(float)");
        EXPECT_TRUE(editor.is_parameter_enabled(0));
        EXPECT_FALSE(editor.is_parameter_enabled(1));
        EXPECT_EQ(editor.set_argument("s", constantExpression(values::makeFloat(5)).get()), 0);
        EXPECT_EQ(editor.set_argument("s", constantExpression(values::makeInt(5)).get()), -3);
    }
    auto argument = [](nl::ITransaction* t) {
        nl::Argument_editor editor(t, "call", nullptr);
        Handle<const nl::IExpression_list> arguments(editor.get_arguments());
        Handle<const nl::IExpression_constant> s(arguments->get_expression<nl::IExpression_constant>("s"));
        mi::Float32 value = 0;
        EXPECT_EQ(nl::get_value(Handle<const nl::IValue>(s->get_value()).get(), value), 0);
        return value;
    };
    EXPECT_FLOAT_EQ(argument(tx.get()), 5.0f);
    EXPECT_FLOAT_EQ(argument(reader.get()), 2.0f);
    reader->abort();
}

TEST(Utilities, AnnotationWrapperAndTextValues)
{
    ExpressionListHandle arguments = expressions::makeList();
    arguments->add_expression("name", constantExpression(values::makeString("Base colour")).get());
    ExpressionListHandle gammaArguments = expressions::makeList();
    gammaArguments->add_expression(
        "type", constantExpression(values::makeEnum(types::predefinedEnum(nl::IType_enum::EID_TEX_GAMMA_MODE).get(), 2)).get());
    AnnotationBlockEditHandle block = expressions::makeAnnotationBlock();
    block->add_annotation(expressions::makeAnnotation("::anno::hidden()", nullptr).get());
    block->add_annotation(expressions::makeAnnotation("::anno::display_name(string)", arguments.get()).get());
    block->add_annotation(expressions::makeAnnotation("::zelk::base::annotations::gamma_type(::tex::gamma_mode)",
                                                      gammaArguments.get()).get());

    nl::Annotation_wrapper wrapper(block.get());
    EXPECT_EQ(wrapper.get_annotation_count(), 3u);
    EXPECT_EQ(wrapper.get_annotation_index("::anno::display_name(string)"), 1);
    EXPECT_EQ(wrapper.get_annotation_index("::anno::display_name(string)", 2), -1);
    EXPECT_EQ(wrapper.get_annotation_param_count(0), 0u);
    EXPECT_STREQ(wrapper.get_annotation_param_name(1, 0), "name");
    const char* text = nullptr;
    EXPECT_EQ(wrapper.get_annotation_param_value(1, 0, text), 0);
    EXPECT_STREQ(text, "Base colour");
    EXPECT_EQ(wrapper.get_annotation_param_value(2, 0, text), 0); // an enum reads as its name
    EXPECT_STREQ(text, "gamma_srgb");
    bool flag = false;
    EXPECT_EQ(wrapper.get_annotation_param_value(1, 0, flag), -2);
    EXPECT_EQ(wrapper.get_annotation_param_value(0, 0, text), -1);

    nl::Annotation_wrapper none(nullptr);
    EXPECT_EQ(none.get_annotation_count(), 0u);
    ValueHandle profile = values::makeResource(types::lightProfileType().get(), "lp");
    EXPECT_EQ(nl::get_value(profile.get(), text), 0);
    EXPECT_STREQ(text, "lp");
    EXPECT_EQ(nl::get_value(values::makeFloat(1).get(), text), -1);
}

} // namespace
