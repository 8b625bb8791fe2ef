/*
 * Copies what it needs from the record and lets updatePackage run in one stage, fixed at
 * construction.
 */
#include "control/updaters/packages/PackageUpdater.h"

namespace Zelk::QLMDataControl {

PackageUpdater::PackageUpdater(const UpdaterRecord& record)
    : BaseUpdater(record.version(), record.minimumVersion, record.setsFormatVersion ? SetsFormatVersion : 0)
    , m_options(record.options)
    , m_stage(record.pass)
{
}

bool PackageUpdater::update(Stage stage, QLMData::Content::Package* package, const QString& url,
                            const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const
{
    // The other stage returns true at once, since false would fail the read.
    return stage != m_stage || updatePackage(package, url, message, progress);
}

} // namespace Zelk::QLMDataControl
