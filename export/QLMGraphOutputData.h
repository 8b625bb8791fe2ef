#pragma once
// One rendered output of a QLM graph instance node and the MDL value it gives the material.

#include "rendering/EngineEvents.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace Zelk::IRay {
struct ArgumentRefusal;
class Context;
class Data;
class Image;
class Texture;
} // namespace Zelk::IRay

namespace Dyx::MDLDataEvaluation {

class IRayFunction;
class IRayTransformCoordinate;

// The record of one rendered output of a QLM graph instance node and the MDL value it gives
// the material: an image output becomes an image and texture element of the runtime over the
// rendered surface, looked up by a file texture read through a member selector (colour,
// grey) or by a tangent-space normal texture (normal); a value output becomes an MDL value.
// Made with make_shared on the main thread, where it is used.
class QLMGraphOutputData
{
public:
    enum Kind : int { Color = 0, Grey = 1, Normal = 2, Value = 3 };
    // Gamma modes of the texture (Zelk::IRay::Texture's numbering); Undetermined leaves the
    // texture's gamma as the runtime made it.
    enum GammaMode : int { GammaDefault = 0, GammaSRGB = 1, GammaLinear = 2, GammaUndetermined = 3 };

    // An image output of kind Color, Grey or Normal (any other kind gets no texture function):
    // the call chain, the initial tiling, scale and flips, then the rendered surface the
    // output carries. imageName names its image element (and so the file an export writes it
    // to); empty gives a fresh "qlm_graph_output_..." name.
    QLMGraphOutputData(Zelk::IRay::Context* context, const DataRendering::EngineEvents::OutputCompleted& output,
                       int gammaMode, int kind, std::string imageName = std::string());
    // The name of the image of a rendered output, the same in every run for the same graph,
    // node and output: "qlm_graph_output_<graph>_<node uid>_<output>", each part reduced to
    // letters, digits and "_", and cut to fit a file name (Zelk::Core::fittedFileName).
    static std::string imageNameFor(const std::string& graph, unsigned int nodeUid, const std::string& output);
    // A value output (kind Value): the output's module value and its MDL value.
    QLMGraphOutputData(Zelk::IRay::Context* context, const DataRendering::EngineEvents::OutputCompleted& output);
    ~QLMGraphOutputData();
    QLMGraphOutputData(const QLMGraphOutputData&) = delete;
    QLMGraphOutputData& operator=(const QLMGraphOutputData&) = delete;

    // The gamma mode of an output's effective colour space: "sRGB" is GammaSRGB, anything else
    // GammaLinear.
    static int gammaModeForColorSpace(const QString& colorSpace);

    // What the node's output evaluates to: a call value naming the member selector, else the
    // texture function; the MDL value for value outputs. Empty when none was made.
    std::shared_ptr<Zelk::IRay::Data> getValue() const;
    // A copy of the engine's value of the output (a module value, or the shared surface).
    DataRendering::OutputValue getModuleValue() const;

    Zelk::IRay::Context* getContext() const { return context; }
    int getKind() const { return kind; }
    int getGammaMode() const { return gammaMode; }
    const std::shared_ptr<Zelk::IRay::Image>& getImage() const { return image; }
    const std::shared_ptr<Zelk::IRay::Texture>& getTexture() const { return texture; }
    // IRayFileTexture (Color, Grey), IRayTangentSpaceNormal (Normal), else empty.
    const std::shared_ptr<IRayFunction>& getFunction() const { return function; }
    // The tint or mono member selector over the file texture (Color, Grey), else empty.
    const std::shared_ptr<IRayFunction>& getSelector() const { return selector; }
    const std::shared_ptr<Zelk::IRay::Data>& getMDLValue() const { return mdlValue; }
    float getTiling() const { return tiling; }
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    float getScaleZ() const { return scaleZ; }
    bool getFlipTangentU() const { return flipTangentU; }
    bool getFlipTangentV() const { return flipTangentV; }

    // Each stores its value, then forwards it to the texture function when that takes it;
    // true when there is nothing to forward to.
    bool setTiling(float tiling);
    bool setScale(float x, float y, float z);
    bool setFlipTangentU(bool flip);
    bool setFlipTangentV(bool flip);
    // "uvw" of the texture function; true without texture function.
    bool setCoordinate(const std::shared_ptr<IRayTransformCoordinate>& coordinate);
    // Switches a normal output's lookup to that definition; true for other outputs.
    bool setNormalFunction(const std::string& databaseName);

    // Keeps the surface, makes an image named imageName (made free in the database) or from
    // "qlm_graph_output" and a texture over it,
    // and hands the texture to setTexture. A surface without pixels or without a canvas
    // format gives no image and no texture; the call chain stays. An image whose texture
    // cannot be made or set is kept in failure().
    void setRenderedSurface(const std::shared_ptr<Zelk::Image::Core::CachedSurface>& surface);
    // Keeps the texture, applies the gamma mode unless Undetermined, and sets "texture" of the
    // texture function; false when there is no texture or function, or the runtime refused,
    // with the reason in refusal.
    [[nodiscard]] bool setTexture(const std::shared_ptr<Zelk::IRay::Texture>& texture,
                                  Zelk::IRay::ArgumentRefusal* refusal = nullptr);
    // Why the rendered image is not what the texture function looks up; none when it is.
    const std::optional<std::string>& failure() const { return textureFailure; }
    // Keeps the module value and its MDL value (empty when it has no MDL counterpart).
    void setValue(const Zelk::Module::Value& value);
    // A new gamma mode, applied to the texture when there is one (not for Undetermined); false
    // when the texture refused it.
    [[nodiscard]] bool setGammaMode(int mode);

private:
    Zelk::IRay::Context* context;
    DataRendering::OutputValue value;
    std::shared_ptr<Zelk::IRay::Image> image;
    std::shared_ptr<Zelk::IRay::Texture> texture;
    std::shared_ptr<IRayFunction> function;
    std::shared_ptr<IRayFunction> selector;
    int gammaMode = GammaUndetermined;
    int kind = Value;
    std::string imageName;
    std::shared_ptr<Zelk::IRay::Data> mdlValue;
    float tiling = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    bool flipTangentU = false;
    bool flipTangentV = true;
    std::optional<std::string> textureFailure;
};

} // namespace Dyx::MDLDataEvaluation
