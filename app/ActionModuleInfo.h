#pragma once
// The command that describes an MDL module, and its file-naming helper.

#include "app/Action.h"

#include <QDir>

#include <string>

namespace Vornik {

// The module's database name as a file base name: "*", "/", backslash, ":", "<" and ">"
// become "_", and a long name is cut to fit (Zelk::Core::fittedFileName).
QString toFileBaseName(const std::string& dbName);

// Writes descriptions of MDL modules, those named on the command line or every module
// the MDL SDK knows, into files named after the modules.
class ActionModuleInfo : public Action
{
public:
    QString name() const override;
    QString description() const override;
    int parseArgs(const QStringList& arguments) override;
    void logParameters(const QString& indent) override;
    bool execute(Services* services) override;
    // Modules are read and described by the MDL runtime alone.
    bool usesMdlRuntimeOnly() const override { return true; }
    // The descriptions of a run are put in place together.
    QString outputFolder() const override { return outputDir.absolutePath(); }

private:
    QStringList mdlRootDirs;
    QStringList modulePaths;
    // An empty path: the working folder.
    QDir outputDir;
    bool debug = false;
};

} // namespace Vornik
