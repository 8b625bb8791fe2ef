/*
 * Holds the field tables of the twelve description records and answers lookups by description id,
 * effect kind or field type. The FieldSpec arrays are the source, and descSpecs ties each one to
 * its record's name, size and kind. The first valid field or annotation query makes staticTables
 * build the public tables, and later queries return pointers into that same storage. Annotation
 * values point into the specs or into the values deque, so neither may move. The name, size and
 * kind lookups read the constant tables directly, while KRXPostFX_FindEmbeddedDesc walks the built
 * field tables to reach a nested record.
 */
#include "krx/postfx/PostFXDescs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

// Named so that the unity build keeps these short names apart from other units'.
namespace Zelk::KRX::PostFXDescSpecs {
namespace {

// NaN marks absence because 0 is a real value, such as the default exposure. It has to be tested
// with std::isnan, since NaN compares unequal even to itself.
constexpr float kAbsent = NAN;

// One field as the record tables give it; absent annotations stay NaN or null. Vector bounds
// and steps hold their first component only (the others are 0).
struct FieldSpec {
    // Byte offset within the record. It is also part of the field's handle, so two fields of one
    // description must not share it. The tables below use designated initialisers, which must
    // follow the declaration order of these members.
    uint32_t offset;
    const char* key;
    uint32_t type;
    const char* label = nullptr;
    // The first component decides whether a default exists. Writing {0.025f} leaves the other two
    // at 0.
    float defaultValue[3] = {kAbsent, 0, 0};
    float min = kAbsent;
    float max = kAbsent;
    float step = kAbsent;
    float exponent = kAbsent;
    const char* help = nullptr;
    const char* items = nullptr;
    bool advanced = false;
    uint32_t descId = 0; // nested description of a Record field
};

constexpr uint32_t Record = KRXDataFieldType_Record, Float = KRXDataFieldType_Float, Float2 = KRXDataFieldType_Float2,
                   Float3 = KRXDataFieldType_Float3, Enum = KRXDataFieldType_Enum, Bool = KRXDataFieldType_Bool,
                   Texture = KRXDataFieldType_Texture;

constexpr const char* kAchromaticHelp = "Aberration from achromatic lenses, red and blue focus on the same plane";

// Each description's fields in field-table order.
const FieldSpec physicalCameraFields[] = {
    {.offset = 0, .key = "focalLength", .type = Float, .label = "Focal Length", .defaultValue = {0.025f}, .min = 0.01f,
     .max = 0.25f, .step = 0.001f, .exponent = 3, .help = "Focal length in meters."},
    {.offset = 8, .key = "focusDistance", .type = Float, .label = "Focus Distance", .defaultValue = {8.5f}, .min = 0.1f,
     .max = 50, .step = 0.01f, .exponent = 3, .help = "Focus distance in meters."},
    {.offset = 12, .key = "aperture", .type = Float, .label = "Aperture", .defaultValue = {0.2f}, .min = 0.1f, .max = 10,
     .step = 0.01f, .exponent = 3, .help = "Aperture size in f-number."},
    {.offset = 4, .key = "sensorWidth", .type = Float, .label = "Sensor Width", .defaultValue = {0.036f}, .min = 0.01f,
     .max = 0.1f, .step = 0.001f, .exponent = 2, .help = "Sensor width in meters."},
    {.offset = 16, .key = "exposure", .type = Float, .label = "Exposure", .defaultValue = {0}, .min = -10, .max = 10,
     .step = 0.1f, .exponent = 1, .help = "Exposure in EV."},
};

// The nested camera takes bytes 0 to 19, so maxRadius starts at 20. The last field ends at byte 44
// while descSpecs gives the record 52 bytes; the remaining 8 have no field entry.
const FieldSpec depthOfFieldFields[] = {
    {.offset = 0, .key = "camera", .type = Record, .descId = KRXPostFXDescId_PhysicalCamera},
    {.offset = 20, .key = "maxRadius", .type = Float, .label = "Max Radius", .defaultValue = {64}, .min = 1, .max = 256,
     .exponent = 2},
    {.offset = 24, .key = "compositeStrength", .type = Float, .label = "Composite Strength", .defaultValue = {0.3f},
     .min = 0, .max = 1, .step = 0.01f, .advanced = true},
    {.offset = 28, .key = "aberration", .type = Float, .label = "Longitudinal Aberration", .defaultValue = {0}, .min = 0,
     .max = 1, .step = 0.01f,
     .help = "Chromatic offset based on the center of the bokeh, the effect is inverted at the focus plane"},
    {.offset = 32, .key = "achromaticAberration", .type = Bool, .label = "Achromatic Aberrations", .defaultValue = {1},
     .help = kAchromaticHelp},
    {.offset = 36, .key = "catsEye", .type = Bool, .label = "Cat's Eye", .defaultValue = {0}},
    {.offset = 40, .key = "bokehTexture", .type = Texture, .label = "Bokeh Texture"},
};

// Four floats that fill the 16-byte record without gaps.
const FieldSpec bloomFields[] = {
    {.offset = 0, .key = "level", .type = Float, .label = "Level", .defaultValue = {1}, .min = 0, .max = 10, .step = 0.01f,
     .exponent = 3},
    {.offset = 4, .key = "softThreshold", .type = Float, .label = "Threshold", .defaultValue = {1.5f}, .min = 0, .max = 10,
     .step = 0.1f, .exponent = 3},
    {.offset = 8, .key = "falloff", .type = Float, .label = "Falloff", .defaultValue = {1}, .min = 0, .max = 1,
     .step = 0.01f},
    {.offset = 12, .key = "colorShift", .type = Float, .label = "Color Shift", .defaultValue = {0}, .min = 0, .max = 1,
     .step = 0.01f, .advanced = true},
};

// The fields end at byte 20 of a 32-byte record, so a walk over the fields does not reach the last
// 12 bytes.
const FieldSpec glareFields[] = {
    {.offset = 0, .key = "level", .type = Float, .label = "Level", .defaultValue = {1}, .min = 0, .max = 10, .step = 0.01f,
     .exponent = 3},
    {.offset = 4, .key = "threshold", .type = Float, .label = "Threshold", .defaultValue = {1.5f}, .min = 0, .max = 10,
     .step = 0.1f, .exponent = 3},
    {.offset = 8, .key = "aberration", .type = Float, .label = "Aberration", .defaultValue = {1.15f}, .min = 0.8f,
     .max = 1.25f, .step = 0.01f},
    {.offset = 12, .key = "resolution", .type = Float, .label = "Resolution", .defaultValue = {1024}, .min = 128,
     .max = 2048, .step = 1, .exponent = 3},
    {.offset = 16, .key = "wavelengths", .type = Float, .label = "Wavelengths", .defaultValue = {6}, .min = 3, .max = 48,
     .step = 3, .exponent = 2},
};

// The camera ends at byte 20 but level starts at 24, and alpha ends at 64 of 76 bytes. Bytes 20 to
// 23 and 64 to 75 therefore have no field entry.
const FieldSpec lensFlareFields[] = {
    {.offset = 0, .key = "camera", .type = Record, .descId = KRXPostFXDescId_PhysicalCamera},
    {.offset = 24, .key = "level", .type = Float, .label = "Level", .defaultValue = {1}, .min = 0, .max = 10,
     .step = 0.01f, .exponent = 2},
    {.offset = 28, .key = "apertureScale", .type = Float, .label = "Aperture Scale", .defaultValue = {1}, .min = 0.1f,
     .max = 10, .step = 0.01f, .exponent = 2},
    {.offset = 32, .key = "coatThickness", .type = Float, .label = "Coat Thickness", .defaultValue = {550}, .min = 450,
     .max = 650, .step = 1, .exponent = 1},
    {.offset = 36, .key = "coatIOR", .type = Float, .label = "Coat IOR", .defaultValue = {1.38f}, .min = 1, .max = 1.5f,
     .step = 0.01f, .exponent = 1},
    {.offset = 40, .key = "vignetting", .type = Float, .label = "Vignetting", .defaultValue = {1}, .min = 0, .max = 1,
     .step = 0.01f, .exponent = 1},
    {.offset = 44, .key = "occlusionScale", .type = Float, .label = "Occlusion Scale", .defaultValue = {1}, .min = 0.01f,
     .max = 100, .step = 0.01f, .exponent = 3},
    {.offset = 48, .key = "occlusionSmoothness", .type = Float, .label = "Occlusion Smoothness", .defaultValue = {0.1f},
     .min = 0.01f, .max = 1, .step = 0.01f, .exponent = 1},
    {.offset = 52, .key = "resolution", .type = Float, .label = "Resolution", .defaultValue = {512}, .min = 128,
     .max = 2048, .step = 1, .exponent = 3},
    {.offset = 56, .key = "uniqueGhosts", .type = Float, .label = "Unique Ghosts", .defaultValue = {24}, .min = 4,
     .max = 200, .step = 1, .exponent = 2},
    {.offset = 60, .key = "alpha", .type = Float, .label = "Alpha", .defaultValue = {1}, .min = 0, .max = 1,
     .step = 0.01f, .exponent = 1, .advanced = true},
};

// The table order is not the memory order: achromatic comes second but lies at offset 24, after
// the two floats of center at 16 to 23.
const FieldSpec lateralAberrationFields[] = {
    {.offset = 0, .key = "level", .type = Float, .label = "Level", .defaultValue = {0.5f}, .min = 0, .max = 1,
     .step = 0.01f},
    {.offset = 24, .key = "achromatic", .type = Bool, .label = "Achromatic Aberrations", .defaultValue = {1},
     .help = kAchromaticHelp},
    {.offset = 4, .key = "radius", .type = Float, .label = "Radius", .defaultValue = {1}, .min = 0.5f, .max = 3,
     .step = 0.01f, .exponent = 2},
    {.offset = 8, .key = "softness", .type = Float, .label = "Softness", .defaultValue = {3}, .min = 0.5f, .max = 5,
     .step = 0.01f, .exponent = 2},
    {.offset = 12, .key = "ratio", .type = Float, .label = "Ratio", .defaultValue = {1.5f}, .min = 0.5f, .max = 3,
     .step = 0.01f, .exponent = 2},
    {.offset = 16, .key = "center", .type = Float2, .label = "Center", .defaultValue = {0, 0}, .min = -1, .max = 1,
     .step = 0.01f, .exponent = 1},
};

// ratio lies at offset 8 but is listed after midpoint at 16. The field table keeps this order,
// while build emits the annotations by offset: 0, 4, 8, 12, 16, 20, 32.
const FieldSpec vignetteFields[] = {
    {.offset = 0, .key = "level", .type = Float, .label = "Level", .defaultValue = {1}, .min = 0, .max = 1, .step = 0.01f},
    {.offset = 4, .key = "radius", .type = Float, .label = "Radius", .defaultValue = {1}, .min = 0.1f, .max = 3,
     .step = 0.01f, .exponent = 2},
    {.offset = 12, .key = "feather", .type = Float, .label = "Feather", .defaultValue = {0.5f}, .min = 0, .max = 1,
     .step = 0.01f, .exponent = 1},
    {.offset = 16, .key = "midpoint", .type = Float, .label = "Mid Point", .defaultValue = {0.5f}, .min = 0, .max = 1,
     .step = 0.01f, .exponent = 1},
    {.offset = 8, .key = "ratio", .type = Float, .label = "Ratio", .defaultValue = {1.5f}, .min = 0.5f, .max = 3,
     .step = 0.01f, .exponent = 2},
    {.offset = 20, .key = "color", .type = Float3, .label = "Color", .defaultValue = {0, 0, 0}, .min = 0, .max = 1,
     .step = 0.01f, .exponent = 1},
    {.offset = 32, .key = "center", .type = Float2, .label = "Center", .defaultValue = {0, 0}, .min = -1, .max = 1,
     .step = 0.01f, .exponent = 1},
};

// Key and label differ here: intensity is labelled "Level" and radius "Diameter", so a lookup by
// key must not use the label text.
const FieldSpec sharpenFields[] = {
    {.offset = 0, .key = "intensity", .type = Float, .label = "Level", .defaultValue = {0.5f}, .min = 0, .max = 1,
     .step = 0.01f, .exponent = 1},
    {.offset = 4, .key = "radius", .type = Float, .label = "Diameter", .defaultValue = {2}, .min = 2, .max = 10, .step = 1,
     .exponent = 1},
};

// The enum's default of 1 is written as a float here, but value() stores it as the integer 1.
const FieldSpec filmGrainFields[] = {
    {.offset = 0, .key = "type", .type = Enum, .label = "Type", .defaultValue = {1}, .items = "Grayscale;Colored"},
    {.offset = 4, .key = "level", .type = Float, .label = "Level", .defaultValue = {0.02f}, .min = 0, .max = 1,
     .step = 0.01f, .exponent = 1},
    {.offset = 8, .key = "radius", .type = Float, .label = "Radius", .defaultValue = {1.5f}, .min = 1, .max = 4,
     .step = 0.01f, .exponent = 2},
};

// The texture has no default, so it gets no Default annotation. The mode's default is stored as
// the integer 7.
const FieldSpec toneMappingFields[] = {
    {.offset = 0, .key = "mode", .type = Enum, .label = "Mode", .defaultValue = {7},
     .items = "Reinhard;Atan;Exp;Log;ACES;HEJL;Neutral;Tony McMapface;AgX;PBR Neutral;Uncharted2"},
    {.offset = 4, .key = "color3dLut", .type = Texture, .label = "Color 3D LUT", .advanced = true},
    {.offset = 8, .key = "A", .type = Float, .label = "A", .defaultValue = {0.15f}, .min = 0, .max = 1, .step = 0.01f},
    {.offset = 12, .key = "B", .type = Float, .label = "B", .defaultValue = {0.5f}, .min = 0, .max = 1, .step = 0.01f},
    {.offset = 16, .key = "C", .type = Float, .label = "C", .defaultValue = {0.1f}, .min = 0, .max = 1, .step = 0.01f},
    {.offset = 20, .key = "D", .type = Float, .label = "D", .defaultValue = {0.2f}, .min = 0, .max = 1, .step = 0.01f},
    {.offset = 24, .key = "E", .type = Float, .label = "E", .defaultValue = {0.02f}, .min = 0, .max = 0.1f,
     .step = 0.001f},
    {.offset = 28, .key = "F", .type = Float, .label = "F", .defaultValue = {0.3f}, .min = 0, .max = 1, .step = 0.01f},
    {.offset = 32, .key = "W", .type = Float, .label = "W", .defaultValue = {11.2f}, .min = 0, .max = 20, .step = 0.1f},
};

// The last two fields are marked advanced and so gain one more annotation each, pointing at the
// shared flag in StaticTables.
const FieldSpec colorGradingFields[] = {
    {.offset = 0, .key = "color3dLut", .type = Texture, .label = "Color 3D LUT"},
    {.offset = 4, .key = "srgb", .type = Bool, .label = "sRGB Grading", .defaultValue = {1}},
    {.offset = 8, .key = "level", .type = Float, .label = "Level", .defaultValue = {1}, .min = 0, .max = 1, .step = 0.01f},
    {.offset = 12, .key = "colorLutHdrPower", .type = Float, .label = "HDR Compress Power", .defaultValue = {2}, .min = 1,
     .max = 3, .step = 0.1f, .exponent = 1, .advanced = true},
    {.offset = 16, .key = "colorLutHdrZoneSize", .type = Float, .label = "HDR Texel Size", .defaultValue = {8}, .min = 0,
     .max = 64, .step = 1, .exponent = 2, .advanced = true},
};

// Defaults of 0, as for brightness and srgb, still produce a Default annotation, because only NaN
// counts as absent.
const FieldSpec colorCorrectionFields[] = {
    {.offset = 0, .key = "contrast", .type = Float, .label = "Contrast", .defaultValue = {1}, .min = 0, .max = 4,
     .step = 0.01f, .exponent = 2},
    {.offset = 4, .key = "contrastFixedPoint", .type = Float, .label = "Contrast Fixed Point", .defaultValue = {0.5f},
     .min = 0, .max = 1, .step = 0.01f},
    {.offset = 8, .key = "brightness", .type = Float, .label = "Brightness", .defaultValue = {0}, .min = -1, .max = 1,
     .step = 0.01f},
    {.offset = 12, .key = "saturation", .type = Float, .label = "Saturation", .defaultValue = {0}, .min = -1, .max = 1,
     .step = 0.01f},
    {.offset = 16, .key = "temperature", .type = Float, .label = "Temperature", .defaultValue = {0}, .min = -1, .max = 1,
     .step = 0.01f},
    {.offset = 20, .key = "magentagreen", .type = Float, .label = "Magenta-Green", .defaultValue = {0}, .min = -1,
     .max = 1, .step = 0.01f},
    {.offset = 24, .key = "gamma", .type = Float, .label = "Gamma", .defaultValue = {1}, .min = 0.1f, .max = 10,
     .step = 0.01f, .exponent = 3},
    {.offset = 28, .key = "srgb", .type = Bool, .label = "sRGB Space", .defaultValue = {0}},
};

struct DescSpec {
    const char* name;
    // Bytes of the whole record, which can be more than the end of its last listed field.
    uint32_t size;
    // The inverse of descOfKind. A new description needs both entries, or the two directions of
    // the lookup disagree.
    int32_t kind;
    const FieldSpec* fields;
    uint32_t fieldCount;
};

// N is deduced from the array, so the field count follows the table when a row is added or
// removed.
template <size_t N>
constexpr DescSpec desc(const char* name, uint32_t size, int32_t kind, const FieldSpec (&fields)[N])
{
    return {name, size, kind, fields, static_cast<uint32_t>(N)};
}

// Indexed by description id; entry 0 is no description.
const DescSpec descSpecs[KRX_POSTFX_DESC_COUNT + 1] = {
    {"", 0, -1, nullptr, 0},
    desc("KRXPostFX_PhysicalCameraDesc", 20, KRXPostFXEffectKind_PhysicalCamera, physicalCameraFields),
    desc("KRXPostFX_DepthOfFieldDesc", 52, KRXPostFXEffectKind_DepthOfField, depthOfFieldFields),
    desc("KRXPostFX_BloomDesc", 16, KRXPostFXEffectKind_Bloom, bloomFields),
    desc("KRXPostFX_GlareDesc", 32, KRXPostFXEffectKind_Glare, glareFields),
    desc("KRXPostFX_LensFlareDesc", 76, KRXPostFXEffectKind_LensFlare, lensFlareFields),
    desc("KRXPostFX_LateralAberrationDesc", 28, KRXPostFXEffectKind_LateralAberration, lateralAberrationFields),
    desc("KRXPostFX_VignetteDesc", 40, KRXPostFXEffectKind_Vignette, vignetteFields),
    desc("KRXPostFX_SharpenDesc", 8, KRXPostFXEffectKind_Sharpen, sharpenFields),
    desc("KRXPostFX_FilmGrainDesc", 12, KRXPostFXEffectKind_FilmGrain, filmGrainFields),
    desc("KRXPostFX_ToneMappingDesc", 36, KRXPostFXEffectKind_ToneMapping, toneMappingFields),
    desc("KRXPostFX_ColorGradingDesc", 20, KRXPostFXEffectKind_ColorGrading, colorGradingFields),
    desc("KRXPostFX_ColorCorrectionDesc", 32, KRXPostFXEffectKind_ColorCorrection, colorCorrectionFields),
};

// Description id of each effect kind 0-13 (0 for Dithering and EffectCount).
constexpr uint32_t descOfKind[14] = {6, 7, 8, 9, 11, 12, 10, 0, 2, 3, 4, 5, 0, 1};

// Guards each index into descSpecs and the built tables. Id 0 is rejected as well, since it stands
// for no description.
bool validDesc(uint32_t descId)
{
    return descId >= 1 && descId <= KRX_POSTFX_DESC_COUNT;
}

// A static annotation value: up to three 32-bit components.
union AnnotationValue {
    float floats[3];
    // Used for Enum and Bool fields. The stored value carries no tag, so a reader must pick the
    // member from the field's type.
    int32_t integer;
};

// The field and annotation tables, built once from the specs; never written afterwards.
struct DescTables {
    // In spec order, nested records included.
    std::vector<KRXDataFieldDesc> fields;
    // Grouped by ascending field offset, with no entries for nested records.
    std::vector<KRXDataFieldAnnotation> annotations;
};

// The annotations hold addresses inside this same object, so a copy would still point into the
// original. staticTables therefore keeps one instance and hands out references.
struct StaticTables {
    std::array<DescTables, KRX_POSTFX_DESC_COUNT + 1> descs;
    std::deque<AnnotationValue> values; // stable addresses
    // The value of every Advanced annotation; one integer serves them all.
    const int32_t advanced = 1;

    // Stores one value and returns its lasting address. Enum and Bool values become integers, so a
    // mode of 7 is stored as integer 7 and not as the bits of 7.0f. Other types store floats; with
    // rest null, components 1 and 2 stay 0.
    const void* value(const FieldSpec& spec, float first, const float* rest)
    {
        AnnotationValue v{};
        if (spec.type == Enum || spec.type == Bool)
            v.integer = static_cast<int32_t>(first);
        else {
            v.floats[0] = first;
            for (int i = 1; rest && i < 3; ++i)
                v.floats[i] = rest[i];
        }
        // The deque keeps earlier elements in place when it grows at the end. In a vector, growth
        // could leave the pointers already handed out dangling.
        values.push_back(v);
        return &values.back();
    }
    // Stores a float whatever the field's type is, where value() would turn an Enum's or Bool's
    // number into an integer.
    const void* number(float x)
    {
        AnnotationValue v{};
        v.floats[0] = x;
        values.push_back(v);
        return &values.back();
    }

    // Fills one description's tables in two passes: the fields in spec order, then the annotations
    // of the non-record fields in offset order. It appends, so it must run once per id.
    void build(uint32_t descId)
    {
        const DescSpec& spec = descSpecs[descId];
        DescTables& out = descs[descId];
        std::vector<const FieldSpec*> byOffset;
        for (uint32_t i = 0; i < spec.fieldCount; ++i) {
            const FieldSpec& f = spec.fields[i];
            uint32_t flags = 0;
            if (f.type == Enum)
                flags = KRXDataFieldFlags_IsEnum;
            else if (f.type == Bool)
                flags = KRXDataFieldFlags_IsBool;
            else if (f.type == Texture)
                flags = KRXDataFieldFlags_IsTexture;
            // The third handle argument is 0 for the field itself; its annotations use the same
            // description and offset with their kind there.
            out.fields.push_back({f.type, f.key, f.offset, KRXDataField_MakeId(descId, f.offset, 0), flags, f.descId});
            // A nested record carries no annotations of its own. Its leaf fields have theirs under
            // the nested description's id.
            if (f.type != Record)
                byOffset.push_back(&f);
        }
        // Sorts pointers into the constant specs, so the field table already filled above keeps
        // its own order.
        std::stable_sort(byOffset.begin(), byOffset.end(),
                         [](const FieldSpec* a, const FieldSpec* b) { return a->offset < b->offset; });
        for (const FieldSpec* f : byOffset) {
            auto add = [&](uint64_t kind, const void* value) {
                out.annotations.push_back({kind, KRXDataField_MakeId(descId, f->offset, static_cast<uint32_t>(kind)), value});
            };
            // The value is the address of the spec's pointer, not the text itself, so a reader
            // dereferences it as a pointer to const char*. Help and EnumItems work the same way.
            // The specs have static storage, so the address stays valid.
            if (f->label)
                add(KRXDataFieldAnnotationKind_Label, &f->label);
            if (f->help)
                add(KRXDataFieldAnnotationKind_Help, &f->help);
            // The default passes all three components, whereas the bounds and step below pass null
            // for the rest. For the vignette's color this gives a default of (0, 0, 0) but a
            // maximum of (1, 0, 0).
            if (!std::isnan(f->defaultValue[0]))
                add(KRXDataFieldAnnotationKind_Default, value(*f, f->defaultValue[0], f->defaultValue));
            if (!std::isnan(f->min))
                add(KRXDataFieldAnnotationKind_Min, value(*f, f->min, nullptr));
            if (!std::isnan(f->max))
                add(KRXDataFieldAnnotationKind_Max, value(*f, f->max, nullptr));
            if (!std::isnan(f->step))
                add(KRXDataFieldAnnotationKind_Step, value(*f, f->step, nullptr));
            // An exponent is a plain float and not a value of the field's own type, hence number()
            // instead of value().
            if (!std::isnan(f->exponent))
                add(KRXDataFieldAnnotationKind_Exponent, number(f->exponent));
            if (f->items)
                add(KRXDataFieldAnnotationKind_EnumItems, &f->items);
            if (f->advanced)
                add(KRXDataFieldAnnotationKind_Advanced, &advanced);
        }
    }

    // The members are initialised before this body runs, so build can already take the address of
    // the advanced flag. Entry 0 of descs stays empty.
    StaticTables()
    {
        for (uint32_t id = 1; id <= KRX_POSTFX_DESC_COUNT; ++id)
            build(id);
    }
};

// The function-local static is built on the first call, and the language makes concurrent first
// callers wait for it. Later calls read tables that no longer change, so they need no lock.
const StaticTables& staticTables()
{
    static const StaticTables tables;
    return tables;
}

// Depth-first search for the description `wanted` in a record of type descId, returning the
// address of the first match in field order, or null. Searching a depth-of-field record for its
// camera returns the record's own address, as the camera lies at offset 0. The recursion ends
// because the nested camera has no record fields; a description that contained itself would never
// finish.
void* findInside(uint32_t wanted, uint32_t descId, char* record)
{
    if (descId == wanted)
        return record;
    const auto fields = KRXPostFX_GetDescFields(descId);
    for (uint32_t i = 0; i < fields.count; ++i) {
        const KRXDataFieldDesc& field = fields.items[i];
        if (field.type != KRXDataFieldType_Record)
            continue;
        // The nested record is stored inline, so its address is the parent's plus the field's
        // offset, with no pointer to follow.
        if (void* found = findInside(wanted, field.descId, record + field.offset))
            return found;
    }
    return nullptr;
}

} // namespace
} // namespace Zelk::KRX::PostFXDescSpecs

namespace pfxSpecs = Zelk::KRX::PostFXDescSpecs;

// Returns the fields in spec order, or an empty table for an unknown id. The storage belongs to
// the static tables, so callers must neither free nor change it, and the pointer stays the same
// between calls.
KRXPostFXTable<KRXDataFieldDesc> KRXPostFX_GetDescFields(uint32_t descId)
{
    if (!pfxSpecs::validDesc(descId))
        return {nullptr, 0};
    const auto& fields = pfxSpecs::staticTables().descs[descId].fields;
    return {fields.data(), static_cast<uint32_t>(fields.size())};
}

// Returns the annotations of all the description's own leaf fields in one run, matched to their
// field through the handle. Nested records have to be queried by their own id. An unknown id gives
// an empty table.
KRXPostFXTable<KRXDataFieldAnnotation> KRXPostFX_GetDescAnnotations(uint32_t descId)
{
    if (!pfxSpecs::validDesc(descId))
        return {nullptr, 0};
    const auto& annotations = pfxSpecs::staticTables().descs[descId].annotations;
    return {annotations.data(), static_cast<uint32_t>(annotations.size())};
}

// An unknown id gives an empty string, not null, so the result can be used as text unchecked.
const char* KRXPostFX_GetDescName(uint32_t descId)
{
    return pfxSpecs::validDesc(descId) ? pfxSpecs::descSpecs[descId].name : "";
}

// Gives 0 for an unknown id, which no real description has as its size.
uint32_t KRXPostFX_GetDescSize(uint32_t descId)
{
    return pfxSpecs::validDesc(descId) ? pfxSpecs::descSpecs[descId].size : 0;
}

// Accepts kinds 0 to 13, which includes PhysicalCamera, numbered after EffectCount. The result is
// 0 for a kind outside that range and for Dithering, which has no record.
uint32_t KRXPostFX_GetDescFromEffectKind(int32_t kind)
{
    return kind >= 0 && kind < 14 ? pfxSpecs::descOfKind[kind] : 0;
}

// The reverse lookup, with -1 for an unknown id because 0 is a real kind.
int32_t KRXPostFX_GetEffectKindFromDesc(uint32_t descId)
{
    return pfxSpecs::validDesc(descId) ? pfxSpecs::descSpecs[descId].kind : -1;
}

// Tells two cases apart: 0 for Dithering, a valid effect without a record, and 0xFFFFFFFF for a
// number that is not an effect. PhysicalCamera falls in the second group, since it lies past
// EffectCount, although it does have a description.
uint32_t KRXPostFX_GetEffectDataSize(int32_t kind)
{
    if (kind < 0 || kind >= KRXPostFXEffectKind_EffectCount)
        return 0xFFFFFFFF;
    return KRXPostFX_GetDescSize(pfxSpecs::descOfKind[kind]);
}

// Bytes one value of the type takes in a record; Bool and Texture take four like a float. A Record
// gives 0, as does an unknown type, so a nested record's size has to come from
// KRXPostFX_GetDescSize with the field's descId.
uint32_t KRXDataField_GetTypeSize(uint32_t type)
{
    switch (type) {
    case KRXDataFieldType_Float:
    case KRXDataFieldType_Enum:
    case KRXDataFieldType_Bool:
    case KRXDataFieldType_Opaque32:
    case KRXDataFieldType_Texture:
        return 4;
    case KRXDataFieldType_Float2:
    case KRXDataFieldType_Opaque64:
        return 8;
    case KRXDataFieldType_Float3:
        return 12;
    default:
        return 0;
    }
}


// Finds the description descId inside the record of an effect kind. Asking for the physical camera
// in a lens flare record returns its camera, asking in a bloom record returns null, and asking for
// the kind's own description returns the record itself. The result points into the caller's
// record, so writes through it change that record.
void* KRXPostFX_FindEmbeddedDesc(uint32_t descId, int32_t kind, void* record)
{
    const uint32_t own = KRXPostFX_GetDescFromEffectKind(kind);
    // Dithering stops here because it has no description. Its slot may hold the on marker, which
    // is not an address that can be read.
    if (!own || !record)
        return nullptr;
    return pfxSpecs::findInside(descId, own, static_cast<char*>(record));
}
