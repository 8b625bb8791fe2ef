// Rendered outputs of a QLM graph instance as MDL calls in the runtime's database: the file
// texture and normal texture chains, images and their gamma, values, and the node's texture
// parameters applied to every output.

#include "tests/export/EvaluationTestSupport.h"

#include "image/surfaces/CachedSurface.h"
#include "export/IRayFunction.h"
#include "export/MDLGraphNodeEvaluatorBase.h"
#include "export/QLMGraphNodeTextureParameters.h"
#include "export/QLMGraphOutputData.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/MDLNames.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/resources/Texture.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "control/module/UndoableModification.h"

#include <QDir>

#include <array>
#include <cstring>

using namespace Dyx::MDLData::Content;

namespace EvaluationTest {
namespace {

using namespace Dyx::MDLDataEvaluation;
using Dyx::DataRendering::EngineEvents::OutputCompleted;
namespace Names = Zelk::IRay::MDLNames;

// The runtime searches the program's own MDL modules (the tangent-space plug-in lookup).
class QLMGraphOutputDataTest : public EvaluationFixture
{
protected:
    // absoluteFilePath keeps the ".." parts and cleanPath folds them: a data directory
    // /p/tests/data gives /p/resources/view3d/iray.
    std::string mdlRoot() const override
    {
        return QDir::cleanPath(QDir(QString::fromStdString(VornikTest::dataDir()))
                                   .absoluteFilePath(QStringLiteral("../../resources/view3d/iray")))
            .toStdString();
    }

    Zelk::IRay::Context* sdk() const { return context->sdkContext; }

    // A rendered 4 x 4 image of that format, its bytes set to fill.
    static OutputCompleted rendered(Zelk::Surfaces::SurfaceFormat format, unsigned char fill = 0x80)
    {
        auto surface = std::make_shared<Zelk::Surfaces::Surface>(Zelk::Surfaces::SurfaceDesc(4, 4, format), 64);
        // Fills the whole buffer, so no test depends on uninitialised pixels. The float format is
        // used with fill 0, which makes every channel 0.0.
        std::memset(surface->pixels, fill, surface->getByteSize());
        OutputCompleted output;
        output.uid = 7;
        output.value = std::make_shared<Zelk::Image::Core::CachedSurface>(nullptr, surface);
        return output;
    }
    // Linear gamma is the default here, so tests about chains and names need to choose the kind
    // alone.
    std::shared_ptr<QLMGraphOutputData> image(int kind, int gammaMode = QLMGraphOutputData::GammaLinear) const
    {
        return std::make_shared<QLMGraphOutputData>(sdk(), rendered(Zelk::Surfaces::PF_RGBA8), gammaMode, kind);
    }

    static std::string argument(const IRayFunction* function, const std::string& name)
    {
        const auto instance = function && function->getCall() ? function->getCall()->getMaterialInstance() : nullptr;
        const std::shared_ptr<Zelk::IRay::Data> value = instance ? instance->getParameterValue(name) : nullptr;
        return value ? value->toString() : "<none>";
    }
    // The signature is cut off the database name, so the result can be compared with a plain
    // definition name whatever the parameter types are.
    static std::string definition(const IRayFunction* function)
    {
        return function && function->getCall() && function->getCall()->getDefinition()
                   ? Zelk::IRay::getDBNameWithoutSignature(function->getCall()->getDefinition()->getDBName())
                   : "<none>";
    }
    // Answers null when the output has no function or one that is no texture lookup. The pointer
    // is borrowed from the output, which must outlive it.
    static IRayTextureFunction* lookup(const QLMGraphOutputData& output)
    {
        return dynamic_cast<IRayTextureFunction*>(output.getFunction().get());
    }
};

TEST_F(QLMGraphOutputDataTest, ImageOutputsBecomeTextureLookupChains)
{
    struct Case
    {
        int kind;
        std::string lookup;
        // An empty selector means that the lookup call itself is the output's value, as for
        // normals.
        std::string selector;
    };
    const Case cases[] = {
        {QLMGraphOutputData::Color, Names::fileTexture, Names::textureReturnTint},
        {QLMGraphOutputData::Grey, Names::fileTexture, Names::textureReturnMono},
        {QLMGraphOutputData::Normal, Names::tangentSpaceNormalTexture, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto output = image(c.kind);
        IRayTextureFunction* texture = lookup(*output);
        ASSERT_TRUE(texture);
        EXPECT_EQ(definition(texture), c.lookup);
        // The wrapper class follows the kind: the normal output gets the tangent-space class,
        // colour and grey the file texture class, and neither passes as the other.
        EXPECT_EQ(dynamic_cast<IRayFileTexture*>(texture) != nullptr, c.kind != QLMGraphOutputData::Normal);
        EXPECT_EQ(dynamic_cast<IRayTangentSpaceNormal*>(texture) != nullptr, c.kind == QLMGraphOutputData::Normal);

        // rotation_translation_scale -> transform_coordinate -> lookup -> selector.
        EXPECT_EQ(definition(texture->getCoordinate().get()), Names::transformCoordinate);
        EXPECT_EQ(definition(texture->getRotationTranslationScale().get()), Names::rotationTranslationScale);
        // A connection is proved by name: the argument must read as the database name of the call
        // one step up the chain.
        EXPECT_EQ(argument(texture->getCoordinate().get(), "transform"), texture->getRotationTranslationScale()->getDBName());
        EXPECT_EQ(argument(texture, "uvw"), texture->getCoordinate()->getDBName());
        EXPECT_EQ(argument(texture, "texture"), output->getTexture()->getDBName());
        // Tiling and scale both start at 1, so the product is 1 on each axis.
        EXPECT_EQ(argument(texture->getRotationTranslationScale().get(), "scaling"), "1;1;1");
        if (c.selector.empty()) {
            EXPECT_FALSE(output->getSelector());
            EXPECT_EQ(callName(output->getValue()), texture->getDBName());
            EXPECT_EQ(argument(texture, "flip_tangent_u"), "false");
            // A normal output starts with V flipped even before node parameters are applied.
            // Applying settings without $directx_normal sets the flag to false, as
            // NodeParametersReachEveryOutput checks.
            EXPECT_EQ(argument(texture, "flip_tangent_v"), "true");
        } else {
            // The expected name is stripped in the same way as definition() strips the actual one,
            // so a signature in the constant makes no difference.
            EXPECT_EQ(definition(output->getSelector().get()), Zelk::IRay::getDBNameWithoutSignature(c.selector));
            EXPECT_EQ(argument(output->getSelector().get(), "s"), texture->getDBName());
            EXPECT_EQ(callName(output->getValue()), output->getSelector()->getDBName());
            // The enum argument reads as its number, and 1 is mono_average.
            EXPECT_EQ(argument(texture, "mono_source"), "1") << "mono_average";
        }
        ASSERT_TRUE(output->getImage());
        EXPECT_EQ(output->getTexture()->getImage(), output->getImage());
        EXPECT_TRUE(output->getImage()->getCanvas());
        // What getValue() answers for an image is a reference to a call. The plain MDL value stays
        // empty, and the rendered surface is handed back through getModuleValue().
        EXPECT_FALSE(output->getMDLValue());
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Zelk::Image::Core::CachedSurface>>(output->getModuleValue()));
    }
}

// Both outputs come from rendered() with uid 7, so the uid alone can't keep their names apart. A
// shared name would make two outputs meet in one database entry.
TEST_F(QLMGraphOutputDataTest, ImagesGetDistinctNamesFromTheOutputPrefix)
{
    const auto first = image(QLMGraphOutputData::Color);
    const auto second = image(QLMGraphOutputData::Normal);
    ASSERT_TRUE(first->getImage() && second->getImage());
    // rfind with position 0 tries the match at the start alone, so a result of 0 means that the
    // name begins with the prefix.
    EXPECT_EQ(first->getImage()->getDBName().rfind(Names::qlmGraphOutputImagePrefix, 0), 0u) << first->getImage()->getDBName();
    EXPECT_EQ(second->getImage()->getDBName().rfind(Names::qlmGraphOutputImagePrefix, 0), 0u);
    EXPECT_NE(first->getImage()->getDBName(), second->getImage()->getDBName());
    EXPECT_NE(first->getTexture()->getDBName(), second->getTexture()->getDBName());
}

TEST_F(QLMGraphOutputDataTest, GammaModeSetsTheTexturesGamma)
{
    // The gamma of a texture nobody has configured is read from the runtime and not written down
    // as a number, so the undetermined case compares with whatever the runtime gives a new
    // texture.
    const float untouched = Zelk::IRay::Texture::create(sdk(), std::make_shared<Zelk::IRay::Image>(sdk(), "gamma_probe"))->getGamma();
    const std::pair<int, float> cases[] = {{QLMGraphOutputData::GammaDefault, 0.0f},
                                           {QLMGraphOutputData::GammaSRGB, 2.2f},
                                           {QLMGraphOutputData::GammaLinear, 1.0f},
                                           {QLMGraphOutputData::GammaUndetermined, untouched}};
    for (const auto& [mode, gamma] : cases) {
        SCOPED_TRACE(mode);
        const auto output = image(QLMGraphOutputData::Color, mode);
        ASSERT_TRUE(output->getTexture());
        EXPECT_FLOAT_EQ(output->getTexture()->getGamma(), gamma);
    }

    // A later change (the output's colour space changed) reaches the texture; undetermined
    // leaves the gamma it has.
    const auto output = image(QLMGraphOutputData::Grey, QLMGraphOutputData::GammaLinear);
    EXPECT_TRUE(output->setGammaMode(QLMGraphOutputData::GammaSRGB));
    EXPECT_FLOAT_EQ(output->getTexture()->getGamma(), 2.2f);
    // The call succeeds and the mode is recorded, but the texture keeps 2.2 from the step before.
    // The mode and the texture's gamma can therefore differ on purpose.
    EXPECT_TRUE(output->setGammaMode(QLMGraphOutputData::GammaUndetermined));
    EXPECT_EQ(output->getGammaMode(), QLMGraphOutputData::GammaUndetermined);
    EXPECT_FLOAT_EQ(output->getTexture()->getGamma(), 2.2f);

    EXPECT_EQ(QLMGraphOutputData::gammaModeForColorSpace(QStringLiteral("sRGB")), QLMGraphOutputData::GammaSRGB);
    // The comparison is exact: "srgb" in lower case and an empty name both fall to linear, as does
    // "Linear" itself.
    for (const QString& other : {QStringLiteral("Linear"), QStringLiteral("srgb"), QString()})
        EXPECT_EQ(QLMGraphOutputData::gammaModeForColorSpace(other), QLMGraphOutputData::GammaLinear) << other.toStdString();
}

TEST_F(QLMGraphOutputDataTest, FloatImagesAndMissingPixels)
{
    // Pixels of 32-bit float channels go through the same path as the 8-bit ones: image, texture
    // and no failure.
    const auto floating =
        std::make_shared<QLMGraphOutputData>(sdk(), rendered(Zelk::Surfaces::PF_RGBA32F, 0), QLMGraphOutputData::GammaLinear,
                                             QLMGraphOutputData::Color);
    EXPECT_TRUE(floating->getImage() && floating->getTexture());
    EXPECT_EQ(floating->failure(), std::nullopt);
    // An image no texture function looks up is a failure of the output, with its reason.
    const auto unlooked = std::make_shared<QLMGraphOutputData>(
        sdk(), rendered(Zelk::Surfaces::PF_RGBA32F, 0), QLMGraphOutputData::GammaLinear, QLMGraphOutputData::Value);
    EXPECT_EQ(unlooked->failure(), "the output has no texture function");

    // Pixels swapped out for good, or no surface at all: no image, but the call chain stays
    // and still evaluates.
    OutputCompleted empty;
    // A cached surface object exists here, but the surface inside was default-constructed and has
    // no pixels. The second record, nothing, has no surface object at all, and both must end the
    // same way.
    empty.value = std::make_shared<Zelk::Image::Core::CachedSurface>(nullptr, std::make_shared<Zelk::Surfaces::Surface>());
    OutputCompleted nothing;
    for (const OutputCompleted* output : {&empty, &nothing}) {
        const auto record =
            std::make_shared<QLMGraphOutputData>(sdk(), *output, QLMGraphOutputData::GammaSRGB, QLMGraphOutputData::Color);
        EXPECT_FALSE(record->getImage());
        EXPECT_FALSE(record->getTexture());
        ASSERT_TRUE(record->getSelector());
        EXPECT_EQ(callName(record->getValue()), record->getSelector()->getDBName());
        EXPECT_EQ(record->failure(), std::nullopt) << "no image is told as no rendered result";
        // Made anew for each record, so the reason read below comes from this call and not from
        // the previous round.
        Zelk::IRay::ArgumentRefusal refusal;
        EXPECT_FALSE(record->setTexture(nullptr, &refusal));
        EXPECT_EQ(refusal.reason, "the runtime made no texture over the image");
    }
}

TEST_F(QLMGraphOutputDataTest, ValueOutputsAnswerTheirMDLValue)
{
    OutputCompleted output;
    // 0.25 has an exact binary form, so both the text "0.25" and the comparison by equality hold
    // without a tolerance.
    output.value = Zelk::Module::Value(0.25f);
    // Without gamma mode and kind the constructor falls back to kind Value, which the next line
    // pins down.
    const auto record = std::make_shared<QLMGraphOutputData>(sdk(), output);
    EXPECT_EQ(record->getKind(), QLMGraphOutputData::Value);
    ASSERT_TRUE(record->getValue());
    // For a value output the two getters answer the same object, whereas an image output has no
    // MDL value.
    EXPECT_EQ(record->getValue(), record->getMDLValue());
    EXPECT_EQ(record->getValue()->toString(), "0.25");
    EXPECT_FALSE(record->getFunction() || record->getSelector() || record->getImage() || record->getTexture());
    // Kept in a local variable because get_if answers a pointer into the variant, which has to
    // stay alive for the comparison.
    const Dyx::DataRendering::OutputValue engineValue = record->getModuleValue();
    const auto* kept = std::get_if<Zelk::Module::Value>(&engineValue);
    EXPECT_TRUE(kept && *kept == Zelk::Module::Value(0.25f));
    // Nothing to forward to: every setter succeeds without effect.
    EXPECT_TRUE(record->setTiling(2.0f));
    EXPECT_TRUE(record->setScale(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(record->setFlipTangentU(true));
    EXPECT_TRUE(record->setFlipTangentV(false));
    EXPECT_TRUE(record->setNormalFunction(Names::pluginNormalTexture));

    OutputCompleted unset;
    // An event that carries neither a surface nor a value gives a record without a value, and
    // building it must not crash.
    EXPECT_FALSE(std::make_shared<QLMGraphOutputData>(sdk(), unset)->getValue());
}

TEST_F(QLMGraphOutputDataTest, TilingAndScaleMultiplyIntoScaling)
{
    const auto output = image(QLMGraphOutputData::Color);
    // Taken once and read after each setter, so the setters have to update this same wrapper and
    // not put a new one in its place.
    const IRayFunction* rts = lookup(*output)->getRotationTranslationScale().get();
    EXPECT_TRUE(output->setTiling(2.0f));
    EXPECT_EQ(argument(rts, "scaling"), "2;2;2");
    EXPECT_TRUE(output->setScale(1.0f, 2.0f, 2.0f));
    // Tiling 2 times scale 1, 2, 2 gives 2, 4, 4.
    EXPECT_EQ(argument(rts, "scaling"), "2;4;4");
    EXPECT_TRUE(output->setTiling(3.0f));
    // The new tiling is multiplied with the stored scale, 3 times 1, 2, 2, and not with the last
    // product, which would give 6, 12, 12.
    EXPECT_EQ(argument(rts, "scaling"), "3;6;6");
    EXPECT_FLOAT_EQ(output->getTiling(), 3.0f);
    // The getters answer the two factors as they were set, not the product: scale Y is still 2
    // while the argument says 6.
    EXPECT_FLOAT_EQ(lookup(*output)->getScaleY(), 2.0f);
}

TEST_F(QLMGraphOutputDataTest, PhysicalSizeGivesTheScale)
{
    struct Case
    {
        bool used;
        std::array<float, 3> size;
        std::array<float, 3> scale;
    };
    // The scale is the X size divided by the size of each axis: 2, 1, 1 gives 1, 2, 2, and a cube
    // gives 1 throughout. A size of all zeros gives 1, 1, 1, while a zero Y beside X 2 gives scale
    // 0 for that axis, so no division by zero gets through. With the flag off the size is ignored.
    const Case cases[] = {
        {false, {2, 1, 1}, {1, 1, 1}}, {true, {2, 1, 1}, {1, 2, 2}}, {true, {0, 0, 0}, {1, 1, 1}},
        {true, {2, 0, 1}, {1, 0, 2}},  {true, {4, 4, 4}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        QLMGraphNodeTextureParameters settings;
        settings.usePhysicalSize = c.used;
        EXPECT_EQ(settings.scaleFor(c.size), c.scale) << c.used << " " << c.size[0] << "," << c.size[1] << "," << c.size[2];
    }
}

TEST_F(QLMGraphOutputDataTest, NodeParametersReachEveryOutput)
{
    // The list mixes a colour, a null entry, a normal and an output without value. applyTo has to
    // pass over the null and the empty one and still reach the normal behind them.
    const std::vector<std::shared_ptr<QLMGraphOutputData>> outputs{
        image(QLMGraphOutputData::Color), nullptr, image(QLMGraphOutputData::Normal),
        std::make_shared<QLMGraphOutputData>(sdk(), OutputCompleted{})};
    const auto* normal = dynamic_cast<IRayTangentSpaceNormal*>(outputs[2]->getFunction().get());
    ASSERT_TRUE(normal);
    // Both names are noted before the lookup's definition changes, so the checks afterwards can
    // tell that the new call took over the old arguments.
    const std::string ownCoordinate = normal->getCoordinate()->getDBName();
    const std::string texture = outputs[2]->getTexture()->getDBName();

    QLMGraphNodeTextureParameters settings;
    settings.tiling = 3.0f;
    settings.usePhysicalSize = true;
    settings.directxNormal = true;
    settings.normalFunction = Names::pluginNormalTexture;
    // The physical size 2, 1, 1 gives the scale 1, 2, 2, and tiling 3 turns that into 3;6;6 for
    // colour and normal alike.
    settings.applyTo(outputs, {2.0f, 1.0f, 1.0f});

    EXPECT_EQ(argument(lookup(*outputs[0])->getRotationTranslationScale().get(), "scaling"), "3;6;6");
    EXPECT_EQ(argument(normal->getRotationTranslationScale().get(), "scaling"), "3;6;6");
    // The plug-in lookup took over texture, flips and coordinate, with the "Mikk" mode.
    EXPECT_EQ(definition(normal), Names::pluginNormalTexture);
    EXPECT_EQ(argument(normal, "texture"), texture);
    EXPECT_EQ(argument(normal, "uvw"), ownCoordinate);
    EXPECT_EQ(argument(normal, "flip_tangent_u"), "false");
    EXPECT_EQ(argument(normal, "flip_tangent_v"), "true");
    EXPECT_EQ(argument(normal, "mode"), "1") << "Mikk";
    // The switch puts a new call behind the same wrapper. The output's value has to name the new
    // call, or users of the output would still refer to the old one.
    EXPECT_EQ(callName(outputs[2]->getValue()), normal->getDBName());
    EXPECT_TRUE(outputs[2]->getFlipTangentV());

    // The same choice again keeps the call; another value goes back to the standard lookup.
    const auto pluginCall = normal->getCall();
    settings.applyTo(outputs, {2.0f, 1.0f, 1.0f});
    // Compares the call object itself: applying an unchanged choice must not build another call,
    // since the output's value names the existing one.
    EXPECT_EQ(normal->getCall(), pluginCall);
    settings = QLMGraphNodeTextureParameters();
    // With default settings the physical size is off, so the size passed here has no effect and
    // the scaling goes back to 1;1;1.
    settings.applyTo(outputs, {2.0f, 1.0f, 1.0f});
    EXPECT_EQ(definition(normal), Names::tangentSpaceNormalTexture);
    EXPECT_EQ(argument(normal, "texture"), texture);
    EXPECT_EQ(argument(normal, "flip_tangent_v"), "false") << "no $directx_normal";
    EXPECT_EQ(argument(normal->getRotationTranslationScale().get(), "scaling"), "1;1;1");
    EXPECT_FALSE(outputs[2]->getFlipTangentV());
}

TEST_F(QLMGraphOutputDataTest, ATextureCoordinateInfoValueFeedsEveryLookup)
{
    const auto type = sdk()->getTypeMgr()->getType(Names::textureCoordinateInfo);
    ASSERT_TRUE(type);
    const auto value = Zelk::IRay::MDLStruct::create(Zelk::IRay::MDLValueFactory(sdk()), type);
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->getMember("position"));
    // A value unlike zero, so the check below shows that the member was carried over and not just
    // left at a default.
    ASSERT_TRUE(value->getMember("position")->fromString("0.5;0.25;0"));

    QLMGraphNodeTextureParameters settings;
    // The structure value becomes a call of the definition with the same name, its members passed
    // as arguments. An "uvw" argument can then refer to that call by name.
    settings.coordinate = QLMGraphNodeTextureParameters::coordinateFrom(sdk(), value);
    ASSERT_TRUE(settings.coordinate);
    EXPECT_EQ(definition(settings.coordinate.get()), Names::textureCoordinateInfo);
    EXPECT_EQ(argument(settings.coordinate.get(), "position"), "0.5;0.25;0");

    const std::vector<std::shared_ptr<QLMGraphOutputData>> outputs{image(QLMGraphOutputData::Grey),
                                                                   image(QLMGraphOutputData::Normal)};
    // Tiling is set along with the coordinate: the lookups must still read the given coordinate
    // and not their own transform call.
    settings.tiling = 4.0f;
    settings.applyTo(outputs, {1.0f, 1.0f, 1.0f});
    for (const auto& output : outputs)
        EXPECT_EQ(argument(lookup(*output), "uvw"), settings.coordinate->getDBName());

    // A structure of another type, or a plain value, is no coordinate.
    const auto other = Zelk::IRay::MDLStruct::create(Zelk::IRay::MDLValueFactory(sdk()),
                                                     sdk()->getTypeMgr()->getType("mdl::base::texture_return"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(createTextureCoordinateInfo(sdk(), *other));
    EXPECT_FALSE(QLMGraphNodeTextureParameters::coordinateFrom(sdk(), other));
    EXPECT_FALSE(QLMGraphNodeTextureParameters::coordinateFrom(sdk(), Zelk::IRay::MDLFloat::create(1.0f)));
    EXPECT_FALSE(QLMGraphNodeTextureParameters::coordinateFrom(sdk(), nullptr));
}

TEST_F(QLMGraphOutputDataTest, ACallDeliveredToUvwIsUsedAsItIs)
{
    // The upstream node's call, as its evaluator delivers it: a call value naming it.
    const auto upstream = IRayTransformCoordinate::create(sdk());
    ASSERT_TRUE(upstream);
    auto coordinate = QLMGraphNodeTextureParameters::coordinateFrom(sdk(), upstream->toCallValue());
    ASSERT_TRUE(coordinate);
    // The wrapper must refer to the existing call under its own name. A copy would have another
    // name, and the lookup would no longer follow the upstream node.
    EXPECT_EQ(coordinate->getDBName(), upstream->getDBName());

    const auto output = image(QLMGraphOutputData::Color);
    EXPECT_TRUE(output->setCoordinate(coordinate));
    EXPECT_EQ(argument(lookup(*output), "uvw"), upstream->getDBName());
    // Letting go of the wrapper leaves the upstream call in the database.
    coordinate.reset();
    const auto stillThere = std::dynamic_pointer_cast<Zelk::IRay::MDLCall>(upstream->toCallValue());
    EXPECT_TRUE(stillThere && stillThere->getFunctionDefinition(sdk()));
    // A well-formed call value whose name is not in the database gives no coordinate.
    EXPECT_FALSE(QLMGraphNodeTextureParameters::coordinateFrom(sdk(), Zelk::IRay::MDLCall::create("no_such_call")));
}

TEST_F(QLMGraphOutputDataTest, UnknownDefinitionsMakeNoCall)
{
    EXPECT_FALSE(createFunctionCall(sdk(), "mdl::base::no_such_lookup"));
    EXPECT_FALSE(IRayFunction::create(sdk(), "mdl::base::no_such_lookup"));
    // A missing context is answered in the same way as an unknown definition: with no call, and
    // without a crash.
    EXPECT_FALSE(createFunctionCall(nullptr, Names::fileTexture));

    // A normal lookup asked for an unknown definition keeps its call and arguments.
    const auto output = image(QLMGraphOutputData::Normal);
    auto* normal = dynamic_cast<IRayTangentSpaceNormal*>(output->getFunction().get());
    ASSERT_TRUE(normal);
    // Held before the attempt, so the comparison shows that the failed switch kept this very call.
    // The new call has to be made before the old one is given up.
    const auto before = normal->getCall();
    EXPECT_FALSE(output->setNormalFunction("mdl::base::no_such_lookup"));
    EXPECT_EQ(normal->getCall(), before);
    EXPECT_EQ(argument(normal, "texture"), output->getTexture()->getDBName());
}

// Reads the node's parameters and nothing else.
class ParameterProbe : public MDLGraphNodeEvaluatorBase
{
public:
    using MDLGraphNodeEvaluatorBase::MDLGraphNodeEvaluatorBase;
    // Takes no value and says so with false. The settings are read from the node's stored
    // parameters, so the probe needs no runtime call behind it.
    bool setParameterValue(const std::string&, const std::shared_ptr<Zelk::IRay::Data>&,
                           Zelk::IRay::ArgumentRefusal*) override
    {
        return false;
    }
};

TEST_F(QLMGraphOutputDataTest, SettingsAreReadFromTheNodesParameters)
{
    ASSERT_TRUE(load(QStringLiteral("kinds.qlm")));
    MDLGraph* all = graph("all_kinds");
    ASSERT_TRUE(all);
    MDLGraphNode* node = nullptr;
    for (std::size_t index = 0; index < all->nodes.size(); ++index)
        if (all->nodes.itemAt(index)->uid.value() == 6)
            node = all->nodes.itemAt(index);
    ASSERT_TRUE(node);
    auto* instance = node->implementation.valueAs<MDLGraphNodeImplementationQLMInstance>();
    ASSERT_TRUE(instance);
    // Built once and read three times: before the edit, after it and after the deletion. Each read
    // has to look at the node's present state, not at values kept from an earlier one.
    const auto probe = std::make_shared<ParameterProbe>(context, Zelk::Data::NodeInstancePath(node));

    // "$tiling" is a float2 and "$normal_mapping_path" a string there: both keep their defaults.
    QLMGraphNodeTextureParameters settings = QLMGraphNodeTextureParameters::read(*probe);
    EXPECT_FLOAT_EQ(settings.tiling, 1.0f);
    // This one is read from the document: the default is false, as the last check of this test
    // shows.
    EXPECT_TRUE(settings.usePhysicalSize);
    EXPECT_FALSE(settings.directxNormal);
    EXPECT_EQ(settings.normalFunction, Names::tangentSpaceNormalTexture);
    EXPECT_FALSE(settings.coordinate) << "nothing feeds $uvw";

    // Values of the listed types take effect.
    auto valueOf = [&](const std::string& name) -> ParameterValue* {
        for (std::size_t index = 0; index < instance->parameters.size(); ++index)
            if (instance->parameters.itemAt(index)->name.value() == name)
                return &instance->parameters.itemAt(index)->value;
        return nullptr;
    };
    ParameterValue* directx = valueOf("$directx_normal");
    ParameterValue* tilingValue = valueOf("$tiling");
    ParameterValue* pathValue = valueOf("$normal_mapping_path");
    ASSERT_TRUE(directx && directx->valueAs<ValueBool>() && tilingValue && pathValue);
    // The two new values are filled without history because they are not in the tree yet. The
    // modification below then puts them into their slots.
    auto* tiling = new ValueFloat1();
    tiling->setValueWithoutHistory({{2.5f}});
    auto* path = new ValueInt1();
    path->setValueWithoutHistory({{1}});
    // All three changes form one undoable step. The normal flag is already a bool and is changed
    // in place, while the other two slots get a value object of the type the reader accepts.
    Dyx::ModuleDataControl::modifyUndoable(
        [&](Zelk::Data::ModificationContext& modification) {
            directx->valueAs<ValueBool>()->setValue(modification, true);
            tilingValue->setValue(modification, tiling);
            pathValue->setValue(modification, path);
        },
        QStringLiteral("edit"));
    settings = QLMGraphNodeTextureParameters::read(*probe);
    EXPECT_TRUE(settings.directxNormal);
    EXPECT_FLOAT_EQ(settings.tiling, 2.5f);
    // The integer 1 chooses the plug-in lookup, where the string held before left the standard one
    // in place.
    EXPECT_EQ(settings.normalFunction, Names::pluginNormalTexture);

    // A node gone from the tree reads as the defaults.
    auto* owner = dynamic_cast<Zelk::Data::ContainerList<MDLGraphNode>*>(node->parent());
    ASSERT_TRUE(owner);
    Dyx::ModuleDataControl::modifyUndoable([&](Zelk::Data::ModificationContext& modification) { owner->erase(modification, node); },
                                           QStringLiteral("delete"));
    // Both flags were true in the read before, so the two false results show that the defaults
    // were taken and nothing was left over from the deleted node.
    settings = QLMGraphNodeTextureParameters::read(*probe);
    EXPECT_FALSE(settings.usePhysicalSize);
    EXPECT_FALSE(settings.directxNormal);
}

} // namespace
} // namespace EvaluationTest
