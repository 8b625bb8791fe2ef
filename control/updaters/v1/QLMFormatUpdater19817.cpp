/*
 * An update step without any rewriting: it reports full progress and success and leaves the device
 * untouched. Its effect lies in what the constructor hands to the base class, the version from the
 * record and the SetsFormatVersion flag.
 */
#include "control/updaters/v1/QLMFormatUpdater19817.h"

#include "core/progress/ProgressCB.h"
#include "package/io/importers/QLMImporter.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

const char* const format19817Context = "Dyx::Core::QLMFormatUpdater19817";

} // namespace

QLMFormatUpdater19817::QLMFormatUpdater19817(const UpdaterRecord& record)
    : BaseUpdater(record.version(), record.minimumVersion, SetsFormatVersion)
    , m_options(record.options)
{}

QString QLMFormatUpdater19817::name() const
{
    return QCoreApplication::translate(format19817Context, "Update for Quelm Atelion 6");
}

QString QLMFormatUpdater19817::description() const
{
    return QCoreApplication::translate(format19817Context,
                                       "Update qlm format to support new features from Quelm Atelion 6");
}

bool QLMFormatUpdater19817::accepts(const Core::Extensions::IDataImporter* importer) const
{
    // The cast yields null for any other kind of importer, and for a null pointer as well, so both
    // are refused.
    return dynamic_cast<const QLMImporter*>(importer) != nullptr;
}

bool QLMFormatUpdater19817::update(QIODevice*, const QSharedPointer<Core::Msg>&, Core::ProgressCB* progress) const
{
    if (progress)
        progress->setProgress(1.0f);
    // Must be true although nothing was done, since false would report a failed update.
    return true;
}

} // namespace Zelk::QLMDataControl
