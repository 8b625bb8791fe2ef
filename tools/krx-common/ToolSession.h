#pragma once
// What every render-engine developer tool shares: the loaded engine for one run, its messages on
// standard error as "<category>: <text>", and the rule that an engine error fails the run.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "krx/ComponentManager.h"

namespace KrxTools {

// The tool's name, the first word of its own lines ("krx-exec: ...").
extern const char* toolName;

// Set when the engine logged an error (level 1 or 0) during the run.
extern bool errorLogged;

// Engine messages are printed as they come, or held while a device is looked for: a run that
// finds none says so in one line instead.
void engineMessage(uint32_t level, const char* category, const char* text);
void holdMessages();
void releaseMessages(bool print);

using ToolCommand = int (*)(const IKRXComponentManager* manager, const std::vector<std::string>& arguments);

// Loads the engine's modules, prints its messages while `command` runs, unloads them again. The
// exit code: 2 for a usage error, 1 when the command failed or the engine logged an error, else 0.
// Mesa's shader disk cache goes beside the tool (never into a home folder) unless the caller chose.
int runTool(const char* name, const char* argv0, ToolCommand command, const std::vector<std::string>& arguments);

// A command word of a tool and what runs it.
struct ToolCommandWord
{
    const char* word;
    ToolCommand command;
};

// The main of a tool of commands: "--help" or "-h" prints the usage on standard output (0); no
// command or one not in commands prints it on standard error (2); else runTool runs the command
// with the arguments after its word.
int runToolCommand(const char* name, int argc, char** argv, const char* usage,
                   std::initializer_list<ToolCommandWord> commands);

} // namespace KrxTools
