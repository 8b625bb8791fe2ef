#include "app/MdlRootDirs.h"

#include "mdl/sdk/Context.h"
#include "mdl/sdk/MDLModuleMgr.h"

#include <list>
#include <string>

namespace Vornik {

void addMdlRootDirs(Zelk::IRay::Context* context, const QStringList& folders)
{
    std::list<std::string> paths;
    for (const QString& folder : folders)
        paths.push_back(folder.toStdString());
    if (paths.empty() || !context)
        return;
    if (const auto modules = context->getMDLModuleMgr())
        modules->addSearchPaths(paths);
}

} // namespace Vornik
