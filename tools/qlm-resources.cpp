// qlm-resources PACKAGE
// Opens a package as the QLM actions do and lists how each of its resources resolves, one
// line per resource and tile: identifier, type, source kind, the file the resource reads,
// whether it is available, the byte count, and for bitmaps the decoded image's size and
// pixel format ("no image" when it does not decode). Exit 1 when the package cannot be read.
#include "app/Services.h"
#include "core/urls/UrlAliases.h"
#include "image/surfaces/ResourceImage.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/packages/PackageDependencyRef.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ImageResolver.h"
#include "control/qlm/resources/ResourceResolver.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <clocale>
#include <iostream>

using namespace Zelk::QLMDataControl;
using Zelk::Core::UVTileCoordinate;
using Zelk::QLMData::Content::Resource;

namespace {

void describe(Resource& resource, const UVTileCoordinate& tile)
{
    const Zelk::Data::DataPointerBox<Resource> box(&resource);
    ResourceListener* listener = ResourceListener::sGetListener(box);
    const ResolverHandle handle = listener->getResolver(tile);
    auto* bytes = resolverAs<ResourceResolver>(handle);
    std::cout << listener->getIdentifier().toStdString();
    if (tile != UVTileCoordinate::invalid)
        std::cout << '[' << tile.toString() << ']';
    std::cout << ' ' << listener->getType() << " kind=" << listener->getSourceKind()
              << " file=" << bytes->getFilePath().toStdString() << " available=" << bytes->isAvailable()
              << " bytes=" << bytes->getData().size();
    if (ImageListener* images = ImageListener::sGetListener(Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(&resource))) {
        const ResolverHandle imageHandle = images->getImageResolver(tile); // keeps a UDIM tile's resolver alive
        const auto* image = resolverAs<ImageResolver>(imageHandle);
        const auto& held = image->getCachedSurface();
        if (held->isValid())
            std::cout << " image=" << held->getSize().width() << 'x' << held->getSize().height() << ' '
                      << Zelk::Surfaces::surfaceFormatName(held->getSurfaceDesc().pixelFormat);
        else
            std::cout << " no image";
    }
    std::cout << '\n';
}

constexpr const char* usageText = "usage: qlm-resources PACKAGE\n";

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << usageText;
        return 1;
    }
    const Vornik::Services services;
    QList<PackageDependencyRef> loaded;
    const QString file = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (Vornik::Services::loadPackageWithDependencies(loaded, {file}, Zelk::Core::UrlAliases(), false) != 0 ||
        loaded.isEmpty() || !loaded.first().package)
        return 1;
    for (auto* child : loaded.first().package->content) {
        auto* resource = dynamic_cast<Resource*>(child);
        if (!resource)
            continue;
        ResourceListener* listener = ResourceListener::sGetListener(Zelk::Data::DataPointerBox<Resource>(resource));
        if (!listener->isUdim()) {
            describe(*resource, UVTileCoordinate::invalid);
            continue;
        }
        for (const UVTileCoordinate& tile : listener->getUdimTiles())
            describe(*resource, tile);
    }
    Vornik::Services::unregisterOpenPackages();
    return 0;
}
