#pragma once
// The package updaters that hold no state: one row each, its texts and the work of its pass.

#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

// A package updater as data: the source texts of its name and description, translated in
// its context, and the work of its pass (false fails the read; message may be null).
struct PackageUpdateRow
{
    const char* context;
    const char* name;
    const char* description;
    bool (*work)(QLMData::Content::Package* package, const QString& url, const QSharedPointer<Core::Msg>& message,
                 Core::ProgressCB* progress);
};

// The package updater of one row.
class RowPackageUpdater : public PackageUpdater
{
public:
    RowPackageUpdater(const UpdaterRecord& record, const PackageUpdateRow& row);

    QString name() const override;
    QString description() const override;

protected:
    bool updatePackage(QLMData::Content::Package* package, const QString& url, const QSharedPointer<Core::Msg>& message,
                       Core::ProgressCB* progress) const override;

private:
    const PackageUpdateRow& m_row;
};

// The rows, each defined in the file of its record's class name.

// PackageUpdaterCleanDeps (1.1.0.11517, again at 15933): removes the dependencies nothing in
// the package refers to. A dependency is used when a "pkg:" URL names its uid, or when a URL
// without a dependency uid designates an object of the dependency package (read only then).
// A dependency that cannot be read stays.
extern const PackageUpdateRow unusedDependenciesUpdate;

// PackageUpdaterNewUids (1.1.0.11829): before it, two elements of a package could carry one
// uid. Walks the folders (a group before its children) and gives every graph, group,
// resource or function whose uid was met before a freshly drawn one. Nodes inside graphs are
// not looked at.
extern const PackageUpdateRow newUidsUpdate;

// PackageUpdaterDiffuseToBaseColor (1.1.0.14365): the PBR material graphs of the library
// ("qlm://materials/pbr/...") renamed their output "diffuse" to "basecolor"; instances of
// them in older packages still map their output to "diffuse". Renames that bridging
// identifier so the instance keeps its output. Works before the URL conversion, while file
// names still carry their alias.
extern const PackageUpdateRow diffuseToBaseColorUpdate;

// PackageUpdaterEngineV4: adapts node data to the fourth engine version, after the URL
// conversion. The "opacity" parameter of blend nodes becomes the multiplier "opacitymult"
// (or goes when the input is connected), quadrant image patterns 256 + N become pattern 1
// with "imageindex" N, and the sampler functions' one-component value becomes two-component.
extern const PackageUpdateRow engineV4Update;

// PackageUpdater20172: curve nodes of older packages keep three cached parameters per key
// that nothing reads any more ("cachedPosition", "cachedLeft", "cachedRight"); removes them
// before the URL conversion and reports how many keys, curves and nodes changed.
extern const PackageUpdateRow cachedCurveKeysUpdate;

// PackageUpdater20173: older packages kept the settings of the mesh-baking dialog in
// resource options as Base64 of Qt data streams. After the URL conversion, the option
// "BakingSceneResourceOptions" becomes plain options, one per setting, and the option
// "BakingResourceOptions" of a baked resource is rewritten to the identifier of the
// converter that produced it (or removed when none matches). Both are converted where the
// chain has left them: in the resource's flat options, or at the top of its tree, where the
// format updater of 1.1.0.201804 moves every option (the plain settings then go into the
// tree by their "/" levels). Never fails; settings that cannot be read are noted.
extern const PackageUpdateRow bakingSettingsUpdate;

} // namespace Zelk::QLMDataControl
