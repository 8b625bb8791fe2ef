#pragma once
// The command that unpacks an MDL archive into a subfolder named after it.

#include "app/Action.h"
#include "mdl/wrapper/archives/EarlierExtraction.h"

namespace Vornik {

// Unpacks an MDL archive into the subfolder of the output folder named after the archive.
class ActionArchiveExtract : public Action
{
public:
    QString name() const override;
    QString description() const override;
    int parseArgs(const QStringList& arguments) override;
    void logParameters(const QString& indent) override;
    bool execute(Services* services) override;
    bool usesMdlRuntimeOnly() const override { return true; }
    QString outputFolder() const override { return outputDir; }
    // What the archive held and what was kept of the earlier folder, known once the commit chose it.
    QStringList placedFileLines() const override;

private:
    QString archivePath;
    // Empty when the option is absent: the extraction then reports invalid parameters.
    QString outputDir;
    // The archive's folder in the output folder is replaced whole, the files no extraction
    // wrote with it, rather than keeping them.
    bool replaceWhole = false;
    // Filled by the commit, which chooses what it keeps holding the folder.
    Zelk::IRay::EarlierFiles earlier;
    qsizetype extractedCount = 0;
    QString targetFolder;
};

} // namespace Vornik
