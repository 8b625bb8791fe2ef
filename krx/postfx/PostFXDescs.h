#pragma once
// The post effects' parameter records ("descriptions"), the ids and handles that address their
// fields, and the static field and annotation tables every reflection is built from.
#include <cstdint>

// Effect kinds: how the post-effects module and its callers address effects.
enum KRXPostFXEffectKind : int32_t {
    KRXPostFXEffectKind_LateralAberration = 0,
    KRXPostFXEffectKind_Vignette = 1,
    KRXPostFXEffectKind_Sharpen = 2,
    KRXPostFXEffectKind_FilmGrain = 3,
    KRXPostFXEffectKind_ColorGrading = 4,
    KRXPostFXEffectKind_ColorCorrection = 5,
    KRXPostFXEffectKind_ToneMapping = 6,
    KRXPostFXEffectKind_Dithering = 7,
    KRXPostFXEffectKind_DepthOfField = 8,
    KRXPostFXEffectKind_Bloom = 9,
    KRXPostFXEffectKind_Glare = 10,
    KRXPostFXEffectKind_LensFlare = 11,
    KRXPostFXEffectKind_EffectCount = 12, // not a kind: the number of effect slots
    KRXPostFXEffectKind_PhysicalCamera = 13,
};

// Description ids (internal to the reflection); 0 is no description.
enum KRXPostFXDescId : uint32_t {
    KRXPostFXDescId_None = 0,
    KRXPostFXDescId_PhysicalCamera = 1,
    KRXPostFXDescId_DepthOfField = 2,
    KRXPostFXDescId_Bloom = 3,
    KRXPostFXDescId_Glare = 4,
    KRXPostFXDescId_LensFlare = 5,
    KRXPostFXDescId_LateralAberration = 6,
    KRXPostFXDescId_Vignette = 7,
    KRXPostFXDescId_Sharpen = 8,
    KRXPostFXDescId_FilmGrain = 9,
    KRXPostFXDescId_ToneMapping = 10,
    KRXPostFXDescId_ColorGrading = 11,
    KRXPostFXDescId_ColorCorrection = 12,
};
constexpr uint32_t KRX_POSTFX_DESC_COUNT = 12;

struct KRXPostFX_PhysicalCameraDesc {
    float focalLength;   // metres
    float sensorWidth;   // metres
    float focusDistance; // metres
    float aperture;      // f-number
    float exposure;      // EV
};
static_assert(sizeof(KRXPostFX_PhysicalCameraDesc) == 20);

struct KRXPostFX_DepthOfFieldDesc {
    KRXPostFX_PhysicalCameraDesc camera;
    float maxRadius;
    float compositeStrength;
    float aberration;
    uint32_t achromaticAberration;
    uint32_t catsEye;
    uint32_t bokehTexture;
    uint8_t unused[8];
};
static_assert(sizeof(KRXPostFX_DepthOfFieldDesc) == 52);

struct KRXPostFX_BloomDesc {
    float level;
    float softThreshold;
    float falloff;
    float colorShift;
};
static_assert(sizeof(KRXPostFX_BloomDesc) == 16);

struct KRXPostFX_GlareDesc {
    float level;
    float threshold;
    float aberration;
    float resolution;
    float wavelengths;
    uint32_t apertureTexture; // set by the caller, not reflected
    uint32_t filterSize;      // FFT size of the glare filter (a power of two), not reflected
    uint8_t unused[4];
};
static_assert(sizeof(KRXPostFX_GlareDesc) == 32);

struct KRXPostFX_LensFlareDesc {
    KRXPostFX_PhysicalCameraDesc camera;
    uint32_t lensIndex; // one of the built-in lens systems, not reflected
    float level;
    float apertureScale;
    float coatThickness;
    float coatIOR;
    float vignetting;
    float occlusionScale;
    float occlusionSmoothness;
    float resolution;
    float uniqueGhosts;
    float alpha;
    uint32_t apertureTexture; // not reflected
    uint8_t unused[8];
};
static_assert(sizeof(KRXPostFX_LensFlareDesc) == 76);

struct KRXPostFX_LateralAberrationDesc {
    float level;
    float radius;
    float softness;
    float ratio;
    float center[2];
    uint32_t achromatic;
};
static_assert(sizeof(KRXPostFX_LateralAberrationDesc) == 28);

struct KRXPostFX_VignetteDesc {
    float level;
    float radius;
    float ratio;
    float feather;
    float midpoint;
    float color[3];
    float center[2];
};
static_assert(sizeof(KRXPostFX_VignetteDesc) == 40);

struct KRXPostFX_SharpenDesc {
    float intensity;
    float radius;
};
static_assert(sizeof(KRXPostFX_SharpenDesc) == 8);

struct KRXPostFX_FilmGrainDesc {
    int32_t type; // 0 grayscale, 1 coloured
    float level;
    float radius;
};
static_assert(sizeof(KRXPostFX_FilmGrainDesc) == 12);

struct KRXPostFX_ToneMappingDesc {
    int32_t mode;
    uint32_t color3dLut;
    float A, B, C, D, E, F, W;
};
static_assert(sizeof(KRXPostFX_ToneMappingDesc) == 36);

struct KRXPostFX_ColorGradingDesc {
    uint32_t color3dLut;
    uint32_t srgb;
    float level;
    float colorLutHdrPower;
    float colorLutHdrZoneSize;
};
static_assert(sizeof(KRXPostFX_ColorGradingDesc) == 20);

struct KRXPostFX_ColorCorrectionDesc {
    float contrast;
    float contrastFixedPoint;
    float brightness;
    float saturation;
    float temperature;
    float magentagreen;
    float gamma;
    uint32_t srgb;
};
static_assert(sizeof(KRXPostFX_ColorCorrectionDesc) == 32);

enum KRXDataFieldType : uint32_t {
    KRXDataFieldType_Record = 0,
    KRXDataFieldType_Float = 1,
    KRXDataFieldType_Float2 = 2,
    KRXDataFieldType_Float3 = 3,
    KRXDataFieldType_Enum = 4,
    KRXDataFieldType_Bool = 5,
    KRXDataFieldType_Opaque32 = 6,
    KRXDataFieldType_Opaque64 = 7,
    KRXDataFieldType_Texture = 8,
};

enum KRXDataFieldFlags : uint32_t {
    KRXDataFieldFlags_Hidden = 0x1,
    KRXDataFieldFlags_IsEnum = 0x2,
    KRXDataFieldFlags_IsBool = 0x4,
    KRXDataFieldFlags_NoPathPrefix = 0x8,
    KRXDataFieldFlags_IsTexture = 0x10000,
};

enum KRXDataFieldAnnotationKind : uint64_t {
    KRXDataFieldAnnotationKind_Label = 1,
    KRXDataFieldAnnotationKind_Help = 2,
    KRXDataFieldAnnotationKind_Default = 3,
    KRXDataFieldAnnotationKind_Min = 4,
    KRXDataFieldAnnotationKind_Max = 5,
    KRXDataFieldAnnotationKind_Step = 6,
    KRXDataFieldAnnotationKind_EnumItems = 7,
    KRXDataFieldAnnotationKind_Exponent = 8,
    KRXDataFieldAnnotationKind_Advanced = 11,
};

struct KRXDataFieldDesc {
    uint32_t type;
    const char* name;
    uint64_t offset; // in the declaring record; absolute when handed out by the field visitor
    uint64_t id;     // the field id in the low half
    uint32_t flags;
    uint32_t descId; // the nested description of a Record field, else 0
};

struct KRXDataFieldAnnotation {
    uint64_t kind;
    uint64_t id;
    const void* value; // a static value whose type depends on the kind
};

// A table of the static data: its first element and its length.
template <class T>
struct KRXPostFXTable {
    const T* items;
    uint32_t count;
};

KRXPostFXTable<KRXDataFieldDesc> KRXPostFX_GetDescFields(uint32_t descId);
KRXPostFXTable<KRXDataFieldAnnotation> KRXPostFX_GetDescAnnotations(uint32_t descId);
const char* KRXPostFX_GetDescName(uint32_t descId);
uint32_t KRXPostFX_GetDescSize(uint32_t descId);
uint32_t KRXPostFX_GetDescFromEffectKind(int32_t kind);
int32_t KRXPostFX_GetEffectKindFromDesc(uint32_t descId);
uint32_t KRXPostFX_GetEffectDataSize(int32_t kind);
uint32_t KRXDataField_GetTypeSize(uint32_t type);

// Field ids: description id in bits 24-31, byte offset in bits 8-23, annotation kind in bits
// 0-5; bits 6-7 are flags that comparisons ignore.
constexpr uint32_t KRXDataField_MakeId(uint32_t descId, uint32_t offset, uint32_t kind)
{
    return (descId & 0xFF) << 24 | (offset & 0xFFFF) << 8 | (kind & 0x3F);
}
constexpr uint32_t KRXDataField_GetDescId(uint64_t id)
{
    return static_cast<uint32_t>(id >> 24) & 0xFF;
}
constexpr uint32_t KRXDataField_GetOffset(uint64_t id)
{
    return static_cast<uint32_t>(id >> 8) & 0xFFFF;
}
constexpr uint64_t KRXDataField_StripKind(uint64_t id)
{
    return id & ~uint64_t{0xFF};
}
// A field handle: absolute offset in the outermost record in bits 32-47, the id word otherwise.
constexpr uint64_t KRXDataField_MakeHandle(uint64_t idWord, uint64_t absoluteOffset)
{
    return absoluteOffset << 32 | (idWord & ~uint64_t{0xFFFF00000000});
}
constexpr uint32_t KRXDataField_HandleOffset(uint64_t handle)
{
    return static_cast<uint32_t>(handle >> 32) & 0xFFFF;
}
constexpr bool KRXDataField_IdEquals(uint64_t a, uint64_t b)
{
    return ((a ^ b) & 0xFFFFFF3F) == 0;
}

// The record of description `descId` inside an effect's record: the record itself when the
// effect's description is the wanted one, else the first nested match in field-table order;
// null when there is none.
void* KRXPostFX_FindEmbeddedDesc(uint32_t descId, int32_t kind, void* record);

// The description id of each record type, for the typed finder.
template <class T>
inline constexpr uint32_t KRXPostFXDescIdOf = 0;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_PhysicalCameraDesc> = KRXPostFXDescId_PhysicalCamera;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_DepthOfFieldDesc> = KRXPostFXDescId_DepthOfField;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_BloomDesc> = KRXPostFXDescId_Bloom;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_GlareDesc> = KRXPostFXDescId_Glare;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_LensFlareDesc> = KRXPostFXDescId_LensFlare;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_LateralAberrationDesc> = KRXPostFXDescId_LateralAberration;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_VignetteDesc> = KRXPostFXDescId_Vignette;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_SharpenDesc> = KRXPostFXDescId_Sharpen;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_FilmGrainDesc> = KRXPostFXDescId_FilmGrain;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_ToneMappingDesc> = KRXPostFXDescId_ToneMapping;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_ColorGradingDesc> = KRXPostFXDescId_ColorGrading;
template <>
inline constexpr uint32_t KRXPostFXDescIdOf<KRXPostFX_ColorCorrectionDesc> = KRXPostFXDescId_ColorCorrection;

// KRXPostFX_FindDesc<KRXPostFX_BloomDesc>(kind, record) and so on for every record type.
template <class T>
T* KRXPostFX_FindDesc(int32_t kind, void* record)
{
    static_assert(KRXPostFXDescIdOf<T> != 0);
    return static_cast<T*>(KRXPostFX_FindEmbeddedDesc(KRXPostFXDescIdOf<T>, kind, record));
}

// The finders by record name: KRXPostFX_FindBloomDesc(kind, record) and so on.
#define KRX_POSTFX_NAMED_FINDER(Name)                                                                 \
    inline KRXPostFX_##Name##Desc* KRXPostFX_Find##Name##Desc(int32_t kind, void* record)             \
    {                                                                                                 \
        return KRXPostFX_FindDesc<KRXPostFX_##Name##Desc>(kind, record);                              \
    }
KRX_POSTFX_NAMED_FINDER(PhysicalCamera)
KRX_POSTFX_NAMED_FINDER(DepthOfField)
KRX_POSTFX_NAMED_FINDER(Bloom)
KRX_POSTFX_NAMED_FINDER(Glare)
KRX_POSTFX_NAMED_FINDER(LensFlare)
KRX_POSTFX_NAMED_FINDER(LateralAberration)
KRX_POSTFX_NAMED_FINDER(Vignette)
KRX_POSTFX_NAMED_FINDER(Sharpen)
KRX_POSTFX_NAMED_FINDER(FilmGrain)
KRX_POSTFX_NAMED_FINDER(ToneMapping)
KRX_POSTFX_NAMED_FINDER(ColorGrading)
KRX_POSTFX_NAMED_FINDER(ColorCorrection)
#undef KRX_POSTFX_NAMED_FINDER
