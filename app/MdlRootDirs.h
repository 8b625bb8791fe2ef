#pragma once
// Adds the "mdl-root-dir" folders to the runtime's module search path and compiles their modules.

#include <QStringList>

namespace Zelk::IRay {
class Context;
}

namespace Vornik {

// How a run reads the modules of its "mdl-root-dir" folders.
enum class RootModules {
    // Every module compiled, the compiler's errors logged for each that fails: a run that
    // describes them all.
    Described,
    // Every module compiled, one warning naming each that fails: a run that uses the modules
    // it needs, which a failure of the others does not concern.
    Searched,
    // None compiled but those asked for by name (and what they import).
    ByName,
};

// Hands the "mdl-root-dir" folders to the runtime's module search path and compiles their
// modules as `reading` says; an empty list or a context without module manager changes nothing.
void addMdlRootDirs(Zelk::IRay::Context* context, const QStringList& folders, RootModules reading);

} // namespace Vornik
