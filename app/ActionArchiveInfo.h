#pragma once
// The command that prints the manifest of an MDL archive.

#include "app/Action.h"

namespace Vornik {

// Prints the manifest of an MDL archive.
class ActionArchiveInfo : public Action
{
public:
    QString name() const override;
    QString description() const override;
    int parseArgs(const QStringList& arguments) override;
    void logParameters(const QString& indent) override;
    bool execute(Services* services) override;
    bool usesMdlRuntimeOnly() const override { return true; }
    // The manifest is read by the runtime's archive reading linked into the program.
    bool needsNoServices() const override { return true; }

private:
    QString archivePath;
};

} // namespace Vornik
