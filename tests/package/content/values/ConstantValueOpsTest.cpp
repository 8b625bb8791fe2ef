// Typed constant values: the two code-to-class correspondences, definedness, making,
// copying, and the readings of description defaults.

#include "package/content/values/ColorValue.h"
#include "package/content/values/ConstantValueMaking.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/descriptions/DescDefaultValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>

using namespace Zelk::QLMData;
using namespace Zelk::QLMData::Content;
using Zelk::Data::BaseObject;
using Zelk::Data::Color;
using Zelk::Data::Vec;

using I1 = Vec<int, 1>;
using I2 = Vec<int, 2>;
using I3 = Vec<int, 3>;
using I4 = Vec<int, 4>;
using F1 = Vec<float, 1>;
using F2 = Vec<float, 2>;
using F3 = Vec<float, 3>;
using F4 = Vec<float, 4>;

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// The class that a constant made under the creation correspondence has; null for none.
const std::type_info* createdClass(unsigned int code)
{
    return visitConstantType<const std::type_info*>(code, [](auto zero) -> const std::type_info* {
        std::unique_ptr<BaseObject> made(makeConstantValue(zero));
        return &typeid(*made);
    });
}

// The class that the copy correspondence accepts for a code; null for none.
const std::type_info* copiedClass(unsigned int code)
{
    return visitValueType<const std::type_info*>(
        code, [](auto zero) -> const std::type_info* { return &typeid(ConstantClass<decltype(zero)>); });
}

Desc::DescParameter description(unsigned int type, unsigned int flags, boost::any stored, const char* identifier = "p")
{
    Desc::DescParameter parameter;
    parameter.identifier = identifier;
    parameter.type = type;
    parameter.flags = flags;
    parameter.defaultValue = std::move(stored);
    return parameter;
}

} // namespace

TEST(ConstantValueTypes, CreationAndCopyCorrespondences)
{
    struct Case
    {
        unsigned int code;
        const std::type_info* created;
        const std::type_info* copied;
    };
    const Case cases[] = {
        {4, &typeid(ConstantValueBool), &typeid(ConstantValueBool)},
        {16, &typeid(ConstantValueInt1), &typeid(ConstantValueInt32)},
        {32, &typeid(ConstantValueInt2), &typeid(ConstantValueInt2)},
        {64, &typeid(ConstantValueInt3), &typeid(ConstantValueInt3)},
        {128, &typeid(ConstantValueInt4), &typeid(ConstantValueInt4)},
        {256, &typeid(ConstantValueFloat1), &typeid(ConstantValueFloat1)},
        {512, &typeid(ConstantValueFloat2), &typeid(ConstantValueFloat2)},
        {1024, &typeid(ConstantValueFloat3), &typeid(ConstantValueFloat3)},
        {2048, &typeid(ConstantValueFloat4), &typeid(ConstantValueFloat4)},
        {0x4000, &typeid(ConstantValueString), &typeid(ConstantValueString)},
        {0x8000, &typeid(ConstantValueString), &typeid(ConstantValueString)},
        {258, nullptr, &typeid(ConstantValueFloat1)},
        {4084, nullptr, &typeid(ConstantValueFloat1)},
        {2049, nullptr, &typeid(ConstantValueFloat4)},
        {2304, nullptr, &typeid(ConstantValueFloat4)},
        {2307, nullptr, &typeid(ConstantValueFloat4)},
        {0, nullptr, nullptr},
        {1, nullptr, nullptr},
        {2, nullptr, nullptr},
        {0x1000, nullptr, nullptr},
        {0x10000, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(createdClass(c.code), c.created) << c.code;
        EXPECT_EQ(copiedClass(c.code), c.copied) << c.code;
    }
}

TEST(ConstantValueTypes, DefinedExactlyWhenAComponentDiffersFromZero)
{
    auto defined = [](auto value) {
        std::unique_ptr<BaseObject> constant(makeConstantValue(value));
        return constant->isDefined();
    };
    EXPECT_FALSE(defined(I1{{0}}));
    EXPECT_TRUE(defined(I1{{-1}}));
    EXPECT_FALSE(defined(F2{{-0.0f, 0.0f}}));
    EXPECT_TRUE(defined(F2{{0.0f, notANumber}}));
    EXPECT_FALSE(defined(std::string()));
    EXPECT_FALSE(defined(false));
    EXPECT_TRUE(defined(F4{{0, 0, 0, 1}}));
}

TEST(ConstantValueTypes, EqualityComparesComponents)
{
    const std::unique_ptr<ConstantValueFloat3> stored(makeConstantValue(F3{{0.0f, 1, 2}}));
    EXPECT_TRUE(holdsValue<ConstantValueFloat3>(stored.get(), F3{{-0.0f, 1, 2}}));
    stored->setValueWithoutHistory(F3{{notANumber, 1, 2}});
    EXPECT_FALSE(holdsValue<ConstantValueFloat3>(stored.get(), F3{{notANumber, 1, 2}}));
    EXPECT_FALSE(holdsValue<ConstantValueFloat4>(stored.get(), F4{}));
}

TEST(ConstantValueMaking, FuncDataAndParametersHoldTheirValues)
{
    const std::unique_ptr<FuncData> data(makeFuncData("while", I1{{32}}));
    EXPECT_EQ(data->name.value(), "while");
    ASSERT_NE(data->constantValue.valueAs<ConstantValueInt1>(), nullptr);
    EXPECT_EQ(data->constantValue.valueAs<ConstantValueInt1>()->value()[0], 32);

    FilterParamsList list;
    const Desc::DescParameter text = description(0x4000, 0, {}, "label");
    Parameter* parameter = addConstantParameter(list, text, std::string("hello"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.itemAt(0), parameter);
    EXPECT_EQ(parameter->name.value(), "label");
    EXPECT_EQ(parameter->relativeTo.value(), 4294967295u);
    EXPECT_FALSE(parameter->relativeTo.isDefined());
    EXPECT_EQ(parameter->paramValue.valueAs<ConstantValueString>()->value(), "hello");
}

TEST(ConstantValueMaking, DefaultParametersApplyTheFlagsAndTheCreationClasses)
{
    FilterParamsList list;
    // INTEGER1 with an unsigned default: a I1, never a ConstantValueInt32.
    addDefaultConstantParameter(list, description(16, 0, 3u, "randomseed"));
    // The flag replaces the stored default.
    addDefaultConstantParameter(list, description(32, 0x20008, I2{{8, 8}}, "outputsize"));
    addDefaultConstantParameter(list, description(256, 0x40000, F1{{0.5f}}, "one"));
    // Composite codes make nothing.
    addDefaultConstantParameter(list, description(2304, 0, {}, "composite"));
    ASSERT_EQ(list.size(), 3u);

    const auto* seed = list.itemAt(0)->paramValue.valueAs<ConstantValueInt1>();
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->value()[0], 3);
    EXPECT_EQ(list.itemAt(0)->relativeTo.value(), 1u);
    const auto* size = list.itemAt(1)->paramValue.valueAs<ConstantValueInt2>();
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->value(), (I2{{0, 0}}));
    EXPECT_EQ(list.itemAt(2)->paramValue.valueAs<ConstantValueFloat1>()->value()[0], 1.0f);

    // A refused stored default throws before anything is made; earlier parameters stay.
    EXPECT_THROW(addDefaultConstantParameter(list, description(2048, 0, F3{})), boost::bad_any_cast);
    EXPECT_EQ(list.size(), 3u);
}

TEST(ConstantValueMaking, CloneFollowsTheCopyCorrespondence)
{
    const std::unique_ptr<BaseObject> int1(makeConstantValue(I1{{4}}));
    EXPECT_EQ(cloneConstantValue(16, int1.get()), nullptr);

    const std::unique_ptr<BaseObject> float1(makeConstantValue(F1{{0.25f}}));
    const std::unique_ptr<BaseObject> copy(cloneConstantValue(258, float1.get()));
    ASSERT_NE(dynamic_cast<ConstantValueFloat1*>(copy.get()), nullptr);
    EXPECT_NE(copy.get(), float1.get());
    EXPECT_EQ(static_cast<ConstantValueFloat1*>(copy.get())->value()[0], 0.25f);

    const std::unique_ptr<BaseObject> path(makeConstantValue(std::string("a/b.png")));
    const std::unique_ptr<BaseObject> pathCopy(cloneConstantValue(path.get(), 0x8000));
    ASSERT_NE(dynamic_cast<ConstantValueString*>(pathCopy.get()), nullptr);
    EXPECT_EQ(static_cast<ConstantValueString*>(pathCopy.get())->value(), "a/b.png");

    // A plain float is never produced or copied by code.
    ConstantValueFloat plain;
    plain.setValueWithoutHistory(2.0f);
    for (unsigned int code : {4u, 16u, 256u, 258u, 2048u, 0x4000u})
        EXPECT_EQ(cloneConstantValue(code, &plain), nullptr) << code;
    EXPECT_EQ(cloneConstantValue(16, nullptr), nullptr);
}

TEST(DescriptionDefaults, LenientReadings)
{
    EXPECT_FALSE(valueFromAny<bool>(description(4, 0, {})));
    EXPECT_EQ(valueFromAny<I3>(description(64, 0, {})), (I3{{0, 0, 0}}));
    EXPECT_EQ(valueFromAny<std::string>(description(0x4000, 0, {})), "");
    EXPECT_TRUE(valueFromAny<bool>(description(4, 0, I1{{3}})));
    EXPECT_FALSE(valueFromAny<bool>(description(4, 0, I1{{0}})));
    EXPECT_FALSE(valueFromAny<bool>(description(4, 0, F1{{1}})));
    EXPECT_EQ(valueFromAny<I1>(description(16, 0, 7u)), (I1{{7}}));
    EXPECT_EQ(valueFromAny<I1>(description(16, 0, I1{{2}})), (I1{{2}}));
    EXPECT_THROW(valueFromAny<I1>(description(16, 0, true)), boost::bad_any_cast);

    const Color<F4> colour{{{0.1f, 0.2f, 0.3f, 1.0f}}, 9, "spot"};
    EXPECT_EQ(valueFromAny<F4>(description(2048, 0, colour)), colour.value);
    EXPECT_THROW(valueFromAny<F3>(description(1024, 0, colour)), boost::bad_any_cast);
    EXPECT_THROW(valueFromAny<F4>(description(2048, 0, F2{})), boost::bad_any_cast);
    // The strict reading takes no neighbouring type.
    EXPECT_THROW(strictValueFromAny<I1>(description(16, 0, 7u)), boost::bad_any_cast);
    EXPECT_EQ(strictValueFromAny<unsigned int>(description(16, 0, 7u)), 7u);
}

TEST(DescriptionDefaults, FlagRule)
{
    using P = Desc::DescParameter;
    const Desc::DescParameter zero = description(512, 0x20000, F2{{3, 4}});
    EXPECT_EQ(P::getDefaultValue<F2>(true, zero), (F2{{0, 0}}));
    EXPECT_EQ(P::getDefaultValue<F2>(false, zero), (F2{{3, 4}}));
    EXPECT_FALSE(P::getDefaultValue<bool>(true, description(4, 0x20000, true)));

    const Desc::DescParameter one = description(0x4000, 0x40000, std::string("text"));
    EXPECT_EQ(P::getDefaultValue<std::string>(true, one), "");
    EXPECT_EQ(P::getDefaultValue<I4>(true, description(128, 0x40000, {})), (I4{{1, 1, 1, 1}}));
    EXPECT_TRUE(P::getDefaultValue<bool>(true, description(4, 0x40000, false)));
    EXPECT_EQ(P::getDefaultValue<F1>(true, description(256, 0x60000, {})), (F1{{0}}));

    // The neutral value hides a stored default of the wrong type; without flags it throws.
    const Desc::DescParameter wrong = description(256, 0x40000, std::string("x"));
    EXPECT_EQ(P::getDefaultValue<F1>(true, wrong), (F1{{1}}));
    EXPECT_THROW(P::getDefaultValue<F1>(false, wrong), boost::bad_any_cast);
}
