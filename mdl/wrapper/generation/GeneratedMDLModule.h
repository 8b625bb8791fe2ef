#pragma once
// Generating one MDL module of materials whose parameters are the exposed values of evaluated graphs.

#include "mdl/wrapper/annotations/AnnotationBlocks.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Zelk::IRay {

class Context;
class DefinitionInstance;
class MDLModule;

// One exposed value of an evaluated graph: the argument argumentName of owner becomes the
// material parameter name. Entries sharing a name become one parameter, declared with the
// annotations of the first entry, then "::anno::ui_order(int)" of its displayOrder when it
// has one. The order is kept as a number and its annotation made when the parameter is
// declared: a package's entries are many, and most of them carry nothing else.
struct ExposedParameter
{
    std::string name;
    std::shared_ptr<DefinitionInstance> owner;
    std::string argumentName;
    AnnotationList annotations;
    bool enforceUniform = false;
    std::optional<std::int32_t> displayOrder;
};

// One material of the module to generate: the evaluated root (material instance or call
// returning a material) and what the exporter found around it.
struct MaterialToGenerate
{
    std::shared_ptr<DefinitionInstance> instance;
    std::string name;
    std::list<ExposedParameter> exposedParameters;
    AnnotationList annotations;
};

// A parameter bound to the "true_exp" argument of a selector call, and, once collected,
// its argument path inside the material's argument tree.
struct ParameterBinding
{
    std::string name;
    std::shared_ptr<DefinitionInstance> instance;
    std::string argumentName;
    std::string path;
    AnnotationList annotations;
    bool enforceUniform = false;
};

struct GeneratedMaterial
{
    std::shared_ptr<DefinitionInstance> instance;
    std::string name;
    std::list<ParameterBinding> parameters;
    AnnotationList annotations;
};

// Result codes of generateMDLModule (the exporters' texts in brackets).
enum GenerateMDLModuleResult : int {
    GenerateSucceeded = 0,
    GenerateDataFailed = 4,       // "Fail to instanciate IRay data"
    GenerateParametersFailed = 5, // "Fail to identify IRay exposed parameters"
    GenerateExportFailed = 6,     // "Export Failed"
};

// A new module "mdl::generated_mdl_module_<seconds>_<n>" generated one material at a time, so
// that a caller may let a material's calls go once it is added (a package's materials are
// never all held as calls): the module generateMDLModule makes of the same materials. The
// materials' names are all known before the first (`names`, in order; the renames that
// make them distinct are logged now), and each added material takes the next of them.
// Exposed arguments are rewired through selector calls while the material is printed and
// put back before add returns. An exposed parameter that cannot be bound (no ternary
// operator, an argument that cannot be read or does not take the selector) is logged with
// its material and name, and gives GenerateParametersFailed: no material loses it silently.
// After a failure the later materials are still bound (their refusals logged too) but no
// more is printed, and finish answers the first failure.
class MaterialModuleGeneration
{
public:
    MaterialModuleGeneration(Context* context, std::vector<std::string> names);
    ~MaterialModuleGeneration();
    MaterialModuleGeneration(const MaterialModuleGeneration&) = delete;
    MaterialModuleGeneration& operator=(const MaterialModuleGeneration&) = delete;

    // A result code. The annotations of the material go once the runtime has them.
    [[nodiscard]] int add(MaterialToGenerate material);
    // The next name is given to no material: it stays taken.
    void skip();
    // Sets module on success. `compileError`, when given, receives the compiler's first error
    // when the module does not compile, without its position in the module ("varying argument
    // for uniform parameter ...").
    [[nodiscard]] int finish(std::shared_ptr<MDLModule>& module, std::string* compileError = nullptr);

private:
    struct State;
    std::unique_ptr<State> state;
};

// The module of the materials in one go (MaterialModuleGeneration); sets module on success.
[[nodiscard]] int generateMDLModule(Context* context, std::shared_ptr<MDLModule>& module, std::list<MaterialToGenerate> materials,
                      std::string* compileError = nullptr);

// A valid material name: toIdentifier with the prefix "material" ("shader" gives
// "material_shader", "3coat" "material_3coat", "" "material_unnamed").
std::string toMaterialName(const std::string& name);

// The materials with fixed, distinct names and their bound parameters (sorted by
// "::anno::ui_order(int)"); renames are logged.
std::list<GeneratedMaterial> buildGeneratedMaterials(Context* context, const std::list<MaterialToGenerate>& materials);

} // namespace Zelk::IRay
