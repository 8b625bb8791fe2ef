/*
 * Replaces old material paths in the document's attribute values with their new ones, using a
 * fixed table that transform passes to replaceAttributeValues.
 */
#include "control/updaters/v2019/QLMFormatUpdater202102MDLZelkMaterials.h"

#include "control/updaters/framework/UpdaterDom.h"

namespace Zelk::QLMDataControl {

namespace {

// The table is built on the first call and lives until the program ends, so returning a reference
// is valid. The material name at the end of each path stays the same and only the modules before
// it change: "blinn::blinn" moves below "atelion" as it is, while the "physically_" materials also
// change module, to "pbr" or, for the sss one, "skin".
const QHash<QString, QString>& materialPaths()
{
    static const QHash<QString, QString> table{
        {"mdl::zelk::materials::blinn::blinn", "mdl::zelk::materials::atelion::blinn::blinn"},
        {"mdl::zelk::materials::lambert::lambert", "mdl::zelk::materials::atelion::lambert::lambert"},
        {"mdl::zelk::materials::lights::diffuse_light", "mdl::zelk::materials::atelion::lights::diffuse_light"},
        {"mdl::zelk::materials::physically_metallic_roughness::physically_metallic_roughness",
         "mdl::zelk::materials::atelion::pbr::physically_metallic_roughness"},
        {"mdl::zelk::materials::physically_metallic_roughness_coated::physically_metallic_roughness_coated",
         "mdl::zelk::materials::atelion::pbr::physically_metallic_roughness_coated"},
        {"mdl::zelk::materials::physically_metallic_roughness_sss::physically_metallic_roughness_sss",
         "mdl::zelk::materials::atelion::skin::physically_metallic_roughness_sss"},
        {"mdl::zelk::materials::physically_specular_glossiness::physically_specular_glossiness",
         "mdl::zelk::materials::atelion::pbr::physically_specular_glossiness"},
    };
    return table;
}

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202102MDLZelkMaterials::texts{
    "Zelk::QLMDataControl::QLMFormatUpdater202102MDLZelkMaterials",
    "Dyx::Core::QLMFormatUpdater202102MDLZelkMaterials",
    "Migrate MDL Zelk materials path to ::zelk::materials::atelion::*.",
    "Consolidate all Quelm products MDL shaders by namespace Quelm Atelion ones inside ::zelk::materials::atelion "
    "modules.",
    "The export options have been changed successfully",
};

bool QLMFormatUpdater202102MDLZelkMaterials::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                                       Core::ProgressCB*) const
{
    // No new path is also a key, so replacements cannot chain and the order of the entries does
    // not matter. The result is passed on as this step's own answer.
    return UpdaterDom::replaceAttributeValues(document, materialPaths());
}

} // namespace Zelk::QLMDataControl
