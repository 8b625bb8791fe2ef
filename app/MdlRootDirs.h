#pragma once

#include <QStringList>

namespace Zelk::IRay {
class Context;
}

namespace Vornik {

// Hands the "mdl-root-dir" folders to the runtime's module search path; an empty list or
// a context without module manager changes nothing.
void addMdlRootDirs(Zelk::IRay::Context* context, const QStringList& folders);

} // namespace Vornik
