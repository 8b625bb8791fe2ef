/*
 * Checks which parameter types the node parameter converters accept and what they do to a value:
 * leave it alone, drop it to null, or replace a file path by the name of a database element.
 * Converters are built over parameters of node 13 in the graph "tree", "map" being a texture
 * parameter and "fallback" one that no converter takes. A converter works on the caller's shared
 * pointer in place and reports through its return value whether it changed anything, so the tests
 * compare the outcome with an untouched original.
 */
#include "tests/export/EvaluationTestSupport.h"

#include "control/mdl/parameters/MDLParameterController.h"
#include "export/MDLNodeParameterConverter.h"
#include "mdl/wrapper/values/MDLData.h"

#include <functional>

namespace EvaluationTest {
namespace {

using namespace Dyx::MDLDataEvaluation;
using Zelk::IRay::Data;

class ParameterConverterTest : public EvaluationFixture
{
protected:
    void SetUp() override
    {
        EvaluationFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(loadEvaluation());
        tree = mdlController("tree");
        ASSERT_TRUE(tree);
    }

    // Looks the parameter up on node 13 at each call. An unknown name is not caught here, so tests
    // that go on to use the result assert on it first.
    std::shared_ptr<Dyx::MDLDataControl::MDLParameterController> parameter(const std::string& name) const
    {
        return node(tree, 13)->getParameterController(name);
    }

    MDLGraphController* tree = nullptr;
};

// Wraps a path as a texture value without judging it. The cases below pass an empty path, a
// package URL and a missing file, and leave it to the converter to tell them apart.
std::shared_ptr<Data> texture(const std::string& path)
{
    return std::make_shared<Zelk::IRay::MDLTextureReference>(Zelk::IRay::MDLTypeTextureReference::create(0), path);
}

TEST_F(ParameterConverterTest, OnlyResourceAndDistributionParametersConvert)
{
    const auto mapParameter = parameter("map");
    const auto fallbackParameter = parameter("fallback");
    ASSERT_TRUE(mapParameter && fallbackParameter);
    const auto map = mapParameter->getIRayType();
    const auto fallback = fallbackParameter->getIRayType();
    // canConvert is static and looks at the parameter's type only, so no converter or value is
    // needed to ask it.
    EXPECT_TRUE(MDLNodeParameterConverterTextureReference::canConvert(map));
    EXPECT_FALSE(MDLNodeParameterConverterLightProfileReference::canConvert(map));
    EXPECT_FALSE(MDLNodeParameterConverterBSDFMeasurementReference::canConvert(map));
    // Two converters accept the same texture parameter. They complement each other: one resolves
    // paths to elements, the other drops values that are empty.
    EXPECT_TRUE(MDLNodeParameterConverterSetDefaultValue::canConvert(map));
    // Lists the four converters in one loop because the expectation is the same for all of them:
    // an ordinary parameter is left to none.
    for (bool accepted : {MDLNodeParameterConverterTextureReference::canConvert(fallback),
                          MDLNodeParameterConverterLightProfileReference::canConvert(fallback),
                          MDLNodeParameterConverterBSDFMeasurementReference::canConvert(fallback),
                          MDLNodeParameterConverterSetDefaultValue::canConvert(fallback)})
        EXPECT_FALSE(accepted);
}

TEST_F(ParameterConverterTest, ReferencesResolveToElementsAndEmptyOnesAreDropped)
{
    const std::string data = VornikTest::dataDir();
    const std::string image = data + "/mdl/images/top_red_green.png";
    const std::string profile = data + "/mdl/root/grammar/profile.ies";
    using Make = std::function<std::unique_ptr<MDLNodeParameterConverter>()>;
    // Factories instead of ready converters: a case gets a converter of its own when its turn
    // comes, so no state can pass from one case to the next.
    const Make textureConverter = [this] {
        return std::make_unique<MDLNodeParameterConverterTextureReference>(context, nullptr, parameter("map"));
    };
    // Built over the texture parameter "map", although canConvert refuses that type for light
    // profiles. convert goes by the value it is given, so the light profile case still succeeds.
    const Make lightConverter = [this] {
        return std::make_unique<MDLNodeParameterConverterLightProfileReference>(context, nullptr, parameter("map"));
    };
    const Make defaultConverter = [this] {
        return std::make_unique<MDLNodeParameterConverterSetDefaultValue>(context, nullptr, parameter("map"));
    };
    // What becomes of the caller's pointer. Unchanged goes with a false result; Dropped, where the
    // pointer becomes null, and Renamed both go with true.
    enum Outcome { Unchanged, Dropped, Renamed };
    struct Case
    {
        const char* what;
        Make converter;
        std::shared_ptr<Data> value;
        bool result;
        Outcome outcome;
    };
    // The empty texture path appears twice on purpose: the texture converter refuses it and leaves
    // it as it is, and only the default converter drops it. In return, the default converter
    // leaves a path such as "a.png" alone even though no such file is looked for.
    const Case cases[] = {
        {"empty texture path", textureConverter, texture(""), false, Unchanged},
        {"empty texture path, then the default", defaultConverter, texture(""), true, Dropped},
        {"package resource", textureConverter, texture("pkg://evaluation/nothing"), false, Unchanged},
        {"missing file", textureConverter, texture(data + "/no_such.png"), false, Unchanged},
        {"image file", textureConverter, texture(image), true, Renamed},
        {"a colour for a texture", textureConverter, Zelk::IRay::MDLColor::create(1, 0, 0), false, Unchanged},
        {"a path is kept by the default", defaultConverter, texture("a.png"), false, Unchanged},
        {"light profile file", lightConverter,
         std::make_shared<Zelk::IRay::MDLLightProfileReference>(Zelk::IRay::MDLTypeLightProfileReference::create(), profile),
         true, Renamed},
        {"empty distribution function", defaultConverter,
         std::make_shared<Zelk::IRay::MDLBSDF>(Zelk::IRay::MDLTypeBSDF::create(), ""), true, Dropped},
    };
    for (const Case& c : cases) {
        const auto converter = c.converter();
        // convert may change or reset the pointer it gets. The clone keeps the value in the table
        // intact for the comparisons below.
        std::shared_ptr<Data> value = c.value->clone();
        EXPECT_EQ(converter->convert(value), c.result) << c.what;
        switch (c.outcome) {
        case Unchanged:
            // Guards the dereference in the next line; a fatal failure here ends the whole test,
            // including the remaining cases.
            ASSERT_TRUE(value) << c.what;
            EXPECT_EQ(value->toString(), c.value->toString()) << c.what;
            break;
        case Dropped:
            EXPECT_FALSE(value) << c.what;
            break;
        case Renamed:
            ASSERT_TRUE(value) << c.what;
            EXPECT_NE(value->toString(), c.value->toString()) << c.what << ": the database name replaces the path";
            // An empty text would also differ from the path, so the check above alone would accept
            // a reference that has lost its name.
            EXPECT_FALSE(value->toString().empty()) << c.what;
            break;
        }
    }
}

} // namespace
} // namespace EvaluationTest
