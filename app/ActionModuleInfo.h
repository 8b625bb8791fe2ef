#pragma once

#include "app/Action.h"

#include <QDir>

namespace Vornik {

// Writes descriptions of MDL modules, those named on the command line or every module
// the MDL SDK knows, into files named after the modules.
class ActionModuleInfo : public Action
{
public:
    QString name() const override;
    int parseArgs(const QStringList& arguments) override;
    void logParameters(const QString& indent) override;

private:
    QStringList mdlRootDirs;
    QStringList modulePaths;
    // An empty path: the working folder.
    QDir outputDir;
    bool debug = false;
};

} // namespace Vornik
