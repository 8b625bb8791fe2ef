/*
 * Creates the MDL objects that package content may hold, choosing the type by element name.
 */
#include "package/mdl/MDLDataFactory.h"

#include "package/mdl/MDLGraph.h"

namespace Dyx::MDLData {

Zelk::Data::BaseObject* MDLDataFactory::createObject(Zelk::Data::BaseObject*, QStringView elementName)
{
    if (elementName == Content::MDLGraph::staticMeta().name)
        return new Content::MDLGraph;
    if (elementName == Content::MDLGraphNodeImplementationQLMInstance::staticMeta().name)
        return new Content::MDLGraphNodeImplementationQLMInstance;
    return nullptr;
}

QStringList MDLDataFactory::elementNames() const
{
    // Has to list the names createObject accepts: a type added to one must be added to the other.
    return {Content::MDLGraph::staticMeta().name, Content::MDLGraphNodeImplementationQLMInstance::staticMeta().name};
}

} // namespace Dyx::MDLData
