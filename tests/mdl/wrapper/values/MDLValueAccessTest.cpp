/*
 * Checks typed access to enum, vector, matrix and colour values, without reading them from text.
 * Setters return whether they took the input, and a refused enum setter leaves the old value.
 * Numeric readers return an optional that is empty when the component type does not match.
 */
#include "mdl/wrapper/values/MDLData.h"

#include <gtest/gtest.h>

namespace {

using namespace Zelk::IRay;

TEST(MDLValueAccess, EnumSettersAndReaders)
{
    // The codes 0 and 5 differ from the positions 0 and 1, so mixing up code and index would show.
    const auto type = std::make_shared<MDLTypeEnum>(
        "::m::e", std::vector<MDLTypeEnum::Enumerator>{{"a", "a", 0, 0}, {"b", "b", 5, 1}}, MDLTypeEnum::UserDefined);
    const auto value = MDLEnum::create(type);
    EXPECT_TRUE(value->setValueByName("b"));
    EXPECT_EQ(value->getValue(), 5);
    // Starts as true so that the reader has to clear it.
    bool error = true;
    EXPECT_EQ(value->getValueIndex(&error), 1u);
    EXPECT_FALSE(error);
    EXPECT_EQ(value->getValueName(nullptr), "b");
    // Refused in turn: an index past the end, a name in the wrong case and an unknown code.
    EXPECT_FALSE(value->setValueByIndex(2));
    EXPECT_FALSE(value->setValueByName("B"));
    EXPECT_FALSE(value->setValue(3));
    EXPECT_EQ(value->getValue(), 5);
    EXPECT_TRUE(value->setValueByIndex(0));
    EXPECT_EQ(value->toString(), "0");
}

TEST(MDLValueAccess, VectorAndMatrixNumbers)
{
    const auto vector = MDLVector::createFloat(3);
    ASSERT_TRUE(vector->setValues(std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(vector->toString(), "1;2;3");
    EXPECT_EQ(vector->getType()->getName(), "mdl::float3");
    EXPECT_EQ(vector->getValues<float>(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(vector->getValues<double>(), std::nullopt) << "a float vector holds no doubles";
    // A vector of strings has no components at all.
    EXPECT_EQ(MDLVector::create(MDLTypeVector::create(MDLTypeString::create(), 2))->getValues<float>(), std::nullopt);

    const auto matrix = MDLMatrix::createFloat(3, 2);
    ASSERT_TRUE(matrix);
    EXPECT_EQ(matrix->getCount(), 6u);
    ASSERT_TRUE(matrix->setValues(std::vector<float>{0, 1, 2, 3, 4, 5}));
    // Components lie column after column. With 2 rows, column 2, row 1 is 2 * 2 + 1 = 5, the last
    // one.
    EXPECT_EQ(matrix->getComponent(2 * matrix->getRows() + 1)->toString(), "5"); // column 2, row 1
    EXPECT_FALSE(MDLMatrix::createDouble(5, 2));
}

TEST(MDLValueAccess, ColourEncodings)
{
    const auto colour = MDLColor::create(0.0f, 0.5f, 1.0f);
    const std::vector<float> srgb = colour->toSRGB();
    // The sRGB curve gives 1.055 * 0.5^(1/2.4) - 0.055, about 0.7354.
    EXPECT_NEAR(srgb[1], 0.7354f, 1e-4f);
    EXPECT_NEAR(srgb[2], 1.0f, 1e-6f);
    const auto back = std::make_shared<MDLColor>(MDLTypeColor::create(), srgb)->toLinear();
    EXPECT_NEAR(back[1], 0.5f, 1e-5f);
    EXPECT_EQ(colour->toString(), "0;0.5;1") << "conversions leave the colour as it is";

    const auto rgba = std::make_shared<MDLColor>(MDLTypeColor::create(), std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(rgba->toSRGB()[3], 0.5f) << "alpha is copied";
    // A reset also drops the alpha, from four components to three.
    rgba->reset();
    EXPECT_EQ(rgba->getComponents().size(), 3u);
}

} // namespace
