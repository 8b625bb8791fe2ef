#pragma once
// The evaluator of 2D texture nodes: a texture from the node's URL, rebuilt when its image changes.

#include "export/MDLGraphNodeEvaluatorResource.h"

#include <QSharedPointer>

namespace Zelk::IRay {
class Texture;
}
namespace Zelk::Resource {
class ResourceImage;
}
namespace Zelk::Surfaces {
class Surface;
}

namespace Dyx::MDLDataEvaluation {

// A 2D texture in the runtime's database, built from the node's URL with the node's gamma
// mode, and built again when the package image behind the URL changes (its file edited on
// disk, its colour space changed).
class MDLGraphNodeEvaluatorTexture2d : public MDLGraphNodeEvaluatorResource
{
public:
    MDLGraphNodeEvaluatorTexture2d(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                                   const Zelk::Data::NodeInstancePath& nodePath);
    ~MDLGraphNodeEvaluatorTexture2d() override;

    // A new texture when the URL, the gamma or the image changed; false when the held one stays.
    bool rebuildResource() override;
    // The resource's failure, else a bitmap whose declared colour space is no known one,
    // whatever gamma the node states: the name is a slip.
    std::optional<QString> getFailure() const override;
    // 0 default, 1 sRGB, 2 linear (the texture's gamma modes); default keeps the gamma that
    // the resource's declared colour space gives.
    virtual int getGammaMode() const = 0;

    const std::shared_ptr<Zelk::IRay::Texture>& getTexture() const { return texture; }
    // The pixels of the package image behind the URL; empty for anything else.
    std::shared_ptr<Zelk::Surfaces::Surface> getSurface() const;

    // One of the texture_2d constructors (the current one and the MDL 1.6 one).
    static bool isTexture2dDefinition(const std::string& definitionDBName);

protected:
    bool hasResource() const override { return texture != nullptr; }
    QString getResourceKind() const override { return QStringLiteral("texture"); }
    std::shared_ptr<Zelk::IRay::Texture> createTexture(const std::string& textureUrl) const;
    void reloadTexture();

    std::shared_ptr<Zelk::IRay::Texture> texture;
    QSharedPointer<Zelk::Resource::ResourceImage> resourceImage;
    std::string url;

private:
    QMetaObject::Connection imageWatch;
};

// A call of a texture_2d constructor: its "name" input gives the URL, its "gamma" input the
// gamma mode; evaluates to a reference naming the texture, empty without one.
class MDLGraphNodeEvaluatorTexture2dConstructorFunction : public MDLGraphNodeEvaluatorTexture2d
{
public:
    MDLGraphNodeEvaluatorTexture2dConstructorFunction(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    std::string getResourceUrl() const override;
    int getGammaMode() const override;
    // The texture's failure, else a selector other than the empty one: the texture is written
    // as its whole image, so a channel or layer selected would be lost.
    std::optional<QString> getFailure() const override;
};

// A constant of type texture_2d: evaluates to its reference value; the texture of its
// stored path is built beside it (its resource's gamma) so that its image is watched.
class MDLGraphNodeEvaluatorTexture2dConstant : public MDLGraphNodeEvaluatorTexture2d
{
public:
    MDLGraphNodeEvaluatorTexture2dConstant(
        const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
        const Zelk::Data::NodeInstancePath& nodePath);

    static bool canEvaluate(const std::shared_ptr<MDLDataControl::MDLGraphNodeEvaluationContext>& context,
                            MDLDataControl::MDLGraphNodeController* controller);

    std::shared_ptr<Zelk::IRay::Data> evaluate(int outputIndex) override;
    std::string getResourceUrl() const override;
    int getGammaMode() const override;
};

} // namespace Dyx::MDLDataEvaluation
