/*
 * Warns about graphs that have no output, with one shared message. Function and FX-map graphs go
 * through a common template that tests the root node's uid, while a graph's root record is judged
 * by its list of outputs.
 */
#include "control/errors/GraphOutputErrorProviders.h"

#include <QObject>

namespace Zelk::QLMDataControl::Errors {

using Core::Msg;
using namespace QLMData::Content;

namespace {

QSharedPointer<Msg> noOutputNode()
{
    return QSharedPointer<Msg>::create(QObject::tr("No output node defined"), Msg::Warning);
}

} // namespace

// The body is visible in this source alone, so the explicit instantiations below supply it to
// other sources. A further graph type needs its own instantiation here.
template <class GraphT>
QSharedPointer<Msg> RootNodeErrorProvider<GraphT>::check(Data::Attribute<unsigned int>& rootNode) const
{
    return rootNode.value() != 0 ? nullptr : noOutputNode();
}

template class RootNodeErrorProvider<FuncGraph>;
template class RootNodeErrorProvider<FxMapGraph>;

FuncGraphErrorProviderCheckOutput::FuncGraphErrorProviderCheckOutput()
    : RootNodeErrorProvider("FuncGraphErrorProviderCheckOutput")
{
}

FxMapGraphErrorProviderCheckOutput::FxMapGraphErrorProviderCheckOutput()
    : RootNodeErrorProvider("FxMapGraphErrorProviderCheckOutput")
{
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
    // The whole record is the checked member, not just its output list, because the check also
    // reads the disabled flag.
    return &root;
}

QSharedPointer<Msg> GraphRootErrorProvider::check(Root& root) const
{
    // A disabled root is never reported, even with an empty output list.
    if (root.disabled.value() || root.rootOutputs.size() > 0)
        return nullptr;
    return noOutputNode();
}

} // namespace Zelk::QLMDataControl::Errors
