/*
 * Replaces each 0x1F byte in the stored text with '|', working on the raw bytes because XML 1.0
 * forbids that character and a parser would stop at it. The device is closed, reopened for reading
 * and writing, rewritten in place and then returned to the mode it came in.
 */
#include "control/updaters/v1/QLMFormatUpdater20104.h"

#include "package/io/importers/QLMImporter.h"

#include <QCoreApplication>
#include <QIODevice>

namespace Zelk::QLMDataControl {

namespace {

const char* const format20104Context = "Zelk::QLMDataControl::QLMFormatUpdater20104";

} // namespace

QLMFormatUpdater20104::QLMFormatUpdater20104(const UpdaterRecord& record)
    : BaseUpdater(record.version(), record.minimumVersion, SetsFormatVersion)
    , m_options(record.options)
{}

QString QLMFormatUpdater20104::name() const
{
    return QCoreApplication::translate(format20104Context, "Font Data XML compatibility");
}

QString QLMFormatUpdater20104::description() const
{
    return QCoreApplication::translate(format20104Context,
                                       "Replace forbidden character 'Unit Separator' (0x1F) by '|' for fontdata");
}

bool QLMFormatUpdater20104::accepts(const Core::Extensions::IDataImporter* importer) const
{
    return dynamic_cast<const QLMImporter*>(importer) != nullptr;
}

bool QLMFormatUpdater20104::update(QIODevice* device, const QSharedPointer<Core::Msg>&, Core::ProgressCB*) const
{
    if (!device)
        return false;
    // Read before closing, because close resets the mode to NotOpen.
    const QIODevice::OpenMode mode = device->openMode();
    if (device->isOpen())
        device->close();
    if (device->open(QIODevice::ReadWrite)) {
        QByteArray text = device->readAll();
        // One byte replaces one byte, so the length stays the same and writing from the start
        // covers the old text exactly, with no need to truncate.
        text.replace('\x1f', '|');
        const bool written = device->seek(0) && device->write(text) >= 1;
        device->close();
        if (!written)
            return false;
    }
    if (mode != QIODevice::NotOpen)
        device->open(mode);
    return true;
}

} // namespace Zelk::QLMDataControl
