#pragma once
// One "Texture" element of the runtime's database: the image it shows and its gamma.

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace Zelk::IRay {

class Context;
class Image;

// One "Texture" element of the runtime's database: the image it shows and its gamma.
// Removes the element when it goes if it created it; adopted elements stay.
class Texture : public QObject
{
    Q_OBJECT

public:
    class Data;

    // Gamma modes of setGammaMode.
    static constexpr int GAMMA_DEFAULT = 0;
    static constexpr int GAMMA_SRGB = 1;
    static constexpr int GAMMA_LINEAR = 2;

    ~Texture() override;

    static std::shared_ptr<Texture> create(Context* context);
    static std::shared_ptr<Texture> create(Context* context, const std::string& name);
    // Empty for an empty image or one the texture cannot be made to show.
    static std::shared_ptr<Texture> create(Context* context, const std::shared_ptr<Image>& image);

    const std::string& getDBName() const;
    std::shared_ptr<Image> getImage() const;
    // None when the texture shows the image, else why not (no image, an element that cannot
    // be edited, the runtime's refusal); the image it showed is kept.
    [[nodiscard]] std::optional<std::string> setImage(const std::shared_ptr<Image>& image);
    float getGamma() const;
    [[nodiscard]] bool setGamma(float gamma);
    // False for a mode other than the three above.
    [[nodiscard]] bool setGammaMode(int mode);
    // A copy under a new name that starts with this one, sharing this texture's image.
    std::shared_ptr<Texture> clone() const;

signals:
    void signalImageAboutToChanged();
    void signalImageChanged();

private:
    Texture(Context* context, const std::string& name);

    Data* data;
};

} // namespace Zelk::IRay
