#pragma once
// The working part of a Texture, and the warning texts of failed copies.

#include "mdl/wrapper/database/SceneElement.h"
#include "mdl/wrapper/resources/Texture.h"

namespace Zelk::IRay {

template <>
struct SceneElementTypeName<mi::neuraylib::ITexture>
{
    static const char* typeName() { return "Texture"; }
};

class Texture::Data : public QObject
{
    Q_OBJECT

public:
    Data(Context* context, const std::string& name) : context(context), element(context, name) {}

    // Adopts an element of the name that shows an image, otherwise creates and stores one.
    void createOrAdopt();
    [[nodiscard]] std::optional<std::string> setImage(const std::shared_ptr<Image>& newImage);
    float getGamma() const;
    [[nodiscard]] bool setGamma(float gamma);
    std::shared_ptr<Texture> copyTo(const std::string& target) const;

    Context* context;
    std::shared_ptr<Image> image;
    // Declared last so that it goes first.
    SceneElement<mi::neuraylib::ITexture> element;

signals:
    void signalImageAboutToChanged();
    void signalImageChanged();
};

// The warning text of a failed copy.
const char* textureCopyText(mi::Sint32 result);

} // namespace Zelk::IRay
