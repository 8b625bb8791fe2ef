/*
 * Deletes the model graphs from a document, then the feature option named "structure", and reports
 * the deleted graphs as warnings. Graph identifiers are gathered while the graphs are taken out,
 * because the message is built only at the end, once it is known that something changed. Ordinary
 * MDL graphs are left alone.
 */
#include "control/updaters/v2022/QLMFormatUpdater202302RemoveStructureGraphs.h"

#include "core/messages/Msg.h"
#include "control/updaters/framework/UpdaterDom.h"

#include <QCoreApplication>
#include <QStringList>

namespace Zelk::QLMDataControl {

using namespace UpdaterDom;

namespace {

// Shared by the texts and the warnings, so that translations of both are looked up in one context.
constexpr const char* format202302RemoveStructureGraphsContext =
    "Zelk::QLMDataControl::QLMFormatUpdater202302RemoveStructureGraphs";

// The warning below stands in for a success note.

} // namespace

const FormatUpdaterTexts QLMFormatUpdater202302RemoveStructureGraphs::texts{
    format202302RemoveStructureGraphsContext,
    nullptr,
    "Remove all the Quelm model graphs",
    "Will remove all the Quelm model graphs in the file and the featureVersions option related to 'structure'",
    nullptr,
};

bool QLMFormatUpdater202302RemoveStructureGraphs::transform(QDomDocument& document,
                                                            const QSharedPointer<Core::Msg>& message,
                                                            Core::ProgressCB*) const
{
    // The graphs are collected before the first removal, so the tree is not edited while it is
    // being searched.
    QList<QDomElement> graphs;
    for (const QDomElement& graph : elementsNamed(document, QStringLiteral("mdl_graph")))
        if (isModelGraph(graph))
            graphs.append(graph);
    QStringList removed;
    bool changed = false;
    // Removed and listed from the last to the first.
    for (auto graph = graphs.crbegin(); graph != graphs.crend(); ++graph) {
        // For graphs A, B and C the list, and so the warning, reads C, B, A.
        removed << childValue(*graph, QStringLiteral("identifier"));
        graph->parentNode().removeChild(*graph);
        changed = true;
    }
    for (const QDomElement& features : elementsNamed(document, QStringLiteral("featureVersions"))) {
        QDomElement option = features.firstChildElement(QStringLiteral("option"));
        if (option.isNull() || childValue(option, QStringLiteral("name")) != QLatin1String("structure"))
            continue;
        option.parentNode().removeChild(option);
        changed = true;
    }
    // The message is optional: without one the removal still happens, only unreported.
    if (changed && message) {
        const QSharedPointer<Core::Msg> warning = message->addChild(
            QCoreApplication::translate(format202302RemoveStructureGraphsContext,
                                        "WARNING: The following Quelm model graphs have been removed:"),
            Core::Msg::Warning);
        // The name is filled in after translation, so that the lookup uses the fixed pattern and
        // not a text that varies with the graph.
        for (const QString& identifier : removed)
            warning->addChild(
                QCoreApplication::translate(format202302RemoveStructureGraphsContext, "   '%1'").arg(identifier),
                Core::Msg::Warning);
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
