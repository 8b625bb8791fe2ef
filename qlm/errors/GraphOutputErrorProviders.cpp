/*
 * Warns about graphs that yield no result: a function graph or FX-map graph whose root node is 0,
 * or an enabled root record with an empty output list. In each provider, isApplicable tells by
 * run-time type whether an object concerns it, getMember names the part to look at, and check
 * gives a message for that part or null when there is nothing to report. The two node-graph
 * providers share one test, and the three providers share one message.
 */
#include "qlm/errors/GraphOutputErrorProviders.h"

#include <QObject>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using namespace QLMData::Content;

namespace {

QSharedPointer<Msg> noOutputNode()
{
    return QSharedPointer<Msg>::create(QObject::tr("No output node defined"), Msg::Warning);
}

QSharedPointer<Msg> checkRootNode(const Data::Attribute<unsigned int>& rootNode)
{
    // Compares with 0 and looks nothing up, so an id such as 7 passes whether or not the graph has
    // a node 7.
    return rootNode.value() != 0 ? nullptr : noOutputNode();
}

} // namespace

FuncGraphErrorProviderCheckOutput::FuncGraphErrorProviderCheckOutput()
    : SingleDataErrorProvider("FuncGraphErrorProviderCheckOutput")
{
}

bool FuncGraphErrorProviderCheckOutput::isApplicable(const Data::BaseObject& object)
{
    return dynamic_cast<const FuncGraph*>(&object) != nullptr;
}

Data::Attribute<unsigned int>* FuncGraphErrorProviderCheckOutput::getMember(FuncGraph& graph) const
{
    return &graph.rootnode;
}

QSharedPointer<Msg> FuncGraphErrorProviderCheckOutput::check(Data::Attribute<unsigned int>& rootNode) const
{
    return checkRootNode(rootNode);
}

FxMapGraphErrorProviderCheckOutput::FxMapGraphErrorProviderCheckOutput()
    : SingleDataErrorProvider("FxMapGraphErrorProviderCheckOutput")
{
}

bool FxMapGraphErrorProviderCheckOutput::isApplicable(const Data::BaseObject& object)
{
    return dynamic_cast<const FxMapGraph*>(&object) != nullptr;
}

Data::Attribute<unsigned int>* FxMapGraphErrorProviderCheckOutput::getMember(FxMapGraph& graph) const
{
    return &graph.rootnode;
}

QSharedPointer<Msg> FxMapGraphErrorProviderCheckOutput::check(Data::Attribute<unsigned int>& rootNode) const
{
    return checkRootNode(rootNode);
}

GraphRootErrorProvider::GraphRootErrorProvider()
    : SingleDataErrorProvider("GraphRootErrorProvider")
{
}

bool GraphRootErrorProvider::isApplicable(const Data::BaseObject& object)
{
    return dynamic_cast<const Root*>(&object) != nullptr;
}

Root* GraphRootErrorProvider::getMember(Root& root) const
{
    // The record stands for itself here, since the check reads two of its fields, disabled and
    // rootOutputs, and a single attribute would not carry both.
    return &root;
}

QSharedPointer<Msg> GraphRootErrorProvider::check(Root& root) const
{
    if (root.disabled.value() || root.rootOutputs.size() > 0)
        return nullptr;
    return noOutputNode();
}

} // namespace Zelk::QLMDataControl::Errors
