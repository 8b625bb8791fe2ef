#pragma once
// The module saver's own text steps: hidden annotations, empty annotations, textures, unused imports.

#include "mdl/wrapper/saving/MDLModuleSaver.h"

#include <memory>

namespace Zelk::IRay {

// The saver's own text steps, in the order its constructor lists them.

// Writes back annotations hidden as "::anno::unused(\"BA_<base64>\")" and imports their modules.
std::shared_ptr<MDLModuleSaver::PostProcess> createNotExportableAnnotationsStep();
// Drops standard annotations with only empty arguments, trailing empty groups and the
// annotation brackets left empty.
std::shared_ptr<MDLModuleSaver::PostProcess> createCleanAnnotationsStep();
// Moves the 2D textures into a folder named after the module and points the text at them.
std::shared_ptr<MDLModuleSaver::PostProcess> createMoveTexturesStep();
// Removes annotation brackets that enclose nothing, keeping both lines.
std::shared_ptr<MDLModuleSaver::PostProcess> createRemoveEmptyAnnotationsBlockStep();
// Drops the imports that the cleaned text no longer uses (see ImportSteps.cpp for which).
std::shared_ptr<MDLModuleSaver::PostProcess> createRemoveUnusedImportsStep();

} // namespace Zelk::IRay
