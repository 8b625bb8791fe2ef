/*
 * Exercises the evaluators of graph nodes that carry textures, light profiles and measured BSDFs,
 * using the graphs of textured.qlm. The tests fetch an evaluator by graph name and node uid,
 * compare the resource it holds with the reference it evaluates to, then write operands through
 * the parameter controllers or replace an image on disk and watch what the evaluator reports. Node
 * 99 is the material at the root of a graph, and its definition instance shows what arrived
 * downstream. That root has to be waited for before its instance is read.
 */
#include "tests/export/resources/ResourceGraphsFixture.h"

#include "control/mdl/parameters/MDLParameterController.h"
#include "export/MDLGraphNodeEvaluatorBSDFMeasurement.h"
#include "export/MDLGraphNodeEvaluatorInstance.h"
#include "export/MDLGraphNodeEvaluatorLightProfile.h"
#include "export/MDLGraphNodeEvaluatorTexture2d.h"
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/resources/LightProfile.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/resources/Texture.h"
#include "tests/core/watchers/WatchTestSupport.h"
#include "tests/export/resources/TexturePixels.h"

using namespace EvaluationTest;

namespace ResourceGraphsTest {
namespace {

using namespace Dyx::MDLDataEvaluation;

class ResourceEvaluators : public ResourceGraphsFixture
{
protected:
    void SetUp() override
    {
        ResourceGraphsFixture::SetUp();
        // A failed ASSERT returns only from the function it stands in, so a failure inside the
        // base SetUp has to be asked for here, before a package is opened on a half-made fixture.
        if (HasFatalFailure())
            return;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may rely on
        // the package being loaded.
        ASSERT_TRUE(open(QStringLiteral("textured.qlm")));
    }

    std::shared_ptr<MDLGraphNodeEvaluator> evaluatorOf(const char* graph, unsigned int uid)
    {
        MDLGraphController* controller = mdlController(graph);
        // An unknown graph gives a null evaluator rather than a lookup on a null controller, which
        // lets the callers report it with their own assertions.
        return controller ? evaluator(controller, uid) : nullptr;
    }

    // Writes a new stored value into a node's operand, as an edit in the program would.
    bool edit(const char* graph, unsigned int uid, const std::string& operand,
              const std::function<void(Zelk::IRay::Data&)>& change)
    {
        // The graph and the node must exist, as the node is dereferenced at once. An operand
        // without a parameter or without data is answered with false instead.
        const auto parameter = node(mdlController(graph), uid)->getParameterController(operand);
        const auto value = parameter ? parameter->createIRayData() : nullptr;
        if (!value)
            return false;
        change(*value);
        // The changed data goes back through the controller, because evaluators are expected to
        // react to this write and not to the change made on the data alone.
        return parameter->setValue(value, false);
    }

    static std::string referenceName(const std::shared_ptr<Zelk::IRay::Data>& value)
    {
        const auto* reference = dynamic_cast<const Zelk::IRay::MDLReference*>(value.get());
        return reference ? reference->getText() : "<none>";
    }
};

// Wraps the type test in a plain function, so that one table column can hold a pointer for each
// expected class. Classes derived from T pass as well, and a null evaluator gives false.
template <class T>
bool is(MDLGraphNodeEvaluator* evaluator)
{
    return dynamic_cast<T*>(evaluator) != nullptr;
}

TEST_F(ResourceEvaluators, ResourceNodesGetTheEvaluatorOfTheirKindAndForm)
{
    struct Case
    {
        const char* graph;
        unsigned int uid;
        bool (*accepts)(MDLGraphNodeEvaluator*);
    };
    // Each resource kind appears once as a constant and once as a constructor call, since the two
    // forms have evaluators of their own. The last row is the material node, which gets the
    // instance evaluator.
    const Case cases[] = {
        {"texture_constant", 1, &is<MDLGraphNodeEvaluatorTexture2dConstant>},
        {"texture_call", 1, &is<MDLGraphNodeEvaluatorTexture2dConstructorFunction>},
        {"lit_constants", 1, &is<MDLGraphNodeEvaluatorLightProfileConstant>},
        {"lit_constants", 2, &is<MDLGraphNodeEvaluatorBSDFMeasurementConstant>},
        {"lit_calls", 1, &is<MDLGraphNodeEvaluatorLightProfileConstructorFunction>},
        {"lit_calls", 2, &is<MDLGraphNodeEvaluatorBSDFMeasurementConstructorFunction>},
        {"texture_constant", 99, &is<MDLGraphNodeEvaluatorInstance>},
    };
    for (const Case& c : cases) {
        const auto evaluator = evaluatorOf(c.graph, c.uid);
        // The null test comes first, so a missing evaluator fails its own row and the remaining
        // rows still run.
        EXPECT_TRUE(evaluator && c.accepts(evaluator.get())) << c.graph << " " << c.uid;
    }
}

TEST_F(ResourceEvaluators, TextureCallsFollowTheirGammaAndIgnoreValuesWrittenAgain)
{
    const auto evaluator = evaluatorOf("texture_call", 1);
    auto* texture = dynamic_cast<MDLGraphNodeEvaluatorTexture2d*>(evaluator.get());
    ASSERT_TRUE(texture && texture->getTexture());
    EXPECT_EQ(texture->getTexture()->getGamma(), 2.2f);
    const auto value = evaluator->evaluate(0);
    ASSERT_TRUE(dynamic_cast<Zelk::IRay::MDLTextureReference*>(value.get()));
    EXPECT_EQ(referenceName(value), texture->getTexture()->getDBName());
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name has this prefix.
    EXPECT_EQ(referenceName(value).rfind("texture_", 0), 0u);

    // Counting starts after the first evaluation, so only what the following writes cause is
    // counted.
    const auto changes = countOutputChanges(evaluator);
    // Holding the shared pointer keeps the first texture alive. Its address cannot be reused by a
    // later texture, which the comparison after the gamma edits depends on.
    const auto held = texture->getTexture();
    // The write is accepted with true even though the name is the one already in place; accepting
    // a value and reporting a change are separate things.
    EXPECT_TRUE(evaluator->setInputValue("name", Zelk::IRay::MDLString::create("pkg:///corners")));
    EXPECT_TRUE(evaluator->setInputValue("name", Zelk::IRay::MDLString::create("pkg:///corners")));
    EXPECT_EQ(texture->getTexture(), held); // same image, same gamma: the texture stays
    EXPECT_EQ(*changes, 0);

    // gamma_default leaves the gamma of the resource's declared colour space (sRGB).
    for (const auto& [mode, gamma] : {std::pair{"gamma_linear", 1.0f}, std::pair{"gamma_default", 2.2f}}) {
        // The mode is copied into a std::string by an init capture, since C++17 does not let a
        // lambda capture a structured binding by name.
        ASSERT_TRUE(edit("texture_call", 1, "gamma", [mode = std::string(mode)](Zelk::IRay::Data& data) {
            // The cast to a reference throws std::bad_cast if the operand is not an enum. A failed
            // ASSERT here leaves only the lambda, and edit would still go on to write the value.
            ASSERT_TRUE(dynamic_cast<Zelk::IRay::MDLEnum&>(data).setValueByName(mode));
        }));
        EXPECT_EQ(texture->getTexture()->getGamma(), gamma) << mode;
    }
    // Two gamma edits give at least two reports; the bound is open upwards because one edit may
    // report more than once.
    EXPECT_GE(*changes, 2);
    // The gamma is back at 2.2 after passing through 1.0, yet the texture is a new object and not
    // the first one.
    EXPECT_NE(texture->getTexture(), held);

    // A name that resolves to nothing: no texture, no value.
    ASSERT_TRUE(edit("texture_call", 1, "name", [](Zelk::IRay::Data& data) { data.fromString("maps/none.png"); }));
    EXPECT_FALSE(texture->getTexture());
    EXPECT_FALSE(evaluator->evaluate(0));
}

TEST_F(ResourceEvaluators, LightProfileAndMeasurementCallsNameTheirElementsOrNothing)
{
    const auto profile = evaluatorOf("lit_calls", 1);
    const auto measurement = evaluatorOf("lit_calls", 2);
    ASSERT_TRUE(profile && measurement);
    auto* profileEvaluator = dynamic_cast<MDLGraphNodeEvaluatorLightProfile*>(profile.get());
    auto* measurementEvaluator = dynamic_cast<MDLGraphNodeEvaluatorBSDFMeasurement*>(measurement.get());
    ASSERT_TRUE(profileEvaluator->getLightProfile() && measurementEvaluator->getBSDFMeasurement());
    // The temporary returned by evaluate lives until the end of the full expression, so the raw
    // pointer taken from it is valid for the cast.
    EXPECT_TRUE(dynamic_cast<Zelk::IRay::MDLLightProfileReference*>(profile->evaluate(0).get()));
    EXPECT_EQ(referenceName(profile->evaluate(0)), profileEvaluator->getLightProfile()->getDBName());
    EXPECT_TRUE(dynamic_cast<Zelk::IRay::MDLBSDFMeasurementReference*>(measurement->evaluate(0).get()));
    EXPECT_EQ(referenceName(measurement->evaluate(0)), measurementEvaluator->getBSDFMeasurement()->getDBName());

    // A file that is not there: a reference all the same, naming nothing; every write reports.
    const auto changes = countOutputChanges(profile);
    ASSERT_TRUE(edit("lit_calls", 1, "name", [](Zelk::IRay::Data& data) { data.fromString("maps/none.ies"); }));
    EXPECT_FALSE(profileEvaluator->getLightProfile());
    const auto empty = profile->evaluate(0);
    ASSERT_TRUE(dynamic_cast<Zelk::IRay::MDLLightProfileReference*>(empty.get()));
    EXPECT_EQ(referenceName(empty), "");
    EXPECT_GE(*changes, 1);
}

TEST_F(ResourceEvaluators, MaterialsReceiveTheResourcesOfConstantsCallsAndOperands)
{
    // Every form reaches the root material as a runtime element, never as the package URL.
    struct Case
    {
        const char* graph;
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {"texture_constant", {"map"}}, {"texture_call", {"map"}}, {"texture_operand", {"map"}},
        {"file_texture", {"map"}}, {"linked_name", {"map"}},
        {"lit_constants", {"profile", "measurement"}}, {"lit_calls", {"profile", "measurement"}},
        {"resourced", {"map", "profile", "measurement"}},
    };
    for (const Case& c : cases) {
        const auto root = evaluatorOf(c.graph, 99);
        ASSERT_TRUE(root) << c.graph;
        // The instance is read only after the evaluation has finished.
        wait(root);
        const auto instance = root->getDefinitionInstance("output");
        ASSERT_TRUE(instance) << c.graph;
        for (const std::string& name : c.parameters) {
            const std::string argument = EvaluationFixture::argument(instance, name);
            EXPECT_NE(argument, "<none>") << c.graph << " " << name;
            EXPECT_NE(argument, "") << c.graph << " " << name;
            EXPECT_EQ(argument.find("pkg://"), std::string::npos) << c.graph << " " << name << ": " << argument;
        }
    }
    EXPECT_TRUE(log->warnings.isEmpty()) << log->warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ResourceEvaluators, APackageImageEditedOnDiskRebuildsTheTexture)
{
    const auto evaluator = evaluatorOf("texture_constant", 1);
    auto* texture = dynamic_cast<MDLGraphNodeEvaluatorTexture2d*>(evaluator.get());
    ASSERT_TRUE(texture && texture->getTexture());
    // Kept so that the old and new textures exist side by side and can be told apart by pointer.
    const auto before = texture->getTexture();
    EXPECT_EQ(pixel(before, 0, 0), (Rgb{255, 0, 0}));
    const auto changes = countOutputChanges(evaluator);
    const auto root = evaluatorOf("texture_constant", 99);
    ASSERT_TRUE(root);
    wait(root);
    // The name is stored as text, to be compared later with whatever instance the root holds after
    // the edit.
    const std::string mapBefore = EvaluationFixture::argument(root->getDefinitionInstance("output"), "map");

    // Let the resolver set up its file watches before the file changes.
    VornikTest::settle(100);
    ASSERT_TRUE(replaceFile(QStringLiteral("maps/corners.png"), QStringLiteral("maps/corners_edited.png")));
    // Waits for the evaluator's own report, since the file change arrives asynchronously.
    ASSERT_TRUE(VornikTest::waitFor([&] { return *changes > 0; })) << "the edit was not noticed";
    ASSERT_TRUE(texture->getTexture());
    EXPECT_NE(texture->getTexture(), before);
    // The top left pixel turns from red to yellow while the top right one stays green, which tells
    // the edited image from a wrongly read one.
    EXPECT_EQ(pixel(texture->getTexture(), 0, 0), (Rgb{255, 255, 0}));
    EXPECT_EQ(pixel(texture->getTexture(), 3, 0), (Rgb{0, 255, 0}));
    ASSERT_TRUE(texture->getSurface());
    // The material downstream takes a texture of the new pixels.
    ASSERT_TRUE(VornikTest::waitFor([&] {
        // Neither condition is enough alone: the root can be idle before the change has reached
        // it. Asking for pending work first also avoids reading the instance in the middle of an
        // evaluation.
        return !root->isEvaluationPending() &&
               EvaluationFixture::argument(root->getDefinitionInstance("output"), "map") != mapBefore;
    })) << mapBefore;
}

} // namespace
} // namespace ResourceGraphsTest
