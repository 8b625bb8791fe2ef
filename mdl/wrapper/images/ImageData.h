#pragma once
// The working part of an Image, and the file behind an image element.

#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/database/SceneElement.h"

#include <mi/Images.h>

namespace Zelk::IRay {

class IRayCanvas;
class IRayContext;

template <>
struct SceneElementTypeName<mi::neuraylib::IImage>
{
    static const char* typeName() { return "Image"; }
};

class Image::Data : public QObject
{
    Q_OBJECT

public:
    Data(Context* context, const std::string& name);
    ~Data() override;

    [[nodiscard]] bool setCanvas(const std::shared_ptr<Canvas>& canvas);
    [[nodiscard]] bool setFile(const std::string& path);
    std::string getFileName() const;

    Context* context;
    std::shared_ptr<Canvas> canvas;
    mi::base::Handle<IRayCanvas> sdkCanvas;
    std::string filePath;
    // Declared last so that it goes first: the element leaves the database before the
    // pixels it may share.
    SceneElement<mi::neuraylib::IImage> element;

signals:
    void signalCanvasAboutToChanged();
    void signalCanvasChanged();
};

// The file behind an image element: its loaded name, else its resolved name, else the path
// in a "MI_default_image_" name when that file exists; empty otherwise.
std::string imageElementFileName(const mi::neuraylib::IImage& image, const std::string& name);

} // namespace Zelk::IRay
