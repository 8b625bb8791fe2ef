/*
 * Hands out one image per key for as long as somebody holds it, and fills it from a file or from
 * the first canvas provider that knows the key. Both kinds of key live in one map, so a path and a
 * resource key with the same text share an entry. Invalidating a key only marks its entry; the
 * work is done by the next request.
 */
#include "mdl/wrapper/images/ImageMgr.h"

#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/images/CanvasProvider.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/images/Image.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

namespace Zelk::IRay {

class ImageMgr::Data
{
public:
    // An entry stays in the map after its image has died; the expired pointer then makes getImage
    // build a new image under the same key.
    struct ImageData
    {
        std::weak_ptr<Image> image;
        bool dirty = true;
    };

    explicit Data(Context* context) : context(context) {}

    std::shared_ptr<Image> getImage(const std::string& key, bool fromFile);

    Context* context;
    std::vector<std::shared_ptr<CanvasProvider>> providers;
    std::unordered_map<std::string, std::shared_ptr<ImageData>> images;

private:
    std::string newImageName(const std::string& key, bool fromFile) const;
    std::shared_ptr<Canvas> canvasFor(const std::string& key) const;
};

namespace {

// "image_" and the key's path without scheme and query, every run of other characters than
// letters, digits and "_" made one "_": "pkg:///maps/grain?dependency=3" gives
// "image_maps_grain". Written images are named after their element, so the name is the same
// from run to run.
std::string bufferImageName(const std::string& key)
{
    std::string path = key.substr(key.find("://") == std::string::npos ? 0 : key.find("://") + 3);
    path = path.substr(0, path.find('?'));
    std::string name = "image_";
    for (const char c : path) {
        // The cast is needed because isalnum is undefined for negative char values, which bytes of
        // non-ASCII text can be.
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        if (plain)
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    // Removes the mark left by a trailing separator: "a/" gives "image_a", and a key without any
    // plain character gives just "image".
    if (name.back() == '_')
        name.pop_back();
    return name;
}

} // namespace

std::string ImageMgr::Data::newImageName(const std::string& key, bool fromFile) const
{
    // Different keys can lead to one name, as "a-b" and "a/b" both give "image_a_b", so the
    // database is asked for a free one.
    const auto database = context->getDatabase();
    // Without a database nothing is stored, so any name does.
    if (!fromFile)
        return database ? database->firstFreeName(bufferImageName(key)) : bufferImageName(key);
    const std::string prefix = "image_file_" + key;
    return database ? database->generateUniqueName(prefix) : prefix;
}

std::shared_ptr<Canvas> ImageMgr::Data::canvasFor(const std::string& key) const
{
    // Providers are asked in the order of registration, and the first non-empty canvas wins.
    for (const auto& provider : providers)
        if (auto canvas = provider->getCanvas(context, key))
            return canvas;
    return nullptr;
}

std::shared_ptr<Image> ImageMgr::Data::getImage(const std::string& key, bool fromFile)
{
    auto& entry = images[key];
    // The short way out needs a clean entry, a living image and a canvas. An image filled from a
    // file has no canvas, so it goes on to setFile at each request, which returns early when the
    // path is unchanged.
    if (entry && !entry->dirty)
        if (auto image = entry->image.lock(); image && image->getCanvas())
            return image;
    if (!entry)
        entry = std::make_shared<ImageData>();
    // A living image is refilled rather than replaced, so those who already hold it get the new
    // pixels and its change signals.
    auto image = entry->image.lock();
    if (!image) {
        image = std::make_shared<Image>(context, newImageName(key, fromFile));
        entry->image = image;
    }
    // Failures are the image's to report; the caller gets the image either way.
    if (fromFile)
        (void)image->setFile(key);
    else if (auto canvas = canvasFor(key))
        (void)image->setCanvas(canvas);
    entry->dirty = false;
    return image;
}

ImageMgr::ImageMgr(Context* context) : data(std::make_unique<Data>(context)) {}

ImageMgr::~ImageMgr() = default;

void ImageMgr::addCanvasProvider(const std::shared_ptr<CanvasProvider>& provider)
{
    data->providers.push_back(provider);
}

bool ImageMgr::removeCanvasProvider(const std::shared_ptr<CanvasProvider>& provider)
{
    const auto found = std::find(data->providers.begin(), data->providers.end(), provider);
    if (found == data->providers.end())
        return false;
    data->providers.erase(found);
    return true;
}

std::shared_ptr<Image> ImageMgr::getImageFromBuffer(const std::string& key)
{
    return data->getImage(key, false);
}

std::shared_ptr<Image> ImageMgr::getImageFromFile(const std::string& path)
{
    return data->getImage(path, true);
}

void ImageMgr::invalidate(const std::string& key)
{
    // An unknown key needs no mark, since new entries start dirty.
    if (const auto found = data->images.find(key); found != data->images.end())
        found->second->dirty = true;
}

bool ImageMgr::isImageAlive(const std::string& key) const
{
    const auto found = data->images.find(key);
    return found != data->images.end() && !found->second->image.expired();
}

} // namespace Zelk::IRay
