#pragma once
// The MDL component's working part: start-up, shutdown and the module descriptions it writes.

#include "mdl/wrapper/context/Component.h"
#include "mdl/wrapper/modules/MDLModule.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <optional>

namespace Dyx::Editor::Components::IRay {

// The component's working part: start-up, shutdown and the module descriptions written for
// each module the module manager adds, when the settings ask for them.
class Component::Data : public QObject
{
    Q_OBJECT

public:
    explicit Data(const Settings& settings);
    ~Data() override;

    // None when the runtime started, else why not.
    [[nodiscard]] std::optional<QString> start(const Settings& settings);
    void shutdown();

public slots:
    // Both descriptions to the standard output (the name is historical).
    void dumpMDLModuleOnStdErr(Zelk::IRay::MDLModule::SPtr module);
    // "<name>.txt" and "<name>_conversions.txt" in dumpDir, the name being the module's
    // database name with the characters file systems refuse made "_".
    void dumpMDLModuleOnFile(Zelk::IRay::MDLModule::SPtr module);

private:
    void connectModuleDumps(const std::string& dumpTarget);

    // The folder of the description files; the current folder unless a folder was given.
    QDir dumpDir;
};

} // namespace Dyx::Editor::Components::IRay
