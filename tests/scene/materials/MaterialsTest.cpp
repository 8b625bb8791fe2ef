/*
 * Checks how module values become USD values and what the built-in shader descriptions hold. A
 * conversion keeps the element type and gives an empty VtValue for kinds without a counterpart, so
 * the tests ask for the held type or for emptiness. The shader table is indexed by material model:
 * 1 is the preview surface, 2 the standard material, and 0 an empty description that also answers
 * for an unknown model. Inputs are walked in list order, found by name, or named from a channel
 * number.
 */
#include "module/CompoundValues.h"
#include "module/TypeMeta.h"
#include "scene/materials/ModuleToUsdValue.h"
#include "scene/materials/PredefinedUSDShader.h"
#include "scene/usd/SceneTokens.h"

#include <gtest/gtest.h>

using namespace Zelk::SceneGraph;
using namespace Zelk::Module;

TEST(ModuleToUsdValues, KeepElementTypesAndRefuseKindsWithoutACounterpart)
{
    EXPECT_EQ(toVtValue(Value(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f))).Get<GfVec4f>(), GfVec4f(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_TRUE(toVtValue(Value(ColorRGB(1, 2, 3))).IsHolding<GfVec3f>());
    EXPECT_TRUE(toVtValue(Value(2.0)).IsHolding<double>()) << "no numeric conversion";
    EXPECT_TRUE(toVtValue(Value(2u)).IsHolding<unsigned int>());
    EXPECT_EQ(toVtValue(Value(std::array<int, 3>{1, 2, 3})).Get<GfVec3i>(), GfVec3i(1, 2, 3));
    EXPECT_EQ(toVtValue(Value(std::string("text"))).Get<std::string>(), "text");
    Matrix4d m;
    // Element 12 of the flat array is row 3, column 0 (12 = 3 * 4 + 0), so the elements are
    // carried over row by row without transposing.
    m.m[12] = 7.0;
    EXPECT_EQ(toVtValue(Value(m)).Get<GfMatrix4d>()[3][0], 7.0);
    // Only the double 4x4 matrix converts here; float matrices are refused rather than widened.
    EXPECT_TRUE(toVtValue(Value(Matrix4f())).IsEmpty());
    EXPECT_TRUE(toVtValue(Value(Matrix3f())).IsEmpty());
    EXPECT_TRUE(toVtValue(Value()).IsEmpty());
    EXPECT_TRUE(toVtValue(Value(std::array<bool, 2>{true, false})).IsEmpty());

    auto formats = std::make_shared<EnumDesc>("format");
    formats->addEntry("directx", 0);
    formats->addEntry("opengl", 1);
    // An enum converts to the name of the entry its index selects. With two entries the valid
    // indices are 0 and 1, so the 5 set below gives an empty value instead of reading past the
    // list.
    Enum e(formats, 1);
    EXPECT_EQ(toVtValue(Value(e)).Get<TfToken>().GetString(), "opengl");
    e.index = 5;
    EXPECT_TRUE(toVtValue(Value(e)).IsEmpty()) << "an index past the entries";

    // Both the asset's path and its resolved path have to survive the conversion.
    const Type assetType(KindCustom, 0, std::make_shared<Type::TypeMetaCustom<AssetPath>>(""));
    const Value asset(std::make_unique<Value::DataT<AssetPath>>(assetType, AssetPath{"a.png", "/abs/a.png"}));
    EXPECT_EQ(toVtValue(asset).Get<SdfAssetPath>(), SdfAssetPath("a.png", "/abs/a.png"));
    // The same kind with another payload and no meta data: being custom is not enough to be
    // converted.
    const Value otherCustom(std::make_unique<Value::DataT<OpaqueCustomValue>>(Type(KindCustom), OpaqueCustomValue{"x"}));
    EXPECT_TRUE(toVtValue(otherCustom).IsEmpty());
}

TEST(PredefinedShaders, TheTwoBuiltInDescriptions)
{
    const PredefinedUSDShader* table = getPredefinedUSDShaders();
    // The same address on both calls means the table is not rebuilt, so pointers to its entries
    // can be compared.
    EXPECT_EQ(table, getPredefinedUSDShaders());
    // The callback returns true to keep the walk going, so the names come out complete and in list
    // order.
    auto namesOf = [](const PredefinedUSDShader& shader) {
        std::vector<std::string> names;
        shader.forAllShaderInputDescs([&](const TfToken& name, const PredefinedUSDShader::ShaderInputDesc&) {
            names.push_back(name.GetString());
            return true;
        });
        return names;
    };
    const std::vector<std::string> preview = namesOf(table[1]);
    const std::vector<std::string> standard = namesOf(table[2]);
    // The sizes are asserted because the checks below index up to 41 and read the front and back.
    ASSERT_EQ(preview.size(), 15u);
    ASSERT_EQ(standard.size(), 42u);
    EXPECT_TRUE(namesOf(table[0]).empty());
    EXPECT_EQ(preview.front(), "diffuseColor");
    EXPECT_EQ(preview.back(), "is_directx_normal");
    EXPECT_EQ(standard[40], "is_directx_normal");
    EXPECT_EQ(standard[41], "is_directx_coat_normal");

    // Channel numbers belong to one model: 15 names an input of the standard material only and 1
    // one of the preview surface only. The other model answers with an empty token.
    EXPECT_EQ(table[2].getShaderInputName(15).GetString(), "baseColor");
    EXPECT_TRUE(table[1].getShaderInputName(15).IsEmpty());
    EXPECT_TRUE(table[2].getShaderInputName(1).IsEmpty());
    EXPECT_EQ(table[1].getShaderInputName(1).GetString(), "diffuseColor");

    // The checks inside the callback run only for inputs with a widget, so the count is needed to
    // notice when there is none.
    int widgets = 0;
    table[2].forAllShaderInputDescs([&](const TfToken& name, const PredefinedUSDShader::ShaderInputDesc& d) {
        if (d.widgetDesc) {
            ++widgets;
            EXPECT_EQ(name.GetString(), "ambientOcclusion");
            EXPECT_EQ(d.widgetDesc->getName(), "color_lum_float");
        }
        return true;
    });
    EXPECT_EQ(widgets, 1);

    for (const PredefinedUSDShader* shader : {&table[1], &table[2]}) {
        const auto& normal = shader->getShaderInputDesc(TfToken("normal"));
        // Asserted because the encoding is dereferenced next.
        ASSERT_TRUE(normal.encoding.normalEncoding);
        EXPECT_EQ(normal.encoding.normalEncoding->range, 1);
        EXPECT_EQ(normal.encoding.normalEncoding->yAxis, 1);
        EXPECT_EQ(normal.valueSpaceList, getNormalMapFormatValueSpaces());
        EXPECT_EQ(normal.valueSpaceProperty, "is_directx_normal");
    }

    // This flag is an input of its own that points back to "normal" and carries a hidden boolean
    // property, true by default.
    const auto& extra = table[2].getShaderInputDesc(TfToken("is_directx_normal"));
    EXPECT_EQ(extra.channel, 0);
    EXPECT_EQ(extra.label, "DirectX Normal");
    EXPECT_TRUE(extra.description.empty());
    EXPECT_EQ(extra.groupId, "surface_detail");
    EXPECT_EQ(extra.linkedInput.GetString(), "normal");
    EXPECT_EQ(extra.linkKind, 1);
    ASSERT_TRUE(extra.hasPropertyDesc());
    EXPECT_EQ(extra.propertyDesc->type, Type(KindBool));
    EXPECT_EQ(extra.propertyDesc->defaultValue, Value(true));
    EXPECT_FALSE(isVisible(extra.propertyDesc->annotations.entries));

    // The link read from the other side, from an input to the flags that depend on it. A name
    // without links gives an empty list.
    const auto& coatLinked = table[2].getLinkedPropertyDescs(TfToken("coatNormal"));
    ASSERT_EQ(coatLinked.size(), 1u);
    EXPECT_EQ(coatLinked[0]->name, "is_directx_coat_normal");
    EXPECT_TRUE(table[1].getLinkedPropertyDescs(TfToken("coatNormal")).empty());
    EXPECT_EQ(getAnnotation(table[1].getAnnotations().entries, "description"), "Preview surface specification.");
    EXPECT_TRUE(table[0].getAnnotations().entries.empty());
    EXPECT_EQ(table[1].getShaderInputDesc(TfToken("clearcoat")).description,
              "Second specular lobe amount.<br>The color is white.");
}

TEST(PredefinedShaders, ModelsIdsAndAssembly)
{
    EXPECT_EQ(getShaderIdOfMaterialModel(1).GetString(), "UsdPreviewSurface");
    EXPECT_EQ(getShaderIdOfMaterialModel(2), SceneGraphTokens->OstrellStandardMaterial_4_0);
    EXPECT_TRUE(getShaderIdOfMaterialModel(0).IsEmpty());
    EXPECT_TRUE(getShaderIdOfMaterialModel(3).IsEmpty());
    EXPECT_EQ(getMaterialModelPreferenceOrder(), (std::vector<int>{2, 1}));
    const PredefinedUSDShader* table = getPredefinedUSDShaders();
    // Model 3 lies past the last entry used here and falls back to entry 0 instead of being used
    // as an index.
    EXPECT_EQ(&getPredefinedUSDShaderOfMaterialModel(table, 3), &table[0]);
    EXPECT_EQ(&getPredefinedUSDShaderOfMaterialModel(table, 2), &table[2]);

    PredefinedUSDShader::ShaderInputDescList list;
    addShaderInputDesc(list, "a", PredefinedUSDShader::ShaderInputDesc(3, {"g", "G"}, "first", "", nullptr, "", {}, nullptr));
    // Adding a name again extends the order but does not replace the stored description, so the
    // walk meets "a" twice and finds "first" both times.
    addShaderInputDesc(list, "a", PredefinedUSDShader::ShaderInputDesc(4, {"g", "G"}, "second", "", nullptr, "", {}, nullptr));
    const PredefinedUSDShader shader(7, std::move(list), {});
    std::vector<std::string> labels;
    shader.forAllShaderInputDescs([&](const TfToken&, const PredefinedUSDShader::ShaderInputDesc& d) {
        labels.push_back(d.label);
        return true;
    });
    EXPECT_EQ(labels, (std::vector<std::string>{"first", "first"})) << "the first description, listed twice";
    int calls = 0;
    shader.forAllShaderInputDescs([&](const TfToken&, const PredefinedUSDShader::ShaderInputDesc&) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
    // An unknown name gives a default description and no error. Its channel 0 is also that of
    // "is_directx_normal", so the channel alone does not tell whether a name exists.
    EXPECT_EQ(shader.getShaderInputDesc(TfToken("zzz")).channel, 0);
    EXPECT_FALSE(shader.hasShaderInputPropertyDesc(TfToken("zzz")));
}
