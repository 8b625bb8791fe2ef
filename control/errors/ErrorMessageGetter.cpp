/*
 * Folds what a listener holds into one message, in one of two ways. The plain getter gathers
 * everything visitMessages yields under one root. The parameter getter replaces those findings
 * with a single sentence when the parameter's value is a function graph, and otherwise falls back
 * to the plain one. The labels in that sentence are found by going from the parameter to the owner
 * of its list and on to a filter description. A null result tells the listener that it has no
 * aggregate.
 */
#include "control/errors/ErrorMessageGetter.h"

#include "package/nodes/DataDescAccessor.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/graphs/FxMapGraph.h"
#include "package/content/values/Parameter.h"
#include "control/qlm/controllers/compositing/CompNodeController.h"
#include "control/errors/ErrorMessageListener.h"

#include <QCoreApplication>
#include <QObject>

#include <utility>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using namespace QLMData::Content;
namespace Desc = QLMData::Desc;

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// The filter description that names the parameter's owner, with the labels an FX-map set
// gives directly.
std::shared_ptr<const Desc::Filter> ownerDescription(const Parameter& parameter, const Data::BaseObject* owner,
                                                     QString& nodeLabel, QString& parameterLabel)
{
    if (const auto* filter = dynamic_cast<const CompFilter*>(owner))
        return DataDescAccessor::instance()->getFilters().getFilterByIdentifier(filter->filter.value());
    // An instance takes its description from the controller of the node above it; without a node
    // or a controller there is none, and the caller falls back to "unknown".
    if (dynamic_cast<const CompInstance*>(owner)) {
        auto* node = Data::findAncestor<CompNode>(owner);
        if (CompNodeController* controller = node ? CompNodeController::sGetController(node) : nullptr)
            return controller->getFilterDesc();
        return nullptr;
    }
    if (const auto* data = dynamic_cast<const FxMapData*>(owner)) {
        std::shared_ptr<const Desc::Filter> description =
            DataDescAccessor::instance()->getFilters().getFilter(Desc::FiltersEnum(5));
        const auto* graph = Data::findAncestor<FxMapGraph>(owner);
        if (!description || !graph)
            return description;
        // The data object does not know its node, so the graph's nodes are searched for the one
        // that refers to it by uid. That node's type selects the parameter set, whose label is
        // more precise than that of the whole filter.
        for (const Data::BaseObject* child : graph->paramsGraphNodes) {
            const auto* node = static_cast<const FxMapNode*>(child);
            if (node->data.value() != data->uid.value())
                continue;
            if (const auto set = description->getParametersSet(node->type.value())) {
                nodeLabel = fromStd(set->label());
                if (const Desc::DescParameter* found = set->find(parameter.name.value()))
                    parameterLabel = fromStd(found->label);
            }
            // The search ends at the matching node even if its type has no set; the labels then
            // stay empty and the caller fills them from the description.
            break;
        }
        return description;
    }
    return nullptr;
}

// The node label and the parameter label of a summary line.
std::pair<QString, QString> getParameterLabels(const Parameter& parameter)
{
    // The direct parent of a parameter is its list, and the parent of the list is the owner. A
    // parameter without a parent has a null owner and ends up as "unknown" with its own name.
    const Data::BaseObject* list = parameter.parent();
    const Data::BaseObject* owner = list ? list->parent() : nullptr;
    QString nodeLabel;
    QString parameterLabel;
    const std::shared_ptr<const Desc::Filter> description = ownerDescription(parameter, owner, nodeLabel, parameterLabel);
    if (nodeLabel.isEmpty() && description)
        nodeLabel = fromStd(description->label);
    if (nodeLabel.isEmpty())
        nodeLabel = QObject::tr("unknown");
    const std::string& name = parameter.name.value();
    if (parameterLabel.isEmpty()) {
        if (description) {
            // The first set that knows the name wins. If none does, the label stays empty here and
            // becomes the raw name at the end.
            for (const auto& set : description->parametersSets())
                if (const Desc::DescParameter* found = set ? set->find(name) : nullptr) {
                    parameterLabel = fromStd(found->label);
                    break;
                }
        } else if (dynamic_cast<const CompInputBridge*>(owner)) {
            if (const auto& base = DataDescAccessor::instance()->getBaseParameters())
                if (const Desc::DescParameter* found = base->find(name))
                    parameterLabel = fromStd(found->label);
        } else {
            parameterLabel = fromStd(name);
        }
    }
    // Labels found for an instance are used as they are. The others are looked up in the
    // translation context of the filter descriptions, which returns the source text when it has no
    // entry.
    if (!dynamic_cast<const CompInstance*>(owner))
        parameterLabel = QCoreApplication::translate("Zelk::QLMData::Desc::Filters", parameterLabel.toUtf8().constData());
    if (parameterLabel.isEmpty())
        parameterLabel = fromStd(name);
    return {nodeLabel, parameterLabel};
}

} // namespace

bool ErrorMessageGetterAllChildren::accepts(const Data::DataPointerBox<Data::BaseObject>&) const
{
    return true;
}

QSharedPointer<Msg> ErrorMessageGetterAllChildren::getMessage(const ErrorMessageListener& listener) const
{
    // Stays null until the first message that is not null, because appendChildMessage makes the
    // root on demand.
    QSharedPointer<Msg> result;
    listener.visitMessages([&result](const std::string&, const QSharedPointer<Msg>& message) {
        appendChildMessage(result, message);
        return true;
    });
    return result;
}

bool ErrorMessageGetterUpToParameter::accepts(const Data::DataPointerBox<Data::BaseObject>& object) const
{
    return object && dynamic_cast<const Parameter*>(object.get());
}

QSharedPointer<Msg> ErrorMessageGetterUpToParameter::getMessage(const ErrorMessageListener& listener) const
{
    const auto& object = listener.getObject();
    if (!object || !object->isInDataTree())
        return nullptr;
    const auto* parameter = dynamic_cast<const Parameter*>(object.get());
    if (!parameter)
        return nullptr;
    if (!parameter->paramValue.valueAs<FuncGraph>())
        return ErrorMessageGetterAllChildren().getMessage(listener);
    // Covers the parameter's own findings as well as the aggregates below. With a highest type of
    // Info the result is null, so mere information inside a function graph does not reach the
    // listeners above. With Warning, labels "Blur" and "Intensity" give "The
    // <b>Blur[Intensity]</b> parameter has some warnings."
    const Msg::Type type = listener.getChildrenMaxMsgType();
    if (type < Msg::Warning)
        return nullptr;
    const auto [nodeLabel, parameterLabel] = getParameterLabels(*parameter);
    const QString kind = type == Msg::Warning ? QObject::tr("warnings") : QObject::tr("errors");
    const QString text = QObject::tr("The <b>%1[%2]</b> parameter has some %3.")
                             .arg(nodeLabel, 0, QLatin1Char(' '))
                             .arg(parameterLabel, 0, QLatin1Char(' '))
                             .arg(kind, 0, QLatin1Char(' '));
    return QSharedPointer<Msg>::create(text, type);
}

} // namespace Zelk::QLMDataControl::Errors
