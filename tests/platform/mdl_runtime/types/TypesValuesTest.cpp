/*
 * Checks the runtime's type, value and expression objects directly, with no runtime started and no
 * fixture. The three layers build on each other: types are needed to make values, values become
 * constants, and constants go into argument lists, annotations and calls. Factories hand back
 * reference-counted handles and answer invalid input with an empty one, while setters answer with
 * negative codes. Comparison gives 0 for equal objects and an opposite result when its operands
 * are swapped, and it looks at structure rather than at addresses.
 */
#include "platform/mdl_runtime/src/types/Expressions.h"

#include <gtest/gtest.h>

using namespace mdlrt;
using mi::base::Handle;
using nl::IType;

namespace {

// The temporary handle from floatType() lives until the call is done, so passing its raw pointer
// is fine; the same pattern runs through all the tests below.
TypeHandle float3() { return types::vectorType(types::floatType().get(), 3); }

TEST(MdlTypes, KindsAndSignatureNames)
{
    struct Case {
        TypeHandle type;
        IType::Kind kind;
        const char* name;
    };
    const TypeHandle userStruct = types::structType("::m::s", {{"a", types::intType(), {}}});
    // The order matters in one place: the check after the loop picks the alias by its index. A
    // matrix is named by its columns first, so four columns of float3 give "float4x3". The alias
    // at the end has no name of its own and is printed as the type below it.
    const Case cases[] = {
        {types::boolType(), IType::TK_BOOL, "bool"},
        {types::intType(), IType::TK_INT, "int"},
        {types::predefinedEnum(nl::IType_enum::EID_TEX_GAMMA_MODE), IType::TK_ENUM, "::tex::gamma_mode"},
        {types::predefinedEnum(nl::IType_enum::EID_INTENSITY_MODE), IType::TK_ENUM, "intensity_mode"},
        {types::floatType(), IType::TK_FLOAT, "float"},
        {types::doubleType(), IType::TK_DOUBLE, "double"},
        {types::stringType(), IType::TK_STRING, "string"},
        {float3(), IType::TK_VECTOR, "float3"},
        {types::matrixType(types::vectorType(types::floatType().get(), 3).get(), 4), IType::TK_MATRIX, "float4x3"},
        {types::colorType(), IType::TK_COLOR, "color"},
        {types::arrayType(types::colorType().get(), 2), IType::TK_ARRAY, "color[2]"},
        {types::deferredArrayType(float3().get(), "N"), IType::TK_ARRAY, "float3[N]"},
        {types::deferredArrayType(userStruct.get(), ""), IType::TK_ARRAY, "::m::s[]"},
        {userStruct, IType::TK_STRUCT, "::m::s"},
        {types::predefinedStruct(nl::IType_struct::SID_MATERIAL), IType::TK_STRUCT, "material"},
        {types::textureType(nl::IType_texture::TS_CUBE), IType::TK_TEXTURE, "texture_cube"},
        {types::lightProfileType(), IType::TK_LIGHT_PROFILE, "light_profile"},
        {types::bsdfMeasurementType(), IType::TK_BSDF_MEASUREMENT, "bsdf_measurement"},
        {types::bsdfType(), IType::TK_BSDF, "bsdf"},
        {types::hairBsdfType(), IType::TK_HAIR_BSDF, "hair_bsdf"},
        {types::edfType(), IType::TK_EDF, "edf"},
        {types::vdfType(), IType::TK_VDF, "vdf"},
        {types::aliasType(types::floatType().get(), IType::MK_UNIFORM), IType::TK_ALIAS, "float"},
    };
    for (const Case& c : cases) {
        // Stops the test on an empty handle, which the next line would dereference.
        ASSERT_TRUE(c.type) << c.name;
        EXPECT_EQ(c.type->get_kind(), c.kind) << c.name;
        EXPECT_EQ(types::signatureName(c.type.get()), c.name);
    }
    // Index 22 is the last row, the uniform alias of float; a row added above it shifts the index.
    // With the second argument set, the modifier becomes part of the name.
    EXPECT_EQ(types::signatureName(cases[22].type.get(), true), "uniform float");
}

// Each line breaks one rule: the element must be a type vectors can have, a vector has at most
// four components, a matrix needs floating-point columns (int3 by itself is a valid vector), and
// its column must be a vector, not a scalar.
TEST(MdlTypes, InvalidCompositesAreRefused)
{
    EXPECT_FALSE(types::vectorType(types::stringType().get(), 3));
    EXPECT_FALSE(types::vectorType(types::floatType().get(), 5));
    EXPECT_FALSE(types::matrixType(types::vectorType(types::intType().get(), 3).get(), 3));
    EXPECT_FALSE(types::matrixType(types::floatType().get(), 3));
}

TEST(MdlTypes, AliasesStackModifiersAndSkipToTheBase)
{
    TypeHandle inner = types::aliasType(types::floatType().get(), IType::MK_UNIFORM, "::m::length");
    TypeHandle outer = types::aliasType(inner.get(), IType::MK_VARYING);
    // Modifiers are gathered over the whole chain: varying from the outer alias and uniform from
    // the inner one.
    EXPECT_EQ(outer->get_all_type_modifiers(), IType::MK_UNIFORM | IType::MK_VARYING);
    // Skipping passes both aliases, not just the outer one. The address comparison also relies on
    // floatType() giving the same object each time.
    EXPECT_EQ(TypeHandle(outer->skip_all_type_aliases()).get(), types::floatType().get());
    // compare() tells two aliases of one type apart, while compatibility() in the next line looks
    // through them and answers 0, as for equal types.
    EXPECT_NE(types::compare(inner.get(), outer.get()), 0);
    EXPECT_EQ(types::compatibility(outer.get(), types::floatType().get()), 0);
}

TEST(MdlTypes, CompareIsStructuralAndCompatibilityCrossesNames)
{
    TypeHandle a = types::structType("::m::s", {{"x", types::intType(), {}}});
    TypeHandle sameA = types::structType("::m::s", {{"x", types::intType(), {}}});
    TypeHandle renamed = types::structType("::n::s", {{"y", types::intType(), {}}});
    TypeHandle other = types::structType("::n::t", {{"y", types::floatType(), {}}});
    EXPECT_EQ(types::compare(a.get(), sameA.get()), 0);
    EXPECT_NE(types::compare(a.get(), renamed.get()), 0);
    // Beyond the sign, the two results must be exact negatives, so that the comparison can serve
    // as an ordering.
    EXPECT_EQ(types::compare(a.get(), renamed.get()), -types::compare(renamed.get(), a.get()));
    // The codes have three steps: 0 for the same type, 1 for structs that differ in struct and
    // field names but agree in their field types, and -1 where a field type differs, here int
    // against float.
    EXPECT_EQ(types::compatibility(a.get(), renamed.get()), 1);
    EXPECT_EQ(types::compatibility(a.get(), other.get()), -1);
    EXPECT_NE(types::compare(types::arrayType(types::intType().get(), 2).get(),
                             types::deferredArrayType(types::intType().get(), "N").get()), 0);
}

TEST(MdlTypes, PredefinedMaterialStructHasTheSevenFields)
{
    // get_interface() returns a reference of its own, which this handle takes over, so the struct
    // outlives the temporary handle it was asked from.
    Handle<const nl::IType_struct> material(
        types::predefinedStruct(nl::IType_struct::SID_MATERIAL)->get_interface<nl::IType_struct>());
    const char* const names[] = {"thin_walled", "surface", "backface", "ior", "volume", "geometry", "hair"};
    // Fatal, because the loop below reads seven field names by index. The order of the names is
    // checked as well, since fields are also reached by index.
    ASSERT_EQ(material->get_size(), 7u);
    for (mi::Size i = 0; i < 7; ++i)
        EXPECT_STREQ(material->get_field_name(i), names[i]);
    EXPECT_EQ(material->get_predefined_id(), nl::IType_struct::SID_MATERIAL);
    // The lookup by symbol must give the shared predefined object itself, hence the comparison of
    // addresses; an unknown symbol gives an empty handle.
    EXPECT_EQ(types::predefinedBySymbol("::material_surface").get(),
              types::predefinedStruct(nl::IType_struct::SID_MATERIAL_SURFACE).get());
    EXPECT_FALSE(types::predefinedBySymbol("::m::nothing"));
}

TEST(MdlValues, DefaultsOfEveryKind)
{
    ValueHandle material = values::makeDefault(types::predefinedStruct(nl::IType_struct::SID_MATERIAL).get());
    ASSERT_TRUE(material);
    Handle<nl::IValue_struct> s(material->get_interface<nl::IValue_struct>());
    EXPECT_EQ(s->get_size(), 7u);
    ValueHandle ior(s->get_field("ior"));
    EXPECT_EQ(ior->get_kind(), nl::IValue::VK_COLOR); // the uniform alias is looked through
    ValueHandle surface(s->get_field("surface"));
    Handle<nl::IValue_struct> surfaceStruct(surface->get_interface<nl::IValue_struct>());
    // Defaults are built down through nested structs: the scattering field of the material's
    // surface is an invalid distribution function reference, not a missing value.
    EXPECT_EQ(ValueHandle(surfaceStruct->get_field("scattering"))->get_kind(), nl::IValue::VK_INVALID_DF);

    ValueHandle gamma = values::makeDefault(types::predefinedEnum(nl::IType_enum::EID_TEX_GAMMA_MODE).get());
    EXPECT_STREQ(Handle<nl::IValue_enum>(gamma->get_interface<nl::IValue_enum>())->get_name(), "gamma_default");

    ValueHandle texture = values::makeDefault(types::textureType(nl::IType_texture::TS_2D).get());
    EXPECT_EQ(Handle<nl::IValue_texture>(texture->get_interface<nl::IValue_texture>())->get_value(), nullptr);

    // An array whose length is still open starts with no elements, while one of fixed length
    // starts with all of them, here three.
    ValueHandle deferred = values::makeDefault(types::deferredArrayType(types::intType().get(), "").get());
    EXPECT_EQ(Handle<nl::IValue_array>(deferred->get_interface<nl::IValue_array>())->get_size(), 0u);
    ValueHandle sized = values::makeDefault(types::arrayType(types::intType().get(), 3).get());
    EXPECT_EQ(Handle<nl::IValue_array>(sized->get_interface<nl::IValue_array>())->get_size(), 3u);
}

TEST(MdlValues, CompoundSetValueChecksIndexAndType)
{
    ValueHandle vector = values::makeDefault(float3().get());
    Handle<nl::IValue_vector> v(vector->get_interface<nl::IValue_vector>());
    // Each wrong call has a single fault, so each code has one cause: -1 for no value, -2 for
    // index 3 in a vector of indices 0 to 2, and -3 for an int, which is not converted to float.
    EXPECT_EQ(v->set_value(0, nullptr), -1);
    EXPECT_EQ(v->set_value(3, values::makeFloat(1).get()), -2);
    EXPECT_EQ(v->set_value(1, values::makeInt(1).get()), -3);
    EXPECT_EQ(v->set_value(1, values::makeFloat(2.5f).get()), 0);
    Handle<nl::IValue_float> second(v->get_value<nl::IValue_float>(1));
    EXPECT_FLOAT_EQ(second->get_value(), 2.5f);

    ValueHandle sized = values::makeDefault(types::arrayType(types::intType().get(), 2).get());
    // The length of a fixed array belongs to its type, so resizing it is refused. The deferred
    // array below takes the new length 4, after which index 3 is valid and accepts an int.
    EXPECT_EQ(Handle<nl::IValue_array>(sized->get_interface<nl::IValue_array>())->set_size(5), -1);
    ValueHandle deferred = values::makeDefault(types::deferredArrayType(types::intType().get(), "").get());
    Handle<nl::IValue_array> array(deferred->get_interface<nl::IValue_array>());
    EXPECT_EQ(array->set_size(4), 0);
    EXPECT_EQ(array->get_size(), 4u);
    EXPECT_EQ(array->set_value(3, values::makeInt(7).get()), 0);
}

TEST(MdlValues, EnumSettersRefuseUnknownEnumerators)
{
    // The codes 5 and 9 differ from the indices 0 and 1, so mixing up a code and an index cannot
    // go unnoticed.
    TypeHandle e = types::enumType("::m::e", {{"a", 5, {}}, {"b", 9, {}}});
    ValueHandle value = values::makeEnum(e.get(), 0);
    Handle<nl::IValue_enum> v(value->get_interface<nl::IValue_enum>());
    EXPECT_EQ(v->get_value(), 5);
    EXPECT_EQ(v->set_value(9), 0);
    EXPECT_STREQ(v->get_name(), "b");
    EXPECT_EQ(v->set_value(6), -1);
    EXPECT_EQ(v->set_name("zz"), -1);
    // Valid indices are 0 and 1. After three refused setters the value still stands at index 1,
    // where set_value(9) put it.
    EXPECT_EQ(v->set_index(2), -1);
    EXPECT_EQ(v->get_index(), 1u);
    EXPECT_FALSE(values::makeEnum(e.get(), 2));
}

TEST(MdlValues, CloneIsDeepAndCompareSeesTheDifference)
{
    ValueHandle original = values::makeColor(0.1f, 0.2f, 0.3f);
    ValueHandle copy = values::clone(original.get());
    EXPECT_EQ(values::compare(original.get(), copy.get()), 0);
    Handle<nl::IValue_color> c(copy->get_interface<nl::IValue_color>());
    // Edits one channel of the copy only. Had the clone shared its channels with the original,
    // both would have changed and still compare equal.
    EXPECT_EQ(c->set_value(2, values::makeFloat(0.9f).get()), 0);
    EXPECT_NE(values::compare(original.get(), copy.get()), 0);

    ValueHandle nullString = values::makeString(std::nullopt);
    EXPECT_EQ(Handle<nl::IValue_string>(nullString->get_interface<nl::IValue_string>())->get_value(), nullptr);
    EXPECT_NE(values::compare(nullString.get(), values::makeString("").get()), 0);
}

TEST(MdlExpressions, ListsAnnotationsAndDeepClones)
{
    ExpressionListHandle list = expressions::makeList();
    ExpressionHandle constant = expressions::makeConstant(values::makeString("hello"));
    EXPECT_EQ(list->add_expression("description", constant.get()), 0);
    // Names are unique in a list: the second "description" is refused with -2 and the list keeps
    // one entry, which is why index 3 is out of range further down.
    EXPECT_EQ(list->add_expression("description", constant.get()), -2);
    EXPECT_EQ(list->add_expression(nullptr, constant.get()), -1);
    EXPECT_EQ(list->set_expression(3, constant.get()), -2);

    AnnotationHandle annotation = expressions::makeAnnotation("::anno::description(string)", list.get());
    ASSERT_TRUE(annotation);
    ExpressionListHandle withParameter = expressions::makeList();
    // The list has the same argument name and type as the one accepted above; only the parameter
    // reference in place of a constant makes the annotation refused.
    withParameter->add_expression("description", expressions::makeParameter(types::stringType(), 0).get());
    EXPECT_FALSE(expressions::makeAnnotation("::anno::description(string)", withParameter.get()));

    ExpressionListHandle callArgs = expressions::makeList();
    callArgs->add_expression("a", constant.get());
    ExpressionHandle call = expressions::makeDirectCall(types::stringType(), "mdl::m::f(string)", callArgs);
    ExpressionHandle copy = expressions::clone(call.get());
    EXPECT_EQ(expressions::compare(call.get(), copy.get()), 0);
    // The copy's constant is its own: editing it leaves the original alone.
    Handle<const nl::IExpression_direct_call> direct(copy->get_interface<nl::IExpression_direct_call>());
    Handle<const nl::IExpression_list> copyArgs(direct->get_arguments());
    // The argument list hands out constant expressions only. The cast lets the test write into the
    // copy, the one way to see whether it still shares the value with the original.
    Handle<nl::IExpression_constant> copyConstant(
        const_cast<nl::IExpression_constant*>(copyArgs->get_expression<nl::IExpression_constant>("a")));
    Handle<nl::IValue> v(copyConstant->get_value());
    Handle<nl::IValue_string>(v->get_interface<nl::IValue_string>())->set_value("changed");
    EXPECT_NE(expressions::compare(call.get(), copy.get()), 0);
}

// Each call takes the one before it twice: 2^64 paths over 65 calls, as shared defaults are.
// Neither a copy nor a comparison that walked the paths would end.
ExpressionHandle sharedLadder(float leaf)
{
    ExpressionHandle e = expressions::makeConstant(values::makeFloat(leaf));
    // Each pass puts the same object into both arguments, which doubles the paths down to the
    // constant: 2 after one pass, 4 after two, 2^64 after 64, with only one new call each time.
    for (int level = 0; level < 64; ++level) {
        ExpressionListHandle args = expressions::makeList();
        args->add_expression("a", e.get());
        args->add_expression("b", e.get());
        e = expressions::makeDirectCall(types::floatType(), "mdl::m::f(float,float)", args);
    }
    return e;
}

TEST(MdlExpressions, ACloneKeepsTheSharingOfItsOriginal)
{
    const ExpressionHandle e = sharedLadder(1.0f);
    const ExpressionHandle copy = expressions::clone(e.get());
    EXPECT_EQ(expressions::compare(e.get(), copy.get()), 0);
    std::size_t calls = 0;
    // Takes a reference of its own, so that the walk can let go of it step by step while copy
    // keeps the graph alive.
    Handle<const nl::IExpression> at = mi::base::make_handle_dup<const nl::IExpression>(copy.get());
    while (at->get_kind() == nl::IExpression::EK_DIRECT_CALL) {
        ++calls;
        const Handle<const nl::IExpression_direct_call> call(at->get_interface<nl::IExpression_direct_call>());
        const Handle<const nl::IExpression_list> args(call->get_arguments());
        const Handle<const nl::IExpression> a(args->get_expression(mi::Size(0))), b(args->get_expression(mi::Size(1)));
        // Following one argument is enough, as both are the same object on each level. If the
        // clone copied an argument once per use, the addresses would differ already at the top.
        ASSERT_EQ(a.get(), b.get()) << "level " << calls;
        at = a;
    }
    // One call for each pass of the ladder's loop; the walk ends at the constant, which is no
    // call.
    EXPECT_EQ(calls, 64u);
}

TEST(MdlExpressions, GraphsOfSharedCallsCompareCallByCall)
{
    const ExpressionHandle e = sharedLadder(1.0f);
    // The second ladder is built separately and shares no call with the first, so equality has to
    // be found by structure and not by address.
    EXPECT_EQ(expressions::compare(e.get(), sharedLadder(1.0f).get()), 0);
    // The only difference is the constant at the very bottom, so the comparison must go down
    // through all levels before it can tell the two apart.
    const ExpressionHandle other = sharedLadder(2.0f);
    EXPECT_NE(expressions::compare(e.get(), other.get()), 0);
    EXPECT_EQ(expressions::compare(e.get(), other.get()), -expressions::compare(other.get(), e.get()));
}

} // namespace
