#pragma once

// Module graph controllers over open packages: the package components and a command
// recorder as the program registers them, a test module of plug-in descriptions in a module
// manager, and a data component that makes the graph controllers.

#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/components/ComponentsTable.h"
#include "core/commands/GroupCommands.h"
#include "core/commands/IUndoableCommand.h"
#include "core/urls/UrlAliases.h"
#include "data/modification/DataModifierAsync.h"
#include "package/mdl/MDLDataFactory.h"
#include "package/mdl/MDLGraph.h"
#include "module/GraphDefinition.h"
#include "module/ModuleMgr.h"
#include "control/module/ModuleDataComponent.h"
#include "control/module/ModuleGraphController.h"
#include "control/module/ModuleNodeController.h"
#include "package/content/Package.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "tests/control/qlm/ControlTestSupport.h"
#include "tests/support/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ModuleControlTest {

// The names of the controllers and graphs under test.
using Dyx::MDLData::Content::MDLGraph;
using Dyx::MDLData::Content::MtlxGraphImplementation;
using Dyx::ModuleDataControl::ModuleDataComponent;
using Dyx::ModuleDataControl::ModuleGraphController;
using Dyx::ModuleDataControl::ModuleNodeController;

// Modules are added by hand; nothing is read from files.
class TestModuleMgr : public Zelk::Module::ModuleMgr
{
protected:
    std::shared_ptr<Zelk::Module::Module> createModule(const std::string&, const std::string&) override { return nullptr; }
    std::vector<std::string> findModuleFiles(const std::string&) override { return {}; }
    std::string toModuleName(const std::string& relativeName) const override { return relativeName; }
};

class TestGraphDefinition : public Zelk::Module::GraphDefinition
{
public:
    explicit TestGraphDefinition(std::shared_ptr<Zelk::Module::ModuleMgr> manager) : GraphDefinition("test_graphs")
    {
        setModuleMgr(std::move(manager));
    }
};

// As the MDL graph controller will be: the graph has a root (its first output), every
// described node may become a graph input, and "material" plug-ins are output plug-ins.
class TestGraphController : public ModuleGraphController
{
public:
    using ModuleGraphController::ModuleGraphController;
    bool hasRootNode() const override { return true; }
    bool isExposablePlugin(const std::shared_ptr<Zelk::Module::PluginDesc>& desc) const override { return desc != nullptr; }
    bool isOutputPlugin(const std::shared_ptr<Zelk::Module::PluginDesc>& desc) const override
    {
        return desc && desc->getTypeName() == "material";
    }
};

// Makes and owns the graph controllers of MDL graphs (MaterialX graphs get none).
class TestDataComponent : public ModuleDataComponent
{
public:
    explicit TestDataComponent(std::shared_ptr<const Zelk::Module::GraphDefinition> definition_)
        : ModuleDataComponent(definition_)
        , definition(std::move(definition_))
    {
    }

    Zelk::QLMDataControl::GraphController* getGraphController(const Zelk::QLMDataControl::ObjectBox& box) const override
    {
        auto* graph = dynamic_cast<MDLGraph*>(box.get());
        if (!graph || !graph->isInDataTree() || graph->implementation.valueAs<MtlxGraphImplementation>())
            return nullptr;
        controllers.push_back(std::make_unique<TestGraphController>(
            ModuleGraphController::GraphBox(graph), definition, std::make_unique<ModuleGraphController::NodesManager>()));
        return controllers.back().get();
    }

    void clear() { controllers.clear(); }

private:
    std::shared_ptr<const Zelk::Module::GraphDefinition> definition;
    mutable std::vector<std::unique_ptr<ModuleGraphController>> controllers;
};

// One undo step: a command group, or one command outside groups.
struct Step
{
    QString name;
    std::vector<Zelk::Core::ICommand::SPtr> commands;

    void undo() const
    {
        for (auto it = commands.rbegin(); it != commands.rend(); ++it)
            if (auto undoable = it->dynamicCast<Zelk::Core::IUndoableCommand>())
                undoable->undo();
    }
    void redo() const
    {
        for (const auto& command : commands)
            if (auto undoable = command.dynamicCast<Zelk::Core::IUndoableCommand>())
                undoable->redo();
    }
    // The names of the commands inside, group markers left out.
    QStringList names() const
    {
        QStringList result;
        for (const auto& command : commands)
            if (!command.dynamicCast<Zelk::Core::BeginGroupCommand>() && !command.dynamicCast<Zelk::Core::EndGroupCommand>())
                result.append(command->getName());
        return result;
    }
};

class ModuleControlFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        commandManager = VornikTest::registerRecordedPackageComponents(commands);
        auto* registry = Zelk::Core::ComponentsTable::instance();
        registry->add(new Dyx::MDLData::MDLDataFactory);
        moduleMgr = std::make_shared<TestModuleMgr>();
        definition = std::make_shared<TestGraphDefinition>(moduleMgr);
        addTestModules();
        component = registry->add(new TestDataComponent(definition));
        manager = Zelk::Core::ComponentsTable::get<Zelk::QLMDataControl::PackagesListManager>();
    }

    void TearDown() override
    {
        component->clear();
        Vornik::Services::unregisterOpenPackages();
        commands.clear();
        manager.reset();
        component.reset();
        commandManager.reset();
        Zelk::Core::ComponentsTable::instance()->clear();
    }

    // Loads a fixture of tests/data/mdl_graph (or of another folder of tests/data) with its
    // dependencies; false when it fails.
    bool load(const QString& name, const QString& folder = QStringLiteral("mdl_graph/"))
    {
        const QString file = QFileInfo(QDir(QString::fromStdString(VornikTest::dataDir())).filePath(folder + name))
                                 .canonicalFilePath();
        QList<Zelk::QLMDataControl::PackageDependencyRef> loaded;
        const int code = Vornik::Services::loadPackageWithDependencies(loaded, {file}, Zelk::Core::UrlAliases(), true);
        commands.clear();
        return code == 0;
    }

    // Registers a new open package "chain" holding the MDL graph "chain": node 10 a diffuse
    // instance, node 20 a glossy instance (roughness <- 10), node 30 a glossy instance
    // (roughness <- 20, tint <- 10); output bound to node 30.
    MDLGraph* addChainGraph();

    // The MDL graph with that identifier in any open package, at any folder depth.
    MDLGraph* graph(const std::string& identifier) const;
    ModuleGraphController* controller(const std::string& identifier) const
    {
        return ModuleGraphController::sGetController(ModuleGraphController::GraphBox(graph(identifier)));
    }

    // "mdl::df" with simple_glossy_bsdf (inputs roughness, tint, weight and a hidden
    // "handle"; output "output") and diffuse_reflection_bsdf (input tint); "mdl" with the
    // material plug-in (input thin_walled; output "material") and the types of the fixtures.
    void addTestModules();

    std::vector<Step> steps() const;
    // The steps recorded since the last call.
    std::vector<Step> takeSteps()
    {
        std::vector<Step> result = steps();
        commands.clear();
        return result;
    }

    QSharedPointer<Zelk::Core::CommandManager> commandManager;
    QSharedPointer<Zelk::QLMDataControl::PackagesListManager> manager;
    QSharedPointer<TestDataComponent> component;
    std::shared_ptr<TestModuleMgr> moduleMgr;
    std::shared_ptr<TestGraphDefinition> definition;
    std::vector<Zelk::Core::ICommand::SPtr> commands;
    QTemporaryDir temp;
    std::shared_ptr<Zelk::Module::PluginDesc> glossy;
    std::shared_ptr<Zelk::Module::PluginDesc> diffuse;
    std::shared_ptr<Zelk::Module::PluginDesc> material;
};

inline const std::string glossyPath =
    "mdl::df::simple_glossy_bsdf(float,float,color,color,float3,::df::scatter_mode,string)";
inline const std::string diffusePath = "mdl::df::diffuse_reflection_bsdf(color,float,string)";
inline const std::string materialPath =
    "mdl::material(bool,material_surface,material_surface,color,material_volume,material_geometry,hair_bsdf)";

// Uids of the controllers' nodes, in list order.
std::vector<unsigned int> nodeUids(const Zelk::QLMDataControl::GraphController& controller);
// Identifiers of a node controller's input (output) connectors, in order.
std::vector<std::string> inputIdentifiers(const Zelk::QLMDataControl::NodeController& node);
std::vector<std::string> outputIdentifiers(const Zelk::QLMDataControl::NodeController& node);
ModuleNodeController* nodeController(ModuleGraphController* graph, unsigned int uid);

} // namespace ModuleControlTest
