/*
 * Turns a table row into a package updater: its texts are translated anew at each call, and its
 * function does the pass.
 */
#include "control/updaters/packages/PackageUpdateRow.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

// Keeps a reference to the row, not a copy, so the row must outlive the updater.
RowPackageUpdater::RowPackageUpdater(const UpdaterRecord& record, const PackageUpdateRow& row)
    : PackageUpdater(record),
      m_row(row)
{
}

QString RowPackageUpdater::name() const
{
    return QCoreApplication::translate(m_row.context, m_row.name);
}

QString RowPackageUpdater::description() const
{
    return QCoreApplication::translate(m_row.context, m_row.description);
}

bool RowPackageUpdater::updatePackage(QLMData::Content::Package* package, const QString& url,
                                      const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const
{
    return m_row.work(package, url, message, progress);
}

} // namespace Zelk::QLMDataControl
