/*
 * Rewrites devices in place, gathers package URLs from an object tree and loads further packages
 * for the updaters. The three entry points share no state. The URL list holds raw pointers into
 * the walked tree, so it is usable only while that tree lives.
 */
#include "control/updaters/framework/UpdaterTools.h"

#include "data/attribute/Attribute.h"
#include "package/content/Package.h"
#include "package/io/PackageReader.h"

#include <QIODevice>
#include <QUrl>

namespace Zelk::QLMDataControl::UpdaterTools {

bool replaceDeviceContent(QIODevice* device, const QByteArray& bytes)
{
    if (!device)
        return false;
    // Taken before close(), which resets the mode to NotOpen.
    const QIODevice::OpenMode mode = device->openMode();
    const bool wasOpen = device->isOpen();
    if (wasOpen)
        device->close();
    bool written = false;
    if (device->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        written = device->write(bytes) > 0;
        device->close();
    }
    if (wasOpen)
        device->open(mode);
    return written;
}

namespace {

void collectUrlAttributes(Zelk::Data::BaseObject* object, std::vector<Zelk::Data::Attribute<std::string>*>& found)
{
    object->forEachChild([&](Zelk::Data::BaseObject* child) {
        collectUrlAttributes(child, found);
        return false;
    });
    // Only text attributes pass the cast; for other objects the visit serves just to reach their
    // children, which were handled above.
    auto* attribute = dynamic_cast<Zelk::Data::Attribute<std::string>*>(object);
    if (attribute && attribute->value() != attribute->defaultValue() && attribute->value().starts_with("pkg:"))
        found.push_back(attribute);
}

} // namespace

std::vector<Zelk::Data::Attribute<std::string>*> packageUrlAttributes(Zelk::Data::BaseObject* root)
{
    std::vector<Zelk::Data::Attribute<std::string>*> found;
    if (root)
        collectUrlAttributes(root, found);
    return found;
}

std::unique_ptr<QLMData::Content::Package> readOtherPackage(const QString& filename)
{
    return PackageReader::create()->read(QUrl::fromLocalFile(filename), {}, nullptr, {}, nullptr, nullptr,
                                         PackageReader::NoBackup);
}

} // namespace Zelk::QLMDataControl::UpdaterTools
