#pragma once
// Generating one MDL module of materials whose parameters are the exposed values of evaluated graphs.

#include "mdl/wrapper/annotations/AnnotationBlocks.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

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

// Creates a new module "mdl::generated_mdl_module_<seconds>_<n>" with one material per
// entry; sets module on success. Exposed arguments are rewired through selector calls
// (which stay in the database). An exposed parameter that cannot be bound (no ternary
// operator, an argument that cannot be read or does not take the selector) is logged with
// its material and name, and gives GenerateParametersFailed: no material loses it silently.
// The annotations of the request go once the runtime has them (a package's materials hold
// thousands): pass it moved in when it is not needed afterwards.
// A caller that lets the materials' calls go once the module's text is printed passes
// `printed`, run at that point (before the runtime checks the text, so that the calls are not
// held beside the checked module): the generation then lets its own references to the
// prototypes and selector calls go first and leaves the rewired arguments as they are.
// `compileError`, when given, receives the compiler's first error when the module does not
// compile, without its position in the module ("varying argument for uniform parameter ...").
int generateMDLModule(Context* context, std::shared_ptr<MDLModule>& module, std::list<MaterialToGenerate> materials,
                      const std::function<void()>& printed = {}, std::string* compileError = nullptr);

// A valid material name: toIdentifier with the prefix "material" ("shader" gives
// "material_shader", "3coat" "material_3coat", "" "material_unnamed").
std::string toMaterialName(const std::string& name);

// The materials with fixed, distinct names and their bound parameters (sorted by
// "::anno::ui_order(int)"); renames are logged.
std::list<GeneratedMaterial> buildGeneratedMaterials(Context* context, const std::list<MaterialToGenerate>& materials);

} // namespace Zelk::IRay
