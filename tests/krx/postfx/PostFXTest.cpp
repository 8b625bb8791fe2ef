// The post effects without a device: the records and their tables, the reflection, the
// instance's effect list, the module's helpers, the main-pass constants and the GLSL sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/krx/KrxModules.h"
#include "krx/effects/EffectDescLoader.h"
#include "krx/shaders/ShaderCompiler.h"
#include "krx/postfx/PostFX.h"
#include "krx/postfx/PostFXBackend.h"
#include "krx/postfx/PostFXBloomLevels.h"
#include "krx/postfx/PostFXBuiltinEffects.h"
#include "krx/postfx/PostFXDepthOfFieldConstants.h"
#include "krx/postfx/PostFXLensGhosts.h"
#include "krx/postfx/PostFXDescLayout.h"
#include "krx/postfx/PostFXShaders.h"

namespace {

TEST(KrxPostFXDescs, TablesMatchTheRecords)
{
    // Sizes are in bytes. The size of a record and the sum of its fields are kept apart because
    // they may differ.
    struct Case {
        uint32_t descId;
        const char* name;
        uint32_t size;
        uint32_t fields;
        uint32_t annotations;
        int32_t kind;
        uint32_t leafBytes; // copy sizes of the leaf fields, nested camera included
    };
    // Depth of field has 7 entries, one of them the nested camera: 20 bytes of camera and 6 * 4 of
    // its own make 44, and the other 8 of its 52 bytes belong to no field. Glare and lens flare
    // have such gaps as well, 12 and 16 bytes.
    const Case cases[] = {
        {1, "KRXPostFX_PhysicalCameraDesc", 20, 5, 35, 13, 20}, {2, "KRXPostFX_DepthOfFieldDesc", 52, 7, 23, 8, 44},
        {3, "KRXPostFX_BloomDesc", 16, 4, 23, 9, 16},           {4, "KRXPostFX_GlareDesc", 32, 5, 29, 10, 20},
        {5, "KRXPostFX_LensFlareDesc", 76, 11, 61, 11, 60},     {6, "KRXPostFX_LateralAberrationDesc", 28, 6, 32, 0, 28},
        {7, "KRXPostFX_VignetteDesc", 40, 7, 41, 1, 40},        {8, "KRXPostFX_SharpenDesc", 8, 2, 12, 2, 8},
        {9, "KRXPostFX_FilmGrainDesc", 12, 3, 15, 3, 12},       {10, "KRXPostFX_ToneMappingDesc", 36, 9, 40, 6, 36},
        {11, "KRXPostFX_ColorGradingDesc", 20, 5, 22, 4, 20},   {12, "KRXPostFX_ColorCorrectionDesc", 32, 8, 39, 5, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(KRXPostFX_GetDescName(c.descId), c.name);
        EXPECT_EQ(KRXPostFX_GetDescSize(c.descId), c.size);
        EXPECT_EQ(KRXPostFX_GetDescFields(c.descId).count, c.fields);
        const auto annotations = KRXPostFX_GetDescAnnotations(c.descId);
        ASSERT_EQ(annotations.count, c.annotations);
        for (uint32_t i = 0; i < annotations.count; ++i) {
            // The low six bits of an annotation's id repeat its kind, and the description id can
            // be read back from the same number. Code that matches by id depends on both.
            EXPECT_EQ(annotations.items[i].kind, annotations.items[i].id & 0x3F);
            EXPECT_EQ(KRXDataField_GetDescId(annotations.items[i].id), c.descId);
        }
        EXPECT_EQ(KRXPostFX_GetEffectKindFromDesc(c.descId), c.kind);
        EXPECT_EQ(KRXPostFX_GetDescFromEffectKind(c.kind), c.descId);
        uint32_t leafBytes = 0;
        // The visit goes down into the nested camera. A record entry has size 0 itself, so its
        // bytes are not counted twice.
        KRXPostFX_VisitFields(c.descId, [&](const KRXDataFieldDesc& field, const std::string&) {
            leafBytes += KRXDataField_GetTypeSize(field.type);
        });
        EXPECT_EQ(leafBytes, c.leafBytes);
    }
    // Description ids run from 1 to 12; the two neighbours give empty answers rather than reading
    // beside the table.
    for (uint32_t outside : {0u, 13u}) {
        EXPECT_STREQ(KRXPostFX_GetDescName(outside), "");
        EXPECT_EQ(KRXPostFX_GetDescSize(outside), 0u);
        EXPECT_EQ(KRXPostFX_GetEffectKindFromDesc(outside), -1);
        EXPECT_EQ(KRXPostFX_GetDescFields(outside).items, nullptr);
    }
    // Zero means an effect that has no record, all ones a number that is no effect with data. Kind
    // 13 belongs to the second group although it has a description, since the camera is only a
    // part of other effects.
    EXPECT_EQ(KRXPostFX_GetEffectDataSize(KRXPostFXEffectKind_Dithering), 0u);
    EXPECT_EQ(KRXPostFX_GetEffectDataSize(KRXPostFXEffectKind_LensFlare), 76u);
    EXPECT_EQ(KRXPostFX_GetEffectDataSize(12), 0xFFFFFFFFu);
    EXPECT_EQ(KRXPostFX_GetEffectDataSize(13), 0xFFFFFFFFu);
    EXPECT_EQ(KRXPostFX_GetEffectDataSize(-1), 0xFFFFFFFFu);
    // Dithering is a valid kind but has no description, so it gives 0 just as the unknown kind 14
    // does.
    EXPECT_EQ(KRXPostFX_GetDescFromEffectKind(7), 0u);
    EXPECT_EQ(KRXPostFX_GetDescFromEffectKind(14), 0u);
    EXPECT_EQ(KRXDataField_GetTypeSize(KRXDataFieldType_Record), 0u);
    EXPECT_EQ(KRXDataField_GetTypeSize(KRXDataFieldType_Float3), 12u);
    EXPECT_EQ(KRXDataField_GetTypeSize(9), 0u);
}

TEST(KrxPostFXDescs, IdsHandlesAndTableOrder)
{
    // The id holds the description in its top byte, the offset from bit 8 and the annotation kind
    // in the low bits: 1, 12 and 3 give 0x01000C03.
    EXPECT_EQ(KRXDataField_MakeId(1, 12, 3), 0x01000C03u);
    EXPECT_EQ(KRXDataField_StripKind(0x01000C03u), 0x01000C00u);
    EXPECT_EQ(KRXDataField_GetOffset(0x05003800u), 0x38u);
    EXPECT_TRUE(KRXDataField_IdEquals(0x01000C00u, 0x01000CC0u)); // flag bits 6-7 ignored
    // The kind does count in the comparison. To compare fields alone, strip the kind first.
    EXPECT_FALSE(KRXDataField_IdEquals(0x01000C00u, 0x01000C03u));
    // A handle keeps the offset in its upper 32 bits and the field's id in the lower 32, so one
    // number is enough to check the field and to reach its bytes.
    const uint64_t handle = KRXDataField_MakeHandle(0x01001000u, 16);
    EXPECT_EQ(handle, (uint64_t{16} << 32) | 0x01001000u);
    EXPECT_EQ(KRXDataField_HandleOffset(handle), 16u);

    // The camera's field table lists sensorWidth fourth although it lies at offset 4.
    const auto camera = KRXPostFX_GetDescFields(KRXPostFXDescId_PhysicalCamera);
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < camera.count; ++i)
        keys.push_back(camera.items[i].name);
    EXPECT_EQ(keys, (std::vector<std::string>{"focalLength", "focusDistance", "aperture", "sensorWidth", "exposure"}));
    EXPECT_EQ(camera.items[3].offset, 4u);
    const auto lensFlare = KRXPostFX_GetDescFields(KRXPostFXDescId_LensFlare);
    EXPECT_EQ(lensFlare.items[0].id, 0x05000000u);
    // A nested record is an ordinary table entry that names the description of its contents, here
    // 1 for the camera.
    EXPECT_EQ(lensFlare.items[0].descId, 1u);
    // The offset in this id is 0x3C, so the last field lies 60 bytes into the record.
    EXPECT_EQ(lensFlare.items[10].id, 0x05003C00u);

    KRXPostFX_LensFlareDesc flare{};
    // The search returns the camera inside the larger record, the record itself when its own type
    // is asked for, and null when the type does not occur in that kind.
    EXPECT_EQ(KRXPostFX_FindPhysicalCameraDesc(KRXPostFXEffectKind_LensFlare, &flare), &flare.camera);
    EXPECT_EQ(KRXPostFX_FindLensFlareDesc(KRXPostFXEffectKind_LensFlare, &flare), &flare);
    EXPECT_EQ(KRXPostFX_FindBloomDesc(KRXPostFXEffectKind_LensFlare, &flare), nullptr);
    EXPECT_EQ(KRXPostFX_FindDesc<KRXPostFX_PhysicalCameraDesc>(KRXPostFXEffectKind_Dithering, &flare), nullptr);
    EXPECT_EQ(KRXPostFX_FindDesc<KRXPostFX_PhysicalCameraDesc>(-1, &flare), nullptr);
}

class KrxPostFXReflectionTest : public ::testing::Test {
protected:
    // Each test has its own reflection, created with the fixture object and given back here.
    void TearDown() override { KRXPostFX_DestroyReflection(&reflection); }

    // Lists in two calls: a null buffer asks for the count, then a buffer of that size takes the
    // entries.
    std::vector<std::string> paths(int32_t kind)
    {
        uint32_t count = 0;
        EXPECT_EQ(reflection.listFields(reflection.context, kind, &count, nullptr), 0);
        std::vector<KRXDataFieldInfo> items(count);
        EXPECT_EQ(reflection.listFields(reflection.context, kind, &count, items.data()), 0);
        std::vector<std::string> out;
        for (const KRXDataFieldInfo& item : items)
            out.push_back(item.path);
        return out;
    }
    // Returns the address of the value, so the cast depends on the kind. A label is itself a
    // pointer to characters and therefore needs one more dereference than a number.
    const void* annotation(const KRXDataFieldInfo& info, uint64_t kind)
    {
        for (uint32_t i = 0; i < info.annotationCount; ++i)
            if (info.annotations[i].kind == kind)
                return info.annotations[i].value;
        return nullptr;
    }

    KRXPostFXReflection reflection = KRXPostFX_CreateDefaultReflection();
};

TEST_F(KrxPostFXReflectionTest, ListsFieldsWithPathsInOffsetOrder)
{
    // Here sensorWidth comes second, by its offset 4, although the camera's own table lists it
    // fourth. Nested fields carry the name of the member that holds them.
    EXPECT_EQ(paths(KRXPostFXEffectKind_DepthOfField),
              (std::vector<std::string>{"camera.focalLength", "camera.sensorWidth", "camera.focusDistance",
                                        "camera.aperture", "camera.exposure", "maxRadius", "compositeStrength",
                                        "aberration", "achromaticAberration", "catsEye", "bokehTexture"}));
    // Ten fields of its own and the five of the nested camera.
    EXPECT_EQ(paths(KRXPostFXEffectKind_LensFlare).size(), 15u);
    // A camera that is itself the outer record has no prefix.
    EXPECT_EQ(paths(KRXPostFXEffectKind_PhysicalCamera).front(), "focalLength");

    // A short buffer is filled and reported with 1; the count stays as it was.
    std::vector<KRXDataFieldInfo> items(3);
    // Bloom has four fields and the buffer holds three, so the first three are written and the
    // result says that the list is cut.
    uint32_t count = 3;
    EXPECT_EQ(reflection.listFields(reflection.context, KRXPostFXEffectKind_Bloom, &count, items.data()), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(items[2].path, "falloff");
    count = 3;
    // The result -2 stands for a kind without a record. The count is set to 0, so a caller that
    // looks only at the count also sees nothing to list.
    EXPECT_EQ(reflection.listFields(reflection.context, KRXPostFXEffectKind_Dithering, &count, nullptr), -2);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(reflection.getDescSize(reflection.context, KRXPostFXEffectKind_Glare), 32u);
    EXPECT_EQ(reflection.getDescSize(reflection.context, KRXPostFXEffectKind_Dithering), 0u);

    // Nested fields carry the camera's annotations, sorted by kind.
    KRXDataFieldInfo focal{};
    ASSERT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_DepthOfField, "camera.focalLength",
                                         &focal),
              0);
    std::vector<uint64_t> kinds;
    for (uint32_t i = 0; i < focal.annotationCount; ++i)
        kinds.push_back(focal.annotations[i].kind);
    // The list skips 7, so kinds cannot be used as indexes into the annotations; search for them
    // instead.
    EXPECT_EQ(kinds, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6, 8}));
    EXPECT_STREQ(*static_cast<const char* const*>(annotation(focal, KRXDataFieldAnnotationKind_Label)), "Focal Length");

    // Enumeration defaults name their items; vector bounds hold their first component only.
    KRXDataFieldInfo info{};
    ASSERT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_ToneMapping, "mode", &info), 0);
    EXPECT_EQ(*static_cast<const int32_t*>(annotation(info, KRXDataFieldAnnotationKind_Default)), 7);
    EXPECT_EQ(info.flags, uint32_t{KRXDataFieldFlags_IsEnum});
    ASSERT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_FilmGrain, "type", &info), 0);
    EXPECT_EQ(*static_cast<const int32_t*>(annotation(info, KRXDataFieldAnnotationKind_Default)), 1);
    EXPECT_STREQ(*static_cast<const char* const*>(annotation(info, KRXDataFieldAnnotationKind_EnumItems)),
                 "Grayscale;Colored");
    ASSERT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_Vignette, "color", &info), 0);
    const auto* max = static_cast<const float*>(annotation(info, KRXDataFieldAnnotationKind_Max));
    EXPECT_EQ(std::vector<float>(max, max + 3), (std::vector<float>{1, 0, 0}));
}

TEST_F(KrxPostFXReflectionTest, FillsDefaultsAndAccessesValuesByHandle)
{
    KRXPostFX_DepthOfFieldDesc dof;
    // The pattern shows which bytes the call really writes. All the fields must change, and so
    // must the eight bytes at the end that belong to no field.
    std::memset(&dof, 0xAB, sizeof dof);
    ASSERT_EQ(reflection.fillDefaults(reflection.context, KRXPostFXEffectKind_DepthOfField, &dof), 0);
    EXPECT_EQ(dof.camera.focalLength, 0.025f);
    EXPECT_EQ(dof.camera.sensorWidth, 0.036f);
    EXPECT_EQ(dof.camera.focusDistance, 8.5f);
    EXPECT_EQ(dof.camera.aperture, 0.2f);
    EXPECT_EQ(dof.camera.exposure, 0.0f);
    EXPECT_EQ(dof.maxRadius, 64.0f);
    EXPECT_EQ(dof.compositeStrength, 0.3f);
    EXPECT_EQ(dof.aberration, 0.0f);
    EXPECT_EQ(dof.achromaticAberration, 1u);
    EXPECT_EQ(dof.catsEye, 0u);
    EXPECT_EQ(dof.bokehTexture, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dof.unused), 8), std::string(8, '\0'));
    EXPECT_EQ(reflection.fillDefaults(reflection.context, KRXPostFXEffectKind_Dithering, &dof), -2);

    KRXDataFieldInfo aperture{};
    // Takes two kinds: the record that is searched and the one that declares the field. The
    // aperture is declared by the camera, so asking for it as depth of field's own field returns 1
    // below.
    ASSERT_EQ(reflection.findFieldByName(reflection.context, KRXPostFXEffectKind_DepthOfField,
                                         KRXPostFXEffectKind_PhysicalCamera, "aperture", &aperture),
              0);
    EXPECT_STREQ(aperture.path, "camera.aperture");
    // The camera lies at the start of the record, so the aperture's offset is 12 in the handle as
    // well as in the id, where it shows as 0xC00.
    EXPECT_EQ(aperture.handle, (uint64_t{12} << 32) | 0x01000C00u);
    // The output may be null when only the existence of the field matters.
    EXPECT_EQ(reflection.findFieldByName(reflection.context, KRXPostFXEffectKind_DepthOfField,
                                         KRXPostFXEffectKind_DepthOfField, "aperture", nullptr),
              1);
    EXPECT_EQ(reflection.findFieldByName(reflection.context, KRXPostFXEffectKind_DepthOfField,
                                         KRXPostFXEffectKind_Dithering, "aperture", nullptr),
              1);
    EXPECT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_Bloom, "camera.aperture", nullptr), 1);
    EXPECT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_PhysicalCamera, "aperture", nullptr),
              0);
    EXPECT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_Dithering, "level", nullptr), 1);

    const float value = 4.5f;
    // The kind goes along with the handle so that a handle from another record can be refused
    // before anything is written.
    ASSERT_EQ(reflection.setFieldValue(reflection.context, KRXPostFXEffectKind_DepthOfField, &dof, aperture.handle,
                                       &value),
              0);
    EXPECT_EQ(dof.camera.aperture, 4.5f);
    float read = 0;
    EXPECT_EQ(reflection.getFieldValue(reflection.context, KRXPostFXEffectKind_DepthOfField, &dof, aperture.handle,
                                       &read),
              0);
    EXPECT_EQ(read, 4.5f);
    KRXDataFieldInfo exposure{};
    ASSERT_EQ(reflection.findFieldByPath(reflection.context, KRXPostFXEffectKind_DepthOfField, "camera.exposure",
                                         &exposure),
              0);
    // The camera starts at offset 0 and its exposure lies 16 bytes in, so the pointer is the
    // record's address plus 16.
    EXPECT_EQ(reflection.getFieldPointer(reflection.context, KRXPostFXEffectKind_DepthOfField, &dof, exposure.handle),
              reinterpret_cast<char*>(&dof) + 16);
    // A handle of another kind, or a kind without a record, is refused and writes nothing.
    EXPECT_EQ(reflection.setFieldValue(reflection.context, KRXPostFXEffectKind_Bloom, &dof, aperture.handle, &value),
              1);
    EXPECT_EQ(reflection.getFieldPointer(reflection.context, KRXPostFXEffectKind_Dithering, &dof, aperture.handle),
              nullptr);
    // Works without a context, as only the two numbers are compared. They differ in bit 6, which
    // is a flag and does not count.
    EXPECT_TRUE(reflection.fieldIdEquals(nullptr, 0x03000C40u, 0x03000C00u));
}

TEST_F(KrxPostFXReflectionTest, ListsEveryDisplayString)
{
    uint32_t count = 0;
    // As with the fields, a null buffer asks for the total.
    ASSERT_EQ(reflection.listStrings(reflection.context, &count, nullptr), 0);
    EXPECT_EQ(count, 80u);
    std::vector<const char*> strings(count);
    ASSERT_EQ(reflection.listStrings(reflection.context, &count, strings.data()), 0);
    EXPECT_STREQ(strings[0], "Focal Length");
    EXPECT_STREQ(strings[1], "Focal length in meters.");
    EXPECT_STREQ(strings[2], "Sensor Width");
    // Strings are listed once per place where they are used, so equal labels of different effects
    // repeat and the total is not a number of distinct texts.
    EXPECT_EQ(std::count_if(strings.begin(), strings.end(), [](const char* s) { return std::strcmp(s, "Level") == 0; }),
              8);
    // A short buffer counts as success here, with the count saying how many were written. Listing
    // fields reports the same situation with 1.
    count = 2;
    ASSERT_EQ(reflection.listStrings(reflection.context, &count, strings.data()), 0);
    EXPECT_EQ(count, 2u);

    count = 5;
    // The default reflection has no provider: the query succeeds and resets the count to 0.
    EXPECT_EQ(reflection.queryAnnotationProvider(reflection.context, KRXPostFXEffectKind_Bloom, 7, &count, nullptr), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(reflection.queryAnnotationProvider(reflection.context, KRXPostFXEffectKind_Dithering, 7, &count,
                                                 nullptr),
              -2);
}

// A provider that replaces the bloom level's default and is asked twice per description.
const float krxReplacedLevel = 3.0f;
// Asked once for the number and once with a buffer. For another kind it returns without touching
// the query, which leaves whatever the caller preset.
void krxReplaceBloomLevel(const KRXPostFXAnnotationQuery* query)
{
    if (query->kind != KRXPostFXEffectKind_Bloom)
        return;
    *query->count = 1;
    // The first call has no buffer, so it must be checked before writing. The id names description
    // 3 at offset 0, the level; the low byte is filled, since the kind is given separately.
    if (query->buffer && query->capacity >= 1)
        query->buffer[0] = {0x03000000u | 0xFF, KRXDataFieldAnnotationKind_Default, &krxReplacedLevel};
    *query->result = 5;
}

TEST(KrxPostFXReflection, ProviderReplacesAnnotationValues)
{
    // The provider changes one default. The level becomes 3, while softThreshold beside it keeps
    // the built-in 1.5.
    KRXPostFXReflection reflection = KRXPostFX_CreateReflection(krxReplaceBloomLevel);
    KRXPostFX_BloomDesc bloom{};
    ASSERT_EQ(reflection.fillDefaults(reflection.context, KRXPostFXEffectKind_Bloom, &bloom), 0);
    EXPECT_EQ(bloom.level, 3.0f);
    EXPECT_EQ(bloom.softThreshold, 1.5f);
    uint32_t count = 0;
    // The 5 set by the provider comes back unchanged, so its status reaches the caller.
    EXPECT_EQ(reflection.queryAnnotationProvider(reflection.context, KRXPostFXEffectKind_Bloom, 0, &count, nullptr), 5);
    EXPECT_EQ(count, 1u);
    KRXPostFX_DestroyReflection(&reflection);
}

// What the test's hooks saw: kind, the record's first float and the previous copy's.
struct KrxHookCall {
    std::string hook;
    float value;
    float previous;
    // Lets whole lists of calls be compared at once, which checks their order and number along
    // with their contents.
    bool operator==(const KrxHookCall&) const = default;
};
// Global because the hooks are plain function pointers and take no user data. SetUp empties it, so
// calls from an earlier test do not count.
std::vector<KrxHookCall> krxHookCalls;

// Gets the new record and the copy it replaces, which is null when the effect was off. The list
// shows that as -1.
void krxRecordOnSet(KRXPostFXContext*, const void* record, void* previous)
{
    krxHookCalls.push_back({"set", *static_cast<const float*>(record),
                            previous ? *static_cast<const float*>(previous) : -1.0f});
}

void krxRecordOnRelease(KRXPostFXContext*, void* record)
{
    krxHookCalls.push_back({"release", *static_cast<const float*>(record), -1.0f});
}

class KrxPostFXModuleTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        logger->addSink(&sink.sink);
        krxPostFXModuleEntry(manager, 0);
        krxRequest(manager, "IKRXPostFX", sizeof(IKRXPostFX), &postFX);
        instance = postFX->create(nullptr);
        context = instance->context;
        // Swaps these two hooks in this instance only. An instance created later starts with the
        // backend's own hooks, and some tests create one for that reason.
        for (KRXPostFXEffectHooks& hooks : context->hooks) {
            hooks.onSet = krxRecordOnSet;
            hooks.onRelease = krxRecordOnRelease;
        }
        krxHookCalls.clear();
    }
    void TearDown() override
    {
        // A test may destroy the instance itself and set the pointer to null. Where one is left it
        // has to go before the module is unloaded, because destroying it goes through the module's
        // table.
        if (instance)
            postFX->destroy(instance);
        krxPostFXModuleEntry(manager, 1);
        logger->removeSink(&sink.sink);
        KrxServicesTest::TearDown();
    }
    // The list ends with this call, so the context must not keep pointers into it.
    void update(std::vector<KRXPostFXEffectEntry> entries)
    {
        Zelk::KRX::PostFX::updateEffects(context, entries.data(), entries.size());
    }

    IKRXPostFX* postFX = nullptr;
    KRXPostFXInstance* instance = nullptr;
    KRXPostFXContext* context = nullptr;
    KrxRecordingSink sink;
};

TEST_F(KrxPostFXModuleTest, EffectListNamesTheFrameWholeSetOfEffects)
{
    EXPECT_EQ(instance->constant(), 13u);
    EXPECT_EQ(instance->identity(0x1234567890ull), 0x1234567890ull);
    EXPECT_STREQ(context->text, "");

    // The hooks note the first float of a record, so the levels 1, 2 and 7 tell the records apart
    // in the list of calls.
    KRXPostFX_BloomDesc first{1, 0, 0, 0}, second{2, 0, 0, 0};
    KRXPostFX_GlareDesc glare{};
    glare.level = 7;
    // The same kind twice: both apply in order; Dithering turns on without a copy or a hook.
    update({{KRXPostFXEffectKind_Bloom, &first}, {KRXPostFXEffectKind_Bloom, &second},
            {KRXPostFXEffectKind_Dithering, nullptr}, {KRXPostFXEffectKind_Glare, &glare}, {12, &first}, {13, &first}});
    // The second bloom record sees the first as its predecessor. Dithering leaves no call, and
    // kinds 12 and 13 are ignored without an error.
    EXPECT_EQ(krxHookCalls, (std::vector<KrxHookCall>{{"set", 1, -1}, {"set", 2, 1}, {"set", 7, -1}}));
    void* bloomCopy = context->effectRecords[KRXPostFXEffectKind_Bloom];
    ASSERT_NE(bloomCopy, nullptr);
    // The context owns a copy, so the caller's record may change or end after the update.
    EXPECT_NE(bloomCopy, &second);
    EXPECT_EQ(static_cast<KRXPostFX_BloomDesc*>(bloomCopy)->level, 2.0f);
    // An effect without a record still needs a slot that is not null to count as on, hence the
    // marker. It is no allocated copy and must never be released as one.
    EXPECT_EQ(context->effectRecords[KRXPostFXEffectKind_Dithering], KRXPostFX_OnMarker);

    // A null record keeps a kind as it was (on stays on with its copy, off stays off); kinds not
    // named are switched off, Dithering without a hook.
    krxHookCalls.clear();
    update({{KRXPostFXEffectKind_Bloom, nullptr}, {KRXPostFXEffectKind_LensFlare, nullptr}});
    EXPECT_EQ(context->effectRecords[KRXPostFXEffectKind_Bloom], bloomCopy);
    EXPECT_EQ(context->effectRecords[KRXPostFXEffectKind_LensFlare], nullptr);
    EXPECT_EQ(context->effectRecords[KRXPostFXEffectKind_Dithering], nullptr);
    EXPECT_EQ(context->effectRecords[KRXPostFXEffectKind_Glare], nullptr);
    EXPECT_EQ(krxHookCalls, (std::vector<KrxHookCall>{{"release", 7, -1}}));

    // An empty list releases every stored copy.
    krxHookCalls.clear();
    update({});
    EXPECT_EQ(krxHookCalls, (std::vector<KrxHookCall>{{"release", 2, -1}}));
    for (void* slot : context->effectRecords)
        EXPECT_EQ(slot, nullptr);

    // Destroying releases what is on, once.
    update({{KRXPostFXEffectKind_Glare, &glare}, {KRXPostFXEffectKind_Dithering, &glare}});
    // Cleared after the update, which recorded a set call of its own.
    krxHookCalls.clear();
    postFX->destroy(instance);
    // Stops TearDown from destroying the same instance again.
    instance = nullptr;
    EXPECT_EQ(krxHookCalls, (std::vector<KrxHookCall>{{"release", 7, -1}}));
}

TEST_F(KrxPostFXModuleTest, FieldOfViewColorLutWalkAndLenses)
{
    const KRXPostFX_PhysicalCameraDesc camera{0.025f, 0.036f, 8.5f, 0.2f, 0};
    // The full angle is 2 * atan(sensorWidth / (2 * focalLength)): 0.036 / 0.05 is 0.72, which
    // gives 1.2480 radians. At 16:9 the 0.72 is divided by the aspect ratio to 0.405, giving
    // 0.7696, so the result is the vertical angle.
    EXPECT_NEAR(postFX->computeFieldOfView(&camera, 1.0f), 1.2480f, 1e-4);
    EXPECT_NEAR(postFX->computeFieldOfView(&camera, 16.0f / 9.0f), 0.7696f, 1e-4);

    struct Walk {
        std::vector<std::vector<float>> coordinates;
        std::vector<std::vector<uint32_t>> indices;
    };
    auto walk = [&](uint32_t n, uint32_t e, float power) {
        Walk w;
        // The callback captures nothing and gets its target through the user pointer. It copies
        // the three values at once and keeps no pointer to them.
        postFX->forEachColorLutSample(
            n, e, power,
            [](void* user, const float* c, const uint32_t* i) {
                static_cast<Walk*>(user)->coordinates.push_back({c[0], c[1], c[2]});
                static_cast<Walk*>(user)->indices.push_back({i[0], i[1], i[2]});
            },
            &w);
        return w;
    };
    EXPECT_TRUE(walk(0, 0, 1).indices.empty());
    EXPECT_TRUE(walk(1, 3, 1).indices.empty()); // one base cell would divide by zero
    // Two cells per axis give 2 * 2 * 2 samples. The first index runs fastest, then the second, so
    // sample 1 is {1, 0, 0} and sample 2 is {0, 1, 0}.
    const Walk two = walk(2, 0, 1);
    ASSERT_EQ(two.indices.size(), 8u);
    EXPECT_EQ(two.indices[1], (std::vector<uint32_t>{1, 0, 0}));
    EXPECT_EQ(two.indices[2], (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ(two.coordinates[3], (std::vector<float>{1, 1, 0}));
    // Four base cells and two extra ones give 6 * 6 * 6 = 216 samples. The base covers 0 to 1 in
    // steps of 1/3; beyond it the step number is raised to the power first: 1 + 1/3, then 1 + 4/3
    // = 7/3.
    const Walk hdr = walk(4, 2, 2);
    ASSERT_EQ(hdr.indices.size(), 216u);
    const float expected[6] = {0, 1.0f / 3, 2.0f / 3, 1, 4.0f / 3, 7.0f / 3};
    // The first six samples lie along the first axis, which is enough to see the whole spacing.
    for (uint32_t k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(hdr.coordinates[k][0], expected[k]);
    EXPECT_FLOAT_EQ(hdr.coordinates[215][2], 7.0f / 3);

    EXPECT_EQ(postFX->getLensCount(), 2u);
    EXPECT_STREQ(postFX->getLensNames()[0], "Elphel Eyesis");
    EXPECT_STREQ(postFX->getLensNames()[1], "Canon EF85mm f1.8 USM");
}

TEST_F(KrxPostFXModuleTest, MainPassConstantsFollowTheEffects)
{
    // The backend's own hooks, not the test's recorders.
    KRXPostFXInstance* fresh = postFX->create(nullptr);
    KRXPostFXContext* c = fresh->context;
    IKRXPostFXBackend* backend = nullptr;
    krxRequest(manager, "IKRXPostFXBackend", sizeof(IKRXPostFXBackend), &backend);
    // The hooks write through this slot. The reference below is taken once and reads the same
    // block after each of them.
    void** slot = backend->getMainConstants(c);
    auto& constants = *static_cast<KRXPostFXMainConstants*>(*slot);
    // Calls a hook directly with a record, past the effect list, so one effect's constants can be
    // checked without switching anything on.
    auto apply = [&](KRXPostFXEffectKind kind, const void* record) { c->hooks[kind].applyConstants(c, record, slot); };

    // A fill that is no neutral value, so a constant that a hook forgets to reset shows up.
    std::memset(&constants, 0x7F, sizeof constants);
    // Kinds 0 to 7 act in the main pass and have to write neutral values when they are off,
    // because the pass still reads their constants.
    for (int kind = 0; kind < 8; ++kind)
        apply(static_cast<KRXPostFXEffectKind>(kind), nullptr);
    EXPECT_EQ(constants.aberrationLevel[0], 1.0f);
    EXPECT_EQ(constants.aberrationRadius, 1.0f);
    EXPECT_EQ(constants.vignetteToggle, 0.0f);
    EXPECT_EQ(constants.vignetteColor[3], 0.0f);
    EXPECT_EQ(constants.sharpen, 0u);
    EXPECT_EQ(constants.noiseType, 0);
    EXPECT_EQ(constants.grading, 0u);
    // Neutral is 1 for factors and exponents such as contrast and gamma, and 0 for switches and
    // amounts.
    EXPECT_EQ(constants.ccContrast, 1.0f);
    EXPECT_EQ(constants.ccContrastFixedPoint, 0.0f);
    EXPECT_EQ(constants.ccGamma, 1.0f);
    EXPECT_EQ(constants.toneMappingMode, 0u);
    EXPECT_EQ(constants.dithering, 0u);

    const KRXPostFX_LateralAberrationDesc aberration{50, 2, 3, 4, {0.25f, 0.5f}, 0};
    apply(KRXPostFXEffectKind_LateralAberration, &aberration);
    // The level is a percentage around 1: 50 gives 1 + 0.5 in the first component and 1 - 0.5 in
    // the second.
    EXPECT_FLOAT_EQ(constants.aberrationLevel[0], 1.5f);
    EXPECT_FLOAT_EQ(constants.aberrationLevel[1], 0.5f); // not achromatic: red and blue apart
    EXPECT_EQ(constants.aberrationCenter[1], 0.5f);
    const KRXPostFX_VignetteDesc vignette{0.75f, 1, 1.5f, 0.5f, 0.5f, {0.1f, 0.2f, 0.3f}, {0, 0}};
    // A mark of its own, so the check below can tell an untouched alpha from one written as 0.
    constants.vignetteColor[3] = 9;
    apply(KRXPostFXEffectKind_Vignette, &vignette);
    EXPECT_EQ(constants.vignetteColor[2], 0.3f);
    EXPECT_EQ(constants.vignetteColor[3], 9.0f); // alpha untouched
    EXPECT_EQ(constants.vignetteToggle, 0.75f);
    const KRXPostFX_FilmGrainDesc grain{0, 0.02f, 1.5f};
    apply(KRXPostFXEffectKind_FilmGrain, &grain);
    // The constant is the record's type plus one, since 0 already means no grain. Tone mapping
    // does the same with its mode below.
    EXPECT_EQ(constants.noiseType, 1);
    KRXPostFX_ColorGradingDesc grading{0, 1, 1, 2, 8};
    apply(KRXPostFXEffectKind_ColorGrading, &grading);
    EXPECT_EQ(constants.grading, 0u); // no LUT: no grading even at level 1
    grading.color3dLut = 5;
    apply(KRXPostFXEffectKind_ColorGrading, &grading);
    EXPECT_EQ(constants.grading, 1u);
    EXPECT_EQ(constants.colorLUTHDRSize, 8.0f);
    const KRXPostFX_ToneMappingDesc tone{0, 0, 0.15f, 0.5f, 0.1f, 0.2f, 0.02f, 0.3f, 11.2f};
    apply(KRXPostFXEffectKind_ToneMapping, &tone);
    EXPECT_EQ(constants.toneMappingMode, 1u); // Reinhard
    EXPECT_EQ(constants.toneMappingW, 11.2f);
    apply(KRXPostFXEffectKind_Dithering, KRXPostFX_OnMarker);
    EXPECT_EQ(constants.dithering, 1u);

    // The order flips to grading first only with a grading record whose HDR zone is above 0.
    struct OrderCase {
        bool withGrading;
        float zone;
        int32_t first;
    };
    // The two entries of ppOrder are always 1 and 2 in some order, so the second must be 3 minus
    // the first. The middle case alone has both the record and a zone above 0.
    for (const OrderCase& order : {OrderCase{false, 8, 2}, OrderCase{true, 8, 1}, OrderCase{true, 0, 2}}) {
        grading.colorLutHdrZoneSize = order.zone;
        std::vector<KRXPostFXEffectEntry> list;
        if (order.withGrading)
            list.push_back({KRXPostFXEffectKind_ColorGrading, &grading});
        // Goes through the effect list this time, because the main pass looks up the grading
        // record in the context. In the first case the list is empty.
        Zelk::KRX::PostFX::updateEffects(c, list.data(), list.size());
        KRXPostFXFrameDesc frame{};
        frame.frameIndex = 41;
        backend->addMainPass(c, &frame, 0);
        EXPECT_EQ(constants.ppOrder[0], order.first);
        EXPECT_EQ(constants.ppOrder[1], 3 - order.first);
        EXPECT_EQ(constants.frameId, 41u);
    }
    // The fixture's own instance is still alive and is left to TearDown.
    postFX->destroy(fresh);
}

TEST_F(KrxPostFXModuleTest, BuiltinEffectsAnswerTheEffectDatabase)
{
    void* listeners[8] = {};
    const uint32_t count = manager->getListeners("IKRXEffectDescLoader", 8, listeners);
    const IKRXEffectDescLoader* loader = nullptr;
    // Other loaders may listen under the same name. The built-in one is recognised by its null
    // context.
    for (uint32_t i = 0; i < count; ++i)
        if (static_cast<IKRXEffectDescLoader*>(listeners[i])->context == nullptr)
            loader = static_cast<IKRXEffectDescLoader*>(listeners[i]);
    ASSERT_NE(loader, nullptr);
    KRXEffectDesc out{};
    ASSERT_EQ(loader->loadEffectDesc(nullptr, "QLMPostFX_MainEffect", &out), 0);
    EXPECT_NE(out.getProgram, nullptr);
    EXPECT_EQ(out.getVersion(out.userData), 0u);
    // Starts at 9, so the 0 has to come from the call.
    uint32_t properties = 9;
    out.getProperties(out.userData, &properties, nullptr);
    EXPECT_EQ(properties, 0u);
    KRXEffectDesc untouched{};
    // An unknown name returns -3 and leaves the output as it was, so another loader can still fill
    // it.
    EXPECT_EQ(loader->loadEffectDesc(nullptr, "QLMPostFX_NoSuchEffect", &untouched), -3);
    EXPECT_EQ(untouched.userData, nullptr);

    // A second context reuses the registry's entry.
    KRXPostFXInstance* second = postFX->create(nullptr);
    KRXEffectDesc again{};
    ASSERT_EQ(loader->loadEffectDesc(nullptr, "QLMPostFX_MainEffect", &again), 0);
    // Equal user data means the same entry: a second context neither replaces the effect nor adds
    // it again.
    EXPECT_EQ(again.userData, out.userData);
    postFX->destroy(second);

    // Without the render graph a frame says so on one line.
    sink.messages.clear();
    const KRXPostFXRenderDesc desc{4, 4, 0, 0.1f, 100, 0, nullptr, 0, {}, {}, {}};
    // The graph is not loaded in this fixture, so the call has to return after its one message,
    // without recording anything.
    instance->execute(context, &desc);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "QLMPostFXRenderGraph: no render graph or render engine is loaded");
}

TEST_F(KrxPostFXModuleTest, FamiliesRegisterTheirEffectsOnFirstUse)
{
    using namespace Zelk::KRX::PostFX;
    KRXPostFXInstance* fresh = postFX->create(nullptr);
    KRXPostFXContext* c = fresh->context;
    // Sends a list of one effect, and since a list names the whole set, each call also switches
    // off the family set before it.
    auto set = [&](KRXPostFXEffectKind kind, const void* record) {
        const KRXPostFXEffectEntry entry{static_cast<uint32_t>(kind), record};
        updateEffects(c, &entry, 1);
    };

    // The family's names appear with its first record.
    KRXPostFX_BloomDesc bloom{};
    c->reflection.fillDefaults(c->reflection.context, KRXPostFXEffectKind_Bloom, &bloom);
    set(KRXPostFXEffectKind_Bloom, &bloom);
    EXPECT_TRUE(hasBuiltinEffect("QLMPostFX_Bloom_Downsample"));
    EXPECT_TRUE(hasBuiltinEffect("QLMPostFX_Bloom_Composite"));
    const std::vector<KRXRenderState> upsample = builtinEffectStates("QLMPostFX_Bloom_Upsample");
    ASSERT_EQ(upsample.size(), 16u);
    // State uids are those of the render-state table, where 38 is RT0_BlendEnable and 103 is the
    // first specialization constant.
    EXPECT_EQ(upsample[8].uid, 38u); // blending on, then One + One with Add
    EXPECT_EQ(upsample.back().uid, 103u);

    // Glare and lens flare set up their FFT names with the work-group size N/2.
    KRXPostFX_GlareDesc glare{};
    c->reflection.fillDefaults(c->reflection.context, KRXPostFXEffectKind_Glare, &glare);
    // The filter has a size of its own: 256 gives work groups of 128, while the default resolution
    // of 1024 gives 512 for the image transform.
    glare.filterSize = 256;
    set(KRXPostFXEffectKind_Glare, &glare);
    EXPECT_TRUE(hasBuiltinEffect("QLMPostFX_Glare_Normalize"));
    EXPECT_TRUE(hasBuiltinEffect("QLMPostFX_GlareFilter_FFTY_iFFTY"));
    EXPECT_EQ(builtinEffectStates("QLMPostFX_Glare_FFTX").at(0).value, 512u); // resolution 1024
    EXPECT_EQ(builtinEffectStates("QLMPostFX_GlareFilter_iFFTX").at(0).value, 128u);
    // Kept for comparison, since only the change in a version has a meaning. A cached program is
    // out of date once the number moves.
    const uint64_t version = builtinEffectVersion("QLMPostFX_Glare_FFTX");
    glare.resolution = 512;
    set(KRXPostFXEffectKind_Glare, &glare);
    EXPECT_EQ(builtinEffectStates("QLMPostFX_Glare_FFTX").at(0).value, 256u);
    // Compares the inverse transform with the number read from the forward one, so the transforms
    // of a family must move together.
    EXPECT_EQ(builtinEffectVersion("QLMPostFX_Glare_iFFTX"), version + 1);
    set(KRXPostFXEffectKind_Glare, &glare); // same size: no rebuild
    EXPECT_EQ(builtinEffectVersion("QLMPostFX_Glare_FFTX"), version + 1);

    KRXPostFX_LensFlareDesc flare{};
    c->reflection.fillDefaults(c->reflection.context, KRXPostFXEffectKind_LensFlare, &flare);
    set(KRXPostFXEffectKind_LensFlare, &flare);
    EXPECT_TRUE(hasBuiltinEffect("QLMPostFX_Flare_Composite"));
    // Half of a filter size of 512; the lens flare family has its own set of transform names.
    EXPECT_EQ(builtinEffectStates("QLMPostFX_FlareFilter_FFTX").at(0).value, 256u);

    // Depth of field's gather follows the bokeh texture; a change bumps its version.
    KRXPostFX_DepthOfFieldDesc dof{};
    c->reflection.fillDefaults(c->reflection.context, KRXPostFXEffectKind_DepthOfField, &dof);
    set(KRXPostFXEffectKind_DepthOfField, &dof);
    EXPECT_EQ(builtinEffectStates("QLMPostFX_DepthOfField_Downsample").at(1).value, 2u); // two targets
    const uint64_t before = builtinEffectVersion("QLMPostFX_DepthOfField_Main");
    set(KRXPostFXEffectKind_DepthOfField, &dof);
    // The same record set again must not raise the version, or the program would be rebuilt on
    // each update.
    EXPECT_EQ(builtinEffectVersion("QLMPostFX_DepthOfField_Main"), before);
    // Any texture switches the gather to the mode that reads it. The mode is the last state, and
    // returning to no texture brings back 0.
    dof.bokehTexture = 9;
    set(KRXPostFXEffectKind_DepthOfField, &dof);
    EXPECT_EQ(builtinEffectVersion("QLMPostFX_DepthOfField_Main"), before + 1);
    EXPECT_EQ(builtinEffectStates("QLMPostFX_DepthOfField_Main").back().value, 1u); // kRenderMode
    dof.bokehTexture = 0;
    set(KRXPostFXEffectKind_DepthOfField, &dof);
    EXPECT_EQ(builtinEffectStates("QLMPostFX_DepthOfField_Main").back().value, 0u);
    postFX->destroy(fresh);
}

// What the test's frame hooks saw, in call order.
std::vector<std::string> krxFrameCalls;

// Stands for a pass: notes which effect it ran for and the colour it was given, then passes on
// that colour plus 10. The next pass shows by its input whether it received this result.
uint64_t krxRecordPass(KRXPostFXContext* context, const KRXPostFXFrameDesc*, void* record, uint64_t chain)
{
    // The hook is not told its kind, so it looks for the slot that holds the record it was given.
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        if (context->effectRecords[kind] == record)
            krxFrameCalls.push_back("record " + std::to_string(kind) + " color " +
                                    std::to_string(KRXPostFX_ChainColor(chain)));
    return KRXPostFX_MakeChain(KRXPostFX_ChainColor(chain) + 10, KRXPostFX_ChainDepth(chain));
}

void krxApplyConstants(KRXPostFXContext* context, const void* record, void**)
{
    // A null record would match any effect that is off, so the hook itself is compared too. The
    // return keeps it to one entry per call.
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind)
        if (context->hooks[kind].applyConstants == krxApplyConstants && context->effectRecords[kind] == record) {
            krxFrameCalls.push_back("apply " + std::string(record ? "on" : "off"));
            return;
        }
}

TEST_F(KrxPostFXModuleTest, FrameRecordsThePassesInKindOrderThenTheMainPass)
{
    // The backend's hooks of the four pass families, replaced by recorders.
    for (uint32_t kind = 0; kind < KRXPostFXEffectKind_EffectCount; ++kind) {
        // Empty hooks must be skipped by the frame, so whatever appears in the list comes from the
        // recorders set here.
        context->hooks[kind] = {};
        if (kind >= KRXPostFXEffectKind_DepthOfField)
            context->hooks[kind].record = krxRecordPass;
    }
    context->hooks[KRXPostFXEffectKind_Dithering].applyConstants = krxApplyConstants;
    KRXPostFX_BloomDesc bloom{};
    KRXPostFX_DepthOfFieldDesc dof{};
    // Bloom is named before depth of field on purpose: the frame has to run by kind, not by the
    // order of the list.
    const KRXPostFXEffectEntry effects[] = {{KRXPostFXEffectKind_Bloom, &bloom},
                                            {KRXPostFXEffectKind_LensFlare, nullptr},
                                            {KRXPostFXEffectKind_DepthOfField, &dof}};
    KRXPostFXFrameDesc frame{};
    // Depth of field receives 2 and returns 12, which is what bloom then has to receive.
    frame.colorTexture = 2;
    frame.depthTexture = 3;
    frame.effects = effects;
    frame.effectCount = 3;
    krxFrameCalls.clear();
    instance->record(context, &frame);
    // Depth of field first, and bloom takes its chain; lens flare named without a record while
    // off records nothing; Dithering off gets its constants hook with a null record.
    EXPECT_EQ(krxFrameCalls, (std::vector<std::string>{"record 8 color 2", "record 9 color 12", "apply off"}));

    // On without a record: its constants hook must get the marker from the slot, not null.
    const KRXPostFXEffectEntry dithering{KRXPostFXEffectKind_Dithering, nullptr};
    frame.effects = &dithering;
    frame.effectCount = 1;
    krxFrameCalls.clear();
    instance->record(context, &frame);
    EXPECT_EQ(krxFrameCalls, (std::vector<std::string>{"apply on"})); // no pass of its own
}

TEST(KrxPostFXFamilies, BloomLevelsAndIntensity)
{
    using namespace Zelk::KRX::PostFX;
    // The first level is half the size, so 2 by 2 leaves one pixel and one level. The count never
    // falls below 1, even for a single pixel.
    EXPECT_EQ(halfResolutionMipCount(2, 2), 1u);
    EXPECT_EQ(halfResolutionMipCount(1, 1), 1u);
    EXPECT_EQ(halfResolutionMipCount(1920, 1080), 10u); // 960: 2^9 <= 960 < 2^10
    // The larger side decides: half of 8 is 4, giving the sizes 4, 2 and 1.
    EXPECT_EQ(halfResolutionMipCount(8, 3), 3u);

    struct Case {
        float falloff;
        uint32_t levels;
        float intensity; // level 1 × 0.1 × the inverse of the summed strengths
    };
    // Level k has the strength falloff^k, with falloff held between 0 and 1. For 0.5 and two
    // levels the sum is 1 + 0.5, so the result is 0.1 / 1.5. A falloff of 2 counts as 1 and gives
    // 0.1 / 4; -1 counts as 0, so only level 0 adds to the sum.
    const Case cases[] = {{1.0f, 1, 0.1f}, {2.0f, 4, 0.025f}, {0.5f, 2, 0.1f / 1.5f}, {-1.0f, 3, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.falloff);
        const KRXPostFX_BloomDesc bloom{1, 1.5f, c.falloff, 0.25f};
        EXPECT_NEAR(bloomCompositeIntensity(bloom, c.levels), c.intensity, 1e-6);
    }
    const KRXPostFX_BloomDesc bloom{1, 1.5f, 3.0f, 0.25f};
    BloomLevelBlock blocks[4];
    fillBloomLevels(bloom, 4, blocks);
    // From level 1 on, each level reads the mip before its own. Level 0 has none before it and
    // reads mip 0.
    const float miplvl[4] = {0, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(blocks[k].softThreshold, k == 0 ? 1.5f : 0.0f); // the threshold acts on level 0 only
        EXPECT_EQ(blocks[k].intensity, 1.0f);                     // falloff above 1 counts as 1
        EXPECT_EQ(blocks[k].colorShift, 3.0f);
        EXPECT_EQ(blocks[k].miplvl, miplvl[k]);
    }
}

// The radius the coefficients give for a point at distance z, through a conventional depth
// buffer (0 at the near plane, 1 at the far plane) or a reversed one.
float krxCircleOfConfusion(const Zelk::KRX::PostFX::DepthOfFieldBlock& block, float z, float n, float f, bool reversed)
{
    // Depth is linear in 1 / z, and so is the thin lens's blur (1 - s / z). That is why one scale
    // and one bias can describe the radius at every distance, and why reversing the buffer changes
    // only these two numbers.
    const float depth = f * (z - n) / (z * (f - n));
    return block.focusScale * (reversed ? 1 - depth : depth) + block.focusBias;
}

TEST(KrxPostFXFamilies, DepthOfFieldFollowsTheThinLens)
{
    using namespace Zelk::KRX::PostFX;
    KRXPostFX_DepthOfFieldDesc dof{};
    dof.camera = {0.05f, 0.036f, 4.0f, 2.0f, 0};
    dof.maxRadius = 32;
    dof.aberration = 1;
    // The same scene with both depth conventions must give the same radii, although the
    // coefficients differ.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const DepthOfFieldBlock block = depthOfFieldBlock(dof, 1000, 0.1f, 1000.0f, reversed);
        // Sharp at the focus distance; at distance z the thin lens's blur f²/(N(s − f))·(1 − s/z),
        // in pixels of a 1000-pixel-wide sensor of 0.036 m.
        EXPECT_NEAR(krxCircleOfConfusion(block, 4.0f, 0.1f, 1000, reversed), 0.0f, 1e-3);
        // In numbers: 0.0025 / (2 * 3.95) is about 0.000316 m on the sensor, times 27778 pixels
        // per metre is 8.79, times 0.996 is about 8.76 pixels.
        const float far = 0.05f * 0.05f / (2.0f * (4.0f - 0.05f)) * (1000 / 0.036f) * (1 - 4.0f / 1000);
        EXPECT_NEAR(krxCircleOfConfusion(block, 1000.0f, 0.1f, 1000, reversed), far, far * 1e-3);
        // The sign separates the near side from the far side, so it must survive both depth
        // conventions.
        EXPECT_LT(krxCircleOfConfusion(block, 1.0f, 0.1f, 1000, reversed), 0.0f); // nearer: negative
    }
    struct AberrationCase {
        uint32_t achromatic;
        float positive[3];
        float negative[3];
    };
    // With full aberration the achromatic setting treats red and blue alike, while the other one
    // grades from red to blue and mirrors the order on the other side of the focus. The fourth
    // component is 0 in both.
    const AberrationCase cases[] = {{1, {0.75f, 1, 0.75f}, {1, 0.75f, 1}}, {0, {1, 0.75f, 0.5f}, {0.5f, 0.75f, 1}}};
    for (const AberrationCase& c : cases) {
        dof.achromaticAberration = c.achromatic;
        const DepthOfFieldBlock block = depthOfFieldBlock(dof, 1000, 0.1f, 1000.0f, false);
        EXPECT_EQ(std::vector<float>(block.positiveAberration, block.positiveAberration + 4),
                  (std::vector<float>{c.positive[0], c.positive[1], c.positive[2], 0}));
        EXPECT_EQ(std::vector<float>(block.negativeAberration, block.negativeAberration + 4),
                  (std::vector<float>{c.negative[0], c.negative[1], c.negative[2], 0}));
    }
    DepthOfFieldBlock plain = depthOfFieldBlock(dof, 1000, 0.1f, 1000.0f, false);
    EXPECT_EQ(plain.catsEyeBokeh, 0.0f);
    EXPECT_EQ(plain.catsEyeAperture, 1.0f);
    // The record counts the switch as 0 or 1, while the block holds working values: off is 0 with
    // an aperture of 1, on is 0.75 with an aperture of 0.125.
    dof.catsEye = 1;
    plain = depthOfFieldBlock(dof, 1000, 0.1f, 1000.0f, false);
    EXPECT_EQ(plain.catsEyeBokeh, 0.75f);
    EXPECT_EQ(plain.catsEyeAperture, 0.125f);

    // The first step up comes at a radius of 5. The result is also held to the last level, so 64
    // gives 4 when there are eight levels but only 2 when there are three.
    EXPECT_EQ(depthBoundsReadLevel(4.9f, 8), 0u);
    EXPECT_EQ(depthBoundsReadLevel(5.0f, 8), 1u);
    EXPECT_EQ(depthBoundsReadLevel(64.0f, 8), 4u);
    EXPECT_EQ(depthBoundsReadLevel(64.0f, 3), 2u);
    EXPECT_EQ(depthBoundsReadLevel(0.5f, 8), 0u);
}

TEST(KrxPostFXFamilies, FFTSizeFromResolution)
{
    using Zelk::KRX::PostFX::fftSizeOf;
    // 2p when bit p/2 is set: 700 (512 + 128 + ...) stays at 512, as 600 does.
    const std::pair<float, uint32_t> cases[] = {{600, 512},  {700, 512},   {768, 1024}, {1024, 1024}, {1535, 1024},
                                                {1536, 2048}, {2048, 2048}, {4000, 2048}, {0.5f, 1},   {NAN, 1}};
    for (const auto& [resolution, size] : cases)
        EXPECT_EQ(fftSizeOf(resolution), size) << resolution;
}

TEST(KrxPostFXFamilies, CoatingAndGhostsOfTheBuiltinLenses)
{
    using namespace Zelk::KRX::PostFX;
    // A coating of the incident medium's own index leaves the plain Fresnel reflectance:
    // ((1 − 1.5)/(1 + 1.5))² at normal incidence, the same for every wavelength.
    float r[3];
    coatingReflectance(0.0, 1.0, 1.5, 1.0, 550, r);
    for (float channel : r)
        EXPECT_NEAR(channel, 0.04f, 1e-4);
    // A real coating at a slant has no simple value to compare with, so only the range is checked.
    coatingReflectance(0.2, 1.0, 1.5, 1.38, 550, r);
    for (float channel : r) {
        EXPECT_GT(channel, 0.0f);
        EXPECT_LT(channel, 0.1f);
    }

    KRXPostFX_LensFlareDesc flare{};
    KRXPostFXReflection reflection = KRXPostFX_CreateDefaultReflection();
    // Starts from the default record, so the ghost counts below hold for the default settings and
    // change if those do.
    reflection.fillDefaults(reflection.context, KRXPostFXEffectKind_LensFlare, &flare);
    KRXPostFX_DestroyReflection(&reflection);
    EXPECT_EQ(lensPrescription(0).count, 12);
    EXPECT_EQ(lensPrescription(1).elements[4].frontAperture, -7.5f);
    // The number of ghosts follows from the lens's list of surfaces; a change to a prescription or
    // to the rule that drops ghosts shows here first.
    for (const auto& [lens, count] : {std::pair<uint32_t, size_t>{0, 94}, {1, 73}}) {
        SCOPED_TRACE(lens);
        flare.lensIndex = lens;
        const std::vector<LensGhost> ghosts = computeLensGhosts(flare);
        ASSERT_EQ(ghosts.size(), count);
        for (const LensGhost& ghost : ghosts) {
            EXPECT_TRUE(std::isfinite(ghost.p) && std::isfinite(ghost.m) && std::isfinite(ghost.s));
            EXPECT_GE(ghost.m, 0.0f);
            // The scale is relative to an aperture of 0.2: at that value the last factor cancels
            // out, and at 0.4 the result is halved.
            EXPECT_FLOAT_EQ(ghost.k, flare.apertureScale * ghost.m * 0.2f / flare.camera.aperture);
            for (float channel : ghost.reflectance) {
                EXPECT_GE(channel, 0.0f); // two reflections: a product of two reflectances
                EXPECT_LT(channel, 0.05f);
            }
        }
        // More clusters than ghosts: one per ghost.
        const GhostClusters all = clusterGhosts(ghosts, 1000);
        EXPECT_EQ(all.representatives.size(), count);
        // Not initialised, so the two members compared below must be written by the fill itself.
        FlareCompositeBlock block;
        fillFlareCompositeBlock(flare, ghosts, all, &block);
        EXPECT_EQ(block.nbGhosts, static_cast<int32_t>(count));
        EXPECT_EQ(block.vignetting, flare.vignetting);
    }
}

TEST(KrxPostFXFamilies, GhostClustersGroupNearbyGhosts)
{
    using namespace Zelk::KRX::PostFX;
    // The two varying values decide the grouping; the rest are fixed so that the expected numbers
    // further down can be worked out by hand.
    auto ghost = [](float p, float m) { return LensGhost{p, 0.1f, m, 0.5f, 1, {0.01f, 0.02f, 0.03f}}; };
    // Entries 0, 1 and 4 lie close to 0, entries 2 and 3 close to 5. The last one is out of order,
    // so grouping only neighbours in the list would fail.
    const std::vector<LensGhost> ghosts = {ghost(0, 0), ghost(0.1f, 0), ghost(5, 0.5f), ghost(5.2f, 0.5f),
                                           ghost(0.05f, 0.001f)};
    const GhostClusters two = clusterGhosts(ghosts, 2);
    ASSERT_EQ(two.representatives.size(), 2u);
    EXPECT_EQ(two.clusterOf, (std::vector<uint32_t>{0, 0, 1, 1, 0}));
    // The centroid of 5 and 5.2 is 5.1, equally far from entries 2 and 3.
    EXPECT_EQ(two.representatives[1], 2u); // equally near the centroid: the lower index
    const GhostClusters one = clusterGhosts(ghosts, 1);
    EXPECT_EQ(one.clusterOf, (std::vector<uint32_t>(5, 0)));
    // No ghosts give no clusters, even though four were asked for.
    EXPECT_TRUE(clusterGhosts({}, 4).representatives.empty());

    // A representative's own entry: its reflectance times the level, its placement 1/(|p| + k).
    KRXPostFX_LensFlareDesc flare{};
    flare.level = 2;
    flare.occlusionScale = 3;
    FlareCompositeBlock block;
    fillFlareCompositeBlock(flare, ghosts, two, &block);
    EXPECT_EQ(block.clusterId[3][0], 1);
    // The block is indexed by ghost, not by cluster: entry 2 stands for the second cluster and
    // keeps its own place. Its green value is 0.02 times the level 2.
    EXPECT_FLOAT_EQ(block.reflectance[2][1], 2 * 0.02f);
    EXPECT_FLOAT_EQ(block.padding[2][0], 1 / (5 + 0.1f));
    // The occlusion scale of 3 times the fixed 0.5 from the helper above. Entry 4 represents no
    // cluster and still gets its position.
    EXPECT_FLOAT_EQ(block.aperturePosition[4][0], 1.5f);
}

// The sources compile through the engine's shader compiler, as the backend compiles them, to
// SPIR-V that the validator accepts.
class KrxPostFXShaderTest : public KrxServicesTest {
protected:
    void SetUp() override
    {
        KrxServicesTest::SetUp();
        // The compiler module is loaded for these tests alone, and unloaded before the base class
        // takes down the services.
        krxShaderCompilerModuleEntry(manager, 0);
        krxRequest(manager, "IKRXShaderCompiler2", sizeof(IKRXShaderCompiler2), &compiler);
    }
    void TearDown() override
    {
        krxShaderCompilerModuleEntry(manager, 1);
        KrxServicesTest::TearDown();
    }
    IKRXShaderCompiler2* compiler = nullptr;
};

// Adds to the text, as the compiler may report in several pieces; the whole is printed if a
// compile fails.
void krxCollectShaderLog(void* userData, const KRXShaderCompileDesc2*, const char* text)
{
    *static_cast<std::string*>(userData) += text;
}

TEST_F(KrxPostFXShaderTest, EverySourceCompilesToValidSpirv)
{
    struct Case {
        const char* name;
        uint32_t stage;
    };
    // The stage is a Vulkan stage bit: 1 for vertex, 16 for fragment, 32 for compute.
    const Case cases[] = {{"fullscreenVert", 1},         {"fullscreenFrag", 16},      {"bloomDownsampleFrag", 16},
                          {"bloomUpsampleFrag", 16},     {"bloomCompositeFrag", 16},  {"dofDownsampleFrag", 16},
                          {"dofDepthboundsFrag", 16},    {"dofMainFrag", 16},         {"dofCompositeFrag", 16},
                          {"glareNormalizeCompute", 32}, {"glareCompositeFrag", 16},  {"flareComposite", 32},
                          {"fftRows", 32},               {"fftColumns", 32},          {"fftInverseRows", 32}};
    // A source added to the module without a row here fails the test, so none can go unchecked.
    ASSERT_EQ(krxPostFXShaderTextsCount, std::size(cases));
    // The validator is an optional tool. Where it is not installed, the test still checks that the
    // sources compile.
    const bool haveValidator = std::system("spirv-val --version >/dev/null 2>&1") == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KRXEmbeddedText& text = Zelk::KRX::PostFX::shaderSource(c.name);
        std::string log;
        const KRXShaderLogCallback callback{krxCollectShaderLog, &log};
        const KRXShaderCompileDesc2 request{text.text, text.length - 1, nullptr, "main", c.name,
                                            c.stage,   KRXShaderSource_GLSL, 36, &callback, nullptr};
        KRXShaderBlob blob{};
        ASSERT_EQ(compiler->compile(&request, 0, memory->heap, &blob), 0u) << log;
        KRXShaderBlobHeader header;
        // Copies the header out instead of casting the pointer, which makes no demand on the
        // alignment of the blob.
        std::memcpy(&header, blob.data, sizeof header);
        if (haveValidator) {
            const auto path = std::filesystem::temp_directory_path() / "krx-postfx-shader-test.spv";
            // The code starts 16 bytes into the blob, behind the header. The stream is a
            // temporary, so it is closed at the end of this statement and the file is complete
            // before the validator opens it.
            std::ofstream(path, std::ios::binary).write(static_cast<const char*>(blob.data) + 16, header.codeSize);
            EXPECT_EQ(std::system(("spirv-val --target-env vulkan1.1 " + path.string()).c_str()), 0);
            std::filesystem::remove(path);
        }
        // The blob was allocated from the heap passed to the compile call, so it goes back to that
        // same heap.
        memory->heap->release(memory->heap->userData, blob.data);
    }
}

} // namespace
