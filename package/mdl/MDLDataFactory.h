#pragma once
// Lets the package reader build MDL graphs inside package and folder content.

#include "data/xml/DataFactory.h"

namespace Dyx::MDLData {

// Lets the package reader build MDL graphs inside package and folder content. Registered
// in the component registry at start-up; the container being read is not looked at.
class MDLDataFactory : public Zelk::Data::DataFactory
{
    Q_OBJECT

public:
    using Zelk::Data::DataFactory::DataFactory;

    // A new MDLGraph for "mdl_graph", a new MDLGraphNodeImplementationQLMInstance for
    // "mdl_node_implementation_qlm_instance" (names compared exactly), else null.
    Zelk::Data::BaseObject* createObject(Zelk::Data::BaseObject* parent, QStringView elementName) override;
    QStringList elementNames() const override;
};

} // namespace Dyx::MDLData
