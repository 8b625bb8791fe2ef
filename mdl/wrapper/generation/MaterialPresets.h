#pragma once
// Preset modules: materials whose defaults are the arguments of instances or calls.

#include "core/progress/ProgressCB.h"
#include "mdl/wrapper/annotations/AnnotationBlocks.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class QString;

namespace Zelk::IRay {

class Context;
class MaterialDefinition;
class MaterialInstance;
class MDLModule;

// A material of a preset module: the module and the preset's definition in it.
struct MaterialPreset
{
    Context* context = nullptr;
    std::shared_ptr<MDLModule> module;
    std::shared_ptr<MaterialDefinition> definition;
};

// A preset to make: its name (blanks become "_") and the material instance or function
// call whose arguments become its defaults.
struct PresetToCreate
{
    std::string name;
    std::shared_ptr<MaterialInstance> instance;
};

// One new module (database name moduleDBName) whose only materials are the presets; one
// entry per input, empty where no preset was made.
[[nodiscard]] std::vector<std::shared_ptr<MaterialPreset>> createMaterialPresets(Context* context, const std::string& moduleDBName,
                                                                   const std::list<PresetToCreate>& presets);

// Writes the presets as the module "<folder>/<fileName>[.mdl]" named after the file's base
// name; unnamed presets get the base name (then base name + 1, 2, ...) and functions
// returning a material are wrapped in the material root first. saverFlags other than 0
// ask the saver for import embedding. progress, when given, follows the writing of the
// module and its textures. False on failure, with the reason.
[[nodiscard]] bool savePresetsModule(Context*& context, const std::list<PresetToCreate>& presets, const QString& folder,
                                     const QString& fileName, int saverFlags, std::string& reason,
                                     Core::ProgressCB* progress = nullptr);

} // namespace Zelk::IRay
