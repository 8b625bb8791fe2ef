#pragma once
// A material instance distilled to a simple target model, each field baked to a constant or texture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zelk::IRay {

class CompiledMaterial;
class Data;
class MaterialInstance;
class TextureBake;

// A material instance reduced by the runtime's distiller to one simple target model, every
// field of that model baked to a constant or to a texture.
class DistilledMaterial
{
public:
    // What the texels of a baked map hold.
    enum class MapKind { Colour, Scalar, Normal };
    // One map of a target: the name of its file and its kind (the range of its values is the
    // runtime's table's, mi/DistillTargets.h).
    struct Map
    {
        std::string name;
        MapKind kind;
    };
    // A target of the runtime's distiller, as the runtime describes it, and the distiller's
    // options for it.
    struct Target
    {
        std::string name;
        // Indexed by BakedMap::kind.
        std::vector<Map> maps;
        bool layerNormal = true;
        // The share of a dielectric coat's tint the "diffuse" target folds in.
        float topLayerWeight = 0.04f;
    };
    // The targets the runtime distils to, in its order; known before the runtime is started.
    static const std::vector<Target>& targets();
    // A target of that name with the program's options; empty for a name the runtime lacks.
    static std::shared_ptr<Target> target(const std::string& name);

    struct BakeRequest
    {
        // The side of the maps when none is asked, and the largest side asked: maps are baked
        // and written a band of rows at a time, so their size bounds no memory; the largest
        // bounds the time a mistyped size costs.
        static constexpr std::uint32_t defaultSide = 1024;
        static constexpr std::uint32_t maxSide = 16384;

        std::uint32_t samples = 1;
        std::uint32_t width = defaultSide;
        std::uint32_t height = defaultSide;
        // 0 CPU, 1 GPU, 2 GPU falling back to the CPU.
        int resource = 0;
        std::uint32_t gpuDevice = 0;
    };

    // How to obtain one map: the field at a dotted path of the distilled material, baked as
    // a pixel-type code (8 colour, 9 scalar, 11 normal), or a constant when the path is empty.
    struct BakeParameter
    {
        std::string path;
        int valueType = 0;
        std::shared_ptr<IRay::Data> value;
    };

    // Exactly one of value and texture is set: a map that varies is baked as it is written, a
    // band of rows at a time (TextureBake).
    struct BakedMap
    {
        std::uint64_t kind = 0;
        std::shared_ptr<IRay::Data> value;
        std::shared_ptr<TextureBake> texture;
    };

    // Compiles, distils and bakes; empty when compiling or distilling failed. Maps that fail to
    // bake are left out of the maps and named by their kinds in the unbaked list. Why the
    // instance did not compile goes to `compileFailure` when one is given, else to the log.
    [[nodiscard]] static std::shared_ptr<DistilledMaterial> create(const MaterialInstance& instance,
                                                     const std::shared_ptr<Target>& target,
                                                     const BakeRequest& request, std::string* compileFailure = nullptr);
    [[nodiscard]] static std::shared_ptr<DistilledMaterial> createFromCompiledMaterial(const CompiledMaterial& compiled,
                                                                         const std::shared_ptr<Target>& target,
                                                                         const BakeRequest& request);

    ~DistilledMaterial();
    DistilledMaterial(const DistilledMaterial&) = delete;
    DistilledMaterial& operator=(const DistilledMaterial&) = delete;

    const std::shared_ptr<Target>& getTarget() const;
    // In no particular order: consumers tell maps by kind.
    const std::vector<BakedMap>& getMaps() const;
    // The kinds of the maps the distilled material asked for that could not be baked (the
    // runtime's log says why), in bake order.
    const std::vector<std::uint64_t>& getUnbakedKinds() const;

    class Data;

private:
    explicit DistilledMaterial(Data* data);

    Data* data;
};

// The file name of a baked map from its target's maps and its kind ("base_color", "normal", ...);
// "unknown_<position>" for a kind the target lacks.
std::string bakedMapName(const DistilledMaterial::Target* target, std::uint64_t kind, std::size_t position);
// Whether the maps of that name hold normals ("normal", "clearcoat_normal"), by the kinds the
// targets give them.
bool isNormalMapName(const std::string& name);

} // namespace Zelk::IRay
