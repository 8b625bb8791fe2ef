#pragma once
// One shared image per key (a file path or a rendered resource), reloaded once the key is invalidated.

#include <memory>
#include <string>

namespace Zelk::IRay {

class CanvasProvider;
class Context;
class Image;

// One image per key (an image file's path, or a resource key that canvas providers turn
// into pixels), shared while it lives. Images are held weakly and reloaded once their key
// has been invalidated.
class ImageMgr
{
public:
    explicit ImageMgr(Context* context);
    virtual ~ImageMgr();
    ImageMgr(const ImageMgr&) = delete;
    ImageMgr& operator=(const ImageMgr&) = delete;

    void addCanvasProvider(const std::shared_ptr<CanvasProvider>& provider);
    // Removes the first registration of the provider; false when it has none.
    [[nodiscard]] bool removeCanvasProvider(const std::shared_ptr<CanvasProvider>& provider);

    // Always an image, one without pixels when nothing could be loaded.
    std::shared_ptr<Image> getImageFromBuffer(const std::string& key);
    std::shared_ptr<Image> getImageFromFile(const std::string& path);
    void invalidate(const std::string& key);
    bool isImageAlive(const std::string& key) const;

private:
    class Data;
    std::unique_ptr<Data> data;
};

} // namespace Zelk::IRay
