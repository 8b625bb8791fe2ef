#pragma once
// Function calls the evaluators build by name: coordinate transforms and texture lookups.

#include <memory>
#include <string>

namespace Zelk::IRay {
struct ArgumentRefusal;
class Context;
class Data;
class FunctionCall;
class MDLStruct;
class Texture;
} // namespace Zelk::IRay

namespace Dyx::MDLDataEvaluation {

// A new call of the first overload of a function definition (database name; with a signature,
// that very overload). Parameters without default start at their type's default, as the
// runtime makes no call with one left open. Empty when the context has no function-definition
// manager, the definition is unknown or the runtime makes no element.
std::shared_ptr<Zelk::IRay::FunctionCall> createFunctionCall(Zelk::IRay::Context* context,
                                                             const std::string& databaseName);

// One function call of the runtime's database whose arguments the program sets by name.
// Made with make_shared and shared; neither copied nor moved. The context must outlive it.
// Setters answer whether the runtime took the value; false, with nothing changed, without
// a call.
class IRayFunction
{
public:
    IRayFunction(Zelk::IRay::Context* context, std::shared_ptr<Zelk::IRay::FunctionCall> call);
    virtual ~IRayFunction();
    IRayFunction(const IRayFunction&) = delete;
    IRayFunction& operator=(const IRayFunction&) = delete;

    // Empty when no call of that definition could be made.
    static std::shared_ptr<IRayFunction> create(Zelk::IRay::Context* context, const std::string& databaseName);

    Zelk::IRay::Context* getContext() const { return context; }
    const std::shared_ptr<Zelk::IRay::FunctionCall>& getCall() const { return call; }
    // The call's database name; empty without call.
    std::string getDBName() const;
    // A call value (MDLCall) naming the call, which links it into an argument of another
    // call; empty without call.
    std::shared_ptr<Zelk::IRay::Data> toCallValue() const;

    // False when it is not set, with the reason in refusal where the caller asks for it.
    bool setArgument(const std::string& name, const std::shared_ptr<Zelk::IRay::Data>& value,
                     Zelk::IRay::ArgumentRefusal* refusal = nullptr);
    // "texture" becomes a reference to the texture element; the texture's gamma is left as
    // it is. False for an empty texture or a refused argument, with the reason in refusal.
    [[nodiscard]] bool setTexture(const std::shared_ptr<Zelk::IRay::Texture>& texture,
                                  Zelk::IRay::ArgumentRefusal* refusal = nullptr);

protected:
    Zelk::IRay::Context* context;
    std::shared_ptr<Zelk::IRay::FunctionCall> call;
};

class IRayRotationTranslationScale;

// A call that yields a texture coordinate: "mdl::base::transform_coordinate", a
// "mdl::base::texture_coordinate_info" call, or whatever call feeds a node's "$uvw".
class IRayTransformCoordinate : public IRayFunction
{
public:
    using IRayFunction::IRayFunction;
    ~IRayTransformCoordinate() override;

    static std::shared_ptr<IRayTransformCoordinate> create(Zelk::IRay::Context* context);
    // Over a call that exists already; empty for an empty call.
    static std::shared_ptr<IRayTransformCoordinate> create(Zelk::IRay::Context* context,
                                                           std::shared_ptr<Zelk::IRay::FunctionCall> existing);

    // "transform" names the call of rts; false, touching nothing, for an empty rts.
    bool setTransform(const std::shared_ptr<IRayRotationTranslationScale>& rts);
};

// A "mdl::base::rotation_translation_scale" call, whose "scaling" carries a texture's tiling.
class IRayRotationTranslationScale : public IRayFunction
{
public:
    using IRayFunction::IRayFunction;
    ~IRayRotationTranslationScale() override;

    static std::shared_ptr<IRayRotationTranslationScale> create(Zelk::IRay::Context* context);

    bool setScaling(float x, float y, float z);
};

// A texture lookup fed by its own coordinate chain: rotation_translation_scale ->
// "transform" of transform_coordinate -> "uvw" of the lookup. "scaling" is
// (tiling * scaleX, tiling * scaleY, tiling * scaleZ) once either was set; until then it
// keeps the definition's default.
class IRayTextureFunction : public IRayFunction
{
public:
    ~IRayTextureFunction() override;

    const std::shared_ptr<IRayTransformCoordinate>& getCoordinate() const { return coordinate; }
    const std::shared_ptr<IRayRotationTranslationScale>& getRotationTranslationScale() const { return rts; }
    float getTiling() const { return tiling; }
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    float getScaleZ() const { return scaleZ; }

    // "uvw" names the coordinate's call: the own chain, or a coordinate from elsewhere.
    bool setCoordinate(const std::shared_ptr<IRayTransformCoordinate>& coordinate);
    // Store first, then push "scaling"; the stored values stay when the push fails.
    bool setTiling(float tiling);
    bool setScale(float x, float y, float z);

protected:
    // Wires the coordinate chain around the call; links that cannot be made are left out.
    IRayTextureFunction(Zelk::IRay::Context* context, std::shared_ptr<Zelk::IRay::FunctionCall> call);

private:
    bool pushScaling();

    std::shared_ptr<IRayTransformCoordinate> coordinate;
    std::shared_ptr<IRayRotationTranslationScale> rts;
    float tiling = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
};

// "mdl::base::file_texture" with "mono_source" mono_average; read through a member selector
// of its ::base::texture_return.
class IRayFileTexture : public IRayTextureFunction
{
public:
    IRayFileTexture(Zelk::IRay::Context* context, std::shared_ptr<Zelk::IRay::FunctionCall> call);
    ~IRayFileTexture() override;

    static std::shared_ptr<IRayFileTexture> create(Zelk::IRay::Context* context);

    // "mono_source" becomes that value of ::base::mono_mode (1: mono_average).
    bool setMonoMode(int mode);
};

// A tangent-space normal lookup: "mdl::base::tangent_space_normal_texture", or another
// normal-texture definition switched to with setFunction.
class IRayTangentSpaceNormal : public IRayTextureFunction
{
public:
    IRayTangentSpaceNormal(Zelk::IRay::Context* context, std::shared_ptr<Zelk::IRay::FunctionCall> call);
    ~IRayTangentSpaceNormal() override;

    static std::shared_ptr<IRayTangentSpaceNormal> create(Zelk::IRay::Context* context);

    bool setFlipTangentU(bool flip);
    bool setFlipTangentV(bool flip);
    // Replaces the call by a call of that definition, carrying "texture", "flip_tangent_u",
    // "flip_tangent_v" and "uvw" over; a definition with a "mode" gets "Mikk" of
    // "::zelk::base::core::tangent_space_plugin_mode". True without change when the call
    // already is of that definition; false, keeping the old call, when the definition is
    // unknown or no call of it can be made.
    bool setFunction(const std::string& databaseName);
};

// A "mdl::base::texture_coordinate_info" call whose arguments are the members of the same
// name of a texture_coordinate_info value; empty for a value of another type or without the
// definition.
std::shared_ptr<IRayTransformCoordinate> createTextureCoordinateInfo(Zelk::IRay::Context* context,
                                                                     const Zelk::IRay::MDLStruct& value);

} // namespace Dyx::MDLDataEvaluation
