#pragma once
// Shader files of the render-engine tools: stages by name, whole files, compiled blobs.
#include <cstdint>
#include <string>

#include "krx/ComponentManager.h"
#include "krx/shaders/ShaderCompiler.h"

namespace KrxTools {

// The stage bit of a stage name ("vert" ... "comp"), else 0; of a file's suffix when the name
// is empty.
uint32_t stageOf(const std::string& name);
uint32_t stageOfFile(const std::string& path, const std::string& name);

// Reads a whole file; false after one line on standard error.
bool readFile(const std::string& path, std::string* out);

// Compiles a GLSL file into a compiled-shader blob from the engine heap (freed by the caller with
// `releaseBlob`); false after the compiler's text (or one line) on standard error.
bool compileFile(const IKRXComponentManager* manager, const std::string& path, uint32_t stage, KRXShaderBlob* out);
void releaseBlob(const IKRXComponentManager* manager, KRXShaderBlob& blob);

} // namespace KrxTools
