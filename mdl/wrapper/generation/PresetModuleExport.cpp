#include "mdl/wrapper/generation/MaterialPresets.h"

#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/saving/MDLModuleSaver.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/resources/ResourceMgr.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <optional>

namespace Zelk::IRay {

bool savePresetsModule(Context*& context, const std::list<PresetToCreate>& presets, const QString& folder,
                       const QString& fileName, int saverFlags, std::string& reason, Core::ProgressCB* progress)
{
    // Resources are resolved beside the module; a folder that does not exist yet holds none.
    std::optional<ScopedResourcePath> resources;
    if (QFileInfo(folder).isDir())
        resources.emplace(context, folder.toStdString());
    QString file = QDir(folder).absoluteFilePath(fileName);
    if (QFileInfo(file).suffix().toLower() != QLatin1String("mdl"))
        file += QStringLiteral(".mdl");
    const QString baseName = QFileInfo(file).baseName();

    std::list<PresetToCreate> named = presets;
    int unnamed = 0;
    for (PresetToCreate& preset : named) {
        if (!preset.name.empty())
            continue;
        preset.name = (unnamed > 0 ? baseName + QString::number(unnamed) : baseName).toStdString();
        if (const auto root = createMaterialRootInstance(context, preset.instance))
            preset.instance = root;
        ++unnamed;
    }

    const std::string moduleName = toDBName(baseName.toStdString());
    for (const auto& preset : createMaterialPresets(context, moduleName, named)) {
        if (preset && preset->module) {
            MDLModuleSaver saver(context, saverFlags != 0);
            saver.progress = progress;
            if (saver.save(preset->module, file.toStdString()))
                return true;
            reason = saver.failure();
            return false;
        }
    }
    reason = "the module '" + moduleName + "' of the presets was not created";
    return false;
}

} // namespace Zelk::IRay
