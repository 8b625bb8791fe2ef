#pragma once
// The base of the QLM actions on one graph of the package, named by "qlm-graph-url".

#include "app/QLMAction.h"
#include "control/qlm/packages/PackageDependencyRef.h"

#include <QCommandLineOption>
#include <QObject>

#include <functional>
#include <memory>

namespace Dyx::MDLDataControl {
class MDLGraphController;
class MDLGraphNodeEvaluator;
}

namespace Zelk::IRay {
class DefinitionInstance;
class MaterialInstance;
}

namespace Vornik {

// A QLM action that works on one graph of the package, named by its path relative to
// the package root ("qlm-graph-url").
class QLMGraphAction : public QLMAction
{
protected:
    // The help text of the option for the exporting actions, untranslated.
    static constexpr const char* exportGraphUrlDescription =
        QT_TR_NOOP("The path of the MDL graph to export inside the package, such as \"myFolder/myGraphId\" (required)");

    // The option's help text, untranslated.
    explicit QLMGraphAction(const char* graphUrlDescription);

    void logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent) override;
    void addOptions(QCommandLineParser& parser) override;
    int readOptions(const QCommandLineParser& parser) override;

    // The controller of the MDL graph that graphUrl names inside the package. Null when there
    // is none: "Fail to find MDL Graph from relative path '%1'" when the path names no MDL
    // graph (followed by ": it names a compositing graph" when it names one), and a line of
    // its own when the graph is detached or has no controller.
    [[nodiscard]] Dyx::MDLDataControl::MDLGraphController*
    findMDLGraph(const Zelk::QLMDataControl::PackageDependencyRef& package,
                 const Zelk::Core::Log::ChannelLogger& channel) const;

    // What the graph's root evaluates to. The evaluator and the definition instance own the
    // calls the material refers to: keep the whole record while the material is used.
    struct EvaluatedRoot
    {
        std::shared_ptr<Dyx::MDLDataControl::MDLGraphNodeEvaluator> evaluator;
        std::shared_ptr<Zelk::IRay::DefinitionInstance> instance;
        // Null after one error line.
        std::shared_ptr<Zelk::IRay::MaterialInstance> material;
    };
    // Evaluates the root after the graph passed the check of what this build can evaluate.
    EvaluatedRoot evaluateRootMaterial(Dyx::MDLDataControl::MDLGraphController& graph,
                                       const Zelk::Core::Log::ChannelLogger& channel) const;

    // Hands the named graph of every live package that holds it to `use`. False when no
    // package holds it (each package that lacks it logged its line).
    using GraphUse = std::function<void(Dyx::MDLDataControl::MDLGraphController& graph,
                                        const Zelk::QLMDataControl::PackageDependencyRef& package)>;
    [[nodiscard]] bool forEachMDLGraph(const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages,
                                       const Zelk::Core::Log::ChannelLogger& channel, const GraphUse& use) const;

    // Evaluates the root material of the named graph in every live package and hands it to
    // `use` with its graph; `use` answers false when its own work failed. False when no
    // package holds the graph, a root could not be evaluated to a material (its line is
    // logged) or a use failed.
    using RootMaterialUse = std::function<bool(Dyx::MDLDataControl::MDLGraphController& graph,
                                               const std::shared_ptr<Zelk::IRay::MaterialInstance>& material)>;
    [[nodiscard]] bool forEachRootMaterial(const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages,
                                           const Zelk::Core::Log::ChannelLogger& channel,
                                           const RootMaterialUse& use) const;

    std::unique_ptr<QCommandLineOption> graphUrlOption;
    // Never empty once the options are read: a missing option fails the parse.
    QString graphUrl;

private:
    const char* graphUrlDescription;
};

} // namespace Vornik
