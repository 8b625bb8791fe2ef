/*
 * Builds the descriptions of the built-in material models: for each shader input its identifier,
 * channel, group, label and help, and for normal maps an extra boolean property. Constant tables
 * in the two create functions hold the data; buildDescription turns such a table into a
 * PredefinedUSDShader, first the inputs, then the extra properties that refer to them. The
 * descriptions are built once, on the first call of getPredefinedUSDShaders, and shared by later
 * callers. A description's position in the table equals its material model number.
 */
#include "scene/materials/PredefinedUSDShader.h"

#include "scene/usd/SceneTokens.h"

#include <QtGlobal>

#include <span>

namespace Zelk::SceneGraph {

namespace {

// One input row of a built-in description. Help texts are translatable sources whose lines
// are joined with "<br>".
struct InputRow {
    // Rows of one group stand together. While the identifier stays the same, buildDescription goes
    // on using the label of the first row of the run, so a different groupLabel further down would
    // not show.
    const char* group;      // group identifier; the row starts a group when it differs
    const char* groupLabel; // translatable
    // A reference to a token, not a copy, so a row may only name tokens that outlive it. It also
    // makes rows impossible to assign; the tables are filled where they are declared.
    const TfToken& name;
    // Follows the input, not the row's place. The preview surface uses 1 to 14; the standard
    // material uses 5, 6, 9, 11 and 12 again for metallic, roughness, opacity, IOR and normal, and
    // 15 to 49 for the rest. Renumbering one table alone would break that match.
    int channel;
    const char* label;
    const char* help;
    // Null for ordinary inputs. A name here also selects the normal-map value spaces and encoding
    // in buildDescription; the property of that name is created by the ExtraPropertyRow that
    // serves this input, so the two literals change together.
    const char* normalProperty = nullptr; // the value-space property of a normal-map input
    // Rows are filled by position: to set this field, normalProperty must be given as well, as the
    // ambient occlusion row does with nullptr.
    bool lumWidget = false;
};

// A boolean property that belongs to an input instead of being one. It has no channel and no group
// of its own; the group is taken from the served input.
struct ExtraPropertyRow {
    const char* name;
    const char* displayName;
    // Looked up among the inputs with at(), so it has to name an input of the same table.
    const TfToken& serves;
};

std::string translated(const char* text)
{
    // Translates at the moment of the call and returns UTF-8. The descriptions are built from
    // these strings, so a language change after that does not reach them.
    return tr(text).toStdString();
}

// The normal-map inputs expect values in [-1, 1] with Y up (OpenGL), colour space auto.
ShaderInputEncoding normalMapEncoding()
{
    return ShaderInputEncoding{0, NormalEncoding{1, 1}};
}

// The rows go in before the extras, because each extra looks up the input it serves and takes over
// its group. The spans are read only during the call, so the callers' tables can be local arrays.
PredefinedUSDShader buildDescription(int materialModel, const char* shaderDescription,
                                     std::span<const InputRow> rows, std::span<const ExtraPropertyRow> extras)
{
    PredefinedUSDShader::ShaderInputDescList list;
    // Carried from row to row and renewed only when the identifier changes. In the standard
    // material the first six rows share one pair for "surface"; the normal row then starts
    // "surface_detail".
    PredefinedUSDShader::GroupPair group;
    for (const InputRow& row : rows) {
        if (group.first != row.group)
            group = {row.group, translated(row.groupLabel)};
        // The source text is the key of the translation. For a help text that is the whole joined
        // literal with its "<br>" marks, so even a small change of wording needs a matching change
        // in the translations.
        std::string help = translated(row.help);
        std::string label = translated(row.label);
        // One test decides three arguments below: a normal map gets the value spaces, the name of
        // its property and the [-1, 1] encoding; any other input gets null, an empty name and a
        // default encoding. The three belong together and must not be set singly.
        const bool normal = row.normalProperty != nullptr;
        // The identifier is the token's own text and stays untranslated; only label, help and
        // group label are meant for display.
        addShaderInputDesc(list, row.name.GetString(),
                           PredefinedUSDShader::ShaderInputDesc(
                               row.channel, group, std::move(label), std::move(help),
                               normal ? getNormalMapFormatValueSpaces() : nullptr,
                               normal ? row.normalProperty : "", normal ? normalMapEncoding() : ShaderInputEncoding{},
                               row.lumWidget ? std::make_shared<Zelk::Module::WidgetDescColorLumFloat>() : nullptr));
    }
    Zelk::Module::Annotations annotations;
    Zelk::Module::setDescription(annotations.entries, translated(shaderDescription));
    for (const ExtraPropertyRow& extra : extras) {
        // The lookup relies on the rows having been added above. The reference points into the
        // list that addShaderInputDesc changes further down, so the group is taken from it before
        // that call and the reference is not used afterwards.
        const PredefinedUSDShader::ShaderInputDesc& served = list.descs.at(extra.serves);
        PredefinedUSDShader::GroupPair servedGroup{served.groupId, served.groupLabel};
        // The name is the identifier that the normal-map row repeats in normalProperty, so it is
        // not translated; the display name is.
        auto property = makeBoolPropertyDesc(extra.name, translated(extra.displayName));
        Zelk::Module::setVisible(property->annotations.entries, false);
        // Another constructor than the rows use: it takes the finished property and the served
        // token in place of a channel, label and help.
        addShaderInputDesc(list, extra.name,
                           PredefinedUSDShader::ShaderInputDesc(property, servedGroup, extra.serves, extra.serves, 1));
    }
    return PredefinedUSDShader(materialModel, std::move(list), std::move(annotations));
}

// All fourteen inputs are in one group, so buildDescription translates the label "Surface" once
// and reuses it for each row. The normal row alone names a property, which makes it the one input
// with normal-map handling.
PredefinedUSDShader createUsdPreviewSurfaceDescription()
{
    const PreviewSurfaceInputTokensType& t = *PreviewSurfaceInputTokens;
    const char* s = "surface";
    // QT_TRANSLATE_NOOP leaves the text as it is and marks it for extraction under the given
    // context. The text reaches translation through a variable, where the extraction tool cannot
    // see it; buildDescription translates it later.
    const char* sl = QT_TRANSLATE_NOOP("Zelk::SceneGraph", "Surface");
    // An ordinary input is added with one row here. A normal map also needs the name of its
    // property as the last value and a row in extras under the same name.
    const InputRow rows[] = {
        {s, sl, t.diffuseColor, 1, "Diffuse Color",
         "Parameter used as diffuseColor when using the specular workflow, when using metallic workflow this is "
         "interpreted as albedo."},
        {s, sl, t.emissiveColor, 2, "Emissive Color", "Emissive component."},
        {s, sl, t.useSpecularWorkflow, 3, "Use Specular Workflow",
         "This node can fundamentally operate in two modes: the specular workflow, where a texture or value is "
         "provided on the \"specularColor\" input,<br>or the metallic workflow, where it is provided on the "
         "\"metallic\" input."},
        {s, sl, t.specularColor, 4, "Specular Color",
         "Used only in the specular workflow.<br>The specular color.<br>It is the color at 0 incidence; the edge "
         "color is assumed to be white.<br>The transition between the two follows Schlick's Fresnel approximation."},
        {s, sl, t.metallic, 5, "Metallic",
         "Used only in the metalness workflow.<br>1 for metallic surfaces and 0 for non-metallic ones.<br>At 1, "
         "both the reflectivity at 0 incidence (F0) and at the edge (F90) are the albedo.<br>At 0, the albedo is "
         "ignored, F0 follows from the ior as ((1-ior)/(1+ior))^2 and F90 is white.<br>Values in between "
         "interpolate."},
        {s, sl, t.roughness, 6, "Roughness",
         "Roughness of the specular lobe.<br>It ranges from 0 (perfectly specular) to 1 (maximum roughness).<br>It "
         "is usually squared before it is used with a GGX or Beckmann lobe."},
        {s, sl, t.clearcoat, 7, "Clearcoat", "Second specular lobe amount.<br>The color is white."},
        {s, sl, t.clearcoatRoughness, 8, "Clearcoat Roughness", "Roughness for the second specular lobe."},
        {s, sl, t.opacity, 9, "Opacity", "Opacity of the material."},
        {s, sl, t.opacityThreshold, 10, "Opacity Threshold",
         "Threshold below which the opacity counts as fully transparent.<br>0.0 applies no masking; a value above "
         "0.0 limits rendering to the areas whose opacity is at least the threshold.<br>Values below the "
         "threshold are not rendered, values at or above it are fully visible."},
        {s, sl, t.ior, 11, "IOR", "Index of Refraction to be used for translucent objects."},
        {s, sl, t.normal, 12, "Normal",
         "Expects a tangent-space normal in [(-1,-1,-1), (1,1,1)].<br>The texture reader must deliver data scaled "
         "for that range.<br>An 8-bit texture needs the scale (2.0, 2.0, 2.0, 1.0) and the bias (-1, -1, -1, "
         "0).<br>Normal data is expected to be linearly encoded.<br>Many tools tag three-channel 8-bit images as "
         "sRGB,<br>so the texture's sourceColorSpace must be set to \"raw\".",
         "is_directx_normal"},
        {s, sl, t.displacement, 13, "Displacement", "Displacement in the direction of the normal."},
        {s, sl, t.occlusion, 14, "Occlusion",
         "Occlusion signal giving extra information about the occlusion of parts of the mesh.<br>It is meaningful "
         "only as a signal that varies over the surface,<br>and path tracers will likely ignore it.<br>0.0 means "
         "fully occluded, 1.0 completely unoccluded."},
    };
    // Here the property joins the group "surface", because the preview surface keeps its normal
    // input there; in the standard material the property of the same name lands in
    // "surface_detail".
    const ExtraPropertyRow extras[] = {{"is_directx_normal", "DirectX Normal", t.normal}};
    // The 1 has to agree with the place of this description in createPredefinedUSDShaders.
    return buildDescription(1, "Preview surface specification.", rows, extras);
}

// Describes forty inputs in ten groups, from "surface" to "auxiliary_properties". Two of them are
// normal maps, the surface's and the coat's, and each names a property of its own, so the two maps
// do not share one setting.
PredefinedUSDShader createStandardMaterialDescription()
{
    const StandardMaterialInputTokensType& t = *StandardMaterialInputTokens;
    // Each row repeats the identifier and label of its group, and a new group begins wherever the
    // identifier changes. Ambient occlusion alone asks for the widget, as its last value shows.
    const InputRow rows[] = {
        {"surface", "Surface", t.baseColor, 15, "Base Color",
         "The ideal color at normal incidence of diffuse reflection for dielectrics and metallic specular "
         "reflection."},
        {"surface", "Surface", t.roughness, 6, "Roughness",
         "Roughness of the surface reflections, for dielectrics and metals."},
        {"surface", "Surface", t.metallic, 5, "Metallic",
         "Whether the surface behaves as a dielectric or as a conductor.<br>Only the dielectric portion may be "
         "translucent.<br>Partial values denote microscale differentiation, anodization or oxidation."},
        {"surface", "Surface", t.opacity, 9, "Opacity",
         "Cut-through, non-refractive transparency (0 = transparent, 1 = opaque).<br>It is evaluated at each "
         "interface, so closed objects look more opaque than open ones.<br>Subsurface scattering and absorption "
         "can make diffuse volumes without a surface from transparent objects."},
        {"surface", "Surface", t.specularLevel, 16, "Specular Level",
         "Texturable modifier of the specular index of refraction, giving a linear variation of dielectric "
         "reflectivity.<br>At the default 0.5 the reflectivity at normal incidence matches the index of refraction "
         "of the translucency section.<br>Metals are not affected."},
        {"surface", "Surface", t.specularEdgeColor, 17, "Specular Edge Color",
         "Tints dielectric specular reflections and the grazing edges of metallic ones.<br>For dielectrics it can "
         "dampen specularity or serve conversions from models with an independent specular parameter.<br>For "
         "metals it gives art-directable edge reflectivity, approximating the color shift of a complex index of "
         "refraction."},
        {"surface_detail", "Surface Detail", t.normal, 12, "Normal",
         "Tangent-space normal map of the surface.<br>It is assumed to be in the OpenGL format unless other "
         "orientations are supported.",
         "is_directx_normal"},
        {"surface_detail", "Surface Detail", t.normalScale, 18, "Normal Scale",
         "Multiplier of the normal map effect.<br>Above 1 it scales the z axis and renormalizes.<br>Below 1 it "
         "reduces the angle between the normal and the z axis proportionally, fading surface detail smoothly to "
         "0."},
        {"surface_detail", "Surface Detail", t.combineNormalAndHeight, 19, "Combine Normal and Height",
         "How to read the normal map when there is also a height map.<br>False when the normal map already holds "
         "the height detail, so that the normals are not perturbed twice.<br>True when the displacement of the "
         "height map should be considered when perturbing the normals."},
        {"surface_detail", "Surface Detail", t.height, 20, "Height",
         "Displacement or bump amount along the normal.<br>There is none where the height equals the height "
         "level.<br>It is a scalar change of the surface position toward the unperturbed, blended normal "
         "surface.<br>It may be done as a bump map where tessellated displacement is not possible or not wanted."},
        {"surface_detail", "Surface Detail", t.heightScale, 21, "Height Scale",
         "Scale of the displacement or bump, in scene units.<br>Its magnitude and direction do not depend on the "
         "height level."},
        {"surface_detail", "Surface Detail", t.heightLevel, 22, "Height Level",
         "Height value of no displacement (the zero level).<br>It shifts the displacement relative to the "
         "undisplaced surface, without scaling or flipping it.<br>At 0 all displacement is above the "
         "surface.<br>At 1 all of it is below, with the same scale and direction."},
        {"anisotropy", "Anisotropy", t.anisotropyLevel, 23, "Anisotropy Level",
         "How far the specular highlight is stretched in the direction of the anisotropic rotation.<br>It may "
         "affect dielectric or metallic specularity.<br>See the technical documentation for the formulation."},
        {"anisotropy", "Anisotropy", t.anisotropyAngle, 24, "Anisotropy Angle",
         "Counterclockwise rotation of the surface layer's anisotropy from the tangent direction, normalized from "
         "0° to 360°.<br>The highlight looks the same between 0–0.5 and 0.5–1, which preserves values converted "
         "from or to models with directional anisotropy."},
        {"emission", "Emission", t.emissiveIntensity, 25, "Emissive Intensity",
         "Emissive intensity multiplier, in units of radiance."},
        {"emission", "Emission", t.emissive, 26, "Emissive Color",
         "Color of emitted light when emissive intensity is 1."},
        {"sheen", "Sheen", t.sheenOpacity, 27, "Sheen Opacity", "The amount of sheen in the material."},
        {"sheen", "Sheen", t.sheenColor, 28, "Sheen Color", "The color of the sheen."},
        {"sheen", "Sheen", t.sheenRoughness, 29, "Sheen Roughness",
         "Size of the range of incident angles at which sheen is visible.<br>It corresponds to the coherence of "
         "the sheen fibers, or to the divergence of the microfacets from the normal."},
        {"interior_properties", "Interior Properties", t.translucency, 30, "Translucency",
         "Amount of refractive transmission through the surface.<br>It affects only dielectric surfaces, never "
         "the metallic part.<br>Opacity is the control for non-refractive transmission."},
        {"interior_properties", "Interior Properties", t.IOR, 11, "Specular Index of Refraction",
         "Dielectric index of refraction for specular reflection and transmission.<br>It may be modified by the "
         "specular level.<br>A coat with its own index may alter its effect.<br>At 1 (vacuum) the surface does not "
         "reflect.<br>When the surrounding medium is not vacuum or air, the ratio of the two indices decides."},
        {"interior_properties", "Interior Properties", t.dispersion, 31, "Dispersion",
         "Reparameterization of the Abbe number that controls chromatic dispersion in the volume.<br>Real "
         "materials lie between 0 and 1; the value may be raised up to 20 because the effect is subtle."},
        {"absorption", "Absorption", t.absorptionColor, 32, "Absorption Color",
         "Color of attenuated white light once it has travelled the absorption distance.<br>It works best with "
         "colors that are not partially saturated.<br>Textures can give artifacts, because the interior is "
         "assumed to be homogeneous;<br>use them on closed sub-parts, or with distance 0 as a modulating "
         "tint.<br>The default gives a clear volume.<br>Changing the luminosity acts like changing the distance."},
        {"absorption", "Absorption", t.absorptionDistance, 33, "Absorption Distance",
         "Depth in scene units at which the absorption color is reached.<br>Deeper volumes look darker, shallower "
         "ones lighter.<br>At 0 the color is modulating and independent of the volume's size.<br>For example, a "
         "model about 100 units wide looks alike at 0 and at 100.<br>At 0 the modulation is applied at entry and "
         "at exit,<br>with the square root of the color."},
        {"subsurface_scattering", "Subsurface Scattering", t.scatter, 34, "Scatter",
         "Enables scattering where the translucency is above 0 or the opacity below 1.<br>The single-scattering "
         "albedo follows [KullaConty17], extended with orthogonal color controls.<br>It reduces to one pair of "
         "scattering and absorption coefficients per point.<br>It combines additively with absorption.<br>Liquids "
         "are an example of both effects."},
        {"subsurface_scattering", "Subsurface Scattering", t.scatteringColor, 35, "Scattering Color",
         "Overall color of the scattering media, from wavelength-dependent absorption and uniform "
         "scattering.<br>It accumulates through the volume,<br>so its luminosity shifts with thickness and models "
         "of different sizes differ.<br>For homogeneous objects it is often the same as the base color.<br>It may "
         "differ when the surface is a separate layer.<br>It is not modulated by the base color;<br>the "
         "translucency blends the two."},
        {"subsurface_scattering", "Subsurface Scattering", t.scatteringDistance, 36, "Scattering Distance",
         "Average baseline depth of scattering, in scene units.<br>It is the extinction mean free path of the "
         "brightest color channel and scales the other scattering properties.<br>Lower values make the material "
         "more opaque."},
        {"subsurface_scattering", "Subsurface Scattering", t.scatteringDistanceScale, 37, "Scattering Distance Scale",
         "Per-channel scale of the scattering distance, with texture support.<br>Grey values act as a density "
         "modifier, lower meaning more scattering.<br>A grayscale \"scattering\" texture often belongs "
         "here.<br>Colors let some colors scatter more easily,<br>shifting the color with depth and sometimes the "
         "hue."},
        {"subsurface_scattering", "Subsurface Scattering", t.scatteringRedShift, 38, "Scattering Red Shift",
         "Lets red light travel further, tinting thin backlit and shadowed areas red.<br>It is useful for "
         "skin.<br>It is comparable to a red scattering distance scale but independent of it,<br>and it scales the "
         "red channel beyond the scattering distance."},
        {"subsurface_scattering", "Subsurface Scattering", t.scatteringRayleigh, 39, "Scattering Rayleigh",
         "Wavelength-dependent scattering, Rayleigh scattering being the best known: blue scatters more than "
         "orange and red.<br>It is behind the color of sky, milk, skin, marble, plastics, smoke and foods.<br>Here "
         "it is reduced to one float, higher being stronger.<br>It gives a blue tint in thin volumes<br>and an "
         "orange or red tint to light passing through.<br>It varies with thickness and edge sharpness.<br>See the "
         "technical documentation."},
        {"coat", "Coat", t.coatOpacity, 40, "Coat Opacity",
         "Presence (opacity) of the coat.<br>Picture a coat over a dielectric and over a metallic "
         "surface.<br>It also affects the strength of the coat's tint."},
        {"coat", "Coat", t.coatColor, 41, "Coat Color",
         "Color of all surface reflections beneath the coat.<br>Note that it does not tint the reflections on the "
         "coat itself."},
        {"coat", "Coat", t.coatRoughness, 42, "Coat Roughness",
         "Roughness of the coat layer.<br>It does not change the roughness beneath the coat; set the primary "
         "roughness to the same or a greater value for that."},
        {"coat", "Coat", t.coatIOR, 43, "Coat Index of Refraction",
         "Index of refraction of the coat.<br>On dielectric surfaces it sets the incident index used for the "
         "specular strength of the surface beneath."},
        {"coat", "Coat", t.coatSpecularLevel, 44, "Coat Specular Level",
         "Modifier of coat specularity, behaving in the same way as the underlying surface’s specular level and "
         "IOR."},
        {"coat", "Coat", t.coatNormal, 45, "Coat Normal",
         "Tangent-space normal map of the coat.<br>It is assumed to be in the OpenGL format unless other "
         "orientations are supported.<br>It does not change the surface normal beneath.<br>See the section on coat "
         "layering.",
         "is_directx_coat_normal"},
        {"coat", "Coat", t.coatNormalScale, 46, "Coat Normal Scale",
         "Multiplier of the coat normal map effect.<br>Above 1 it scales the z axis and renormalizes.<br>Below 1 "
         "it reduces the angle between the normal and the z axis proportionally."},
        {"auxiliary_properties", "Auxiliary Properties", t.ambientOcclusion, 47, "Ambient Occlusion",
         "Pre-computed ambient occlusion coefficient of the surface.<br>It is mainly for rasterizers without "
         "global illumination, but useful in ray tracing too.",
         nullptr, true},
        {"auxiliary_properties", "Auxiliary Properties", t.volumeThickness, 48, "Volume Thickness",
         "Pre-computed average thickness of the volume beneath the surface, as a fraction of the bounding-box "
         "width.<br>It lets rasterizers emulate scattering or absorption that would need ray tracing."},
        {"auxiliary_properties", "Auxiliary Properties", t.volumeThicknessScale, 49, "Volume Thickness Scale",
         "A multiplier of the volume thickness texture to modify its overall effect."},
    };
    // Traced through buildDescription, the first property takes the group "surface_detail" from
    // the normal row and the second takes "coat" from the coat normal row.
    const ExtraPropertyRow extras[] = {{"is_directx_normal", "DirectX Normal", t.normal},
                                       {"is_directx_coat_normal", "DirectX Coat Normal", t.coatNormal}};
    // The 2 is the material model and again the position in the table. The text is passed
    // untranslated, as buildDescription translates it.
    return buildDescription(
        2,
        "The Ostrell Standard Material (OQM) is a material model, designed to be the common interface for materials "
        "used by Ostrell apps and services for physically-based rendering(PBR).",
        rows, extras);
}

std::array<PredefinedUSDShader, 3> createPredefinedUSDShaders()
{
    // Position 0 holds a description without inputs or annotations, so the model numbers 1 and 2
    // serve directly as indices. A new model goes at the end with the next number, and the array
    // size, repeated in getPredefinedUSDShaders, grows with it.
    return {PredefinedUSDShader(0, {}, {}), createUsdPreviewSurfaceDescription(), createStandardMaterialDescription()};
}

} // namespace

// The result points to the first of three descriptions and carries no length, so callers must keep
// the index from 0 to 2. The table remains the owner; the pointer is not to be deleted.
const PredefinedUSDShader* getPredefinedUSDShaders()
{
    // The first caller builds this static, and other threads wait until it is ready; if the build
    // throws, the next call starts again. A translator must be installed before the first call,
    // since one installed later has no effect on these texts.
    static const std::array<PredefinedUSDShader, 3> table = createPredefinedUSDShaders();
    return table.data();
}

} // namespace Zelk::SceneGraph
