/*
 * Turns a node request into calls on the graph controller and then fills in the values a bitmap or
 * SVG filter node starts with. Creation runs inside one transaction: the request's kind picks an
 * input, output or filter node, and only a filter node with a non-empty resource URL is worked on
 * further. For a bitmap, the path is stored first, then the URL is resolved to a resource, an
 * image resolver is chosen for a tile, and the surface description yields output size, colour
 * switch and format. When no image is available, the node is still returned with its path, and a
 * warning is logged.
 */
#include "control/qlm/controllers/compositing/CompNodeBuilder.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/commands/Transaction.h"
#include "image/surfaces/ResourceImage.h"
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/compositing/CompGraphController.h"
#include "control/qlm/controllers/compositing/CompNodeControllers.h"
#include "control/qlm/controllers/parameters/ParameterController.h"
#include "control/qlm/controllers/parameters/ParametersController.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ImageResolver.h"

#include <QCoreApplication>

#include <bit>

namespace Zelk::QLMDataControl {

namespace {

const Core::Log::ChannelLogger s_builderLog("CompNodeBuilder");

// Null when the node has no parameters controller or the controller knows no such identifier.
// Callers test the result, so a value the node lacks is skipped.
ParameterController* parameterOf(CompNodeController& node, const std::string& identifier)
{
    ParametersController* parameters = node.getParametersController();
    return parameters ? parameters->getParameterController(identifier) : nullptr;
}

void setText(CompNodeController& node, const std::string& identifier, const QString& text)
{
    if (ParameterController* parameter = parameterOf(node, identifier))
        parameter->switchToConstantValue(boost::any(text.toStdString()));
}

bool isOneChannelGray(Surfaces::SurfaceFormat format)
{
    return format == Surfaces::PF_LUM8 || format == Surfaces::PF_LUM16 || format == Surfaces::PF_LUM16F ||
           format == Surfaces::PF_LUM32F;
}

// The resolver of the tile the graph shows, falling back to the resource's first tile.
ImageResolver* chooseResolver(ImageListener& listener, const QLMData::Content::Resource& content,
                              const Data::NodeInstancePath& graph, ResolverHandle& held)
{
    ResourceListener* resource = ResourceListener::sGetListener(Resolver::ResourceBox(const_cast<QLMData::Content::Resource*>(&content)));
    // A path without "$(" does not vary by tile, so the graph's own tile plays no part and the
    // invalid tile is asked for.
    if (content.filepath.value().find("$(") == std::string::npos) {
        held = listener.getImageResolver(Core::UVTileCoordinate::invalid);
        return resolverAs<ImageResolver>(held);
    }
    const Core::UVTileCoordinate tile = chooseUVTile(graph, Core::UVTileCoordinate::invalid);
    ImageResolver* resolver = nullptr;
    if (tile != Core::UVTileCoordinate::invalid && tile != Core::UVTileCoordinate::all) {
        held = listener.getImageResolver(tile);
        resolver = resolverAs<ImageResolver>(held);
    }
    // Reached when the graph gives no single tile or when that tile's image is not available. With
    // an empty tile list the earlier result stands, so the caller must test for null and for
    // availability.
    if ((!resolver || !resolver->isAvailable()) && resource) {
        const QList<Core::UVTileCoordinate> tiles = resource->getUdimTiles();
        if (!tiles.isEmpty()) {
            held = listener.getImageResolver(tiles.front());
            resolver = resolverAs<ImageResolver>(held);
        }
    }
    return resolver;
}

} // namespace

CompNodeBuilder::CompNodeBuilder(const Data::NodeInstancePath& graph, CompGraphController* controller)
    : graph(graph)
    , graphController(controller)
{
}

// The position of the highest set bit, plus one unless the size is a power of two: 512 gives 9,
// while 600 has 22 leading zeros, so 31 - 22 = 9 and the result is 10. The early return is needed
// for 0, where the bit count would give -1.
int CompNodeBuilder::ceilLog2(unsigned int size)
{
    if (size <= 1)
        return 0;
    const int highest = 31 - std::countl_zero(size);
    return std::has_single_bit(size) ? highest : highest + 1;
}

// Only an image empty on both sides gives the (-1, -1) marker. A single zero side counts as one
// pixel, so 0 x 256 gives (0, 8).
Data::Vec<int, 2> CompNodeBuilder::outputSizeOf(unsigned int width, unsigned int height)
{
    if (width == 0 && height == 0)
        return {-1, -1};
    return {ceilLog2(width), ceilLog2(height)};
}

// The transaction object lives until the return, so the node and the values set on it by buildNode
// fall into the same group.
CompNodeController* CompNodeBuilder::createNode(const Request& request)
{
    const Core::ScopedTransaction group(QCoreApplication::translate("QObject", "Create Node"));
    return buildNode(request);
}

CompNodeController* CompNodeBuilder::buildNode(const Request& request)
{
    if (!graphController)
        return nullptr;
    using namespace QLMData::Desc;
    switch (request.kind) {
    case 0:
        return graphController->addInputNode(QString(), Type::COLOR, {});
    case 1:
        return graphController->addInputNode(QString(), Type::GRAYSCALE, {});
    case 2:
        return graphController->addInputNode(QString(), Type::FLOAT1, {});
    case 3:
        return graphController->addOutputNode(QString(), Type::COLOR, {});
    // The filter kind alone leaves the switch and goes on below; the other kinds return from
    // inside it.
    case 4:
        break;
    default:
        return nullptr;
    }
    CompFilterNodeController* node = graphController->addFilterNode(request.value);
    if (!node || request.text.isEmpty())
        return node;
    // For filter kinds other than these two, the text is ignored and the node is returned as it
    // was made.
    if (request.value == SVG)
        setText(*node, "vectorresourcepath", request.text);
    else if (request.value == BITMAP)
        initialiseBitmap(*node, request.text);
    return node;
}

// The path and the relative mode of the output size are written before the image is looked up, so
// they remain when the lookup fails. The remaining values need the surface and are set only after
// it is found.
void CompNodeBuilder::initialiseBitmap(CompNodeController& node, const QString& resourceUrl)
{
    setText(node, "bitmapresourcepath", resourceUrl);
    ParameterController* outputSize = parameterOf(node, "outputsize");
    // 0 is neither of the modes that CompNodeController::isParentDependent counts as following the
    // parent.
    if (outputSize)
        outputSize->setRelativeTo(0);
    // Each step yields null when the one before it failed, so the single test of the resolver
    // below covers a missing component, an unresolved URL and a URL that leads to something other
    // than a resource.
    const auto packages = Core::ComponentsTable::get<PackagesListManager>();
    const Data::BaseObject* root = packages ? packages->getPackagesList() : nullptr;
    auto* resource = root ? dynamic_cast<QLMData::Content::Resource*>(PkgUrl::resolve(root, resourceUrl).get()) : nullptr;
    const Data::DataPointerBox<Data::BaseObject> box(resource);
    ImageListener* listener = resource ? ImageListener::sGetListener(box) : nullptr;
    // Kept in this scope because the resolver pointer is obtained from the handle and is used
    // until the surface description has been read.
    ResolverHandle held;
    ImageResolver* resolver = listener ? chooseResolver(*listener, *resource, graph, held) : nullptr;
    if (!resolver || !resolver->isAvailable()) {
        s_builderLog.warning(QCoreApplication::translate("QObject", "No bitmap found to initialize a bitmap node (%1)")
                                 .arg(node.getUid(), 0, 10, QLatin1Char(' ')));
        return;
    }
    const Surfaces::SurfaceDesc desc = resolver->getCachedSurface()->getSurfaceDesc();
    // A 1024 x 600 image stores (10, 10).
    if (outputSize)
        outputSize->switchToConstantValue(boost::any(outputSizeOf(desc.width, desc.height)));
    if (isOneChannelGray(desc.pixelFormat))
        if (ParameterController* colorSwitch = parameterOf(node, "colorswitch"))
            colorSwitch->switchToConstantValue(boost::any(false));
    // The "format" items of the base set follow the precision classes: 16-bit, half, float.
    if (const int precision = Surfaces::getPrecisionClass(desc.pixelFormat))
        if (ParameterController* parameter = parameterOf(node, "format")) {
            // Precision class 0 does not get here, so the node then keeps the format it was
            // created with. The cast below matters because boost::any holds the exact type it is
            // given, here unsigned int rather than int.
            parameter->setRelativeTo(0);
            parameter->switchToConstantValue(boost::any(static_cast<unsigned int>(precision)));
        }
}

} // namespace Zelk::QLMDataControl
