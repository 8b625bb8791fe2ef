// The table of a material's shader input values and the channel-order swaps.
#include "scene/materials/ShaderInputValue.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Zelk::SceneGraph;

TEST(ShaderInputValues, TheFirstValueOfANameStaysAndMissingNamesReadEmpty)
{
    ShaderInputValues values;
    // The lookup hands back a reference even for a name that was never set. The address check
    // further down shows that two different missing names share one object, so callers must treat
    // it as read-only.
    const ShaderInputValue& missing = values.getShaderInputValue("diffuseColor");
    EXPECT_FALSE(missing.constantValue || missing.texture || missing.uvScale || missing.textureOutput ||
                 missing.scaleBias);
    EXPECT_FALSE(missing.swapRedBlue);
    EXPECT_EQ(missing.encoding.colorSpace, 0);
    EXPECT_EQ(&values.getShaderInputValue("other"), &missing) << "one shared empty value";

    ShaderInputValue texture;
    texture.texture = SdfAssetPath("wood.png");
    texture.textureOutput = TextureOutput{TfToken("r"), SdfValueTypeName()};
    texture.scaleBias = TextureScaleBias{GfVec4f(2, 2, 2, 1), GfVec4f(-1, -1, -1, 0)};
    values.setShaderInputValue("roughness", texture);
    ShaderInputValue constant;
    constant.constantValue = VtValue(0.5f);
    // "roughness" already holds the texture value, so this call must change nothing: it neither
    // replaces nor merges. If it replaced the entry, the texture read below would have nothing to
    // dereference.
    values.setShaderInputValue("roughness", constant);
    values.setShaderInputValue("metallic", constant);
    EXPECT_TRUE(values.hasShaderInputValue("roughness"));
    EXPECT_FALSE(values.hasShaderInputValue("diffuseColor"));
    EXPECT_EQ(values.getShaderInputValue("roughness").texture->GetAssetPath(), "wood.png") << "the first value stays";
    EXPECT_EQ(values.getShaderInputValue("roughness").scaleBias->bias, GfVec4f(-1, -1, -1, 0));

    std::vector<std::string> names = values.getShaderInputNames();
    // Sorted first, so the check does not depend on the order in which the table lists its names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"metallic", "roughness"}));
    int visited = 0;
    // The visitor's result says whether to go on: ++visited gives 1, and 1 < 1 is false. With two
    // entries in the table, a walk that ignored the result would count 2.
    values.forAllShaderInputValues([&](const ShaderInputValues::Entry&) { return ++visited < 1; });
    EXPECT_EQ(visited, 1) << "the walk stops at the first false";
}

TEST(ShaderInputValues, RedAndBlueSwapOnlyBetweenDifferentOrders)
{
    EXPECT_EQ(swapRedBlue(GfVec4f(1, 2, 3, 4), 0, 1), GfVec4f(3, 2, 1, 4));
    EXPECT_EQ(swapRedBlue(GfVec4f(1, 2, 3, 4), 1, 1), GfVec4f(1, 2, 3, 4));
    // Names without red or blue map to themselves, and the others are listed in both directions.
    const std::pair<const char*, const char*> names[] = {{"r", "b"},       {"b", "r"},       {"rgb", "bgr"},
                                                         {"bgr", "rgb"},   {"rgba", "bgra"}, {"bgra", "rgba"},
                                                         {"g", "g"},       {"a", "a"},       {"result", "result"}};
    for (const auto& [from, to] : names) {
        EXPECT_EQ(swapRedBlueChannelName(TfToken(from), 0, 1), TfToken(to)) << from;
        EXPECT_EQ(swapRedBlueChannelName(TfToken(from), 1, 1), TfToken(from)) << from;
    }
}
