#include "control/updaters/Updaters.h"

#include "control/updaters/framework/VersionSteps.h"
#include "control/updaters/v1/QLMFormatUpdater11000.h"
#include "control/updaters/v1/QLMFormatUpdater14547FixAliasedUrl.h"
#include "control/updaters/v1/QLMFormatUpdater15284ChangeUrls.h"
#include "control/updaters/v1/QLMFormatUpdater17091ChangeResourcesType.h"
#include "control/updaters/v1/QLMFormatUpdater17134fixpkgurls.h"
#include "control/updaters/packages/PackageUpdateRow.h"
#include "control/updaters/packages/PackageUpdater11231.h"
#include "control/updaters/v1/QLMFormatUpdater20104.h"
#include "control/updaters/v2017/QLMFormatUpdater20177.h"
#include "control/updaters/v2017/QLMFormatUpdater20178.h"
#include "control/updaters/v2017/QLMFormatUpdater20179.h"
#include "control/updaters/v2017/QLMFormatUpdater201710.h"
#include "control/updaters/v2017/QLMFormatUpdater201802.h"
#include "control/updaters/v2017/QLMFormatUpdater201803.h"
#include "control/updaters/v2017/QLMFormatUpdater201804.h"
#include "control/updaters/v2017/QLMFormatUpdater201805MDL14FresnelLayer.h"
#include "control/updaters/v2017/QLMFormatUpdater201806MDL14AnnoUsage.h"
#include "control/updaters/v2019/QLMFormatUpdater201901.h"
#include "control/updaters/v2019/QLMFormatUpdater201902.h"
#include "control/updaters/v2019/QLMFormatUpdater201903.h"
#include "control/updaters/packages/PackageUpdater20171.h"
#include "control/updaters/v2017/QLMFormatUpdater20174.h"
#include "control/updaters/v2017/QLMFormatUpdater20175.h"
#include "control/updaters/v2017/QLMFormatUpdater20176.h"
#include "control/updaters/v2019/QLMFormatUpdater201904.h"
#include "control/updaters/v2019/QLMFormatUpdater202001.h"
#include "control/updaters/v2019/QLMFormatUpdater202002.h"
#include "control/updaters/v2019/QLMFormatUpdater202003MDLSDK20200000.h"
#include "control/updaters/v2019/QLMFormatUpdater202004.h"
#include "control/updaters/v2019/QLMFormatUpdater202005MDLSDK20200000.h"
#include "control/updaters/v2019/QLMFormatUpdater202101.h"
#include "control/updaters/v2019/QLMFormatUpdater202102MDLZelkMaterials.h"
#include "control/updaters/v2019/QLMFormatUpdater202103.h"
#include "control/updaters/v2019/QLMFormatUpdater202104.h"
#include "control/updaters/v2019/QLMFormatUpdater202105.h"
#include "control/updaters/v2022/QLMFormatUpdater202201.h"
#include "control/updaters/v2022/QLMFormatUpdater202202IraySdk.h"
#include "control/updaters/v2022/QLMFormatUpdater202203StructureOutputNode.h"
#include "control/updaters/v2022/QLMFormatUpdater202204MDLOutput.h"
#include "control/updaters/v2022/QLMFormatUpdater202302RemoveStructureGraphs.h"
#include "control/updaters/v2022/QLMFormatUpdater202401MoveBackComment.h"

#include <cstring>

namespace Zelk::QLMDataControl {

namespace {

template <class T>
QObject* make(const UpdaterRecord& record)
{
    // An updater whose texts are one table holds it as a member of its class.
    if constexpr (requires { T::texts; })
        return new T(record, T::texts);
    else
        return new T(record);
}

template <const PackageUpdateRow& row>
QObject* makeRow(const UpdaterRecord& record)
{
    return new RowPackageUpdater(record, row);
}

struct Maker
{
    const char* className;
    QObject* (*create)(const UpdaterRecord&);
};

// The updaters built so far, by the class names of their records; the version steps are
// rows of their own (VersionSteps.h).
const Maker Makers[] = {
    {"QLMFormatUpdater11000", &make<QLMFormatUpdater11000>},
    {"QLMFormatUpdater14547FixAliasedUrl", &make<QLMFormatUpdater14547FixAliasedUrl>},
    {"QLMFormatUpdater15284ChangeUrls", &make<QLMFormatUpdater15284ChangeUrls>},
    {"QLMFormatUpdater17091ChangeResourcesType", &make<QLMFormatUpdater17091ChangeResourcesType>},
    {"QLMFormatUpdater17134fixpkgurls", &make<QLMFormatUpdater17134fixpkgurls>},
    {"PackageUpdater11231", &make<PackageUpdater11231>},
    {"PackageUpdaterCleanDeps", &makeRow<unusedDependenciesUpdate>},
    {"PackageUpdaterNewUids", &makeRow<newUidsUpdate>},
    {"PackageUpdaterDiffuseToBaseColor", &makeRow<diffuseToBaseColorUpdate>},
    {"PackageUpdaterCleanDeps2", &makeRow<unusedDependenciesUpdate>},
    {"PackageUpdaterEngineV4", &makeRow<engineV4Update>},
    {"QLMFormatUpdater20104", &make<QLMFormatUpdater20104>},
    {"QLMFormatUpdater20177", &make<QLMFormatUpdater20177>},
    {"QLMFormatUpdater20178", &make<QLMFormatUpdater20178>},
    {"QLMFormatUpdater20179", &make<QLMFormatUpdater20179>},
    {"QLMFormatUpdater201710", &make<QLMFormatUpdater201710>},
    {"QLMFormatUpdater201802", &make<QLMFormatUpdater201802>},
    {"QLMFormatUpdater201803", &make<QLMFormatUpdater201803>},
    {"QLMFormatUpdater201804", &make<QLMFormatUpdater201804>},
    {"QLMFormatUpdater201805MDL14FresnelLayer", &make<QLMFormatUpdater201805MDL14FresnelLayer>},
    {"QLMFormatUpdater201806MDL14AnnoUsage", &make<QLMFormatUpdater201806MDL14AnnoUsage>},
    {"QLMFormatUpdater201901", &make<QLMFormatUpdater201901>},
    {"QLMFormatUpdater201902", &make<QLMFormatUpdater201902>},
    {"QLMFormatUpdater201903", &make<QLMFormatUpdater201903>},
    {"PackageUpdater20171", &make<PackageUpdater20171>},
    {"PackageUpdater20172", &makeRow<cachedCurveKeysUpdate>},
    {"PackageUpdater20173", &makeRow<bakingSettingsUpdate>},
    {"QLMFormatUpdater20174", &make<QLMFormatUpdater20174>},
    {"QLMFormatUpdater20175", &make<QLMFormatUpdater20175>},
    {"QLMFormatUpdater20176", &make<QLMFormatUpdater20176>},
    {"QLMFormatUpdater201904", &make<QLMFormatUpdater201904>},
    {"QLMFormatUpdater202001", &make<QLMFormatUpdater202001>},
    {"QLMFormatUpdater202002", &make<QLMFormatUpdater202002>},
    {"QLMFormatUpdater202003MDLSDK20200000", &make<QLMFormatUpdater202003MDLSDK20200000>},
    {"QLMFormatUpdater202004", &make<QLMFormatUpdater202004>},
    {"QLMFormatUpdater202005MDLSDK20200000", &make<QLMFormatUpdater202005MDLSDK20200000>},
    {"QLMFormatUpdater202101", &make<QLMFormatUpdater202101>},
    {"QLMFormatUpdater202102MDLZelkMaterials", &make<QLMFormatUpdater202102MDLZelkMaterials>},
    {"QLMFormatUpdater202103", &make<QLMFormatUpdater202103>},
    {"QLMFormatUpdater202104", &make<QLMFormatUpdater202104>},
    {"QLMFormatUpdater202105", &make<QLMFormatUpdater202105>},
    {"QLMFormatUpdater202201", &make<QLMFormatUpdater202201>},
    {"QLMFormatUpdater202202IraySdk", &make<QLMFormatUpdater202202IraySdk>},
    {"QLMFormatUpdater202203StructureOutputNode", &make<QLMFormatUpdater202203StructureOutputNode>},
    {"QLMFormatUpdater202204MDLOutput", &make<QLMFormatUpdater202204MDLOutput>},
    {"QLMFormatUpdater202302RemoveStructureGraphs", &make<QLMFormatUpdater202302RemoveStructureGraphs>},
    {"QLMFormatUpdater202401MoveBackComment", &make<QLMFormatUpdater202401MoveBackComment>},
};

} // namespace

QObject* createUpdaterObject(const UpdaterRecord& record)
{
    for (const Maker& maker : Makers)
        if (std::strcmp(maker.className, record.className) == 0)
            return maker.create(record);
    return createVersionStep(record);
}

void installUpdaters()
{
    setUpdaterFactory(&createUpdaterObject);
}

} // namespace Zelk::QLMDataControl
