/*
 * Converts wrapper types into the SDK's types in a live runtime and checks the result from both
 * sides. The fixture takes a transaction and a type factory for each test, and convert() hands the
 * wrapper and that transaction to Context::createSDKType. The round trip then uses MDLTypeFactory
 * to build a wrapper from the SDK type and compares it with the first one. The other tests inspect
 * the SDK type itself: the aliases that carry modifiers, the matrix layout, array sizes and
 * texture shapes, and the inputs that yield nothing.
 */
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/types/TypeMgr.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

namespace Zelk::IRay {
namespace {

using mi::base::Handle;
using mi::neuraylib::IType;

// The runtime is shared by the whole suite, which is why context() can be static, while the
// transaction and the factory belong to one test.
class TypeConversionTest : public VornikTest::SuiteRuntimeTest<TypeConversionTest>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // transaction and factory unchecked. The runtime's log is printed to show why the start
        // failed.
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        transaction = TransactionGuard::ofCurrentScope(context());
        ASSERT_TRUE(transaction);
        factory = context()->createTypeFactory(transaction.get());
        ASSERT_TRUE(factory);
    }

    static IRayContext* context() { return runtime->context(); }

    Handle<const IType> convert(const std::shared_ptr<MDLTypeBase>& type) const
    {
        // The handle takes over the returned reference without adding one. A null result becomes
        // an empty handle, which the refusal checks further down test as false.
        return Handle<const IType>(Context::createSDKType(context(), transaction.get(), type));
    }

    std::shared_ptr<MDLTypeBase> named(const std::string& name) const { return context()->getTypeMgr()->getType(name); }

    // Declared before the factory so that it is destroyed after it: members are destroyed in
    // reverse order, and the factory was made from this transaction.
    TransactionGuard transaction;
    Handle<mi::neuraylib::IType_factory> factory;
};

TEST_F(TypeConversionTest, WrappersRoundTripThroughTheRuntime)
{
    const auto material = named("mdl::material");
    const auto gammaMode = named("mdl::tex::gamma_mode");
    const auto textureReturn = named("mdl::base::texture_return");
    // A name that is not found would put a null into the list below, and the loop dereferences its
    // entries.
    ASSERT_TRUE(material && gammaMode && textureReturn);
    const std::shared_ptr<MDLTypeBase> wrappers[] = {
        MDLTypeBoolean::create(), MDLTypeInteger::create(), MDLTypeFloat::create(MDLTypeBase::Uniform),
        MDLTypeDouble::create(MDLTypeBase::Varying), MDLTypeString::create(), MDLTypeVector::createInt(2),
        MDLTypeVector::createFloat(3, MDLTypeBase::Uniform), MDLTypeMatrix::create(MDLTypeDouble::create(), 4, 2),
        MDLTypeColor::create(), MDLTypeArray::create(MDLTypeColor::create(), 4),
        std::make_shared<MDLTypeArray>(MDLTypeFloat::create(), std::string("N")),
        MDLTypeTextureReference::create(MDLTypeTextureReference::ShapeCube), MDLTypeLightProfileReference::create(),
        MDLTypeBSDFMeasurementReference::create(), MDLTypeBSDF::create(), MDLTypeHairBSDF::create(), MDLTypeEDF::create(),
        MDLTypeVDF::create(), gammaMode, textureReturn, material,
    };
    const MDLTypeFactory back(context());
    for (const auto& wrapper : wrappers) {
        const Handle<const IType> converted = convert(wrapper);
        ASSERT_TRUE(converted) << wrapper->getName();
        const std::shared_ptr<MDLTypeBase> returned = back.fromSDKType(converted.get());
        ASSERT_TRUE(returned) << wrapper->getName();
        EXPECT_EQ(returned->getName(), wrapper->getName());
        // Names leave modifiers out, so a lost modifier would pass the name check alone.
        EXPECT_EQ(returned->getModifier(), wrapper->getModifier()) << wrapper->getName();
        // On dereferenced pointers typeid gives the dynamic class, so this compares the concrete
        // wrappers and not MDLTypeBase with itself.
        EXPECT_EQ(typeid(*returned), typeid(*wrapper)) << wrapper->getName();
    }
}

TEST_F(TypeConversionTest, ModifiersBecomeNamedAliases)
{
    const Handle<const IType> plain = convert(MDLTypeVector::createFloat(3));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_kind(), IType::TK_VECTOR) << "no modifier, no alias";
    // Modifiers are bit flags. 6 is uniform (2) and varying (4) together: the symbol is then
    // "uniform", but the alias still carries the full value 6.
    const struct
    {
        int modifier;
        const char* symbol;
    } cases[] = {{2, "uniform"}, {4, "varying"}, {6, "uniform"}, {1, "auto"}};
    for (const auto& test : cases) {
        const Handle<const IType> converted = convert(MDLTypeVector::createFloat(3, test.modifier));
        // The handle is empty if the converted type is no alias, so the assertion has to come
        // before the first use.
        const auto alias = converted.get_interface<const mi::neuraylib::IType_alias>();
        ASSERT_TRUE(alias) << test.modifier;
        ASSERT_TRUE(alias->get_symbol()) << test.modifier;
        EXPECT_STREQ(alias->get_symbol(), test.symbol);
        EXPECT_EQ(alias->get_type_modifiers(), mi::Uint32(test.modifier));
        const Handle<const IType> aliased(alias->get_aliased_type());
        // Under the alias lies the same float3 that the unmodified wrapper gives; a result of 0
        // means equal.
        EXPECT_EQ(factory->compare(aliased.get(), plain.get()), 0) << test.modifier;
    }
}

TEST_F(TypeConversionTest, CompoundAndOddWrappersConvertAsTheRuntimeSpellsThem)
{
    // Columns of row vectors.
    const Handle<const IType> matrix = convert(MDLTypeMatrix::create(MDLTypeFloat::create(), 3, 4));
    const auto asMatrix = matrix.get_interface<const mi::neuraylib::IType_matrix>();
    ASSERT_TRUE(asMatrix);
    // The size of a matrix counts its columns, 3 here, and its element type is a column vector
    // with one component per row, 4 here.
    EXPECT_EQ(asMatrix->get_size(), 3u);
    const Handle<const mi::neuraylib::IType_vector> column(asMatrix->get_element_type());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->get_size(), 4u);

    const auto deferred = convert(std::make_shared<MDLTypeArray>(MDLTypeInteger::create(), std::string("N")))
                              .get_interface<const mi::neuraylib::IType_array>();
    ASSERT_TRUE(deferred);
    EXPECT_FALSE(deferred->is_immediate_sized());
    EXPECT_STREQ(deferred->get_deferred_size(), "N");
    // Size 0 is a real, immediate size. A deferred wrapper reports 0 as well, so the conversion
    // must not go by the number alone.
    const auto empty = convert(MDLTypeArray::create(MDLTypeInteger::create(), 0)).get_interface<const mi::neuraylib::IType_array>();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->is_immediate_sized());
    EXPECT_EQ(empty->get_size(), 0u);

    // Neither shape code makes the conversion fail; both end up as a 2D texture.
    for (const std::int32_t shape : {4, -1}) {
        const auto texture = convert(MDLTypeTextureReference::create(shape)).get_interface<const mi::neuraylib::IType_texture>();
        ASSERT_TRUE(texture) << shape;
        EXPECT_EQ(texture->get_shape(), mi::neuraylib::IType_texture::TS_2D) << shape;
    }

    // A struct that is not predefined is asked for by name.
    const auto textureReturn = std::dynamic_pointer_cast<MDLTypeStruct>(named("mdl::base::texture_return"));
    ASSERT_TRUE(textureReturn);
    // Same name and fields as the real struct, but with an ID that cannot select it. The name is
    // in "mdl::" form while the symbol found starts with "::", so the prefix is turned back on the
    // way.
    const auto odd = std::make_shared<MDLTypeStruct>(textureReturn->getName(), textureReturn->getFields(),
                                                     MDLTypeStruct::OtherPredefined);
    const auto byName = convert(odd).get_interface<const mi::neuraylib::IType_struct>();
    ASSERT_TRUE(byName);
    EXPECT_STREQ(byName->get_symbol(), "::base::texture_return");

    // Vectors need an atomic element; calls, parameter references and empty types have no form.
    EXPECT_FALSE(convert(MDLTypeVector::create(MDLTypeColor::create(), 3)));
    EXPECT_FALSE(convert(MDLTypeCall::create()));
    EXPECT_FALSE(convert(MDLTypeParameterReference::create()));
    EXPECT_FALSE(convert(nullptr));
    // An integer converts without trouble elsewhere, so it is the null transaction here, and the
    // null context below, that is refused.
    EXPECT_FALSE(Context::createSDKType(context(), nullptr, MDLTypeInteger::create()));
    EXPECT_FALSE(Context::convertType(nullptr, *MDLTypeInteger::create()));
}

} // namespace
} // namespace Zelk::IRay
