#pragma once
// The compiled material element: a material instance with its definitions inlined, plus
// what evaluating it needs without a transaction (the definitions its direct calls name and
// the pixels of its textures).

#include "mi/Compiled.h"
#include "platform/mdl_runtime/src/compilation/TexturePixels.h"
#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mdlrt {

struct TextureSet;

struct CompiledResources {
    // Every definition a direct call of the material names, by DB name.
    std::map<std::string, std::shared_ptr<const DefinitionData>> definitions;
    // Textures by the DB name of their "Texture" element (a set's first file).
    std::map<std::string, std::shared_ptr<const TexturePixels>> textures;
    // Those of them whose file name holds a sequence or uv-tile marker: each file.
    std::map<std::string, std::shared_ptr<TextureSet>> textureSets;
};

class SharedTexels;

struct CompiledData {
    ExpressionHandle body; // direct call of the `material` constructor
    std::vector<ExpressionHandle> temporaries;
    mi::Float32 metersPerSceneUnit = 1.0f;
    mi::Float32 wavelengthMin = 380.0f;
    mi::Float32 wavelengthMax = 780.0f;
    bool baseBodies = false; // bakes evaluate ::base functions by their bodies ("evaluate_base_bodies")
    std::shared_ptr<const CompiledResources> resources;
    // What the bakes of a distilled material's maps share, a band at a time (null: nothing).
    std::shared_ptr<SharedTexels> sharedTexels;
};

InterfaceHandle makeCompiledMaterial(CompiledData data);
// The data of one of our compiled materials, null for other objects.
const CompiledData* compiledData(const mi::base::IInterface* material);
// The sub-expression at a dotted path (see ICompiled_material::lookup_sub_expression).
ConstExpressionHandle lookupSubExpression(const CompiledData& data, const std::string& path);
// One step of such a path: a direct call's argument by name, a constant struct's field or a
// constant array's element; null when there is none.
ConstExpressionHandle pathStep(const nl::IExpression* expression, const std::string& piece);
// A temporary's expression, a direct call's or constant's self.
ConstExpressionHandle resolveTemporary(const CompiledData& data, const nl::IExpression* expression);

} // namespace mdlrt
