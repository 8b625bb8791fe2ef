#include "app/MdlRootDirs.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"

#include <QDir>

#include <list>
#include <string>

namespace Vornik {

void addMdlRootDirs(Zelk::IRay::Context* context, const QStringList& folders, RootModules reading)
{
    std::list<std::string> paths;
    // Module names come from paths below a root: a relative root would name them wrongly.
    for (const QString& folder : folders)
        paths.push_back(QDir::cleanPath(QDir(folder).absolutePath()).toStdString());
    if (paths.empty() || !context)
        return;
    // A root the runtime refuses is named in the log; a module asked for below it then fails
    // naming itself.
    const auto modules = context->getMDLModuleMgr();
    if (!modules)
        return;
    modules->setScanFailuresWarned(reading == RootModules::Searched);
    for (const std::string& refusal :
         modules->addSearchPaths(paths, reading == RootModules::ByName ? Zelk::IRay::MDLModuleMgr::Loading::ByName
                                                                       : Zelk::IRay::MDLModuleMgr::Loading::Now))
        context->log(refusal, 1);
}

} // namespace Vornik
