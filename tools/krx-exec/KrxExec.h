#pragma once
// What the subcommands of krx-exec share: the loaded engine, shader compilation into blobs and
// the rule that an engine error fails the run.
#include <cstdint>
#include <string>
#include <vector>

#include "krx/ComponentManager.h"
#include "krx/ShaderCompiler.h"

namespace KrxExec {

// Set when the engine logged an error (level 1 or 0) during the run.
extern bool errorLogged;

// Engine messages are printed as "<category>: <text>" as they come, or held while a device is
// looked for: a run that finds none says so in one line instead.
void engineMessage(uint32_t level, const char* category, const char* text);
void holdMessages();
void releaseMessages(bool print);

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

// Subcommands, each with its arguments after the subcommand's name; the exit code.
int compile(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int compute(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int raster(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int present(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);
int pressure(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);

} // namespace KrxExec
