/*
 * Checks distillation from the lookup tables up to the written files. Two table tests need no
 * runtime; the DistillTest fixture starts one runtime per suite, loads one MDL module into it and
 * lets its tests distil materials of that module. A distilled material is read as maps by kind,
 * where a map holds either a constant value or a texture. Textures are baked in bands of rows into
 * canvases, which become surfaces or EXR files, and the last tests compare banded files with files
 * written from whole surfaces, byte for byte.
 */
#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/distillation/BakedMapSurfaces.h"
#include "mdl/wrapper/distillation/TextureBake.h"
#include "mdl/wrapper/distillation/TextureMapFile.h"
#include "mdl/wrapper/distillation/CompiledMaterial.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/distillation/DistilledMaterial.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/definitions/MaterialDefinitionMgr.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/instances/MaterialInstanceMgr.h"
#include "mdl/wrapper/instances/MaterialInstanceProxy.h"
#include "mdl/wrapper/images/PixelTypes.h"
#include "mdl/wrapper/images/SurfaceData.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/TestPaths.h"

#include "image/codecs/SurfaceCodecManager.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/surfaces/Surface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace Zelk::IRay;
using Target = DistilledMaterial::Target;

// Canvas names carry no 16-bit form, so the way there and back loses the depth: code 6 is "Rgb_16"
// with 6 bytes, its canvas name is "Rgb", and "Rgb" leads back to code 2 with 3 bytes. Codes
// outside the table, here 14 and -1, have a null name and size 0 but still give "Rgb" as canvas
// name.
TEST(PixelTypeTableTest, NamesSizesAndCanvasNames)
{
    struct Row
    {
        int code;
        const char* name;
        const char* canvasName;
        std::uint32_t size;
    };
    const std::vector<Row> rows{
        {0, "Sint8", "Sint8", 1},      {2, "Rgb", "Rgb", 3},           {5, "Rgbea", "Rgbea", 5},
        {6, "Rgb_16", "Rgb", 6},       {7, "Rgba_16", "Rgba", 8},      {8, "Rgb_fp", "Rgb_fp", 12},
        {10, "Float32<2>", "Float32<2>", 8}, {13, "Color", "Color", 16}, {14, nullptr, "Rgb", 0},
        {-1, nullptr, "Rgb", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(getPixelTypeSize(row.code), row.size);
        // EXPECT_STREQ takes two null pointers as equal and null against text as different, so the
        // rows without a name can hold nullptr.
        EXPECT_STREQ(getPixelTypeName(row.code), row.name);
        EXPECT_STREQ(getCanvasPixelTypeName(row.code), row.canvasName);
    }
    // The inverse finds the first code of a canvas name; the 16-bit names are no canvas names.
    const std::map<std::string, int> inverse{{"Rgb", 2},         {"Rgba", 3}, {"Color", 13},
                                             {"Rgb_16", 14},     {"Rgba_16", 14}, {"rgb", 14}};
    // Names outside the canvas set come back as 14. The lookup minds case: "Rgb" is found and
    // "rgb" is not.
    for (const auto& [name, code] : inverse)
        EXPECT_EQ(getPixelTypeFromCanvasName(name.c_str()), code) << name;
    // Null is asked for on its own because the map above keys on std::string, which cannot be
    // built from a null pointer.
    EXPECT_EQ(getPixelTypeFromCanvasName(nullptr), PIXEL_TYPE_NONE);
}

// The position counts only when the target has no name for the kind: kind 0 of diffuse at position
// 3 is "diffuse_color", while kind 2 at position 7 falls back to "unknown_7". The same kind means
// different maps in different targets, so a kind has no name without its target.
TEST(BakedMapNameTest, NamesByTargetAndKind)
{
    const auto diffuse = DistilledMaterial::target("diffuse");
    const auto diffuseGlossy = DistilledMaterial::target("diffuse_glossy");
    const auto ue4 = DistilledMaterial::target("ue4");
    // The rows below hold raw pointers into these targets, so the pointers must be non-null here
    // and the three owners must live to the end of the test.
    ASSERT_TRUE(diffuse && diffuseGlossy && ue4);
    EXPECT_FALSE(DistilledMaterial::target("phong"));
    // A target made by hand with nothing listed in it: even kind 0 has no name and takes the
    // fallback, as does a null target.
    const Target phong{"phong", {}};
    struct Row
    {
        const Target* target;
        std::uint64_t kind;
        std::size_t position;
        std::string name;
    };
    const std::vector<Row> rows{
        {diffuse.get(), 0, 3, "diffuse_color"},
        {diffuse.get(), 1, 0, "diffuse_roughness"},
        {diffuse.get(), 2, 7, "unknown_7"},
        {diffuseGlossy.get(), 3, 1, "glossy_weight"},
        {diffuseGlossy.get(), 4, 4, "unknown_4"},
        {ue4.get(), 0, 2, "base_color"},
        {ue4.get(), 4, 0, "normal"},
        {ue4.get(), 7, 0, "clearcoat_normal"},
        {ue4.get(), 8, 5, "opacity"},
        {ue4.get(), 9, 5, "unknown_5"},
        {&phong, 0, 1, "unknown_1"},
        {nullptr, 0, 0, "unknown_0"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bakedMapName(row.target, row.kind, row.position), row.name) << row.kind << " at " << row.position;
    EXPECT_TRUE(isNormalMapName("normal"));
    EXPECT_TRUE(isNormalMapName("clearcoat_normal"));
    EXPECT_FALSE(isNormalMapName("base_color"));
}

// The fixture materials of ::dst::materials, distilled through the started runtime.
class DistillTest : public VornikTest::SuiteRuntimeTest<DistillTest>
{
protected:
    // The base class has to run first, since the runtime pointer is used right after it. When the
    // runtime did not start, the early return leaves loaded false, and SetUp then fails the tests
    // with a message instead of this function working on a context that is not there.
    static void SetUpTestSuite()
    {
        SuiteRuntimeTest::SetUpTestSuite();
        if (!runtime->started())
            return;
        IRayContext* sdk = runtime->context();
        // The search path must be known before load_module runs, because the module is looked up
        // by name along it.
        sdk->getMdlConfiguration()->add_mdl_path((VornikTest::dataDir() + "/mdl/distill").c_str());
        const mi::base::Handle<mi::neuraylib::IMdl_impexp_api> impexp(
            sdk->getImpexpApi()->get_interface<mi::neuraylib::IMdl_impexp_api>());
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdk);
        // load_module reports failure with negative codes. A module that is already in the
        // database gives a positive one and counts as loaded.
        loaded = impexp->load_module(transaction.get(), "::dst::materials") >= 0;
    }

    // An ASSERT that fails here keeps the test body from running. The log is cleared only after
    // the load check, so that check can still print what the runtime said while loading; from then
    // on the log holds just the messages of the current test.
    void SetUp() override
    {
        ASSERT_TRUE(runtime->started());
        ASSERT_TRUE(loaded) << ::testing::PrintToString(runtime->log->texts());
        context = runtime->context();
        runtime->log->clear();
    }

    // Gives null for an unknown material or a failed creation; callers check it. The proxy goes
    // into the fixture's list before its instance is handed out, so it stays alive until the test
    // ends even when the caller keeps only the instance.
    std::shared_ptr<MaterialInstance> instanceOf(const std::string& material)
    {
        const auto definition = MaterialDefinitionMgr(context).getMaterialDefinition("mdl::dst::materials::" + material);
        if (!definition)
            return nullptr;
        proxies.push_back(context->getMaterialInstanceMgr()->createMaterialInstance(material + "_distilled", definition));
        return proxies.back() ? proxies.back()->getMaterialInstance() : nullptr;
    }

    // The maps of the material distilled to the target, by kind; fails the test when distilling fails.
    std::map<std::uint64_t, DistilledMaterial::BakedMap> distil(const std::string& material,
                                                                const std::shared_ptr<Target>& target,
                                                                const DistilledMaterial::BakeRequest& request)
    {
        // A gtest ASSERT returns from a void function only, and this one returns a map. The checks
        // are therefore EXPECTs, and null is carried by hand: a missing instance skips the
        // distilling, and a failed one returns the empty map, on which the callers' own checks
        // stop.
        std::map<std::uint64_t, DistilledMaterial::BakedMap> byKind;
        const auto instance = instanceOf(material);
        EXPECT_TRUE(instance) << material;
        const auto distilled = instance ? DistilledMaterial::create(*instance, target, request) : nullptr;
        EXPECT_TRUE(distilled) << material << ::testing::PrintToString(runtime->log->texts());
        if (!distilled)
            return byKind;
        // Compares the pointers: the material keeps the very target it was given, not an equal
        // one.
        EXPECT_EQ(distilled->getTarget(), target);
        for (const auto& map : distilled->getMaps()) {
            // Exactly one of the two must be set. Value only gives 1 + 0 = 1, both would give 2
            // and neither 0.
            EXPECT_EQ(int(map.value != nullptr) + int(map.texture != nullptr), 1) << "kind " << map.kind;
            // emplace leaves an existing entry alone and reports false, so a kind that comes twice
            // fails here instead of hiding one of its maps.
            EXPECT_TRUE(byKind.emplace(map.kind, map).second) << "kind " << map.kind << " twice";
        }
        return byKind;
    }

    // A map that holds a texture or another type of value gives an empty list, which differs from
    // any expected colour, so the comparison fails without touching a null pointer.
    static std::vector<float> colorOf(const DistilledMaterial::BakedMap& map)
    {
        const auto color = std::dynamic_pointer_cast<MDLColor>(map.value);
        return color ? color->getComponents() : std::vector<float>{};
    }
    // The -1 stands for "no float here"; the constants these tests expect lie between 0 and 1, so
    // it cannot be taken for one of them.
    static float floatOf(const DistilledMaterial::BakedMap& map)
    {
        const auto scalar = std::dynamic_pointer_cast<MDLFloat>(map.value);
        return scalar ? scalar->getValue() : -1.0f;
    }
    // Reads one texel as floats, so the canvas must have a float pixel type and rows without
    // padding; x and y are not checked. For PT_RGB_FP the size is 12 bytes, hence 3 channels, and
    // texel (29, 1) of a canvas 32 wide starts at float (1 * 32 + 29) * 3 = 183.
    static std::vector<float> pixelOf(const Canvas& canvas, uint64_t x, uint64_t y)
    {
        const std::uint32_t channels = getPixelTypeSize(canvas.pixelType) / sizeof(float);
        const float* pixel = reinterpret_cast<const float*>(canvas.data) + (y * canvas.width + x) * channels;
        return {pixel, pixel + channels};
    }

    // Static because the module is loaded once for the suite, while gtest builds a new fixture
    // object for each test.
    static inline bool loaded = false;
    IRayContext* context = nullptr;
    // Holds the proxies made by instanceOf until the fixture object goes.
    std::vector<std::shared_ptr<MaterialInstanceProxy>> proxies;
    // Maps of 32 by 32 texels, so the coordinates used in the tests run from 0 to 31.
    const DistilledMaterial::BakeRequest small{1, 32, 32, 0, 0};
};

// Both lists keep their order, so a target that moved fails as well as one that is missing. The
// second comparison pins the names themselves: without it, the runtime and the described table
// could change together unnoticed.
TEST_F(DistillTest, RuntimeOffersTheDescribedTargets)
{
    const mi::base::Handle<mi::neuraylib::IMdl_distiller_api> distiller(
        context->getNeuray()->get_api_component<mi::neuraylib::IMdl_distiller_api>());
    ASSERT_TRUE(distiller);
    std::vector<std::string> offered;
    for (mi::Size index = 0; index < distiller->get_target_count(); ++index)
        offered.emplace_back(distiller->get_target_name(index));
    std::vector<std::string> described;
    for (const Target& target : DistilledMaterial::targets())
        described.push_back(target.name);
    EXPECT_EQ(offered, described);
    EXPECT_EQ(offered, (std::vector<std::string>{"diffuse", "diffuse_glossy", "ue4"}));
}

// Exact comparison of floats works here because the constants are sums of powers of two, such as
// 0.875 = 1/2 + 1/4 + 1/8, and pass through distilling as constants. Colours have four components,
// the last one 1. The empty log at the end shows that this distilling ran without a message.
TEST_F(DistillTest, MaterialInTargetFormKeepsItsConstants)
{
    const auto maps = distil("glossy_over_diffuse", DistilledMaterial::target("diffuse_glossy"), small);
    ASSERT_EQ(maps.size(), 4u);
    const std::vector<float> diffuse{0.125f, 0.25f, 0.5f, 1.0f};
    const std::vector<float> glossy{0.875f, 0.75f, 0.625f, 1.0f};
    EXPECT_EQ(colorOf(maps.at(0)), diffuse);
    EXPECT_EQ(colorOf(maps.at(1)), glossy);
    EXPECT_EQ(floatOf(maps.at(2)), 0.25f);
    EXPECT_EQ(floatOf(maps.at(3)), 0.375f);
    EXPECT_TRUE(runtime->log->entries().empty()) << ::testing::PrintToString(runtime->log->texts());
}

TEST_F(DistillTest, ALoneMetalGetsTheConstantMetallicAndNoPathsItLacks)
{
    const auto maps = distil("metal", DistilledMaterial::target("ue4"), small);
    const std::vector<float> tint{0.95f, 0.625f, 0.5f, 1.0f};
    // std::map::at throws for a missing kind, so the presence of the kinds is asserted before they
    // are read.
    ASSERT_TRUE(maps.count(0) && maps.count(1) && maps.count(3) && maps.count(4));
    EXPECT_EQ(colorOf(maps.at(0)), tint);
    EXPECT_EQ(floatOf(maps.at(1)), 1.0f);
    EXPECT_EQ(floatOf(maps.at(3)), 0.125f);
    // The shading normal is (0, 0, 1) at every texel of the bake's frame: a constant.
    const auto normal = std::dynamic_pointer_cast<MDLVector>(maps.at(4).value);
    // A normal map that stayed a texture, or a value that is no vector, gives null here and stops
    // the test before the values are read.
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->getValues<float>(), (std::vector<float>{0.0f, 0.0f, 1.0f}));
    // No specular coat and no clear coat: no such paths, no such maps.
    for (const std::uint64_t kind : {2u, 5u, 6u, 7u})
        EXPECT_FALSE(maps.count(kind)) << kind;
}

// Kind 8 is the "opacity" name of the ue4 target. The base colour stays at 0.5, so the cutout of
// 0.25 comes out as a map of its own and is not multiplied into the colour.
TEST_F(DistillTest, CutoutOpacityGivesAnOpacityMap)
{
    const auto maps = distil("cutout", DistilledMaterial::target("ue4"), small);
    ASSERT_TRUE(maps.count(8));
    EXPECT_EQ(floatOf(maps.at(8)), 0.25f);
    EXPECT_EQ(colorOf(maps.at(0)), (std::vector<float>{0.5f, 0.5f, 0.5f, 1.0f}));
}

TEST_F(DistillTest, TextureIsBakedUprightAndCopiedIntoASurface)
{
    const std::vector<float> red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1}, white{1, 1, 1};
    for (const auto& target :
         std::vector<std::shared_ptr<Target>>{DistilledMaterial::target("ue4"), DistilledMaterial::target("diffuse")}) {
        SCOPED_TRACE(target->name);
        const auto maps = distil("textured", target, small);
        ASSERT_TRUE(maps.count(0) && maps.at(0).texture);
        const TextureBake& texture = *maps.at(0).texture;
        // A band as high as the map makes one call from row 0 bake all of it. bakeRows gives
        // nullopt on success and a text with the reason on failure, so the comparison prints that
        // reason when it fails.
        const auto whole = texture.band(texture.height());
        ASSERT_TRUE(whole);
        ASSERT_EQ(texture.bakeRows(*whole, 0), std::nullopt);
        const auto canvas = whole->canvas;
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->pixelType, PT_RGB_FP);
        // A texel inside each quadrant, away from the blend across the middle.
        EXPECT_EQ(pixelOf(*canvas, 2, 3), red);
        EXPECT_EQ(pixelOf(*canvas, 29, 1), green);
        EXPECT_EQ(pixelOf(*canvas, 0, 31), blue);
        EXPECT_EQ(pixelOf(*canvas, 30, 28), white);

        // Mode 0 copies: the surface gets pixels of its own and the result holds no canvas, so the
        // surface does not depend on how long the canvas lives.
        const auto copy = SurfaceData::create(canvas, 0);
        ASSERT_TRUE(copy && copy->surface);
        EXPECT_FALSE(copy->canvas);
        EXPECT_EQ(copy->surface->desc.pixelFormat, Zelk::Surfaces::PF_RGB32F);
        EXPECT_NE(copy->surface->pixels, canvas->data);
        // The texel (29, 1) again, with 3 floats per texel, this time through the surface's own
        // row access. Green here means that the copy kept the order of the rows.
        const float* topRight = reinterpret_cast<const float*>(copy->surface->row(1)) + 29 * 3;
        EXPECT_EQ(std::vector<float>(topRight, topRight + 3), green);
        // Mode 1 shares: the surface points at the canvas's pixels, so the result holds the canvas
        // as well and keeps that memory alive. Another mode, here 2, gives null.
        const auto shared = SurfaceData::create(canvas, 1);
        ASSERT_TRUE(shared && shared->surface);
        EXPECT_EQ(shared->surface->pixels, canvas->data);
        EXPECT_EQ(shared->canvas, canvas);
        EXPECT_FALSE(SurfaceData::create(canvas, 2));
    }
}

TEST_F(DistillTest, FailuresGiveNoMaterialOrFewerMaps)
{
    const auto instance = instanceOf("metal");
    ASSERT_TRUE(instance);
    // A target the distiller does not offer: nothing, silently.
    EXPECT_FALSE(DistilledMaterial::create(*instance, std::make_shared<Target>(Target{"phong", {}, false}), small));
    // A null target is refused the same way, before anything is logged.
    EXPECT_FALSE(DistilledMaterial::create(*instance, nullptr, small));
    // Stands before the bakes below, so their messages cannot count against the silence of the two
    // refusals above.
    EXPECT_TRUE(runtime->log->entries().empty()) << ::testing::PrintToString(runtime->log->texts());
    // A resource the baker does not know: distilled, but no field can be baked.
    DistilledMaterial::BakeRequest unknownResource = small;
    unknownResource.resource = 3;
    const auto distilled = DistilledMaterial::create(*instance, DistilledMaterial::target("ue4"), unknownResource);
    // Only the table's own constant, the lone metal's metallic, needs no baking.
    const auto onlyMetallic = [](const DistilledMaterial& material) {
        return material.getMaps().size() == 1 && material.getMaps().front().kind == 1;
    };
    // A field that cannot be baked costs its own map, not the whole material: the result is still
    // there, with fewer maps.
    ASSERT_TRUE(distilled);
    EXPECT_TRUE(onlyMetallic(*distilled));
    // Baking on the GPU only is refused by the runtime: the same.
    DistilledMaterial::BakeRequest gpu = small;
    gpu.resource = 1;
    const auto onGpu = DistilledMaterial::create(*instance, DistilledMaterial::target("ue4"), gpu);
    ASSERT_TRUE(onGpu);
    EXPECT_TRUE(onlyMetallic(*onGpu));
}

TEST_F(DistillTest, CompiledMaterialLivesInTheDatabaseAsLongAsItsWrapper)
{
    const auto instance = instanceOf("metal");
    ASSERT_TRUE(instance);
    // Asks the database instead of the wrapper: access() of a name that holds no such element
    // gives an invalid handle. The handle is a temporary and goes at the end of the return
    // expression, before the guard, so no element is still held when the transaction is let go.
    const auto stored = [&](const std::string& name) {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        return mi::base::Handle<const mi::neuraylib::ICompiled_material>(
                   transaction->access<mi::neuraylib::ICompiled_material>(name.c_str()))
            .is_valid_interface();
    };
    // Of the modes tried in this test only 0 compiles. The check after the loop shows that a
    // refused mode leaves nothing behind under the name.
    for (const int mode : {1, 2, -1})
        EXPECT_FALSE(CompiledMaterial::create(*instance, "metal_compiled_mode", mode, 1.0f, 380.0f, 780.0f)) << mode;
    EXPECT_FALSE(stored("metal_compiled_mode"));

    auto compiled = CompiledMaterial::create(*instance, "metal_compiled", 0, 1.0f, 380.0f, 780.0f);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->getDBName(), "metal_compiled");
    EXPECT_EQ(compiled->getContext(), context);
    EXPECT_TRUE(stored("metal_compiled"));
    // The name is taken: a second compilation under it gives nothing and keeps the first.
    EXPECT_FALSE(CompiledMaterial::create(*instance, "metal_compiled", 0, 1.0f, 380.0f, 780.0f));
    EXPECT_TRUE(stored("metal_compiled"));
    // Distilling reads it by name.
    const auto distilled =
        DistilledMaterial::createFromCompiledMaterial(*compiled, DistilledMaterial::target("diffuse"), small);
    ASSERT_TRUE(distilled);
    // The diffuse target names two kinds, colour and roughness, and the metal gives a map for
    // both.
    EXPECT_EQ(distilled->getMaps().size(), 2u);
    // The distilled material is still alive here, so the element going away also shows that
    // distilling took what it needed and keeps no hold on the compiled material.
    compiled.reset();
    EXPECT_FALSE(stored("metal_compiled"));
}

// The codec manager with the program's EXR writer, as the distil action has it.
Zelk::Image::Codec::SurfaceCodecManager* exrCodecs()
{
    auto* codecs = Zelk::Image::Codec::SurfaceCodecManager::instance();
    // A static local is initialised once per process, so the factory is added once although
    // several tests call this function; the manager is one shared instance and would otherwise
    // collect a factory per call.
    static const bool registered = [codecs] {
        codecs->addFactory(QSharedPointer<Zelk::Image::Codec::SurfaceCodecFactory>(
            new Zelk::Image::Codec::FreeimageSurfaceCodecFactory({})));
        return true;
    }();
    return registered ? codecs : nullptr;
}

// A file that is missing or cannot be opened looks the same as an empty one. Comparing two results
// therefore proves something only when one of them is known to be non-empty.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(DistillTest, TextureMapsWrittenInBandsHaveTheBytesOfTheWholeMap)
{
    auto* codecs = exrCodecs();
    ASSERT_TRUE(codecs);
    QTemporaryDir dir;
    const auto target = DistilledMaterial::target("ue4");
    ASSERT_TRUE(target);
    // Not square, and a height no band size divides.
    const DistilledMaterial::BakeRequest request{1, 45, 38, 0, 0};
    // Colour, float and normal maps that vary, a colour map of one value, and one whose first
    // rows are one value (written once a row differs).
    for (const std::string material : {"banded", "flat_checker", "capped"}) {
        // Neither 45 nor 38 is a multiple of 7: both leave 3 over, so bands of 7 rows end with a
        // short one of 3 rows. That is the case where a writer could read past the map or drop its
        // last rows.
        const auto maps = distil(material, target, request);
        std::size_t textures = 0;
        for (const auto& [kind, map] : maps) {
            const std::string name = bakedMapName(target.get(), kind, 0);
            SCOPED_TRACE(material + " " + name);
            // Constants have no file to compare. The count of textures is checked after the loop,
            // so a material whose maps had all become constants could not pass by skipping
            // everything.
            if (!map.texture)
                continue;
            ++textures;
            // The reference: the whole map baked into one surface and saved through the codec
            // manager, apart from the banded path below.
            const auto surface = bakedMapSurface(map, name);
            ASSERT_TRUE(surface);
            const QString wholePath = dir.filePath(QString::fromStdString(material + "_whole_" + name + ".exr"));
            ASSERT_TRUE(codecs->save(surface, wholePath, nullptr));
            const QByteArray expected = bytesOf(wholePath);
            // Without this, an unreadable reference would equal an unreadable result.
            ASSERT_FALSE(expected.isEmpty());
            const TextureBake& texture = *map.texture;
            // The banded writer has to choose the file name from the format alone, before any
            // pixel exists, and it must come to the same name as the finished surface does.
            EXPECT_EQ(bakedMapFileName(name, texture.format()), bakedMapFileName(name, *surface));
            // The three band sizes write to the same path one after another, so the bytes are read
            // back right after each save, before the next one replaces the file.
            for (const std::uint32_t bandRows : {1u, 7u, textureBandRows}) {
                const QString path = dir.filePath(QString::fromStdString(material + "_" + name + ".exr"));
                const TextureMapSave save = saveTextureMap(texture, name, path, bandRows);
                EXPECT_TRUE(save.baked && save.saved) << bandRows << " " << save.reason.toStdString();
                EXPECT_EQ(bytesOf(path), expected) << bandRows;
            }
        }
        if (material == "banded")
            EXPECT_GE(textures, 3u);
        else
            EXPECT_EQ(textures, 1u);
    }
    // A file that cannot be opened: not saved, and said why.
    const auto flat = distil("flat_checker", target, request);
    ASSERT_TRUE(flat.count(0) && flat.at(0).texture);
    const TextureMapSave refused =
        saveTextureMap(*flat.at(0).texture, "base_color", dir.filePath("missing/base_color.exr"));
    // Baking and saving are reported apart: the folder "missing" does not exist, so the file fails
    // while the bake itself counts as done.
    EXPECT_TRUE(refused.baked);
    EXPECT_FALSE(refused.saved);
    EXPECT_FALSE(refused.reason.isEmpty());

    // Rows past the map's end: the baker's refusal, said with the rows.
    const TextureBake& bake = *flat.at(0).texture;
    const std::shared_ptr<SurfaceData> band = bake.band(1);
    ASSERT_TRUE(band);
    // One row from row 0 works, so the refusal below comes from the start row and not from the
    // band. The last row that can be asked for is height() - 1.
    EXPECT_EQ(bake.bakeRows(*band, 0), std::nullopt);
    EXPECT_EQ(bake.bakeRows(*band, bake.height()),
              "the runtime's baker refused the rows from " + std::to_string(bake.height()) + " (code -1)");
}

// A map whose file a writer thread cannot finish (the file-size limit, reached in its last block)
// fails with the system's reason and leaves no file; the maps written beside it keep the bytes of
// their whole surfaces, and nothing else is left in the folder.
TEST_F(DistillTest, AMapWhoseWritesFailHalfWayLeavesNoFileAndTheOthersTheirBytes)
{
    auto* codecs = exrCodecs();
    ASSERT_TRUE(codecs);
    QTemporaryDir dir;
    const auto target = DistilledMaterial::target("ue4");
    ASSERT_TRUE(target);
    const auto maps = distil("banded", target, {1, 45, 38, 0, 0});
    std::vector<TextureMapToSave> toSave;
    std::vector<QByteArray> expected;
    QStringList names;
    for (const auto& [kind, map] : maps) {
        if (!map.texture)
            continue;
        const std::string name = bakedMapName(target.get(), kind, 0);
        const QString whole = QStringLiteral("whole_%1.exr").arg(QString::fromStdString(name));
        // The reference files are written before the limit is lowered. They stay in the folder, so
        // their names belong to the list that is compared at the end.
        ASSERT_TRUE(codecs->save(bakedMapSurface(map, name), dir.filePath(whole), nullptr));
        expected.push_back(bytesOf(dir.filePath(whole)));
        const QString file = QString::fromStdString(name) + QStringLiteral(".exr");
        // Holds a raw pointer to the texture; maps owns it and must outlive the saving.
        toSave.push_back({map.texture.get(), name, dir.filePath(file)});
        names << whole << file;
    }
    ASSERT_GE(toSave.size(), 3u);
    const std::size_t largest =
        std::size_t(std::max_element(expected.begin(), expected.end(),
                                     [](const QByteArray& a, const QByteArray& b) { return a.size() < b.size(); }) -
                    expected.begin());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i == largest)
            continue;
        // The limit will be one byte below the largest file, and the other files must fit under
        // it. If the largest has 5000 bytes, the limit is 4999 and the others may have at most
        // 4998. Two files sharing the largest size would fail here too.
        ASSERT_LT(expected[i].size(), expected[largest].size() - 1) << toSave[i].name;
    }

    // Writes past the limit fail with EFBIG, the signal ignored; the limit goes back after.
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t before = limit.rlim_cur;
    // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered, so
    // that a write over the limit returns an error to the writer instead.
    const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(expected[largest].size() - 1);
    // Only the soft limit is changed. The hard one stays where it was, which lets an ordinary
    // process raise the soft limit again afterwards.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::vector<TextureMapSave> saves = saveTextureMaps(toSave, 7);
    // The limit and the signal go back before any result is checked: a failing ASSERT returns at
    // once and would otherwise leave them in force for the tests that follow.
    limit.rlim_cur = before;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, signalBefore);

    // The results are matched to the requests by index below, so their number has to agree first.
    ASSERT_EQ(saves.size(), toSave.size());
    for (std::size_t i = 0; i < toSave.size(); ++i) {
        SCOPED_TRACE(toSave[i].name);
        EXPECT_TRUE(saves[i].baked);
        if (i == largest) {
            EXPECT_FALSE(saves[i].saved);
            EXPECT_EQ(saves[i].reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
            EXPECT_FALSE(QFile::exists(toSave[i].path));
            // Only the failed map's own file leaves the list; its "whole_" reference is still
            // expected in the folder.
            names.removeOne(QFileInfo(toSave[i].path).fileName());
        } else {
            EXPECT_TRUE(saves[i].saved) << saves[i].reason.toStdString();
            EXPECT_EQ(bytesOf(toSave[i].path), expected[i]);
        }
    }
    // Both lists are sorted by name, so the order in which the maps were written does not matter.
    // Hidden entries are listed too, so a temporary file left over under a dotted name would show
    // up as a difference.
    names.sort();
    const QStringList left =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left.join(QLatin1Char(' ')).toStdString(), names.join(QLatin1Char(' ')).toStdString());
}

} // namespace
