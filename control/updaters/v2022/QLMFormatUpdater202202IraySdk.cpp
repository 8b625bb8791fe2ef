/*
 * Translates old MDL function signatures held in attribute values to their newer forms. Rows pairs
 * an old signature with a rule, newSignature applies the rule to the old text, and signatureTable
 * collects the results in a hash from old to new. The transform hands that hash to
 * UpdaterDom::replaceAttributeValues and returns its answer. Nothing here looks at graphs or node
 * types: the signature text alone selects the replacement.
 */
#include "control/updaters/v2022/QLMFormatUpdater202202IraySdk.h"

#include "control/updaters/framework/UpdaterDom.h"

#include <cstring>

namespace Zelk::QLMDataControl {

namespace {

// How an old signature becomes its new one.
enum class Rule {
    // The parameter list stays as it was: "mdl::texture_3d(string,::tex::gamma_mode)" becomes
    // "mdl::texture_3d$1.6(string,::tex::gamma_mode)".
    Versioned16,   // "$1.6" before the parameter list
    // Suits signatures with at least one parameter, since the added text begins with a comma:
    // "mdl::tex::width(texture_3d)" becomes "mdl::tex::width(texture_3d,float)".
    ExtraFloat,    // one more float parameter at the end
    // Changes module and name but not the parameters: "mdl::nvidia::df::simple_glossy_bsdf"
    // becomes "mdl::std::simple_glossy_bsdf$1.5".
    StandardDf15,  // "mdl::nvidia::df::f(...)" -> "mdl::std::f$1.5(...)"
    // For changes the rules above cannot express: a parameter in the middle, as in
    // compute_cylindric_transform, which gains a float3 before its two bools, or several at the
    // end, as in file_texture, which gains a float, an int2, a wrap mode and another float.
    Given,         // the new signature in full
};

// One signature change as plain data; a further change needs code only when its pattern fits none
// of the rules.
struct Row
{
    // The full signature with its parameter types, because overloads differ in nothing else:
    // lookup_float has one row for texture_2d and one for texture_3d. It is a hash key, so blanks
    // count; the rows are written without blanks after commas.
    const char* old;
    Rule rule;
    // Must be set for Rule::Given and is not read for the other rules. If it were null there,
    // QString::fromUtf8 would return an empty string as the new signature.
    const char* given = nullptr;
};

// The module matters as much as the function name: "mdl::std::width(texture_3d)" gets a version
// suffix, while "mdl::tex::width(texture_3d)" gains a float. Long signatures are split over
// adjacent literals, which are joined with nothing between them, so a comma at the break has to
// stand in one of the pieces. No new form equals an old signature of the table, so a translated
// value is not itself a key.
const Row Rows[] = {
    {"mdl::texture_3d(string,::tex::gamma_mode)", Rule::Versioned16},
    {"mdl::texture_2d(string,::tex::gamma_mode)", Rule::Versioned16},
    {"mdl::material_volume(vdf,color,color)", Rule::Versioned16},
    {"mdl::base::compute_cylindric_transform(float4x4,float3,float3,bool,bool)", Rule::Given,
     "mdl::base::compute_cylindric_transform(float4x4,float3,float3,float3,bool,bool)"},
    {"mdl::base::compute_cubic_transform(float4x4,float3,float3)", Rule::Given,
     "mdl::base::compute_cubic_transform(float4x4,float3,float3,float3)"},
    {"mdl::base::file_texture(texture_2d,color,color,::base::mono_mode,::base::texture_coordinate_info,float2,float2,"
     "::tex::wrap_mode,::tex::wrap_mode,bool)",
     Rule::Given,
     "mdl::base::file_texture(texture_2d,color,color,::base::mono_mode,::base::texture_coordinate_info,float2,float2,"
     "::tex::wrap_mode,::tex::wrap_mode,bool,float,int2,::tex::wrap_mode,float)"},
    {"mdl::base::texel_average(texture_2d,int2)", Rule::ExtraFloat},
    {"mdl::base::texel_alpha(texture_2d,int2)", Rule::ExtraFloat},
    {"mdl::base::texel_luminance(texture_2d,int2)", Rule::ExtraFloat},
    {"mdl::base::texel_maximum(texture_2d,int2)", Rule::ExtraFloat},
    {"mdl::base::texel_lookup(texture_2d,int2,::base::mono_mode)", Rule::ExtraFloat},
    {"mdl::base::interpolate_texspace_l(texture_2d,float4,int4,::base::mono_mode)", Rule::ExtraFloat},
    {"mdl::base::file_bump_texture(texture_2d,float,::base::mono_mode,::base::texture_coordinate_info,float2,float2,"
     "::tex::wrap_mode,::tex::wrap_mode,float3,bool)",
     Rule::Given,
     "mdl::base::file_bump_texture(texture_2d,float,::base::mono_mode,::base::texture_coordinate_info,float2,float2,"
     "::tex::wrap_mode,::tex::wrap_mode,float3,bool,bool,float,int2,::tex::wrap_mode,float)"},
    {"mdl::base::tangent_space_normal_texture(texture_2d,float,bool,bool,::base::texture_coordinate_info,float2,"
     "float2,::tex::wrap_mode,::tex::wrap_mode,bool,float,float)",
     Rule::Given,
     "mdl::base::tangent_space_normal_texture(texture_2d,float,bool,bool,::base::texture_coordinate_info,float2,"
     "float2,::tex::wrap_mode,::tex::wrap_mode,bool,float,float,float,int2,::tex::wrap_mode,float)"},
    {"mdl::df::sheen_bsdf(float,color,color,string)", Rule::Versioned16},
    {"mdl::std::width(texture_2d,int2)", Rule::Versioned16},
    {"mdl::std::width(texture_3d)", Rule::Versioned16},
    {"mdl::std::height(texture_2d,int2)", Rule::Versioned16},
    {"mdl::std::height(texture_3d)", Rule::Versioned16},
    {"mdl::std::depth(texture_3d)", Rule::Versioned16},
    {"mdl::std::lookup_float(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::Versioned16},
    {"mdl::std::lookup_float(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::Versioned16},
    {"mdl::std::lookup_float2(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::Versioned16},
    {"mdl::std::lookup_float2(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::Versioned16},
    {"mdl::std::lookup_float3(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::Versioned16},
    {"mdl::std::lookup_float3(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::Versioned16},
    {"mdl::std::lookup_float4(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::Versioned16},
    {"mdl::std::lookup_float4(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::Versioned16},
    {"mdl::std::lookup_color(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::Versioned16},
    {"mdl::std::lookup_color(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::Versioned16},
    {"mdl::std::texel_float(texture_2d,int2,int2)", Rule::Versioned16},
    {"mdl::std::texel_float(texture_3d,int3)", Rule::Versioned16},
    {"mdl::std::texel_float2(texture_2d,int2,int2)", Rule::Versioned16},
    {"mdl::std::texel_float2(texture_3d,int3)", Rule::Versioned16},
    {"mdl::std::texel_float3(texture_2d,int2,int2)", Rule::Versioned16},
    {"mdl::std::texel_float3(texture_3d,int3)", Rule::Versioned16},
    {"mdl::std::texel_float4(texture_2d,int2,int2)", Rule::Versioned16},
    {"mdl::std::texel_float4(texture_3d,int3)", Rule::Versioned16},
    {"mdl::std::texel_color(texture_2d,int2,int2)", Rule::Versioned16},
    {"mdl::std::texel_color(texture_3d,int3)", Rule::Versioned16},
    {"mdl::std::sheen_bsdf(float,color,color,string)", Rule::Versioned16},
    {"mdl::tex::width(texture_2d,int2)", Rule::ExtraFloat},
    {"mdl::tex::height(texture_2d,int2)", Rule::ExtraFloat},
    {"mdl::tex::width(texture_3d)", Rule::ExtraFloat},
    {"mdl::tex::height(texture_3d)", Rule::ExtraFloat},
    {"mdl::tex::depth(texture_3d)", Rule::ExtraFloat},
    {"mdl::tex::lookup_float(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::ExtraFloat},
    {"mdl::tex::lookup_float(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::ExtraFloat},
    {"mdl::tex::lookup_float2(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::ExtraFloat},
    {"mdl::tex::lookup_float2(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::ExtraFloat},
    {"mdl::tex::lookup_float3(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::ExtraFloat},
    {"mdl::tex::lookup_float3(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::ExtraFloat},
    {"mdl::tex::lookup_float4(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::ExtraFloat},
    {"mdl::tex::lookup_float4(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::ExtraFloat},
    {"mdl::tex::lookup_color(texture_2d,float2,::tex::wrap_mode,::tex::wrap_mode,float2,float2)", Rule::ExtraFloat},
    {"mdl::tex::lookup_color(texture_3d,float3,::tex::wrap_mode,::tex::wrap_mode,::tex::wrap_mode,float2,float2,"
     "float2)",
     Rule::ExtraFloat},
    {"mdl::tex::texel_float(texture_2d,int2,int2)", Rule::ExtraFloat},
    {"mdl::tex::texel_float2(texture_2d,int2,int2)", Rule::ExtraFloat},
    {"mdl::tex::texel_float3(texture_2d,int2,int2)", Rule::ExtraFloat},
    {"mdl::tex::texel_float4(texture_2d,int2,int2)", Rule::ExtraFloat},
    {"mdl::tex::texel_color(texture_2d,int2,int2)", Rule::ExtraFloat},
    {"mdl::tex::texel_float(texture_3d,int3)", Rule::ExtraFloat},
    {"mdl::tex::texel_float2(texture_3d,int3)", Rule::ExtraFloat},
    {"mdl::tex::texel_float3(texture_3d,int3)", Rule::ExtraFloat},
    {"mdl::tex::texel_float4(texture_3d,int3)", Rule::ExtraFloat},
    {"mdl::tex::texel_color(texture_3d,int3)", Rule::ExtraFloat},
    {"mdl::nvidia::df::microfacet_beckmann_smith_bsdf(float,float,color,float3,::df::scatter_mode,string)",
     Rule::StandardDf15},
    {"mdl::nvidia::df::microfacet_ggx_smith_bsdf(float,float,color,float3,::df::scatter_mode,string)",
     Rule::StandardDf15},
    {"mdl::nvidia::df::microfacet_beckmann_vcavities_bsdf(float,float,color,float3,::df::scatter_mode,string)",
     Rule::StandardDf15},
    {"mdl::nvidia::df::microfacet_ggx_vcavities_bsdf(float,float,color,float3,::df::scatter_mode,string)",
     Rule::StandardDf15},
    {"mdl::nvidia::df::simple_glossy_bsdf(float,float,color,float3,::df::scatter_mode,string)", Rule::StandardDf15},
    {"mdl::df::tint(color,edf)", Rule::Versioned16},
    {"mdl::std::tint(color,edf)", Rule::Versioned16},
};

// Deriving the new text from the old keeps the parameters they share identical by construction;
// Given rows spell out both texts and have to be kept in step by hand.
QString newSignature(const Row& row)
{
    // A working copy that the rules edit; the Given case does not use it.
    QString signature = QString::fromUtf8(row.old);
    switch (row.rule) {
    case Rule::Versioned16:
        // The first parenthesis ends the function name, so the suffix lands on the name and not
        // among the parameters.
        return signature.insert(signature.indexOf(QLatin1Char('(')), QLatin1String("$1.6"));
    case Rule::ExtraFloat:
        // The last parenthesis closes the parameter list, so the new type becomes the last
        // parameter.
        return signature.insert(signature.lastIndexOf(QLatin1Char(')')), QLatin1String(",float"));
    case Rule::StandardDf15:
        // Cuts by length without comparing the text, so this rule may be given only to rows that
        // begin with exactly this prefix.
        signature.replace(0, int(std::strlen("mdl::nvidia::df::")), QStringLiteral("mdl::std::"));
        // Looked up after the replacement, which has moved the parenthesis 7 characters to the
        // left: 17 prefix characters became 10.
        return signature.insert(signature.indexOf(QLatin1Char('(')), QLatin1String("$1.5"));
    case Rule::Given:
        // Leaves for the return below the switch. A rule added to the enum without a case here
        // would end up there too and take the row's given text.
        break;
    }
    return QString::fromUtf8(row.given);
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202202IraySdk::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202202IraySdk",
    "Dyx::Core::QLMFormatUpdater202202IraySdk",
    "Upgrade function definition to comply with MDL SDK 2021.1.",
    "Upgrade function definition to comply with MDL SDK 2021.1.",
    "The export options have been changed successfully",
};

// Static, so the mapping can be had without an updater object or a document.
QHash<QString, QString> QLMFormatUpdater202202IraySdk::signatureTable()
{
    QHash<QString, QString> table;
    // insert replaces the value of a key already present, so of two rows with the same old
    // signature the later one would win.
    for (const Row& row : Rows)
        table.insert(QString::fromUtf8(row.old), newSignature(row));
    return table;
}

bool QLMFormatUpdater202202IraySdk::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                              Core::ProgressCB*) const
{
    // The table is built for this call and dropped after it; no state is kept between documents.
    return UpdaterDom::replaceAttributeValues(document, signatureTable());
}

} // namespace Zelk::QLMDataControl
