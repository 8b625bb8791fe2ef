#pragma once
// The command that packs a folder holding one MDL module into an MDL archive.

#include "app/Action.h"

#include <QMap>

namespace Vornik {

// Packs a folder holding one MDL module into an MDL archive.
class ActionArchiveCreate : public Action
{
public:
    QString name() const override;
    QString description() const override;
    int parseArgs(const QStringList& arguments) override;
    void logParameters(const QString& indent) override;
    bool execute(Services* services) override;
    bool usesMdlRuntimeOnly() const override { return true; }
    // The source folder, which the archive is written into.
    QString outputFolder() const override;
    QString outputStageParent() const override;

    // Each entry is "KEY,VALUE", both trimmed; a later entry replaces an earlier one of the
    // same key. Entries without a comma or with an empty key are reported and dropped.
    static QMap<QString, QString> readManifest(const QStringList& entries);

private:
    QString srcDir;
    QStringList mdlRootDirs;
    QMap<QString, QString> manifest;
};

} // namespace Vornik
