#pragma once
// The services' MDL component: brings the runtime up when made and takes it down when destroyed.

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Dyx::Editor::Components::IRay {

// Brings the MDL runtime up when constructed and takes it down when destroyed. While the
// runtime runs, Zelk::IRay::IRayMgr is in the component registry; after a failed start-up
// it is not, and whatever needs the runtime fails at that lookup.
class Component : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        // MDL search folder handed to the runtime after its start; none: no folder.
        std::optional<std::string> mdlPath;
        // Empty: no module descriptions.
        std::string dumpTarget;
        // The runtime library file; empty for the "plugins/mdl" folder.
        std::string sdkLibraryPath;
        std::vector<int> plugins;
    };

    explicit Component(const Settings& settings);
    ~Component() override;

    class Data;

private:
    std::unique_ptr<Data> data;
};

} // namespace Dyx::Editor::Components::IRay
