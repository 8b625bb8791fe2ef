/*
 * Holds the table of known updaters and turns a record into an object through a factory supplied
 * at run time. The table is built on first use and does not change afterwards. setUpdaterFactory
 * has to run before createUpdater, which otherwise returns null; both reach the same stored
 * factory.
 */
#include "package/io/UpdaterRegistrations.h"

namespace Zelk::QLMDataControl {

namespace {

constexpr uint8_t Automatic = Core::Extensions::IUpdater::Automatic;
constexpr uint8_t Silent = Core::Extensions::IUpdater::Silent;
constexpr auto Before = IPackageUpdater::BeforeUrlConversion;
constexpr auto After = IPackageUpdater::AfterUrlConversion;

// A function-local static is constructed on first use, so the factory can be set even during the
// static initialization of another source file.
UpdaterFactory& factory()
{
    static UpdaterFactory s_factory;
    return s_factory;
}

// The defaults describe the common row: it sets the format version and has no options. The pass is
// a mere filler, as a format updater works on the text before import and is given no stage.
UpdaterRecord format(const char* name, uint32_t number, bool setsFormatVersion = true, uint8_t options = 0)
{
    return {name, number, UpdaterRecord::Format, setsFormatVersion, {}, options, After};
}

// Has no defaults, so every package row states its options and the pass in which it acts.
UpdaterRecord package(const char* name, uint32_t number, bool setsFormatVersion, uint8_t options,
                      IPackageUpdater::Stage pass)
{
    return {name, number, UpdaterRecord::Package, setsFormatVersion, {}, options, pass};
}

} // namespace

const std::vector<UpdaterRecord>& updaterRecords()
{
    static const std::vector<UpdaterRecord> records = [] {
        // Built apart from the list because format() takes no minimum version, and this is the one
        // record that sets it.
        UpdaterRecord first = format("QLMFormatUpdater11000", 11000, false);
        first.minimumVersion = Core::Version(1, 1, 0, 7049);
        // Rows rise by number, compared as plain integers: 20179 comes before 201710, and a new
        // row belongs at the end with a higher number. This is not the overall running order.
        // Format updaters work on the text before import, so 202501 runs ahead of package updater
        // 11231; and 20172, acting before URL conversion, acts ahead of 11231, which acts after
        // it.
        std::vector<UpdaterRecord> list{
            first,
            package("PackageUpdater11231", 11231, true, 0, After),
            package("PackageUpdaterCleanDeps", 11517, false, Automatic | Silent, After),
            package("PackageUpdaterNewUids", 11829, true, 0, After),
            package("PackageUpdaterDiffuseToBaseColor", 14365, true, Automatic | Silent, Before),
            format("QLMFormatUpdater14547FixAliasedUrl", 14547, false, Automatic | Silent),
            package("PackageUpdaterEngineV4", 15151, true, Automatic, After),
            format("QLMFormatUpdater15284ChangeUrls", 15284, false, Automatic | Silent),
            package("PackageUpdaterCleanDeps2", 15933, false, Automatic | Silent, After),
            format("QLMFormatUpdater17091ChangeResourcesType", 17091, false, Silent),
            format("QLMFormatUpdater17134fixpkgurls", 17134, false, Silent),
            format("QLMFormatUpdater19817", 19817),
            format("QLMFormatUpdater20104", 20104, true, Automatic),
            package("PackageUpdater20171", 20171, false, 0, After),
            package("PackageUpdater20172", 20172, false, 0, Before),
            package("PackageUpdater20173", 20173, false, 0, After),
            format("QLMFormatUpdater20174", 20174, false),
            format("QLMFormatUpdater20175", 20175),
            format("QLMFormatUpdater20176", 20176),
            format("QLMFormatUpdater20177", 20177),
            format("QLMFormatUpdater20178", 20178),
            format("QLMFormatUpdater20179", 20179),
            format("QLMFormatUpdater201710", 201710),
            format("QLMFormatUpdater201801", 201801, true, Silent),
            format("QLMFormatUpdater201802", 201802),
            format("QLMFormatUpdater201803", 201803),
            format("QLMFormatUpdater201804", 201804),
            format("QLMFormatUpdater201805MDL14FresnelLayer", 201805),
            format("QLMFormatUpdater201806MDL14AnnoUsage", 201806),
            format("QLMFormatUpdater201901", 201901),
            format("QLMFormatUpdater201902", 201902),
            format("QLMFormatUpdater201903", 201903),
            format("QLMFormatUpdater201904", 201904),
            format("QLMFormatUpdater202001", 202001),
            format("QLMFormatUpdater202002", 202002),
            format("QLMFormatUpdater202003MDLSDK20200000", 202003),
            format("QLMFormatUpdater202004", 202004),
            format("QLMFormatUpdater202005MDLSDK20200000", 202005),
            format("QLMFormatUpdater202101", 202101),
            format("QLMFormatUpdater202102MDLZelkMaterials", 202102),
            format("QLMFormatUpdater202103", 202103),
            format("QLMFormatUpdater202104", 202104),
            format("QLMFormatUpdater202105", 202105),
            format("QLMFormatUpdater202201", 202201),
            format("QLMFormatUpdater202202IraySdk", 202202),
            format("QLMFormatUpdater202203StructureOutputNode", 202203),
            format("QLMFormatUpdater202204MDLOutput", 202204),
            format("QLMFormatUpdater202301", 202301),
            format("QLMFormatUpdater202302RemoveStructureGraphs", 202302),
            format("QLMFormatUpdater202401MoveBackComment", 202401),
            format("QLMFormatUpdater202501", 202501),
        };
        return list;
    }();
    return records;
}

// Replaces the earlier factory for later createUpdater calls; passing an empty one makes them
// return null again.
void setUpdaterFactory(UpdaterFactory newFactory)
{
    factory() = std::move(newFactory);
}

// Callers must allow for null, which comes back when no factory is set.
QObject* createUpdater(const UpdaterRecord& record)
{
    return factory() ? factory()(record) : nullptr;
}

} // namespace Zelk::QLMDataControl
