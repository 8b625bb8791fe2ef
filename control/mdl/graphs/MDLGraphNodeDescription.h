#pragma once
// What a node palette offers for one MDL graph node: its kind and, for two kinds, its MDL name.

#include <string>

namespace Dyx::MDLDataControl {

// What a node palette offers for one MDL graph node: the class says the kind, the two named
// kinds carry their MDL name. MDLGraphController::addNodeFromDescription adds the node.
class MDLGraphNodeDescription
{
public:
    virtual ~MDLGraphNodeDescription() = default;
};

// An instance of the function or material definition of that database name.
class MDLGraphNodeDescriptionInstance : public MDLGraphNodeDescription
{
public:
    explicit MDLGraphNodeDescriptionInstance(std::string definitionName) : definitionName(std::move(definitionName)) {}
    const std::string& getDefinitionName() const { return definitionName; }

private:
    std::string definitionName;
};

// A constant of that MDL type name.
class MDLGraphNodeDescriptionConstant : public MDLGraphNodeDescription
{
public:
    explicit MDLGraphNodeDescriptionConstant(std::string typeName) : typeName(std::move(typeName)) {}
    const std::string& getTypeName() const { return typeName; }

private:
    std::string typeName;
};

class MDLGraphNodeDescriptionSelector : public MDLGraphNodeDescription {};
class MDLGraphNodeDescriptionPassthrough : public MDLGraphNodeDescription {};
class MDLGraphNodeDescriptionArrayConstrutor : public MDLGraphNodeDescription {};
class MDLGraphNodeDescriptionArraIndexOperator : public MDLGraphNodeDescription {};
class MDLGraphNodeDescriptionArrayLengthOperator : public MDLGraphNodeDescription {};
class MDLGraphNodeDescriptionTernaryOperator : public MDLGraphNodeDescription {};

} // namespace Dyx::MDLDataControl
