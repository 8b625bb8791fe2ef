/*
 * Decodes one tile of a resource into an image object and encodes edited pixels back. The data
 * comes from the resource's resolver, through an archive device or as plain bytes; it is then
 * brought into a common pixel order, colour-converted if an engine is present, and published in an
 * image object that stays the same across reloads. A change of the source reloads the image and
 * raises changed. An edit raises changed too, but is only marked until commit writes it.
 */
#include "control/qlm/resources/ImageResolver.h"

#include "core/archives/ArchiveManager.h"
#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "core/urls/Url.h"
#include "image/surfaces/CachedSurface.h"
#include "image/surfaces/CachedSurfaceMgrComponent.h"
#include "image/surfaces/ResourceImage.h"
#include "image/codecs/ImageLimits.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "control/qlm/resources/ResourceListener.h"
#include "control/qlm/controllers/elements/TreeController.h"
#include "control/qlm/resources/ColourConversion.h"
#include "control/qlm/resources/ImageListener.h"
#include "control/qlm/resources/ResourceResolver.h"

#include <QBuffer>
#include <QPoint>
#include <QSize>

#include <boost/signals2/shared_connection_block.hpp>
#include <boost/signals2/trackable.hpp>

namespace Zelk::QLMDataControl {

using Image::Codec::SurfaceCodecManager;
using Image::Codec::SurfaceCodecOptions;
using Surfaces::Surface;

namespace {

const Core::Log::ChannelLogger s_imageResolverLog("QLMDataControl/ImageResolver");

// The option counts as off when it is empty, "0" or "false". The comparison is exact, so "False"
// or "0.0" would switch the full frame on.
bool fullFrameWanted(const std::string& option)
{
    return !option.empty() && option != "0" && option != "false";
}

// The stored tile placed into a cleared frame of the size the entry announces.
std::shared_ptr<Surface> buildFullFrame(const std::shared_ptr<Surface>& tile, const QMap<QString, QVariant>& metadata)
{
    // A missing or non-size value gives an invalid QSize, which isEmpty reports just like a zero
    // or negative side.
    const QSize size = metadata.value(QStringLiteral("supportsize")).toSize();
    // Without a decoded tile or a usable frame there is nothing to build on.
    if (!tile || !tile->hasPixels() || size.isEmpty())
        return tile;
    const Surfaces::SurfaceDesc desc(static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height()),
                                     tile->desc.pixelFormat);
    std::shared_ptr<Surface> frame;
    // The announced frame can be far larger than the tile. If memory for it runs out, the tile is
    // returned alone instead of losing the image.
    try {
        frame = Surfaces::makeSharedSurface(Surface(desc, 64));
    } catch (const std::bad_alloc&) {
        return tile;
    }
    // The frame starts fully transparent, black or white underneath. A 256 x 256 tile with offset
    // (128, 64) in a 1024 x 1024 frame then covers columns 128 to 383 and rows 64 to 319, and the
    // rest keeps the clear colour.
    const float clear = metadata.value(QStringLiteral("clearcolorblack")).toBool() ? 0.0f : 1.0f;
    frame->fill(clear, clear, clear, 0.0f);
    const QPoint offset = metadata.value(QStringLiteral("offset")).toPoint();
    tile->blitInto(frame, offset.x(), offset.y());
    return frame;
}

} // namespace

// Being a QObject, it receives the image's modified signal; being trackable, it loses its
// connection to the source when destroyed. The owner pointer stays valid because the owner deletes
// this object in its own destructor.
class ImageResolver::ImageResolverImpl : public QObject, public boost::signals2::trackable
{
public:
    explicit ImageResolverImpl(ImageResolver* owner)
        : owner(owner)
        , image(QSharedPointer<Zelk::Resource::ResourceImage>::create())
        , resolver(std::make_shared<std::unique_ptr<Resolver>>())
    {
        connect(image.data(), &Zelk::Resource::ResourceImage::modified, this, &ImageResolverImpl::onImageModified);
        attributeListener.connect(this, &ImageResolverImpl::onAttributeChanged);
        if (owner->resource) {
            owner->resource->colorSpace.addListener(&attributeListener);
            owner->resource->premultipliedAlpha.addListener(&attributeListener);
        }
        if (ResourceListener* listener = ResourceListener::sGetListener(owner->resource))
            setResolver(listener->getResolver(owner->tile));
        // Decodes immediately, so the image is filled when the constructor returns. The modified
        // signal was connected before this, with the owner's base part already built.
        reload();
    }

    ResourceResolver* resourceResolver() const { return resolverAs<ResourceResolver>(resolver); }

    void setResolver(const ResolverHandle& handle)
    {
        // Compares the inner resolvers, not the handles: a new handle without a resolver changes
        // nothing when the current one is empty as well.
        Resolver* next = handle && *handle ? handle->get() : nullptr;
        Resolver* current = resolver && *resolver ? resolver->get() : nullptr;
        if (next == current)
            return;
        // Without this, the former source would go on triggering reloads after it has been
        // replaced.
        connection.disconnect();
        resolver = handle ? handle : std::make_shared<std::unique_ptr<Resolver>>();
        if (next)
            // A bound member of a trackable object: the slot goes with this object.
            connection = next->changed.connect(
                boost::signals2::signal<void()>::slot_type(&ImageResolverImpl::onResolverChanged, this));
    }

    void reload()
    {
        // The road needs a live resource and its listener; a resource cut out of the tree
        // publishes an empty image.
        ResourceListener* listener = ResourceListener::sGetListener(owner->resource);
        // Asked again on each reload, because the resource may by now have another resolver than
        // at the last one.
        if (listener)
            setResolver(listener->getResolver(owner->tile));
        std::shared_ptr<Surface> surface;
        // Filled by the codec inside decode and needed afterwards for the embedded profile, hence
        // declared here.
        SurfaceCodecOptions options;
        failure.clear();
        ResourceResolver* source = listener ? resourceResolver() : nullptr;
        if (source)
            surface = decode(*listener, *source, options);
        // Held top row first, 8-bit colour red first, moved and swapped where they lie: the
        // texture canvases of MDL graphs and the engine's inputs take such pixels as they are,
        // and copied bottom-up or blue-first pixels whole (1 GiB more for 16,384 x 16,384).
        if (surface && surface.use_count() == 1) {
            // The use count of one guards this step: flipping and swapping happen in place and
            // would otherwise alter pixels that another holder is reading. The format label must
            // change together with the swap, or red and blue would be read the wrong way round.
            surface->storeTopDown();
            if (surface->desc.pixelFormat == Surfaces::PF_BGRA8) {
                surface->swapRedBlue(*surface);
                surface->desc.pixelFormat = Surfaces::PF_RGBA8;
            }
        }
        // Without a listener the previous colour space and alpha setting stay; no pixels have been
        // decoded that could need them.
        if (listener) {
            colorSpace = listener->getColorSpace();
            premultipliedAlpha = listener->getPremultipliedAlpha();
        }
        // No provider is registered in this program: pixels stay as decoded.
        std::shared_ptr<ColorManagement::ColorManagementEngine> engine;
        if (const auto provider = Core::ComponentsTable::get<IColorManagementEngineProvider>())
            engine = provider->getColorManagementEngine();
        // Runs before the surface is published, since the conversion may replace the pointer with
        // a wider copy.
        if (engine && !colorSpace.empty() && surface && surface->hasPixels())
            convertImageToWorkingSpace(*engine, surface, colorSpace, premultipliedAlpha, options);
        std::shared_ptr<Image::Core::CachedSurfaceMgr> manager;
        if (const auto component = Core::ComponentsTable::get<Image::Core::CachedSurfaceMgrComponent>())
            manager = component->getManager();
        image->setCachedSurface(std::make_shared<Image::Core::CachedSurface>(manager, surface));
        if (engine)
            describeEmbeddedProfile(*engine, options, *image);
        // Cleared last, so a modified signal raised while the new surface is installed does not
        // leave freshly decoded pixels marked as an edit.
        modified = false;
    }

    // Tries the archive first and the resolver's bytes only if the path is empty or has no entry
    // there. An entry whose device cannot be opened ends in a null surface without that second
    // try. The reader is chosen by the entry's suffix in the first case and by the resource's
    // format in the second. No reader gives a null surface with an empty failure text.
    std::shared_ptr<Surface> decode(ResourceListener& listener, ResourceResolver& source, SurfaceCodecOptions& options)
    {
        std::shared_ptr<Surface> surface;
        const SurfaceCodecManager* codecs = SurfaceCodecManager::instance();
        const QString path = source.getFilePath();
        const QString upper = Core::Url::upperCaseDriveLetter(path);
        // The upper-cased drive letter serves only the alias test; the URL is built from the path
        // as it came.
        const QString url = Core::Url::hasAlias(upper) ? path : Core::Url::fromLocalFile(path);
        const Archive::ArchiveManager& archives = Archive::ArchiveManager::instance();
        const int flags = Archive::ArchiveManager::AllowDefaultArchive;
        if (const Archive::FileEntryPtr entry = path.isEmpty() ? nullptr : archives.openFile(url, flags)) {
            const std::shared_ptr<QIODevice> device = archives.openDevice(url, flags);
            if (!device)
                return surface;
            const QSharedPointer<Image::Codec::SurfaceCodec> reader =
                codecs->createReader(device.get(), entry->suffix.toLatin1());
            const bool fullFrame = fullFrameWanted(TreeController(listener.getTree()).getValueStr("fullframe")) &&
                                   entry->metadata.contains(QStringLiteral("supportsize")) &&
                                   entry->metadata.contains(QStringLiteral("offset"));
            if (reader && !reader->read(surface, &options))
                refuse(*device, *reader, surface);
            if (fullFrame)
                surface = buildFullFrame(surface, entry->metadata);
            return surface;
        }
        QByteArray bytes = source.getData();
        if (bytes.isEmpty())
            return surface;
        // The buffer works directly on the byte array, which therefore has to be declared before
        // it and outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QSharedPointer<Image::Codec::SurfaceCodec> reader =
            codecs->createReader(&buffer, listener.getFormat().toLatin1());
        if (reader && !reader->read(surface, &options))
            refuse(buffer, *reader, surface);
        return surface;
    }

    // The one line of the refusal; the reason is kept for whoever finds the image missing.
    void refuse(QIODevice& device, const Image::Codec::SurfaceCodec& reader, std::shared_ptr<Surface>& surface)
    {
        failure = reader.failure();
        Image::logImageRefusal(&device, failure);
        // A failed read may leave some pixels behind; dropping them makes a refused image empty
        // rather than half decoded.
        surface.reset();
    }

    // Does nothing without a pending edit, so it can be called freely, also for resources that
    // have left the tree.
    void commit()
    {
        if (!owner->resource || !owner->resource->isInDataTree() || !modified)
            return;
        ResourceResolver* source = resourceResolver();
        ResourceListener* listener = ResourceListener::sGetListener(owner->resource);
        if (!source || !listener)
            return;
        // Storing the data can make the source raise changed, which would reload this image in the
        // middle of its own commit. The block lasts until the function returns and so covers the
        // source's commit as well.
        const boost::signals2::shared_connection_block block(connection);
        const std::shared_ptr<Surface> surface = image->getSurface();
        QByteArray bytes;
        if (surface && surface->hasPixels()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (const auto writer = SurfaceCodecManager::instance()->createWriter(&buffer, listener->getFormat().toLatin1());
                writer && !writer->write(surface, nullptr)) {
                s_imageResolverLog.warning(QStringLiteral("Image of '%1' kept as it was: %2")
                                               .arg(source->getFilePath(), writer->failure()));
                bytes.clear(); // a part of a file is no image
            }
        }
        // Nothing encodable: the resource keeps its content rather than being emptied.
        if (!bytes.isEmpty()) {
            source->setData(bytes);
            if (!source->commit())
                s_imageResolverLog.warning(
                    QStringLiteral("Image of '%1' not written back: %2").arg(source->getFilePath(), source->failure()));
        }
        modified = false;
    }

    void onImageModified()
    {
        owner->changed();
        modified = true;
    }

    void onResolverChanged()
    {
        // Reloads before announcing, so slots of changed already see the new pixels. Pending edits
        // are not written here: the new content of the source replaces them.
        reload();
        owner->changed();
    }

    void onAttributeChanged(const Data::DataMessage&)
    {
        // The order matters: reload clears the edit mark and replaces the pixels, so edits have to
        // be written before it.
        commit();
        reload();
    }

    ImageResolver* owner;
    QSharedPointer<Zelk::Resource::ResourceImage> image;
    bool modified = false;
    ResolverHandle resolver;
    boost::signals2::connection connection;
    Data::ListenerBridge<7, 2> attributeListener;
    std::string colorSpace;
    bool premultipliedAlpha = true;
    QString failure;
};

ImageResolver::ImageResolver(const ResourceBox& resource, const Core::UVTileCoordinate& tile)
    : Resolver(resource, tile)
    , d(nullptr)
{
    // Created in the body, after the base class has stored resource and tile, because the
    // implementation's constructor reads both through its owner.
    d = new ImageResolverImpl(this);
}

ImageResolver::~ImageResolver()
{
    delete d;
}

const QSharedPointer<Zelk::Resource::ResourceImage>& ImageResolver::getCachedSurface() const
{
    return d->image;
}

const QString& ImageResolver::failure() const
{
    // Belongs to the last reload, which clears it first. Empty text does not prove that an image
    // exists: a resource without data leaves it empty too.
    return d->failure;
}

void ImageResolver::commit()
{
    d->commit();
}

bool ImageResolver::isAvailable() const
{
    ResourceListener* listener = ResourceListener::sGetListener(resource);
    if (!listener)
        return false;
    // Asks the listener for the current source instead of using the one from the last reload, and
    // decodes nothing.
    auto* source = resolverAs<ResourceResolver>(listener->getResolver(tile));
    return source && source->isAvailable();
}

ImageListener* ImageResolver::getImageListener() const
{
    // Not a pure query: a live bitmap resource without an image listener gets one attached. Other
    // resources give null.
    return ImageListener::sGetListener(Data::DataPointerBox<Data::BaseObject>(resource.get()));
}

bool ImageResolver::isGray8OrRgba8Image() const
{
    const Surfaces::SurfaceFormat format = d->image->getSurfaceDesc().pixelFormat;
    // BGRA8 counts as well, since reload reorders only surfaces that nobody else shares, and an
    // edited image may hold that order.
    return format == Surfaces::PF_LUM8 || format == Surfaces::PF_RGBA8 || format == Surfaces::PF_BGRA8;
}

bool ImageResolver::isSourcedGray8OrRgba8Image() const
{
    ResourceListener* listener = ResourceListener::sGetListener(resource);
    return listener && listener->hasSource() && isGray8OrRgba8Image();
}

} // namespace Zelk::QLMDataControl
