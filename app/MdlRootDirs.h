#pragma once
// Adds the "mdl-root-dir" folders to the runtime's module search path and compiles their modules.

#include <QStringList>

namespace Zelk::IRay {
class Context;
}

namespace Vornik {

// Hands the "mdl-root-dir" folders to the runtime's module search path and compiles every
// module in them (with `compileAll` false, none: modules are then compiled when asked for by
// name); an empty list or a context without module manager changes nothing.
void addMdlRootDirs(Zelk::IRay::Context* context, const QStringList& folders, bool compileAll = true);

} // namespace Vornik
