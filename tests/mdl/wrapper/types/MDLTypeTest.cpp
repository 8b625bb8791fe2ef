/*
 * Checks what the MDL type wrappers report about themselves: their names, element types, sizes and
 * modifiers, and the default value the value factory builds for a type. The types are built
 * directly through their create functions or constructors, so no test here starts a runtime or
 * opens a transaction. Modifier changes are made on clones, and the source is read again
 * afterwards. Comparing two type pointers checks for the same object, not for equal content.
 */
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"

#include <gtest/gtest.h>

namespace {

using namespace Zelk::IRay;

TEST(MDLType, NamesAreInDatabaseForm)
{
    // The Uniform modifier must not show in the name, which stays plain "mdl::float3".
    const auto float3 = MDLTypeVector::createFloat(3, MDLTypeBase::Uniform);
    // The leading "::" of a struct symbol is folded into the prefix, so "::m::s" reads
    // "mdl::m::s". A matrix names its column count first and gets the same name from a vector
    // element as from a scalar one.
    const std::vector<std::pair<std::shared_ptr<MDLTypeBase>, std::string>> cases = {
        {MDLTypeBoolean::create(), "mdl::bool"},
        {float3, "mdl::float3"},
        {MDLTypeMatrix::create(float3, 4, 3), "mdl::float4x3"},
        {MDLTypeMatrix::create(MDLTypeFloat::create(), 4, 3), "mdl::float4x3"},
        {MDLTypeColor::create(), "mdl::color"},
        {MDLTypeTextureReference::create(MDLTypeTextureReference::ShapeCube), "mdl::texture_cube"},
        {MDLTypeTextureReference::create(4), "mdl::texture"},
        {MDLTypeArray::create(MDLTypeFloat::create(), 3), "mdl::float[3]"},
        {MDLTypeArray::createDeferredSize(MDLTypeFloat::create()), "mdl::float[]"},
        {std::make_shared<MDLTypeArray>(MDLTypeColor::create(), "N"), "mdl::color[N]"},
        {std::make_shared<MDLTypeStruct>("::m::s", std::vector<MDLTypeStruct::Field>{}, MDLTypeStruct::UserDefined),
         "mdl::m::s"},
        {MDLTypeParameterReference::create(), "mdl::paramref"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(type->getName(), name);
}

TEST(MDLType, CompoundParts)
{
    const auto element = MDLTypeFloat::create();
    const auto vector = MDLTypeVector::create(element, 3, MDLTypeBase::Uniform);
    EXPECT_EQ(vector->getSize(), 3u);
    // Index 7 is past the three components: the element type comes back whatever the index.
    EXPECT_EQ(vector->getMemberType(7), element);
    EXPECT_EQ(vector->getModifier(), MDLTypeBase::Uniform);

    const auto matrix = MDLTypeMatrix::create(vector, 4, 3);
    EXPECT_EQ(matrix->getSize(), 4u);
    EXPECT_EQ(matrix->getMemberType(0), element); // the scalar, not the column

    const auto deferred = MDLTypeArray::createDeferredSize(element);
    // A deferred array reports size 0 yet still knows its element type.
    EXPECT_EQ(deferred->getSize(), 0u);
    EXPECT_EQ(deferred->getMemberType(5), element);

    // The name "a" occurs twice on purpose. The lookup returns the first match, 0 and not 2; it
    // respects case and gives -1 for an unknown name.
    const MDLTypeStruct fields("::m::s",
                               {{element, "a"}, {MDLTypeInteger::create(), "b"}, {element, "a"}},
                               MDLTypeStruct::UserDefined);
    EXPECT_EQ(fields.getFieldIndex("a"), 0);
    EXPECT_EQ(fields.getFieldIndex("b"), 1);
    EXPECT_EQ(fields.getFieldIndex("A"), -1);
}

TEST(MDLType, CloneWithModifierLeavesTheOriginal)
{
    const auto integer = MDLTypeInteger::create();
    const auto varying = integer->cloneWithModifier(nullptr, MDLTypeBase::Varying);
    EXPECT_EQ(varying->getModifier(), MDLTypeBase::Varying);
    EXPECT_EQ(integer->getModifier(), 0);
    EXPECT_TRUE(std::dynamic_pointer_cast<MDLTypeInteger>(varying));

    // Shape 4 must survive the clone, as must the size name "N" of the array below.
    const auto texture = MDLTypeTextureReference::create(4)->cloneWithModifier(nullptr, MDLTypeBase::Uniform);
    EXPECT_EQ(std::dynamic_pointer_cast<MDLTypeTextureReference>(texture)->getShape(), 4);

    const auto array = std::make_shared<MDLTypeArray>(MDLTypeFloat::create(), "N");
    const auto uniformArray = std::dynamic_pointer_cast<MDLTypeArray>(array->cloneWithModifier(nullptr, MDLTypeBase::Uniform));
    EXPECT_EQ(uniformArray->getName(), "mdl::float[N]");
    EXPECT_TRUE(uniformArray->isDeferredSize());
}

TEST(MDLType, DefaultValues)
{
    const MDLValueFactory factory;
    const auto uniformFloat = MDLTypeFloat::create(MDLTypeBase::Uniform);
    // The value of a uniform type gets a type object without the modifier, so the pointers differ.
    // The varying vector below keeps the very type it was asked for.
    const auto value = factory.createData(uniformFloat);
    EXPECT_EQ(value->toString(), "0");
    EXPECT_EQ(value->getType()->getModifier(), 0);
    EXPECT_NE(value->getType(), uniformFloat);

    const auto varyingVector = MDLTypeVector::createFloat(3, MDLTypeBase::Varying);
    const auto vector = std::dynamic_pointer_cast<MDLVector>(factory.createData(varyingVector));
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->getType(), varyingVector);
    EXPECT_EQ(vector->toString(), "0;0;0");
    // The components share one scalar type, not the vector's element.
    EXPECT_EQ(vector->getComponent(0)->getType(), vector->getComponent(2)->getType());
    EXPECT_NE(vector->getComponent(0)->getType(), varyingVector->getMemberType(0));

    const auto cube = MDLTypeTextureReference::create(MDLTypeTextureReference::ShapeCube);
    const auto texture = factory.createData(cube);
    EXPECT_TRUE(std::dynamic_pointer_cast<MDLTextureReference>(texture));
    EXPECT_EQ(texture->getType(), cube);
    EXPECT_EQ(texture->toString(), "");

    // The default is the first enumerator, written as its code: 5 here, not 0.
    const auto tones = std::make_shared<MDLTypeEnum>(
        "::m::e", std::vector<MDLTypeEnum::Enumerator>{{"a", "a", 5, 0}, {"b", "b", 7, 1}}, MDLTypeEnum::UserDefined);
    EXPECT_EQ(factory.createData(tones)->toString(), "5");

    // Elements are written in brackets of their own. A deferred array starts with no elements,
    // hence the empty text.
    const auto sized = MDLTypeArray::create(MDLTypeColor::create(), 2);
    EXPECT_EQ(factory.createData(sized)->toString(), "[0;0;0][0;0;0]");
    EXPECT_EQ(factory.createData(MDLTypeArray::createDeferredSize(MDLTypeInteger::create()))->toString(), "");
    EXPECT_EQ(factory.createData(nullptr), nullptr);
}

} // namespace
