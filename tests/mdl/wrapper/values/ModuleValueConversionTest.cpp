/*
 * Checks the conversion of types and values between MDL and the module layer, in both directions.
 * The first tests build MDL types and values in memory and look at the module types, descriptions
 * and payloads made from them, with an empty result standing for a refusal. The way back is tried
 * first with a null context, which covers the kinds that need no type lookup. The fixture then
 * starts a runtime and loads ::conv::values, because enums and structs find their MDL type by name
 * through the context. The last test sends the same values through both directions and compares
 * the ends.
 */
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/ModuleTypesFromMDL.h"
#include "mdl/wrapper/values/ModuleValueConversion.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "module/CompoundValues.h"
#include "module/TypeMeta.h"
#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace M = Zelk::Module;
namespace R = Zelk::IRay;
using MDLPtr = std::shared_ptr<R::Data>;

// The MDL wrapper makes no aliases of its own; this one stands for a runtime alias.
class AliasType final : public R::MDLTypeAlias
{
public:
    AliasType() : R::MDLTypeAlias("alias", 0) {}
    // Both arguments are dropped, so a clone has modifier 0 again, whatever modifier was asked
    // for.
    std::shared_ptr<R::MDLTypeBase> cloneWithModifier(R::Context*, int) const override { return std::make_shared<AliasType>(); }
    // The alias produces no data itself; the refusal case that needs a value of this type passes
    // it to an MDLFloat by hand.
    MDLPtr createData(const R::MDLValueFactory&, const std::shared_ptr<R::MDLTypeBase>&) const override { return nullptr; }
};

// Makes a new type object on each call. The values 1 and 4 differ from the positions 0 and 1, so a
// conversion that mixed up value and position would show. Only "calm" has a label that differs
// from its name.
std::shared_ptr<R::MDLTypeEnum> moodType()
{
    return std::make_shared<R::MDLTypeEnum>(
        "::m::mood", std::vector<R::MDLTypeEnum::Enumerator>{{"calm", "Calm", 1, 0}, {"lively", "lively", 4, 1}},
        R::MDLTypeEnum::UserDefined);
}

// Fills a vector and returns it as the base pointer the case tables hold. The check is an EXPECT
// because gtest's ASSERT macros return without a value and so work only in void functions.
template <class T>
MDLPtr mdlVector(std::shared_ptr<R::MDLVector> vector, std::vector<T> values)
{
    EXPECT_TRUE(vector->setValues(values));
    return vector;
}

// The channel count is not checked here, which lets the tables build a two-channel colour for the
// refusal case as well as the usual three and four.
MDLPtr mdlColor(std::vector<float> channels)
{
    return std::make_shared<R::MDLColor>(R::MDLTypeColor::create(), channels);
}

// Puts type name and text into one string, so a table can check both at once: int2 and float2
// values with the same numbers differ only in the type part. Null is given its own text, which
// lets refusals sit in the same table.
std::string describe(const MDLPtr& value)
{
    return value ? value->getType()->getName() + " " + value->toString() : "<none>";
}

// Wraps the returned payload in a Value so that results compare with ==. A refused conversion is
// expected to equal the empty M::Value().
M::Value fromMDL(const MDLPtr& value)
{
    return M::Value(M::fromMDLValue(value));
}

// ---- module types of MDL types -------------------------------------------------------

TEST(ModuleTypesFromMDL, KindAndModifierOfEveryMDLClass)
{
    struct Case
    {
        std::shared_ptr<R::MDLTypeBase> type;
        std::int32_t kind;
        std::int32_t modifier;
    };
    const auto floatType = R::MDLTypeFloat::create();
    // A type with both the Uniform and the Varying bit is expected to come out as uniform alone,
    // as the module side keeps a single modifier here. Refused types lose their modifier too: the
    // uniform array gives KindNone with 0.
    const std::vector<Case> cases = {
        {nullptr, M::KindNone, 0},
        {R::MDLTypeBoolean::create(), M::KindBool, 0},
        {R::MDLTypeInteger::create(R::MDLTypeBase::Uniform), M::KindInt, M::ModifierUniform},
        {R::MDLTypeFloat::create(R::MDLTypeBase::Varying), M::KindFloat, M::ModifierVarying},
        {R::MDLTypeFloat::create(R::MDLTypeBase::Uniform | R::MDLTypeBase::Varying), M::KindFloat, M::ModifierUniform},
        {R::MDLTypeDouble::create(), M::KindDouble, 0},
        {R::MDLTypeString::create(), M::KindString, 0},
        {R::MDLTypeVector::createBool(2), M::KindBool2, 0},
        {R::MDLTypeVector::createInt(4), M::KindInt4, 0},
        {R::MDLTypeVector::createFloat(3, R::MDLTypeBase::Uniform), M::KindFloat3, M::ModifierUniform},
        {R::MDLTypeVector::createDouble(2), M::KindDouble2, 0},
        {R::MDLTypeColor::create(R::MDLTypeBase::Varying), M::KindColorRGB, M::ModifierVarying},
        {R::MDLTypeMatrix::create(floatType, 3, 4, R::MDLTypeBase::Uniform), M::KindMatrix, M::ModifierUniform},
        {moodType(), M::KindEnum, 0},
        {std::make_shared<R::MDLTypeStruct>("::m::s", std::vector<R::MDLTypeStruct::Field>{}, 0), M::KindStruct, 0},
        // No module counterpart, whatever the modifier.
        {R::MDLTypeVector::createFloat(5), M::KindNone, 0},
        {R::MDLTypeVector::create(R::MDLTypeString::create(), 2), M::KindNone, 0},
        {R::MDLTypeArray::create(floatType, 3, R::MDLTypeBase::Uniform), M::KindNone, 0},
        {std::make_shared<AliasType>(), M::KindNone, 0},
        {R::MDLTypeCall::create(R::MDLTypeBase::Varying), M::KindNone, 0},
        {R::MDLTypeParameterReference::create(), M::KindNone, 0},
        {R::MDLTypeTextureReference::create(R::MDLTypeTextureReference::Shape2D), M::KindNone, 0},
        {R::MDLTypeBSDF::create(), M::KindNone, 0},
    };
    for (const Case& c : cases) {
        // The first case has a null type, so the trace text must not ask it for a name.
        SCOPED_TRACE(c.type ? c.type->getName() : "null");
        const M::Type type = M::typeFromMDL(c.type);
        EXPECT_EQ(type.kind, c.kind);
        EXPECT_EQ(type.modifier, c.modifier);
        // Relies on the order of the kind constants: of the kinds in this table, enum, struct and
        // matrix carry a description and are not below KindEnum, while the scalars, vectors,
        // colour and KindNone are. A new kind placed on the wrong side of KindEnum would break
        // this comparison.
        EXPECT_EQ(type.meta != nullptr, c.kind >= M::KindEnum);
    }

    // The two sizes differ on purpose, since a square matrix would not reveal size0 and size1
    // being swapped.
    const auto matrix = M::typeFromMDL(R::MDLTypeMatrix::create(floatType, 3, 4)).getMatrixDesc();
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->size0, 3u);
    EXPECT_EQ(matrix->size1, 4u);
    EXPECT_EQ(matrix->elementType, M::Type(M::KindFloat));
}

TEST(ModuleTypesFromMDL, EnumAndStructDescriptions)
{
    const auto mood = M::enumDescFromMDL(moodType());
    ASSERT_TRUE(mood);
    // The type was made as "::m::mood"; the description carries the full form with the mdl prefix.
    // The struct names below follow the same rule.
    EXPECT_EQ(mood->name, "mdl::m::mood");
    ASSERT_EQ(mood->entries.size(), 2u);
    EXPECT_EQ(mood->entries[0].name, "calm");
    EXPECT_EQ(mood->entries[0].label, "Calm");
    EXPECT_EQ(mood->entries[1].value, M::Value(4));
    EXPECT_EQ(mood->entries[1].label, "lively");
    EXPECT_TRUE(mood->entries[1].extraText.empty());
    const auto none = std::make_shared<R::MDLTypeEnum>("::m::none", std::vector<R::MDLTypeEnum::Enumerator>{}, 0);
    // An enum without enumerators still has a description, just with no entries. Only a null type
    // gives no description at all, so callers can tell the two apart.
    EXPECT_TRUE(M::enumDescFromMDL(none)->entries.empty());
    EXPECT_FALSE(M::enumDescFromMDL(nullptr));

    const auto inner = std::make_shared<R::MDLTypeStruct>(
        "::m::inner", std::vector<R::MDLTypeStruct::Field>{{R::MDLTypeBoolean::create(), "on"}}, 0);
    // One field of each interesting sort: an enum and a struct, which need descriptions of their
    // own, and an array, which has no module type.
    const auto outer = std::make_shared<R::MDLTypeStruct>(
        "::m::outer",
        std::vector<R::MDLTypeStruct::Field>{{moodType(), "feel"},
                                             {inner, "part"},
                                             {R::MDLTypeArray::create(R::MDLTypeFloat::create(), 2), "list"}},
        0);
    const auto desc = M::structDescFromMDL(outer);
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->name, "mdl::m::outer");
    // The array field is kept as a member with an empty type instead of being left out, so there
    // are still three members and their positions match the fields of the MDL type.
    ASSERT_EQ(desc->members.size(), 3u);
    EXPECT_EQ(desc->members[0]->name, "feel");
    EXPECT_EQ(desc->members[0]->type.kind, M::KindEnum);
    ASSERT_TRUE(desc->members[0]->type.getEnumDesc());
    EXPECT_EQ(desc->members[0]->type.getEnumDesc()->entries.size(), 2u);
    ASSERT_TRUE(desc->members[1]->type.getStructDesc());
    EXPECT_EQ(desc->members[1]->type.getStructDesc()->members.at(0)->type, M::Type(M::KindBool));
    EXPECT_EQ(desc->members[2]->type, M::Type()) << "arrays have no module type";
    // The description is made from the type alone, and a type holds no values, so no member gets a
    // default.
    for (const auto& member : desc->members)
        EXPECT_FALSE(member->defaultValue);

    const auto again = M::structDescFromMDL(outer);
    // These compare pointers. Since two calls on the same type give different objects, nested ones
    // included, descriptions must not be matched by address.
    EXPECT_NE(again, desc);
    EXPECT_NE(again->members[0]->type.getEnumDesc(), desc->members[0]->type.getEnumDesc()) << "a new description each time";
    EXPECT_TRUE(M::structDescFromMDL(std::make_shared<R::MDLTypeStruct>("::m::e", std::vector<R::MDLTypeStruct::Field>{}, 0))
                    ->members.empty());
    EXPECT_FALSE(M::structDescFromMDL(nullptr));
}

// ---- MDL values to module payloads ---------------------------------------------------

TEST(ModuleValueFromMDL, ScalarsVectorsColoursAndRefusals)
{
    using B2 = std::array<bool, 2>;
    using B4 = std::array<bool, 4>;
    using I3 = std::array<int, 3>;
    using F2 = std::array<float, 2>;
    using F4 = std::array<float, 4>;
    using D3 = std::array<double, 3>;
    // An int3 vector with a float put in its middle component. The vector type still says int, so
    // a converter that trusted it without looking at the components would misread the second one.
    const auto mixed = R::MDLVector::createInt(3);
    ASSERT_TRUE(mixed->setComponent(1, R::MDLFloat::create(1.0f)));
    const auto floatType = R::MDLTypeFloat::create();
    // The string case has an embedded zero and an explicit length of 3; passing it through a C
    // string would cut it to "a". Among the refusals, the colour has two channels where three or
    // four are needed, and the vectors have 5 and 1 components where 2 to 4 are known. The
    // MDLFloat with the alias type shows that the value's type counts, not just its C++ class.
    const std::vector<std::pair<MDLPtr, M::Value>> cases = {
        {R::MDLBoolean::create(true), M::Value(true)},
        {R::MDLInteger::create(-7), M::Value(-7)},
        {R::MDLFloat::create(1.5f), M::Value(1.5f)},
        {std::make_shared<R::MDLFloat>(R::MDLTypeFloat::create(R::MDLTypeBase::Uniform), 2.5f), M::Value(2.5f)},
        {R::MDLDouble::create(0.25), M::Value(0.25)},
        {R::MDLString::create(std::string("a\0b", 3)), M::Value(std::string("a\0b", 3))},
        {mdlVector(R::MDLVector::createBool(2), std::vector<bool>{true, false}), M::Value(B2{true, false})},
        {mdlVector(R::MDLVector::createBool(4), std::vector<bool>{false, true, true, false}),
         M::Value(B4{false, true, true, false})},
        {mdlVector(R::MDLVector::createInt(3), std::vector<std::int32_t>{1, -2, 3}), M::Value(I3{1, -2, 3})},
        {mdlVector(R::MDLVector::createFloat(2), std::vector<float>{0.5f, 2.0f}), M::Value(F2{0.5f, 2.0f})},
        {mdlVector(R::MDLVector::createFloat(4), std::vector<float>{1, 2, 3, 4}), M::Value(F4{1, 2, 3, 4})},
        {mdlVector(R::MDLVector::createDouble(3), std::vector<double>{1e300, 0, -1}), M::Value(D3{1e300, 0, -1})},
        {mdlColor({0.25f, 0.5f, 1.0f}), M::Value(M::ColorRGB(0.25f, 0.5f, 1.0f))},
        {mdlColor({0.25f, 0.5f, 1.0f, 0.75f}), M::Value(M::ColorRGBA(0.25f, 0.5f, 1.0f, 0.75f))},
        // Refusals.
        {nullptr, M::Value()},
        {mdlColor({0.25f, 0.5f}), M::Value()},
        {R::MDLVector::createFloat(5), M::Value()},
        {R::MDLVector::createInt(1), M::Value()},
        {R::MDLVector::create(R::MDLTypeVector::create(R::MDLTypeString::create(), 2)), M::Value()},
        {mixed, M::Value()},
        {std::make_shared<R::MDLFloat>(std::make_shared<AliasType>(), 1.0f), M::Value()},
        {R::MDLArray::create(R::MDLValueFactory(), R::MDLTypeArray::create(floatType, 2)), M::Value()},
        {R::MDLCall::create("mdl::state::normal()"), M::Value()},
        {R::MDLParameterReference::create(floatType, 0), M::Value()},
        {std::make_shared<R::MDLTextureReference>(R::MDLTypeTextureReference::create(0), "/t.png"), M::Value()},
        {std::make_shared<R::MDLBSDF>(R::MDLTypeBSDF::create(), ""), M::Value()},
    };
    for (const auto& [mdl, expected] : cases) {
        SCOPED_TRACE(describe(mdl));
        const M::Value converted = fromMDL(mdl);
        // The typed string goes into the failure message because two values can print the same
        // number and differ only in kind.
        EXPECT_EQ(converted, expected) << converted.toTypedString();
    }
}

TEST(ModuleValueFromMDL, EnumsAndMatrices)
{
    const auto lively = R::MDLEnum::create(moodType());
    // Picks the second enumerator, so that the result cannot be right merely because a new enum
    // value starts at the first one.
    ASSERT_TRUE(lively->setValue(4));
    const M::Value value = fromMDL(lively);
    // getPtr gives null when the value holds another payload, hence the fatal check before the
    // pointer is used.
    const M::Enum* mood = value.getPtr<M::Enum>();
    ASSERT_TRUE(mood);
    EXPECT_EQ(value.getType().kind, M::KindEnum);
    EXPECT_EQ(value.getType().modifier, 0);
    EXPECT_EQ(mood->desc->name, "mdl::m::mood");
    EXPECT_EQ(mood->getName(), "lively");
    // The type of the value and the enum payload refer to the same description object, not to two
    // equal copies.
    EXPECT_EQ(value.getType().getEnumDesc(), mood->desc);

    // An enum type without enumerators leaves no current entry.
    const M::Value strayValue = fromMDL(R::MDLEnum::create(
        std::make_shared<R::MDLTypeEnum>("::m::none", std::vector<R::MDLTypeEnum::Enumerator>{}, 0)));
    // The payload is there but has no index, so code that reads the current entry of a converted
    // enum has to allow for there being none.
    ASSERT_TRUE(strayValue.getPtr<M::Enum>());
    EXPECT_FALSE(strayValue.getPtr<M::Enum>()->getIndex());

    const auto matrix = R::MDLMatrix::createFloat(3, 4);
    // Twelve different numbers, so any reordering shows. Element (2, 1) sits at 1 + 2 * 4 = 9 and
    // holds 9; with rows and columns exchanged, another number would be there.
    ASSERT_TRUE(matrix->setValues(std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const M::Value converted = fromMDL(matrix);
    const M::Matrix* module = converted.getPtr<M::Matrix>();
    ASSERT_TRUE(module);
    EXPECT_EQ(converted.getType().kind, M::KindMatrix);
    ASSERT_EQ(module->desc->size0, 3u);
    ASSERT_EQ(module->desc->size1, 4u);
    EXPECT_EQ(module->desc->elementType, M::Type(M::KindFloat));
    ASSERT_EQ(module->values.size(), 12u);
    // Element (i, j) comes from position j + i * 4 of the MDL list.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(module->values[i], M::Value(float(i)));

    const auto doubles = R::MDLMatrix::createDouble(2, 2);
    ASSERT_TRUE(doubles->setValues(std::vector<double>{1, 2, 3, 4}));
    const M::Value doubleMatrix = fromMDL(doubles);
    ASSERT_TRUE(doubleMatrix.getPtr<M::Matrix>());
    // The elements keep the precision of the MDL matrix: this is compared with the double 4.0, not
    // with a float.
    EXPECT_EQ(doubleMatrix.getPtr<M::Matrix>()->values[3], M::Value(4.0));
    EXPECT_EQ(M::toMDLValue(nullptr, converted), nullptr) << "module matrices do not go back";
}

TEST(ModuleValueFromMDL, StructsFieldByField)
{
    const auto inner = std::make_shared<R::MDLTypeStruct>(
        "::m::inner", std::vector<R::MDLTypeStruct::Field>{{R::MDLTypeBoolean::create(), "on"}}, 0);
    // The field order matters, because the text parsed below fills the fields by position.
    const auto type = std::make_shared<R::MDLTypeStruct>(
        "::m::outer",
        std::vector<R::MDLTypeStruct::Field>{{R::MDLTypeFloat::create(), "weight"},
                                             {R::MDLTypeFloat::create(R::MDLTypeBase::Uniform), "fixed"},
                                             {R::MDLTypeArray::create(R::MDLTypeFloat::create(), 2), "list"},
                                             {moodType(), "feel"},
                                             {inner, "part"},
                                             {R::MDLTypeColor::create(), "tint"}},
        0);
    const auto mdl = R::MDLStruct::create(R::MDLValueFactory(), type);
    ASSERT_TRUE(mdl);
    // One bracket pair per field, in declared order: weight 0.75, fixed 3, the array with a pair
    // for each element, the enum by its number 4, the nested struct with brackets of its own, and
    // the colour split by semicolons. A failed parse would leave the later checks without meaning,
    // so it ends the test.
    ASSERT_TRUE(mdl->fromString("[0.75][3][[1][2]][4][[true]][0.1;0.2;0.3]")) << mdl->toString();

    const M::Value converted = fromMDL(mdl);
    const M::Struct* module = converted.getPtr<M::Struct>();
    ASSERT_TRUE(module);
    EXPECT_EQ(converted.getType().kind, M::KindStruct);
    EXPECT_EQ(module->desc->name, "mdl::m::outer");
    // Returns an empty Value both for a member that does not exist and for one without a value, so
    // the checks below never dereference null.
    const auto member = [&](const std::string& name) {
        const auto found = module->getMember(name);
        return found && found->value ? *found->value : M::Value();
    };
    EXPECT_EQ(member("weight"), M::Value(0.75f));
    EXPECT_NE(member("fixed"), M::Value(3.0f)) << "a uniform member keeps its default";
    // Needed next to the inequality above, which an empty value would pass as well: the member
    // does hold a float, just not the 3 from the MDL value.
    EXPECT_TRUE(member("fixed").getPtr<float>());
    EXPECT_TRUE(member("list").isEmpty()) << "arrays have no module value";
    ASSERT_TRUE(member("feel").getPtr<M::Enum>());
    EXPECT_EQ(member("feel").getPtr<M::Enum>()->getName(), "lively");
    ASSERT_TRUE(member("part").getPtr<M::Struct>());
    EXPECT_EQ(*member("part").getPtr<M::Struct>()->getMember("on")->value, M::Value(true));
    EXPECT_EQ(member("tint"), M::Value(M::ColorRGB(0.1f, 0.2f, 0.3f)));
}

// ---- module values to MDL values -----------------------------------------------------

TEST(ModuleValueToMDL, PlainKindsAndRefusals)
{
    // Built from an explicit payload to give the float a varying modifier. The result must still
    // be a plain mdl::float, which the modifier check in the loop confirms.
    const M::Value varying(std::make_unique<M::Value::DataT<float>>(M::Type(M::KindFloat, M::ModifierVarying), 0.5f));
    auto enumDesc = std::make_shared<M::EnumDesc>("::m::mood");
    enumDesc->addEntry("calm", 1);
    // Whole floats print without a decimal point, so "mdl::float3 1;2;3" is told from an int3 by
    // the type name alone. Both colour kinds become mdl::color and differ only in the number of
    // channels. Unsigned values are refused rather than turned into int. The enum and struct with
    // a description are refused here because the context is null; with a context and a known type
    // name they convert, as the fixture tests show.
    const std::vector<std::pair<M::Value, std::string>> cases = {
        {M::Value(true), "mdl::bool true"},
        {M::Value(std::array<bool, 3>{true, false, true}), "mdl::bool3 true;false;true"},
        {M::Value(-3), "mdl::int -3"},
        {M::Value(std::array<int, 2>{4, -5}), "mdl::int2 4;-5"},
        {M::Value(std::array<int, 4>{1, 2, 3, 4}), "mdl::int4 1;2;3;4"},
        {M::Value(1.25f), "mdl::float 1.25"},
        {varying, "mdl::float 0.5"},
        {M::Value(std::array<float, 3>{1, 2, 3}), "mdl::float3 1;2;3"},
        {M::Value(0.125), "mdl::double 0.125"},
        {M::Value(std::array<double, 4>{1, 2, 3, 4}), "mdl::double4 1;2;3;4"},
        {M::Value(M::ColorRGB(0.5f, 0.25f, 1.0f)), "mdl::color 0.5;0.25;1"},
        {M::Value(M::ColorRGBA(0.5f, 0.25f, 1.0f, 0.75f)), "mdl::color 0.5;0.25;1;0.75"},
        {M::Value(std::string("text")), "mdl::string text"},
        // Refusals.
        {M::Value(), "<none>"},
        {M::Value(std::make_unique<M::Value::DataVoid>()), "<none>"},
        {M::Value(7u), "<none>"},
        {M::Value(std::array<unsigned, 3>{1, 2, 3}), "<none>"},
        {M::Value(M::SpotColor{}), "<none>"},
        {M::Value(M::Matrix3f()), "<none>"},
        {M::Value(M::Matrix4f()), "<none>"},
        {M::Value(M::Matrix4d()), "<none>"},
        {M::Value(M::Transform()), "<none>"},
        {M::Value::makeDefault(M::Type::makeList(M::Type(M::KindFloat), 2)), "<none>"},
        {M::Value(M::Matrix(std::make_shared<M::MatrixDesc>(M::Type(M::KindFloat), 2, 2))), "<none>"},
        {M::Value(M::Enum()), "<none>"},
        {M::Value(M::Enum(enumDesc, 1)), "<none>"},
        {M::Value(M::Struct()), "<none>"},
        {M::Value(M::Struct(std::make_shared<M::StructDesc>("::m::s"))), "<none>"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toTypedString());
        const MDLPtr converted = M::toMDLValue(nullptr, value);
        EXPECT_EQ(describe(converted), expected);
        // Refused cases have no value to ask for a type.
        if (converted) {
            EXPECT_EQ(converted->getType()->getModifier(), 0);
        }
    }
}

// The runtime with the conversion fixture module loaded.
class ModuleValueConversionTest : public ::testing::Test
{
protected:
    // Order matters: the search path has to be in place before load_module can resolve the module
    // name. The checks are fatal, and gtest does not run the test body after a fatal failure in
    // SetUp, so the tests can count on the module being there.
    void SetUp() override
    {
        ASSERT_TRUE(runtime.started());
        R::IRayContext* context = runtime.context();
        ASSERT_EQ(context->getMdlConfiguration()->add_mdl_path((VornikTest::dataDir() + "/mdl/value_conversion").c_str()),
                  0);
        // The handle takes over the reference that get_interface hands out and releases it at the
        // end of SetUp.
        const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
            context->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
        ASSERT_TRUE(impexp);
        // load_module works inside a database transaction; the guard holds it until SetUp ends.
        R::TransactionGuard transaction = R::TransactionGuard::ofCurrentScope(context);
        // Results of zero and above mean success, negative ones an error, so this is not compared
        // with 0 for equality.
        ASSERT_GE(impexp->load_module(transaction.get(), "::conv::values"), 0);
    }

    R::Context* context() const { return runtime.context(); }

    std::shared_ptr<R::MDLTypeBase> mdlType(const std::string& name) const { return context()->getTypeMgr()->getType(name); }

    // Matches a whole log text, not a part of it, so the expected strings must be complete. The
    // list is held in a local variable so that begin and end belong to the same container.
    bool logged(const std::string& text) const
    {
        const auto texts = runtime.log->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // gtest builds a new fixture object for each test, so each one starts its own runtime and
    // loads the module again, and log texts of one test are not found in another.
    VornikTest::StartedWrapperRuntime runtime;
};

TEST_F(ModuleValueConversionTest, EnumsByTheirMDLType)
{
    // The value of "lively" is a parameter, so that the cases can give it a number the MDL type
    // lacks, or no number at all.
    const auto desc = [](const std::string& name, M::Value livelyValue) {
        auto d = std::make_shared<M::EnumDesc>(name);
        d->addEntry("calm", 1);
        d->addEntry("lively", std::move(livelyValue));
        return d;
    };
    // The same value defines the entry and selects it, so "lively" is the current entry of the
    // enum in each case, even when its value is a string.
    const auto lively = [&](const std::string& name, M::Value value) {
        const auto d = desc(name, value);
        return M::Value(M::Enum(d, value));
    };
    // The first two names differ only in the mdl prefix and reach the same type. The value 9 is an
    // integer but not one the MDL type defines, so that result also stays at 1. The last two fail
    // by name: patch is a struct, and nothing does not exist.
    const std::vector<std::pair<M::Value, std::string>> cases = {
        {lively("::conv::values::mood", M::Value(4)), "mdl::conv::values::mood 4"},
        {lively("mdl::conv::values::mood", M::Value(4)), "mdl::conv::values::mood 4"},
        // No integer value: 0, which this type does not define, so the initial value stays.
        {lively("::conv::values::mood", M::Value(std::string("x"))), "mdl::conv::values::mood 1"},
        {lively("::conv::values::mood", M::Value(9)), "mdl::conv::values::mood 1"},
        {lively("::conv::values::patch", M::Value(4)), "<none>"},
        {lively("::conv::values::nothing", M::Value(4)), "<none>"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.getType().toString());
        EXPECT_EQ(describe(M::toMDLValue(context(), value)), expected);
    }
    // Both descriptions were named without the prefix, yet the messages have it: the name is
    // completed before the lookup. Checked after the loop, once both failing cases have run.
    EXPECT_TRUE(logged("Type 'mdl::conv::values::patch' is not an enum"));
    EXPECT_TRUE(logged("Enum type not found 'mdl::conv::values::nothing'"));
}

TEST_F(ModuleValueConversionTest, StructsFieldByField)
{
    auto moodDesc = std::make_shared<M::EnumDesc>("mdl::conv::values::mood");
    moodDesc->addEntry("calm", 1);
    moodDesc->addEntry("lively", 4);
    auto desc = std::make_shared<M::StructDesc>("::conv::values::patch");
    // Stores the value as the member's default; the Struct made from this description below takes
    // its values from there.
    const auto add = [&](const std::string& name, M::Value value) {
        desc->addMember(std::make_shared<M::StructDesc::Member>(name, value.getType(), std::make_shared<M::Value>(value)));
    };
    add("weight", M::Value(0.75f));
    add("tint", M::Value(M::ColorRGB(0.5f, 0.25f, 1.0f)));
    add("feel", M::Value(M::Enum(moodDesc, 4)));
    add("cell", M::Value(std::array<float, 2>{1, 2})); // not the field's int2
    add("ghost", M::Value(3));                          // no such field
    // "samples" has no member at all.

    const auto converted = std::dynamic_pointer_cast<R::MDLStruct>(M::toMDLValue(context(), M::Value(M::Struct(desc))));
    // The cast gives null for a refusal and also for a value that is not a struct, so this one
    // check covers both.
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->getType()->getName(), "mdl::conv::values::patch");
    // In the order of the MDL fields: weight, tint and feel are taken over, cell stays at 0;0
    // because a float2 does not fit an int2, and samples keeps its two zeros. The ghost member
    // leaves no trace. One unusable member thus does not make the whole struct fail.
    EXPECT_EQ(converted->toString(), "[0.75][0.5;0.25;1][4][0;0][[0][0]]");

    // Here the whole value is refused: the first name has no type, and the second belongs to an
    // enum.
    EXPECT_FALSE(M::toMDLValue(context(), M::Value(M::Struct(std::make_shared<M::StructDesc>("::conv::values::none")))));
    EXPECT_FALSE(M::toMDLValue(context(), M::Value(M::Struct(std::make_shared<M::StructDesc>("::conv::values::mood")))));
    EXPECT_FALSE(M::toMDLValue(nullptr, M::Value(M::Struct(desc)))) << "no context, no type lookup";
}

TEST_F(ModuleValueConversionTest, RoundTrips)
{
    const auto nestType = mdlType("mdl::conv::values::nest");
    ASSERT_TRUE(nestType);
    // The description comes from the MDL type itself, so names and member types match the loaded
    // module without being written out here.
    const auto nestDesc = M::typeFromMDL(nestType).getStructDesc();
    ASSERT_TRUE(nestDesc);
    M::Struct nest(nestDesc);
    // The dotted name reaches into the nested struct. Each call is checked because a refused one
    // would leave the default in place, and the round trip would then pass without testing the
    // intended number.
    ASSERT_TRUE(nest.setMemberValue("inner.weight", M::Value(0.125f)));
    ASSERT_TRUE(nest.setMemberValue("inner.cell", M::Value(std::array<int, 2>{7, -8})));
    ASSERT_TRUE(nest.setMemberValue("scale", M::Value(std::array<double, 3>{1, 2, 3})));
    ASSERT_TRUE(nest.setMemberValue("label", M::Value(std::string("top"))));
    const auto mood = M::enumDescFromMDL(std::dynamic_pointer_cast<R::MDLTypeEnum>(mdlType("mdl::conv::values::mood")));
    ASSERT_TRUE(mood);
    ASSERT_TRUE(nest.setMemberValue("inner.feel", M::Value(M::Enum(mood, 4))));

    // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    // The double 1e-300 would become 0 and 1.0 / 3.0 would lose digits if any step went through
    // float.
    const std::vector<M::Value> values = {
        M::Value(false),
        M::Value(std::array<bool, 2>{true, false}),
        M::Value(std::array<bool, 3>{false, true, true}),
        M::Value(std::array<bool, 4>{true, true, false, true}),
        M::Value(-2147483647 - 1),
        M::Value(std::array<int, 2>{1, 2}),
        M::Value(std::array<int, 3>{1, 2, 3}),
        M::Value(std::array<int, 4>{1, 2, 3, 4}),
        M::Value(-0.1f),
        M::Value(std::array<float, 2>{0.1f, 0.2f}),
        M::Value(std::array<float, 3>{0.1f, 0.2f, 1e30f}),
        M::Value(std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}),
        M::Value(1.0 / 3.0),
        M::Value(std::array<double, 2>{0.1, 0.2}),
        M::Value(std::array<double, 3>{0.1, 0.2, 0.3}),
        M::Value(std::array<double, 4>{0.1, 0.2, 0.3, 1e-300}),
        M::Value(M::ColorRGB(0.1f, 0.2f, 0.3f)),
        M::Value(M::ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f)),
        M::Value(std::string("a \"quoted\" text")),
        M::Value(M::Enum(mood, 1)),
        M::Value(nest),
    };
    for (const M::Value& value : values) {
        SCOPED_TRACE(value.toTypedString());
        const MDLPtr mdl = M::toMDLValue(context(), value);
        // Fatal, because converting null back gives just an empty value and the comparison below
        // would hide where the loss happened. The trace names the value concerned.
        ASSERT_TRUE(mdl);
        const M::Value back = fromMDL(mdl);
        // The enum and struct values hold descriptions of their own on each side, so they are
        // expected to be equal by content, not by address.
        EXPECT_EQ(back, value) << back.toTypedString();
        // And MDL to module to MDL gives the same MDL value.
        EXPECT_EQ(describe(M::toMDLValue(context(), back)), describe(mdl));
    }
}

} // namespace
